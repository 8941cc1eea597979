#pragma once

#include <QStringList>

class PreferenceStore;

// The platforms pinned to the memo pad header's quick-button row: one global
// list (no account suffix, no "zarvo_" prefix) in the preference store.
namespace PinnedPlatforms {

// The stored ids in order, or the catalog's default list when none (or an
// empty list) is stored.
QStringList read(const PreferenceStore &prefs);
// Stores the ids without empty ones and repeats (first wins), or the
// default list when nothing is left.
void store(PreferenceStore &prefs, const QStringList &ids);

} // namespace PinnedPlatforms
