#include "services/vault/secure_credentials_service.h"

#include "platform/data_protection.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/vault/vault_redaction.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <QFuture>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <sodium.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char *kTag = "Credentials";
const QString kAccountField = QStringLiteral("account");

// A failure of the load whose text names what went wrong, never what was stored.
struct LoadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QString sealForStore(DataProtection &protection, const QByteArray &plain)
{
    const std::optional<QByteArray> sealed = protection.protect(plain);
    if (!sealed)
        throw LoadError("data protection refused to seal the vault");
    return QString::fromLatin1(sealed->toBase64());
}

const QString kCredentialsKey = QStringLiteral("credentials");

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

bool sameAccount(const std::optional<QString> &a, const QString &b)
{
    return a && a->compare(b, Qt::CaseInsensitive) == 0;
}

// Why a request got no answer, in words that name no stored value.
QString transportError(QNetworkReply &reply)
{
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError)
        return QStringLiteral("request timed out");
    const QString text = reply.errorString();
    return text.isEmpty() ? QStringLiteral("no answer") : text;
}

// Equal as the merge counts it: the same instant and the same kind of time.
bool sameStamp(const QDateTime &a, const QDateTime &b)
{
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && a.timeSpec() == b.timeSpec();
}

// The secret fields of an entry: they go to the cloud copy sealed.
constexpr const char *kSecretFields[] = {"username", "password", "notes"};
// The cloud copy holds each entry as {"id", "sealed"}: the whole entry
// sealed as one value, so the copy names no site, label or tag. Only the id
// stays outside, for matching entries without the key. Older copies sealed
// the secret fields alone and kept the rest in the clear; they still open.
constexpr const char *kSealedEntryField = "sealed";
constexpr const char *kSealedEntryContext = "entry";

// Argon2id takes most of a second and a quarter of a gigabyte: it runs on a
// thread of its own so the window keeps drawing.
QCoro::Task<std::optional<VaultSeal::Key>> deriveOffThread(QString passphrase, std::optional<QByteArray> salt)
{
    auto promise = std::make_shared<QPromise<std::optional<VaultSeal::Key>>>();
    QFuture<std::optional<VaultSeal::Key>> future = promise->future();
    QThread *thread = QThread::create([promise, passphrase, salt] {
        promise->start();
        promise->addResult(salt ? VaultSeal::derive(passphrase, *salt) : VaultSeal::create(passphrase));
        promise->finish();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    const std::optional<VaultSeal::Key> key = co_await future;
    co_return key;
}

// The salt of the first sealed value of a copy; none when nothing in it is sealed.
std::optional<QByteArray> copySalt(const QJsonArray &list)
{
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        const QJsonValue whole = object.value(QLatin1String(kSealedEntryField));
        if (whole.isString() && VaultSeal::isSealed(whole.toString()))
            return VaultSeal::saltOf(whole.toString());
        for (const char *field : kSecretFields) {
            const QJsonValue v = object.value(QLatin1String(field));
            if (v.isString() && VaultSeal::isSealed(v.toString()))
                return VaultSeal::saltOf(v.toString());
        }
    }
    return std::nullopt;
}

} // namespace

SecureCredentialsService::SecureCredentialsService(PreferenceStore &prefs, DataProtection &protection,
                                                   QObject *parent)
    : QObject(parent)
    , _prefs(prefs)
    , _protection(protection)
    , _network(new QNetworkAccessManager(this))
{
    // Every value the vault holds is masked wherever a line is written.
    new VaultRedaction(*this);
}

QCoro::Task<> SecureCredentialsService::ensureLoaded()
{
    if (_loaded)
        co_return;
    if (!_loading) {
        _loading = true;
        // Runs until its first suspension here; it settles everyone waiting.
        loadFromDisk();
        if (_loaded)
            co_return;
    }
    co_await qCoro(this, &SecureCredentialsService::loadSettled);
}

