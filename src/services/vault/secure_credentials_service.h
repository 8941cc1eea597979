#pragma once

#include "models/credential_entry.h"
#include "services/vault/passphrase_strength.h"
#include "services/vault/vault_seal.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class DataProtection;
class PreferenceStore;
class QNetworkAccessManager;

// Named limits of the vault's cloud copy; tests shorten them.
struct VaultTimings
{
    int cloudRequestMs = 15'000; // one GET or PUT of the copy
};

// The vault: the process's one list of logins, loaded once from the
// preference store and kept there sealed by the data-protection seam. The
// list is replaced as a whole on every change, so a snapshot, a match or a
// merge never sees a half-made list.
class SecureCredentialsService : public QObject
{
    Q_OBJECT
public:
    SecureCredentialsService(PreferenceStore &prefs, DataProtection &protection, QObject *parent = nullptr);

    // Completes when the first load has finished (also when it failed).
    // Concurrent callers share that one load; it never runs twice.
    QCoro::Task<> ensureLoaded();
    bool isLoaded() const { return _loaded; }

    // A copy in store order; later changes leave it as it is.
    QList<CredentialEntry> entries() const { return _entries; }

    // Each waits for the load, replaces the list, saves, then notifies.
    QCoro::Task<> add(CredentialEntry entry);
    QCoro::Task<> update(CredentialEntry entry);
    QCoro::Task<> deleteEntry(QString id);

    // The best entry for a free text (at most one); empty before the load.
    QList<CredentialEntry> findMatches(const QString &query) const;
    static QMap<QString, QString> toSecretsMap(const QList<CredentialEntry> &entries);

    // The signed-in account, or none when signed out: new logins belong to it.
    void setAccount(const std::optional<QString> &account);
    std::optional<QString> account() const { return _account; }
    // The signed-in person's name: a passphrase made of it is refused.
    void setPersonName(const std::optional<QString> &name) { _personName = name; }

    // The cloud copy on the back-end, read and written whole with the
    // signed-in account's bearer token. Set when cloud sync starts, cleared
    // at sign-out; without it nothing is requested.
    std::optional<QString> authToken() const { return _authToken; }
    void setAuthToken(const std::optional<QString> &token);
    bool isCloudConfigured() const { return _authToken && !_authToken->isEmpty(); }
    // Pull, merge newest first, save, and push when the merge changed the
    // list. Failures are logged, never raised.
    QCoro::Task<> syncFromCloud();
    // Sends the signed-in account's entries. A push asked for while one is
    // in flight is not lost: the running push sends once more when it ends.
    QCoro::Task<> syncToCloud();
    bool isPushing() const { return _pushing; }
    // The merge of a pull: local entries by id, a cloud entry wins only with
    // a later stamp and then belongs to `account`, all ordered newest first
    // (ties keep merge order). `changed`: whether the result must be pushed.
    static QList<CredentialEntry> mergeCloud(const QList<CredentialEntry> &local, const QList<CredentialEntry> &cloud,
                                             const std::optional<QString> &account, bool *changed);

    // The cloud copy's secret fields (username, password, notes) leave the
    // device sealed with a key derived from the user's vault passphrase
    // (VaultSeal). Without that key nothing is pushed, and a sealed copy
    // that was pulled waits, unmerged, until the passphrase is given.
    enum class CloudLock {
        open,              // the key is here (or the cloud copy is not in use)
        needsNewPassphrase, // first use: the user sets a passphrase
        needsPassphrase,    // a sealed copy came from another device: the user enters it
    };
    CloudLock cloudLock() const { return _cloudLock; }
    enum class PassphraseResult { ok, tooShort, tooWeak, wrong, failed, lossChanged };
    // Sets the passphrase (first use) or checks it against the waiting
    // sealed copy. A wrong one changes nothing; a right one stores the key
    // sealed on this device, merges the waiting copy and pushes. A new
    // passphrase must be long and strong enough.
    QCoro::Task<PassphraseResult> provideCloudPassphrase(QString passphrase);
    // How guessable a new passphrase is for the signed-in user.
    PassphraseStrength::Verdict judgePassphrase(const QString &passphrase) const;
    // Whether this device holds the key of the signed-in account's copy.
    bool hasCloudKey();
    // Replaces the passphrase: the current one must open the copy (or match
    // this device's key when the copy holds nothing sealed); the copy is
    // pulled, merged, sealed again under the new one and put back in one
    // request. Only when the back-end took it does the new key replace the
    // old one here: any failure leaves the copy and this device's key as they
    // were.
    QCoro::Task<PassphraseResult> changeCloudPassphrase(QString currentPassphrase, QString newPassphrase);
    // How many entries of the cloud copy this device lacks and cannot open
    // (lost by startCloudOver); none when the copy could not be read.
    QCoro::Task<std::optional<int>> countCloudOnlyEntries();
    // For a forgotten passphrase: this device's entries (with the copy's
    // when this device can still open it) sealed under a new passphrase
    // replace the cloud copy. A failure changes nothing. `warnedLoss`: the
    // count the user agreed to lose; lossChanged, and nothing done, when the
    // copy would now lose more.
    QCoro::Task<PassphraseResult> startCloudOver(QString newPassphrase, std::optional<int> warnedLoss = std::nullopt);
    // Puts a derived key in place for the signed-in account and stores it
    // sealed on this device (the passphrase itself is never stored).
    void setCloudKey(const VaultSeal::Key &key);
    // Where this device keeps the key that seals the vault at rest.
    DataProtection &protection() const { return _protection; }

