#pragma once

#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <memory>

// Brings the provider up as the app does for a signed-in account: the store
// at this path, then that account's data loaded from it. The test programs
// that stand for a device, and the tests that read what such a device left,
// start the same way.
inline void startFromStore(ZarvoProvider &provider, const QString &storePath, const QString &email)
{
    auto store = std::make_unique<PreferenceStore>(storePath);
    store->load();
    auto storage = std::make_unique<StorageService>();
    storage->initWith(std::move(store), nullptr);
    provider.setStorageForTests(std::move(storage));
    provider.setUserEmail(email);
    provider._loadUserData();
}