QCoro::Task<> SecureCredentialsService::loadFromDisk()
{
    QPointer<SecureCredentialsService> self(this);
    co_await _protection.ensureReady();
    if (!self)
        co_return;

    QList<CredentialEntry> loaded;
    // Which stored value the text came from, so an unreadable one is kept aside.
    const char *source = nullptr;
    int skipped = 0;
    try {
        QString json;
        const QString sealed = _prefs.getString(QLatin1String(kVaultKey)).value_or(QString());
        if (!sealed.isEmpty()) {
            source = kVaultKey;
            const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw LoadError("the stored vault is not Base64");
            const std::optional<QByteArray> plain = _protection.unprotect(*decoded);
            if (!plain)
                throw LoadError("the stored vault could not be unsealed");
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            json = utf8.decode(*plain);
            if (utf8.hasError())
                throw LoadError("the stored vault is not UTF-8");
        } else {
            json = _prefs.getString(QLatin1String(kLegacyKey)).value_or(QString());
            if (!json.isEmpty()) {
                source = kLegacyKey;
                try {
                    _prefs.setString(QLatin1String(kVaultKey), sealForStore(_protection, json.toUtf8()));
                    _prefs.remove(QLatin1String(kLegacyKey));
                    source = kVaultKey;
                } catch (const std::exception &e) {
                    zlog(kTag, QStringLiteral("DPAPI migration failed: ") + QString::fromUtf8(e.what()));
                }
            }
        }
        if (!json.isEmpty())
            loaded = decode(json, &skipped);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Load error: ") + QString::fromUtf8(e.what()));
        loaded.clear();
        // The next save writes this key: keep what could not be read first.
        if (source)
            _prefs.setAsideValue(QLatin1String(source), QStringLiteral("vault unreadable"));
        source = nullptr;
    }

    _entries = loaded;
    _loaded = true;
    _loading = false;
    if (skipped > 0 && source) {
        // The skipped entries would vanish with the next save: keep a copy of
        // the value they came from, then store what was read.
        _prefs.copyAsideValue(QLatin1String(source), QStringLiteral("unreadable entries"));
        persist();
    }
    Q_EMIT changed();
    Q_EMIT loadSettled();
}

QList<CredentialEntry> SecureCredentialsService::decode(const QString &json, int *skipped) const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw LoadError("the stored vault is not JSON: " + error.errorString().toStdString());
    QList<CredentialEntry> entries;
    if (!doc.isArray())
        return entries;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            continue;
        const QJsonObject object = array.at(i).toObject();
        try {
            CredentialEntry entry = CredentialEntry::fromJson(object);
            const QJsonValue account = object.value(kAccountField);
            if (account.isString())
                entry.account = account.toString();
            entries.append(std::move(entry));
        } catch (const CredentialReadError &e) {
            // Position and reason only: an entry's fields never reach the log.
            zlog(kTag, QStringLiteral("Skipped stored entry %1: %2").arg(i).arg(QString::fromUtf8(e.what())));
            ++*skipped;
        }
    }
    return entries;
}

