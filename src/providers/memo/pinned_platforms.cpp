// The platforms pinned to the memo pad header's quick-button row: one global
// list (no account suffix, no "zarvo_" prefix) in the preference store.
#include "providers/zarvo_provider.h"

#include "models/platform_catalog.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

namespace {
const char kPinnedKey[] = "pinned_platform_quick_buttons";
} // namespace

QStringList ZarvoProvider::pinnedPlatformIds() const
{
    const auto stored = storage().prefs().getStringList(QString::fromLatin1(kPinnedKey));
    if (stored && !stored->isEmpty())
        return *stored;
    return PlatformCatalog::defaultPinnedIds();
}

void ZarvoProvider::setPinnedPlatformIds(const QStringList &ids)
{
    QStringList cleaned;
    for (const QString &id : ids)
        if (!id.isEmpty() && !cleaned.contains(id))
            cleaned.append(id);
    // Ids without a catalog row stay: a newer build may know them.
    storage().prefs().setStringList(QString::fromLatin1(kPinnedKey),
                                    cleaned.isEmpty() ? PlatformCatalog::defaultPinnedIds() : cleaned);
    notifyListeners();
}
