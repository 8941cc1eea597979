#pragma once

#include "models/credential_entry.h"
#include "services/vault/passphrase_strength.h"
#include "services/vault/vault_seal.h"

#include <QJsonArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class DataProtection;
class PreferenceStore;
class QNetworkAccessManager;
class VaultStore;

// Named limits of the vault's cloud copy; tests shorten them.
struct VaultTimings
{
    int cloudRequestMs = 15'000; // one GET or PUT of the copy
};

// The vault's copy on the back-end, read and written whole with the
// signed-in account's bearer token and merged into the local store. Its
// secret fields leave the device sealed with a key derived from the user's
// vault passphrase (VaultSeal), which this device keeps sealed by data
// protection; a new passphrase must be long and strong enough.
class VaultCloudCopy : public QObject
{
    Q_OBJECT
public:
    VaultCloudCopy(VaultStore &store, PreferenceStore &prefs, DataProtection &protection, QObject *parent = nullptr);

    // Without the key nothing is pushed, and a sealed copy that was pulled
    // waits, unmerged, until the passphrase is given.
    enum class CloudLock {
        open,              // the key is here (or the cloud copy is not in use)
        needsNewPassphrase, // first use: the user sets a passphrase
        needsPassphrase,    // a sealed copy came from another device: the user enters it
    };
    enum class PassphraseResult { ok, tooShort, tooWeak, wrong, failed, lossChanged };

    // The signed-in account, or none when signed out: each has its own copy
    // and its own passphrase.
    void setAccount(const std::optional<QString> &account);
    std::optional<QString> account() const { return _account; }
    // The signed-in person's name: a passphrase made of it is refused.
    void setPersonName(const std::optional<QString> &name) { _personName = name; }

    // Set when cloud sync starts, cleared at sign-out; without it nothing is requested.
    std::optional<QString> authToken() const { return _authToken; }
    void setAuthToken(const std::optional<QString> &token);
    bool isCloudConfigured() const { return _authToken && !_authToken->isEmpty(); }
    // Pull, merge newest first, save, and push when the merge changed the
    // list. Failures are logged, never raised.
    QCoro::Task<> syncFromCloud();
    // Sends the signed-in account's entries. A push asked for while one is
    // in flight is not lost: the running push sends once more when it ends.
    QCoro::Task<> syncToCloud();
    // Starts a push without waiting for it.
    void pushSoon();
    bool isPushing() const { return _pushing; }
    // The merge of a pull: local entries by id, a cloud entry wins only with
    // a later stamp and then belongs to `account`, all ordered newest first
    // (ties keep merge order). `changed`: whether the result must be pushed.
    static QList<CredentialEntry> mergeCloud(const QList<CredentialEntry> &local, const QList<CredentialEntry> &cloud,
                                             const std::optional<QString> &account, bool *changed);

    CloudLock cloudLock() const { return _cloudLock; }
    // Sets the passphrase (first use) or checks it against the waiting
    // sealed copy. A wrong one changes nothing; a right one stores the key
    // sealed on this device, merges the waiting copy and pushes.
    QCoro::Task<PassphraseResult> provideCloudPassphrase(QString passphrase);
    // How guessable a new passphrase is for the signed-in user.
    PassphraseStrength::Verdict judgePassphrase(const QString &passphrase) const;
    // Whether this device holds the key of the signed-in account's copy.
    bool hasCloudKey();
    // Replaces the passphrase: the current one must open the copy (or match
    // this device's key when the copy holds nothing sealed); the copy is
    // pulled, merged, sealed again under the new one and put back in one
    // request. Only when the back-end took it does the new key replace the
    // old one here.
    QCoro::Task<PassphraseResult> changeCloudPassphrase(QString currentPassphrase, QString newPassphrase);
    // How many entries of the copy this device lacks and cannot open (lost
    // by startCloudOver); none when the copy could not be read.
    QCoro::Task<std::optional<int>> countCloudOnlyEntries();
    // For a forgotten passphrase: this device's entries (with the copy's
    // when this device can still open it) sealed under a new passphrase
    // replace the copy; lossChanged, and nothing done, when the copy would
    // now lose more than the `warnedLoss` the user agreed to.
    QCoro::Task<PassphraseResult> startCloudOver(QString newPassphrase, std::optional<int> warnedLoss = std::nullopt);
    // Puts a derived key in place for the signed-in account and stores it
    // sealed on this device (the passphrase itself is never stored).
    void setCloudKey(const VaultSeal::Key &key);