bool SecureCredentialsService::persist()
{
    QJsonArray array;
    for (const CredentialEntry &entry : std::as_const(_entries)) {
        QJsonObject object = entry.toJson();
        if (entry.account)
            object.insert(kAccountField, *entry.account);
        array.append(object);
    }
    const std::optional<QByteArray> sealed = _protection.protect(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (!sealed) {
        // Never in the clear: both stored values stay as they were.
        zlog(kTag, QStringLiteral("Saving the vault failed: data protection refused to seal it"));
        return false;
    }
    _prefs.setString(QLatin1String(kVaultKey), QString::fromLatin1(sealed->toBase64()));
    _prefs.remove(QLatin1String(kLegacyKey));
    return true;
}

void SecureCredentialsService::replace(QList<CredentialEntry> entries)
{
    _entries = std::move(entries);
    persist();
    Q_EMIT changed();
}

void SecureCredentialsService::pushSoon()
{
    // Runs on its own; it settles its flags whatever happens.
    syncToCloud();
}

QCoro::Task<> SecureCredentialsService::add(CredentialEntry entry)
{
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    if (!self)
        co_return;
    if (!entry.account)
        entry.account = _account;
    QList<CredentialEntry> next = _entries;
    next.append(std::move(entry));
    replace(std::move(next));
    pushSoon();
}

QCoro::Task<> SecureCredentialsService::update(CredentialEntry entry)
{
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    if (!self)
        co_return;
    QList<CredentialEntry> next = _entries;
    const auto it = std::find_if(next.begin(), next.end(), [&](const CredentialEntry &e) { return e.id == entry.id; });
    if (it == next.end()) {
        if (!entry.account)
            entry.account = _account;
        next.append(std::move(entry));
    } else {
        // An edit never moves a login to another account.
        if (!entry.account)
            entry.account = it->account;
        *it = std::move(entry);
    }
    replace(std::move(next));
    pushSoon();
}

QCoro::Task<> SecureCredentialsService::deleteEntry(QString id)
{
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    if (!self)
        co_return;
    QList<CredentialEntry> next;
    for (const CredentialEntry &entry : std::as_const(_entries)) {
        if (entry.id != id)
            next.append(entry);
    }
    replace(std::move(next));
    pushSoon();
}

QList<CredentialEntry> SecureCredentialsService::findMatches(const QString &query) const
{
    if (!_loaded || _entries.isEmpty())
        return {};
    return CredentialMatching::bestMatch(_entries, query);
}

QMap<QString, QString> SecureCredentialsService::toSecretsMap(const QList<CredentialEntry> &entries)
{
    return CredentialMatching::secretsMap(entries);
}

// ---------------------------------------------------------------- cloud copy

void SecureCredentialsService::setAccount(const std::optional<QString> &account)
{
    if (account == _account)
        return;
    _account = account;
    // Another account has its own copy and its own passphrase.
    _cloudKey.reset();
    _cloudKeyRead = false;
    _lockedCopy.reset();
    _lockedAccount.reset();
    setCloudLock(CloudLock::open);
}

void SecureCredentialsService::setAuthToken(const std::optional<QString> &token)
{
    _authToken = token;
    if (!isCloudConfigured()) {
        // Signed out: nothing to ask the user for until cloud sync starts again.
        _lockedCopy.reset();
        _lockedAccount.reset();
        setCloudLock(CloudLock::open);
    }
}

void SecureCredentialsService::setCloudLock(CloudLock lock)
{
    if (_cloudLock == lock)
        return;
    _cloudLock = lock;
    Q_EMIT changed();
}

const std::optional<VaultSeal::Key> &SecureCredentialsService::cloudKey()
{
    if (_cloudKeyRead && _cloudKeyAccount == _account)
        return _cloudKey;
    _cloudKeyRead = true;
    _cloudKeyAccount = _account;
    _cloudKey.reset();
    const QString stored = _prefs.getString(QLatin1String(kCloudKeyKey)).value_or(QString());
    if (stored.isEmpty() || !_account)
        return _cloudKey;
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const std::optional<QByteArray> plain = decoded ? _protection.unprotect(*decoded) : std::nullopt;
    if (!plain) {
        zlog(kTag, QStringLiteral("the stored cloud key could not be unsealed"));
        return _cloudKey;
    }
    const QJsonObject object = QJsonDocument::fromJson(*plain).object();
    if (!sameAccount(_account, object.value(QStringLiteral("account")).toString()))
        return _cloudKey;
    VaultSeal::Key key{QByteArray::fromBase64(object.value(QStringLiteral("salt")).toString().toLatin1()),
                       QByteArray::fromBase64(object.value(QStringLiteral("key")).toString().toLatin1())};
    if (key.isValid())
        _cloudKey = key;
    return _cloudKey;
}

void SecureCredentialsService::setCloudKey(const VaultSeal::Key &key)
{
    _cloudKey = key;
    _cloudKeyRead = true;
    _cloudKeyAccount = _account;
    if (!_account)
        return;
    const QJsonObject object{{QStringLiteral("account"), *_account},
                             {QStringLiteral("salt"), QString::fromLatin1(key.salt.toBase64())},
                             {QStringLiteral("key"), QString::fromLatin1(key.key.toBase64())}};
    const std::optional<QByteArray> sealed = _protection.protect(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // Never in the clear: without data protection the key lasts for this run only.
    if (sealed)
        _prefs.setString(QLatin1String(kCloudKeyKey), QString::fromLatin1(sealed->toBase64()));
    else
        zlog(kTag, QStringLiteral("Saving the cloud key failed: data protection refused to seal it"));
}

std::optional<QList<CredentialEntry>> SecureCredentialsService::openCopy(const QJsonArray &list,
                                                                        const std::optional<VaultSeal::Key> &key,
                                                                        bool *hadPlain)
{
    QList<CredentialEntry> out;
    for (const QJsonValue &value : list) {
        if (!value.isObject())
            continue;
        QJsonObject object = value.toObject();
        const QString id = object.value(QStringLiteral("id")).toString();
        const QJsonValue whole = object.value(QLatin1String(kSealedEntryField));
        if (whole.isString()) {
            if (!key)
                return std::nullopt;
            const std::optional<QString> opened
                = VaultSeal::open(*key, whole.toString(), VaultSeal::fieldContext(id, kSealedEntryContext));
            if (!opened)
                return std::nullopt;
            const QJsonDocument doc = QJsonDocument::fromJson(opened->toUtf8());
            // The id outside is bound to the seal; the one inside must agree.
            if (!doc.isObject() || doc.object().value(QStringLiteral("id")).toString() != id)
                throw CredentialReadError("a sealed cloud entry does not match its id");
            out.append(CredentialEntry::fromJson(doc.object()));
            continue;
        }
        for (const char *field : kSecretFields) {
            const QJsonValue v = object.value(QLatin1String(field));
            if (!v.isString())
                continue;
            if (!VaultSeal::isSealed(v.toString())) {
                if (hadPlain && !v.toString().isEmpty())
                    *hadPlain = true;
                continue;
            }
            if (!key)
                return std::nullopt;
            const std::optional<QString> opened = VaultSeal::open(*key, v.toString(), VaultSeal::fieldContext(id, field));
            if (!opened)
                return std::nullopt;
            object.insert(QLatin1String(field), *opened);
        }
        // Throws CredentialReadError for an entry that cannot be read.
        out.append(CredentialEntry::fromJson(object));
    }
    return out;
}

QCoro::Task<SecureCredentialsService::PassphraseResult> SecureCredentialsService::provideCloudPassphrase(QString passphrase)
{
    QPointer<SecureCredentialsService> self(this);
    const std::optional<QString> account = _account;
    if (!account)
        co_return PassphraseResult::failed;
    if (_cloudLock == CloudLock::needsPassphrase && _lockedCopy && _lockedAccount == account) {
        const QJsonArray copy = *_lockedCopy;
        const std::optional<QByteArray> salt = copySalt(copy);
        if (!salt)
            co_return PassphraseResult::failed;
        const std::optional<VaultSeal::Key> key = co_await deriveOffThread(passphrase, salt);
        if (!self || _account != account)
            co_return PassphraseResult::failed;
        if (!key)
            co_return PassphraseResult::failed;
        std::optional<QList<CredentialEntry>> opened;
        try {
            opened = openCopy(copy, key, nullptr);
        } catch (const std::exception &e) {
            zlog(kTag, QStringLiteral("cloud pull failed: ") + QString::fromUtf8(e.what()));
            co_return PassphraseResult::failed;
        }
        // Nothing is stored or merged for a wrong passphrase.
        if (!opened)
            co_return PassphraseResult::wrong;
        setCloudKey(*key);
        _lockedCopy.reset();
        _lockedAccount.reset();
        setCloudLock(CloudLock::open);
        // Changes made here while the copy waited have not been pushed yet.
        co_await mergePulled(*opened, account, true);
        co_return PassphraseResult::ok;
    }
    if (passphrase.size() < VaultSeal::kMinPassphraseLength)
        co_return PassphraseResult::tooShort;
    if (!judgePassphrase(passphrase).isStrong())
        co_return PassphraseResult::tooWeak;
    const std::optional<VaultSeal::Key> key = co_await deriveOffThread(passphrase, std::nullopt);
    if (!self || _account != account)
        co_return PassphraseResult::failed;
    if (!key)
        co_return PassphraseResult::failed;
    setCloudKey(*key);
    setCloudLock(CloudLock::open);
    // The first sealed upload; it also replaces a plain copy an earlier version left.
    co_await syncToCloud();
    co_return PassphraseResult::ok;
}

QCoro::Task<> SecureCredentialsService::mergePulled(QList<CredentialEntry> cloud, std::optional<QString> account,
                                                   bool pushAnyway)
{
    bool changedByMerge = false;
    replace(mergeCloud(_entries, cloud, account, &changedByMerge));
    if (changedByMerge || pushAnyway)
        co_await syncToCloud();
}

QUrl SecureCredentialsService::cloudUrl() const
{
    return Endpoints::join(_baseUrl ? *_baseUrl : Endpoints::current().backend, QStringLiteral("/api/credentials"));
}

std::optional<QNetworkRequest> SecureCredentialsService::cloudRequest(const QString &token, const char *what) const
{
    const QUrl url = cloudUrl();
    if (!mayCarryBearerToken(url)) {
        // The token is the account's Google access token: never in the clear
        // over a network.
        zlog(kTag, QStringLiteral("cloud %1 failed: ").arg(QLatin1String(what))
                       + (url.host().isEmpty() ? QStringLiteral("no back-end address is set")
                                               : QStringLiteral("refused: the back-end address must use https")));
        return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8());
    request.setTransferTimeout(_timings.cloudRequestMs);
    return request;
}

QList<CredentialEntry> SecureCredentialsService::mergeCloud(const QList<CredentialEntry> &local,
                                                            const QList<CredentialEntry> &cloud,
                                                            const std::optional<QString> &account, bool *changed)
{
    QList<CredentialEntry> merged;
    merged.reserve(local.size() + cloud.size());
    QHash<QString, qsizetype> at;
    at.reserve(local.size() + cloud.size());
    for (const CredentialEntry &entry : local) {
        const auto it = at.constFind(entry.id);
        if (it != at.constEnd()) {
            merged[*it] = entry;
        } else {
            at.insert(entry.id, merged.size());
            merged.append(entry);
        }
    }
    for (CredentialEntry entry : cloud) {
        // What comes from an account's copy belongs to that account here.
        entry.account = account;
        const auto it = at.constFind(entry.id);
        if (it == at.constEnd()) {
            at.insert(entry.id, merged.size());
            merged.append(std::move(entry));
        } else if (merged.at(*it).stamp() < entry.stamp()) {
            merged[*it] = std::move(entry);
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const CredentialEntry &a, const CredentialEntry &b) { return a.stamp() > b.stamp(); });

    if (changed) {
        bool differs = merged.size() != local.size();
        if (!differs) {
            QHash<QString, QList<QDateTime>> localStamps;
            for (const CredentialEntry &entry : local)
                localStamps[entry.id].append(entry.stamp());
            for (const CredentialEntry &entry : std::as_const(merged)) {
                const QList<QDateTime> stamps = localStamps.value(entry.id);
                const QDateTime stamp = entry.stamp();
                if (std::none_of(stamps.begin(), stamps.end(), [&](const QDateTime &s) { return sameStamp(s, stamp); })) {
                    differs = true;
                    break;
                }
            }
        }
        *changed = differs;
    }
    return merged;
}

QCoro::Task<> SecureCredentialsService::syncFromCloud()
{
    if (!isCloudConfigured())
        co_return;
    QPointer<SecureCredentialsService> self(this);
    co_await ensureLoaded();
    if (!self || !isCloudConfigured())
        co_return;

    const QString token = *_authToken;
    const std::optional<QString> account = _account;
    const std::optional<QNetworkRequest> request = cloudRequest(token, "pull");
    if (!request)
        co_return;
    QPointer<QNetworkReply> guard(_network->get(*request));
    co_await guard.data();
    if (!self || !guard)
        co_return;
    ReplyPtr reply(guard.data());
    // Signed out or switched while the answer was on its way: this copy is
    // not the current account's.
    if (_authToken != token || _account != account)
        co_return;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        zlog(kTag, QStringLiteral("cloud pull failed: ") + transportError(*reply));
        co_return;
    }
    if (status != 200)
        co_return;

    QJsonArray list;
    std::optional<QList<CredentialEntry>> cloud;
    bool hadPlain = false;
    try {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            throw std::runtime_error("the answer is not JSON: " + error.errorString().toStdString());
        const QJsonValue value = doc.object().value(kCredentialsKey);
        if (doc.isObject() && value.isArray())
            list = value.toArray();
        const std::optional<QByteArray> salt = copySalt(list);
        const std::optional<VaultSeal::Key> &key = cloudKey();
        if (salt && (!key || key->salt != *salt)) {
            // Sealed on another device, or under a passphrase changed there:
            // it waits for the user, and nothing here changes meanwhile.
            _lockedCopy = list;
            _lockedAccount = account;
            setCloudLock(CloudLock::needsPassphrase);
            co_return;
        }
        cloud = openCopy(list, key, &hadPlain);
        if (!cloud)
            throw std::runtime_error("a sealed value does not open with this device's key");
    } catch (const std::exception &e) {
        // The reason only: the answer holds someone's logins.
        zlog(kTag, QStringLiteral("cloud pull failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }

    // A copy an earlier version left in the clear is replaced at once.
    co_await mergePulled(*cloud, account, hadPlain);
}

QCoro::Task<> SecureCredentialsService::syncToCloud()
{
    if (!isCloudConfigured())
        co_return;
    if (_pushing) {
        // The push in flight was built before this change: it sends again.
        _pushAgain = true;
        co_return;
    }
    QPointer<SecureCredentialsService> self(this);
    _pushing = true;
    do {
        _pushAgain = false;
        if (!isCloudConfigured() || !_account)
            break;
        const QString account = *_account;
        // Nothing leaves the device unsealed: without the key the user is
        // asked for a passphrase, and the push waits for it. A sealed copy
        // waiting to be opened is never overwritten.
        if (_cloudLock == CloudLock::needsPassphrase)
            break;
        const std::optional<VaultSeal::Key> key = cloudKey();
        if (!key) {
            setCloudLock(CloudLock::needsNewPassphrase);
            break;
        }
        const std::optional<QNetworkRequest> request = cloudRequest(*_authToken, "push");
        if (!request)
            break;

        // Logins made while signed out go with the first account they reach.
        bool claimed = false;
        QList<CredentialEntry> owned = _entries;
        for (CredentialEntry &entry : owned) {
            if (!entry.account) {
                entry.account = account;
                claimed = true;
            }
        }
        if (claimed) {
            _entries = owned;
            persist();
        }
        const QByteArray body = sealedBody(_entries, account, *key);

        QPointer<QNetworkReply> guard(_network->put(*request, body));
        co_await guard.data();
        if (!self)
            co_return;
        if (!guard)
            break;
        ReplyPtr reply(guard.data());
        // The answer is not read; only a request that got none is worth a line.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
            zlog(kTag, QStringLiteral("cloud push failed: ") + transportError(*reply));
    } while (_pushAgain);
    _pushing = false;
    _pushAgain = false;
    Q_EMIT pushSettled();
}

// ---------------------------------------------------------------- passphrase change and start-over

PassphraseStrength::Verdict SecureCredentialsService::judgePassphrase(const QString &passphrase) const
{
    QStringList personal;
    for (const std::optional<QString> &word : {_account, _personName}) {
        if (word)
            personal << *word;
    }
    return PassphraseStrength::judge(passphrase, personal);
}

bool SecureCredentialsService::hasCloudKey()
{
    return cloudKey().has_value();
}

QByteArray SecureCredentialsService::sealedBody(const QList<CredentialEntry> &entries, const QString &account,
                                                const VaultSeal::Key &key) const
{
    QJsonArray list;
    for (const CredentialEntry &entry : entries) {
        // Logins of no account yet go with the first account they reach, as a push claims them.
        if (entry.account && !sameAccount(entry.account, account))
            continue;
        const QString whole = QString::fromUtf8(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
        list.append(QJsonObject{
            {QStringLiteral("id"), entry.id},
            {QLatin1String(kSealedEntryField),
             VaultSeal::seal(key, whole, VaultSeal::fieldContext(entry.id, kSealedEntryContext))}});
    }
    return QJsonDocument(QJsonObject{{kCredentialsKey, list}}).toJson(QJsonDocument::Compact);
}

QCoro::Task<std::optional<QJsonArray>> SecureCredentialsService::fetchCopy(QString token, const char *what)
{
    QPointer<SecureCredentialsService> self(this);
    const std::optional<QNetworkRequest> request = cloudRequest(token, what);
    if (!request)
        co_return std::nullopt;
    QPointer<QNetworkReply> guard(_network->get(*request));
    co_await guard.data();
    if (!self || !guard)
        co_return std::nullopt;
    ReplyPtr reply(guard.data());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        zlog(kTag, QStringLiteral("cloud %1 failed: ").arg(QLatin1String(what))
                       + (status == 0 ? transportError(*reply) : QStringLiteral("status %1").arg(status)));
        co_return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        zlog(kTag, QStringLiteral("cloud %1 failed: the answer is not a JSON object").arg(QLatin1String(what)));
        co_return std::nullopt;
    }
    co_return doc.object().value(kCredentialsKey).toArray();
}

std::optional<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::refuseNewPassphrase(const QString &passphrase) const
{
    if (!_account || !isCloudConfigured())
        return PassphraseResult::failed;
    if (passphrase.size() < VaultSeal::kMinPassphraseLength)
        return PassphraseResult::tooShort;
    if (!judgePassphrase(passphrase).isStrong())
        return PassphraseResult::tooWeak;
    return std::nullopt;
}

QCoro::Task<bool> SecureCredentialsService::holdCopy()
{
    QPointer<SecureCredentialsService> self(this);
    // A push in flight was sealed with the key about to be replaced: it ends first.
    while (_pushing) {
        co_await qCoro(this, &SecureCredentialsService::pushSettled);
        if (!self)
            co_return false;
    }
    _pushing = true;
    _pushAgain = false;
    co_return true;
}

void SecureCredentialsService::releaseCopy()
{
    _pushing = false;
    const bool again = _pushAgain;
    _pushAgain = false;
    Q_EMIT pushSettled();
    // Changes made meanwhile go out sealed with whichever key is now in place.
    if (again)
        pushSoon();
}

QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::replaceCopy(QString token, QString account, QList<CredentialEntry> cloud, VaultSeal::Key next)
{
    QPointer<SecureCredentialsService> self(this);
    const std::optional<QNetworkRequest> request = cloudRequest(token, "push");
    if (!request)
        co_return PassphraseResult::failed;
    const QList<CredentialEntry> merged = mergeCloud(_entries, cloud, account, nullptr);
    const QByteArray body = sealedBody(merged, account, next);
    QPointer<QNetworkReply> guard(_network->put(*request, body));
    co_await guard.data();
    if (!self || !guard)
        co_return PassphraseResult::failed;
    ReplyPtr reply(guard.data());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        // The back-end kept the copy it had, so the key that opens it stays too.
        zlog(kTag, QStringLiteral("replacing the cloud copy failed: ")
                       + (status == 0 ? transportError(*reply) : QStringLiteral("status %1").arg(status)));
        co_return PassphraseResult::failed;
    }
    if (_account != account) {
        // Switched accounts while the copy was on its way: it is that account's now, but the
        // key belongs to the account it was made for, which this device no longer shows.
        co_return PassphraseResult::failed;
    }
    setCloudKey(next);
    _lockedCopy.reset();
    _lockedAccount.reset();
    setCloudLock(CloudLock::open);
    // Merged again now: a change made while the request was out is kept and
    // goes with the next push.
    replace(mergeCloud(_entries, cloud, account, nullptr));
    co_return PassphraseResult::ok;
}

QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::changeCloudPassphrase(QString currentPassphrase, QString newPassphrase)
{
    QPointer<SecureCredentialsService> self(this);
    if (const std::optional<PassphraseResult> refused = refuseNewPassphrase(newPassphrase))
        co_return *refused;
    co_await ensureLoaded();
    if (!self)
        co_return PassphraseResult::failed;
    const bool held = co_await holdCopy();
    if (!held)
        co_return PassphraseResult::failed;
    const PassphraseResult result = co_await changeWhileHeld(currentPassphrase, newPassphrase);
    if (self)
        releaseCopy();
    co_return result;
}

QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::changeWhileHeld(QString currentPassphrase, QString newPassphrase)
{
    QPointer<SecureCredentialsService> self(this);
    const QString account = _account.value_or(QString());
    if (account.isEmpty() || !isCloudConfigured())
        co_return PassphraseResult::failed;
    const QString token = *_authToken;
    const std::optional<QJsonArray> copy = co_await fetchCopy(token, "pull");
    if (!self || !copy || _account != account)
        co_return PassphraseResult::failed;
    const std::optional<VaultSeal::Key> held = cloudKey();
    // The salt the current passphrase was used with: the copy's own, or
    // this device's when nothing in the copy is sealed yet.
    std::optional<QByteArray> salt = copySalt(*copy);
    const bool copySealed = salt.has_value();
    if (!salt && held)
        salt = held->salt;
    if (!salt)
        co_return PassphraseResult::failed; // no passphrase was ever set
    const std::optional<VaultSeal::Key> current = co_await deriveOffThread(currentPassphrase, salt);
    if (!self || !current || _account != account)
        co_return PassphraseResult::failed;
    std::optional<QList<CredentialEntry>> opened;
    try {
        opened = openCopy(*copy, current, nullptr);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("cloud pull failed: ") + QString::fromUtf8(e.what()));
        co_return PassphraseResult::failed;
    }
    if (!opened)
        co_return PassphraseResult::wrong;
    if (!copySealed && sodium_memcmp(current->key.constData(), held->key.constData(), VaultSeal::kKeyBytes) != 0)
        co_return PassphraseResult::wrong;
    const std::optional<VaultSeal::Key> next = co_await deriveOffThread(newPassphrase, std::nullopt);
    if (!self || !next || _account != account)
        co_return PassphraseResult::failed;
    const PassphraseResult replaced = co_await replaceCopy(token, account, *opened, *next);
    co_return replaced;
}

QCoro::Task<std::optional<int>> SecureCredentialsService::countCloudOnlyEntries()
{
    QPointer<SecureCredentialsService> self(this);
    if (!_account || !isCloudConfigured())
        co_return std::nullopt;
    co_await ensureLoaded();
    if (!self || !isCloudConfigured())
        co_return std::nullopt;
    const std::optional<QJsonArray> copy = co_await fetchCopy(*_authToken, "pull");
    if (!self || !copy)
        co_return std::nullopt;
    co_return lostByStartingOver(*copy);
}

std::optional<QList<CredentialEntry>> SecureCredentialsService::openableCopy(const QJsonArray &copy)
{
    // A copy left in the clear, or sealed under this device's key, is merged by a start-over.
    const std::optional<QByteArray> salt = copySalt(copy);
    const std::optional<VaultSeal::Key> key = cloudKey();
    if (salt && (!key || key->salt != *salt))
        return std::nullopt;
    try {
        return openCopy(copy, key, nullptr);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("cloud pull failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

int SecureCredentialsService::lostByStartingOver(const QJsonArray &copy)
{
    if (openableCopy(copy))
        return 0;
    QSet<QString> here;
    for (const CredentialEntry &entry : std::as_const(_entries))
        here.insert(entry.id);
    QSet<QString> only;
    for (const QJsonValue &value : copy) {
        const QString id = value.toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty() && !here.contains(id))
            only.insert(id);
    }
    return int(only.size());
}

QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::startCloudOver(QString newPassphrase, std::optional<int> warnedLoss)
{
    QPointer<SecureCredentialsService> self(this);
    if (const std::optional<PassphraseResult> refused = refuseNewPassphrase(newPassphrase))
        co_return *refused;
    co_await ensureLoaded();
    if (!self)
        co_return PassphraseResult::failed;
    const bool held = co_await holdCopy();
    if (!held)
        co_return PassphraseResult::failed;
    const PassphraseResult result = co_await startOverWhileHeld(newPassphrase, warnedLoss);
    if (self)
        releaseCopy();
    co_return result;
}

QCoro::Task<SecureCredentialsService::PassphraseResult>
SecureCredentialsService::startOverWhileHeld(QString newPassphrase, std::optional<int> warnedLoss)
{
    QPointer<SecureCredentialsService> self(this);
    const QString account = _account.value_or(QString());
    if (account.isEmpty() || !isCloudConfigured())
        co_return PassphraseResult::failed;
    const QString token = *_authToken;
    const std::optional<QJsonArray> copy = co_await fetchCopy(token, "pull");
    if (!self || !copy || _account != account)
        co_return PassphraseResult::failed;
    // The user agreed to lose what the warning counted: when the copy lost
    // more meanwhile (another device added to it), they are asked again.
    if (warnedLoss && lostByStartingOver(*copy) > *warnedLoss)
        co_return PassphraseResult::lossChanged;
    // What this device can still open is kept; the rest is what the user was warned about.
    const QList<CredentialEntry> kept = openableCopy(*copy).value_or(QList<CredentialEntry>());
    const std::optional<VaultSeal::Key> next = co_await deriveOffThread(newPassphrase, std::nullopt);
    if (!self || !next || _account != account)
        co_return PassphraseResult::failed;
    const PassphraseResult replaced = co_await replaceCopy(token, account, kept, *next);
    co_return replaced;
}
