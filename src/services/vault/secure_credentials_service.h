#pragma once

#include "models/credential_entry.h"
#include "services/vault/passphrase_strength.h"
#include "services/vault/vault_cloud_copy.h"
#include "services/vault/vault_seal.h"
#include "services/vault/vault_store.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class DataProtection;
class PreferenceStore;

// The vault: the logins of this device (VaultStore) and their sealed copy
// on the back-end (VaultCloudCopy) behind one object. Changes made here are
// saved, then pushed to the copy without waiting.
class SecureCredentialsService : public QObject
{
    Q_OBJECT
public:
    using CloudLock = VaultCloudCopy::CloudLock;
    using PassphraseResult = VaultCloudCopy::PassphraseResult;

    SecureCredentialsService(PreferenceStore &prefs, DataProtection &protection, QObject *parent = nullptr);

    // The local store (see VaultStore).
    QCoro::Task<> ensureLoaded();
    bool isLoaded() const { return _store->isLoaded(); }
    // A copy in store order; later changes leave it as it is.
    QList<CredentialEntry> entries() const { return _store->entries(); }

    // Each waits for the load, replaces the list, saves, notifies, then
    // starts a push. A new login without an account goes with the signed-in
    // one; an edit never moves a login to another account.
    QCoro::Task<> add(CredentialEntry entry);
    QCoro::Task<> update(CredentialEntry entry);
    QCoro::Task<> deleteEntry(QString id);

    // The best entry for a free text (at most one); empty before the load.
    QList<CredentialEntry> findMatches(const QString &query) const;
    static QMap<QString, QString> toSecretsMap(const QList<CredentialEntry> &entries);

    // The signed-in account and person (see VaultCloudCopy).
    void setAccount(const std::optional<QString> &account) { _cloud->setAccount(account); }
    std::optional<QString> account() const { return _cloud->account(); }
    void setPersonName(const std::optional<QString> &name) { _cloud->setPersonName(name); }

    // The cloud copy and its passphrase (see VaultCloudCopy).
    std::optional<QString> authToken() const { return _cloud->authToken(); }
    void setAuthToken(const std::optional<QString> &token) { _cloud->setAuthToken(token); }
    bool isCloudConfigured() const { return _cloud->isCloudConfigured(); }
    QCoro::Task<> syncFromCloud();
    QCoro::Task<> syncToCloud();
    bool isPushing() const { return _cloud->isPushing(); }
    static QList<CredentialEntry> mergeCloud(const QList<CredentialEntry> &local, const QList<CredentialEntry> &cloud,
                                             const std::optional<QString> &account, bool *changed);
    CloudLock cloudLock() const { return _cloud->cloudLock(); }
    QCoro::Task<PassphraseResult> provideCloudPassphrase(QString passphrase);
    PassphraseStrength::Verdict judgePassphrase(const QString &passphrase) const;
    bool hasCloudKey() { return _cloud->hasCloudKey(); }
    QCoro::Task<PassphraseResult> changeCloudPassphrase(QString currentPassphrase, QString newPassphrase);
    QCoro::Task<std::optional<int>> countCloudOnlyEntries();
    QCoro::Task<PassphraseResult> startCloudOver(QString newPassphrase, std::optional<int> warnedLoss = std::nullopt);
    void setCloudKey(const VaultSeal::Key &key) { _cloud->setCloudKey(key); }
    void setBaseUrl(const QUrl &url) { _cloud->setBaseUrl(url); }
    VaultTimings &timings() { return _cloud->timings(); }

    // Where this device keeps the key that seals the vault at rest.
    DataProtection &protection() const { return _protection; }

    static constexpr const char *kVaultKey = VaultStore::kVaultKey;
    static constexpr const char *kLegacyKey = VaultStore::kLegacyKey;
    static constexpr const char *kCloudKeyKey = VaultCloudCopy::kCloudKeyKey;

Q_SIGNALS:
    // The list or the copy's lock changed.
    void changed();
    void loadSettled();
    // A write of the cloud copy ended (sent, failed or skipped).
    void pushSettled();

private:
    DataProtection &_protection;
    VaultStore *_store;
    VaultCloudCopy *_cloud;
};
