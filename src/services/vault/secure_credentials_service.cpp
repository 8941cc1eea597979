/*
 * Joins the device's list of logins to its sealed cloud copy. The three edits wait for the load,
 * change a copy of the list, hand it whole to the store and then ask for a push; a push builds its
 * body from the store, so replace() has to come before pushSoon(). Other calls are forwarded, and
 * the signals of both parts are relayed here.
 */
#include "services/vault/secure_credentials_service.h"

#include "services/vault/vault_redaction.h"

#include <QPointer>

#include <algorithm>

// The cloud copy takes a reference to the store, so _store must stay declared before _cloud:
// members are initialised in declaration order.
SecureCredentialsService::SecureCredentialsService(PreferenceStore &prefs, DataProtection &protection,
                                                   QObject *parent)
    : QObject(parent)
    , _protection(protection)
    , _store(new VaultStore(prefs, protection, this))
    , _cloud(new VaultCloudCopy(*_store, prefs, protection, this))
{
    connect(_store, &VaultStore::changed, this, &SecureCredentialsService::changed);
    connect(_store, &VaultStore::loadSettled, this, &SecureCredentialsService::loadSettled);
    connect(_cloud, &VaultCloudCopy::changed, this, &SecureCredentialsService::changed);
    connect(_cloud, &VaultCloudCopy::pushSettled, this, &SecureCredentialsService::pushSettled);
    // Every value the vault holds is masked wherever a line is written.
    new VaultRedaction(*this);
}

QCoro::Task<> SecureCredentialsService::ensureLoaded()
{
    return _store->ensureLoaded();
}

QCoro::Task<> SecureCredentialsService::add(CredentialEntry entry)
{
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    // The object may be destroyed during the wait, and then no member can be touched.
    if (!self)
        co_return;
    if (!entry.account)
        entry.account = _cloud->account();
    // Read after the wait, so changes made during the load are kept.
    QList<CredentialEntry> next = _store->entries();
    next.append(std::move(entry));
    _store->replace(std::move(next));
    _cloud->pushSoon();
}

QCoro::Task<> SecureCredentialsService::update(CredentialEntry entry)
{
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    if (!self)
        co_return;
    QList<CredentialEntry> next = _store->entries();
    const auto it = std::find_if(next.begin(), next.end(), [&](const CredentialEntry &e) { return e.id == entry.id; });
    // An id not in the list is added as a new login.
    if (it == next.end()) {
        if (!entry.account)
            entry.account = _cloud->account();
        next.append(std::move(entry));
    } else {
        // An edit never moves a login to another account.
        if (!entry.account)
            entry.account = it->account;
        *it = std::move(entry);
    }
    _store->replace(std::move(next));
    _cloud->pushSoon();
}

QCoro::Task<> SecureCredentialsService::deleteEntry(QString id)
{
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    if (!self)
        co_return;
    QList<CredentialEntry> next;
    for (const CredentialEntry &entry : _store->entries()) {
        if (entry.id != id)
            next.append(entry);
    }
    _store->replace(std::move(next));
    // mergeCloud() appends cloud ids missing here, so a copy still holding this login would bring
    // it back at the next pull.
    _cloud->pushSoon();
}

QList<CredentialEntry> SecureCredentialsService::findMatches(const QString &query) const
{
    if (!_store->isLoaded() || _store->entries().isEmpty())
        return {};
    return CredentialMatching::bestMatch(_store->entries(), query);
}

QMap<QString, QString> SecureCredentialsService::toSecretsMap(const QList<CredentialEntry> &entries)
{
    return CredentialMatching::secretsMap(entries);
}

QCoro::Task<> SecureCredentialsService::syncFromCloud()
{
    return _cloud->syncFromCloud();
}

QCoro::Task<> SecureCredentialsService::syncToCloud()
{
    return _cloud->syncToCloud();
}

// For one id the later stamp wins and a tie keeps the local entry: 10:00 here against 10:05 in the
// cloud takes the cloud's.
QList<CredentialEntry> SecureCredentialsService::mergeCloud(const QList<CredentialEntry> &local,
                                                            const QList<CredentialEntry> &cloud,
                                                            const std::optional<QString> &account, bool *changed)
{
    return VaultCloudCopy::mergeCloud(local, cloud, account, changed);
}

QCoro::Task<SecureCredentialsService::PassphraseResult> SecureCredentialsService::provideCloudPassphrase(QString passphrase)
{
    return _cloud->provideCloudPassphrase(std::move(passphrase));
}

PassphraseStrength::Verdict SecureCredentialsService::judgePassphrase(const QString &passphrase) const
{
    return _cloud->judgePassphrase(passphrase);
}

// The new key is stored only after the back-end accepts the rewritten copy, so a refusal leaves
// the old key in place.
QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::changeCloudPassphrase(QString currentPassphrase, QString newPassphrase)
{
    return _cloud->changeCloudPassphrase(std::move(currentPassphrase), std::move(newPassphrase));
}

// No value means the copy could not be counted, unlike 0, which means nothing would be lost.
QCoro::Task<std::optional<int>> SecureCredentialsService::countCloudOnlyEntries()
{
    return _cloud->countCloudOnlyEntries();
}

// With warnedLoss 2 and 3 entries now at stake, the result is lossChanged and the copy is not
// replaced; without a value the check is skipped.
QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::startCloudOver(QString newPassphrase, std::optional<int> warnedLoss)
{
    return _cloud->startCloudOver(std::move(newPassphrase), warnedLoss);
}