    // The back-end base address (Endpoints when unset). Only https, or plain
    // http to this machine, is ever sent the token.
    void setBaseUrl(const QUrl &url) { _baseUrl = url; }
    VaultTimings &timings() { return _timings; }

    static constexpr const char *kVaultKey = "zarvo_credentials_v1_dpapi";
    static constexpr const char *kLegacyKey = "zarvo_credentials_v1";
    // The cloud copy's key, sealed by data protection, with its account.
    static constexpr const char *kCloudKeyKey = "zarvo_vault_cloud_key_v1";

Q_SIGNALS:
    void changed();
    void loadSettled();
    // A write of the cloud copy ended (sent, failed or skipped).
    void pushSettled();

private:
    QCoro::Task<> loadFromDisk();
    QList<CredentialEntry> decode(const QString &json, int *skipped) const;
    bool persist();
    void replace(QList<CredentialEntry> entries);
    QUrl cloudUrl() const;
    // The request of the copy with the bearer token; none (logged as a
    // failure of `what`) when the address may not carry the token.
    std::optional<QNetworkRequest> cloudRequest(const QString &token, const char *what) const;
    // Starts a push without waiting for it.
    void pushSoon();
    // The key of the signed-in account's copy, read once from the store.
    const std::optional<VaultSeal::Key> &cloudKey();
    void setCloudLock(CloudLock lock);
    // A copy's entry objects with their secret fields opened; none when a
    // sealed value does not open with the key. `hadPlain`: a secret value
    // came in the clear (a copy from an earlier version).
    static std::optional<QList<CredentialEntry>> openCopy(const QJsonArray &list, const std::optional<VaultSeal::Key> &key,
                                                          bool *hadPlain);
    // Merges a pulled list, saves, and pushes when asked or when the merge changed the list.
    QCoro::Task<> mergePulled(QList<CredentialEntry> cloud, std::optional<QString> account, bool pushAnyway);
    // The copy as the back-end holds it now; none (logged) when it could not be read.
    QCoro::Task<std::optional<QJsonArray>> fetchCopy(QString token, const char *what);
    // The whole body of a push: the account's entries (and those of no
    // account yet) with their secret fields sealed under `key`.
    QByteArray sealedBody(const QList<CredentialEntry> &entries, const QString &account, const VaultSeal::Key &key) const;
    // Holds the copy for one rewrite: waits for a push in flight and keeps
    // others queued until releaseCopy, which sends what was queued meanwhile.
    QCoro::Task<bool> holdCopy();
    // Why a new passphrase for the copy cannot be taken: signed out, too
    // short or too easy to guess.
    std::optional<PassphraseResult> refuseNewPassphrase(const QString &passphrase) const;
    void releaseCopy();
    // The shared end of a change and a start-over: seals `cloud` merged with
    // this device's entries under `next`, puts it, and adopts `next` only
    // when the back-end took it.
    QCoro::Task<PassphraseResult> changeWhileHeld(QString currentPassphrase, QString newPassphrase);
    QCoro::Task<PassphraseResult> startOverWhileHeld(QString newPassphrase, std::optional<int> warnedLoss);
    // The entries of a copy this device can open (in the clear, or sealed
    // under its key); none otherwise.
    std::optional<QList<CredentialEntry>> openableCopy(const QJsonArray &copy);
    // How many entries a start-over would drop from this copy.
    int lostByStartingOver(const QJsonArray &copy);
    QCoro::Task<PassphraseResult> replaceCopy(QString token, QString account, QList<CredentialEntry> cloud,
                                              VaultSeal::Key next);

    PreferenceStore &_prefs;
    DataProtection &_protection;
    QList<CredentialEntry> _entries;
    std::optional<QString> _account;
    std::optional<QString> _personName;
    bool _loaded = false;
    bool _loading = false;
    std::optional<QString> _authToken;
    bool _pushing = false;
    bool _pushAgain = false;
    std::optional<QUrl> _baseUrl;
    VaultTimings _timings;
    QNetworkAccessManager *_network;
    CloudLock _cloudLock = CloudLock::open;
    std::optional<VaultSeal::Key> _cloudKey;
    std::optional<QString> _cloudKeyAccount; // whose key _cloudKey is; read when it differs
    bool _cloudKeyRead = false;
    // A sealed copy that waits for the passphrase, and whose it is.
    std::optional<QJsonArray> _lockedCopy;
    std::optional<QString> _lockedAccount;
};
