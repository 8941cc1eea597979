/*
 * Keeps one ordered id list in the preference store; storing an empty list writes the catalog's
 * defaults, so the row can't be saved as empty.
 */
#include "providers/memo/pinned_platforms.h"

#include "models/platform_catalog.h"
#include "services/core/preference_store.h"

namespace PinnedPlatforms {

namespace {
const char kPinnedKey[] = "pinned_platform_quick_buttons";
} // namespace

QStringList read(const PreferenceStore &prefs)
{
    const auto stored = prefs.getStringList(QString::fromLatin1(kPinnedKey));
    if (stored && !stored->isEmpty())
        return *stored;
    return PlatformCatalog::defaultPinnedIds();
}

void store(PreferenceStore &prefs, const QStringList &ids)
{
    QStringList cleaned;
    // Checking against the list itself keeps the order: b, a, an empty id and b again become b, a.
    for (const QString &id : ids)
        if (!id.isEmpty() && !cleaned.contains(id))
            cleaned.append(id);
    // Ids without a catalog row stay: a newer build may know them.
    prefs.setStringList(QString::fromLatin1(kPinnedKey), cleaned.isEmpty() ? PlatformCatalog::defaultPinnedIds() : cleaned);
}

} // namespace PinnedPlatforms