    // The back-end base address (Endpoints when unset). Only https, or plain
    // http to this machine, is ever sent the token.
    void setBaseUrl(const QUrl &url) { _baseUrl = url; }
    VaultTimings &timings() { return _timings; }

    // The copy's key, sealed by data protection, with its account.
    static constexpr const char *kCloudKeyKey = "zarvo_vault_cloud_key_v1";

Q_SIGNALS:
    // The lock changed.
    void changed();
    // A write of the copy ended (sent, failed or skipped).
    void pushSettled();

private:
    // The two rewrites of the whole copy under a new passphrase.
    enum class Rewrite { change, startOver };

    QUrl cloudUrl() const;
    // The request of the copy with the bearer token; none (logged as a
    // failure of `what`) when the address may not carry the token.
    std::optional<QNetworkRequest> cloudRequest(const QString &token, const char *what) const;
    // The key of the signed-in account's copy, read once from the store.
    const std::optional<VaultSeal::Key> &cloudKey();
    void setCloudLock(CloudLock lock);
    // A copy's entry objects with their secret fields opened; none when a
    // sealed value does not open with the key. `hadPlain`: a secret value
    // came in the clear (a copy from an earlier version).
    static std::optional<QList<CredentialEntry>> openCopy(const QJsonArray &list, const std::optional<VaultSeal::Key> &key,
                                                          bool *hadPlain);
    // openCopy for a copy a passphrase is checked against: none, with `why`
    // wrong when a sealed value does not open with the key, or failed
    // (logged) when an entry cannot be read.
    static std::optional<QList<CredentialEntry>> openWithKey(const QJsonArray &copy,
                                                             const std::optional<VaultSeal::Key> &key,
                                                             PassphraseResult *why);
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
    // A change or a start-over: refused, or run while the copy is held.
    QCoro::Task<PassphraseResult> rewrite(Rewrite kind, QString currentPassphrase, QString newPassphrase,
                                          std::optional<int> warnedLoss);
    // Pulls the copy the rewrite starts from, then runs it.
    QCoro::Task<PassphraseResult> rewriteHeld(Rewrite kind, QString currentPassphrase, QString newPassphrase,
                                              std::optional<int> warnedLoss);
    // Each opens what it keeps of the pulled `copy` and hands it to replaceCopy.
    QCoro::Task<PassphraseResult> changeWhileHeld(QString token, QString account, QJsonArray copy,
                                                  QString currentPassphrase, QString newPassphrase);
    QCoro::Task<PassphraseResult> startOverWhileHeld(QString token, QString account, QJsonArray copy,
                                                     QString newPassphrase, std::optional<int> warnedLoss);
    // The entries of a copy this device can open (in the clear, or sealed
    // under its key); none otherwise.
    std::optional<QList<CredentialEntry>> openableCopy(const QJsonArray &copy);
    // How many entries a start-over would drop from this copy.
    int lostByStartingOver(const QJsonArray &copy);
    // The shared end of a change and a start-over: seals `cloud` merged with
    // this device's entries under `next`, puts it, and adopts `next` only
    // when the back-end took it.
    QCoro::Task<PassphraseResult> replaceCopy(QString token, QString account, QList<CredentialEntry> cloud,
                                              VaultSeal::Key next);

    VaultStore &_store;
    PreferenceStore &_prefs;
    DataProtection &_protection;
    std::optional<QString> _account;
    std::optional<QString> _personName;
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
