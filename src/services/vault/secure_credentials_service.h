#pragma once

#include "models/credential_entry.h"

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
    void setAccount(const std::optional<QString> &account) { _account = account; }
    std::optional<QString> account() const { return _account; }

    // The cloud copy on the back-end, read and written whole with the
    // signed-in account's bearer token. Set when cloud sync starts, cleared
    // at sign-out; without it nothing is requested.
    std::optional<QString> authToken() const { return _authToken; }
    void setAuthToken(const std::optional<QString> &token) { _authToken = token; }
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

    // The back-end base address (Endpoints when unset). Only https, or plain
    // http to this machine, is ever sent the token.
    void setBaseUrl(const QUrl &url) { _baseUrl = url; }
    VaultTimings &timings() { return _timings; }

    static constexpr const char *kVaultKey = "zarvo_credentials_v1_dpapi";
    static constexpr const char *kLegacyKey = "zarvo_credentials_v1";

Q_SIGNALS:
    void changed();
    void loadSettled();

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

    PreferenceStore &_prefs;
    DataProtection &_protection;
    QList<CredentialEntry> _entries;
    std::optional<QString> _account;
    bool _loaded = false;
    bool _loading = false;
    std::optional<QString> _authToken;
    bool _pushing = false;
    bool _pushAgain = false;
    std::optional<QUrl> _baseUrl;
    VaultTimings _timings;
    QNetworkAccessManager *_network;
};
