#include "services/vault/vault_cloud_copy.h"

#include "platform/data_protection.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/vault/vault_store.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QFuture>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSet>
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

VaultCloudCopy::VaultCloudCopy(VaultStore &store, PreferenceStore &prefs, DataProtection &protection, QObject *parent)
    : QObject(parent)
    , _store(store)
    , _prefs(prefs)
    , _protection(protection)
    , _network(new QNetworkAccessManager(this))
{
}

void VaultCloudCopy::pushSoon()
{
    // Runs on its own; it settles its flags whatever happens.
    syncToCloud();
}

void VaultCloudCopy::setAccount(const std::optional<QString> &account)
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

void VaultCloudCopy::setAuthToken(const std::optional<QString> &token)
{
    _authToken = token;
    if (!isCloudConfigured()) {
        // Signed out: nothing to ask the user for until cloud sync starts again.
        _lockedCopy.reset();
        _lockedAccount.reset();
        setCloudLock(CloudLock::open);
    }
}

void VaultCloudCopy::setCloudLock(CloudLock lock)
{
    if (_cloudLock == lock)
        return;
    _cloudLock = lock;
    Q_EMIT changed();
}

const std::optional<VaultSeal::Key> &VaultCloudCopy::cloudKey()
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

void VaultCloudCopy::setCloudKey(const VaultSeal::Key &key)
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

std::optional<QList<CredentialEntry>> VaultCloudCopy::openCopy(const QJsonArray &list,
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

std::optional<QList<CredentialEntry>> VaultCloudCopy::openWithKey(const QJsonArray &copy,
                                                                  const std::optional<VaultSeal::Key> &key,
                                                                  PassphraseResult *why)
{
    try {
        const std::optional<QList<CredentialEntry>> opened = openCopy(copy, key, nullptr);
        if (!opened)
            *why = PassphraseResult::wrong;
        return opened;
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("cloud pull failed: ") + QString::fromUtf8(e.what()));
        *why = PassphraseResult::failed;
        return std::nullopt;
    }
}

QCoro::Task<VaultCloudCopy::PassphraseResult> VaultCloudCopy::provideCloudPassphrase(QString passphrase)
{
    QPointer<VaultCloudCopy> self(this);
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
        PassphraseResult why = PassphraseResult::ok;
        const std::optional<QList<CredentialEntry>> opened = openWithKey(copy, key, &why);
        // Nothing is stored or merged for a wrong passphrase.
        if (!opened)
            co_return why;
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

QCoro::Task<> VaultCloudCopy::mergePulled(QList<CredentialEntry> cloud, std::optional<QString> account,
                                                   bool pushAnyway)
{
    bool changedByMerge = false;
    _store.replace(mergeCloud(_store.entries(), cloud, account, &changedByMerge));
    if (changedByMerge || pushAnyway)
        co_await syncToCloud();
}

QUrl VaultCloudCopy::cloudUrl() const
{
    return Endpoints::join(_baseUrl ? *_baseUrl : Endpoints::current().backend, QStringLiteral("/api/credentials"));
}

std::optional<QNetworkRequest> VaultCloudCopy::cloudRequest(const QString &token, const char *what) const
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

QList<CredentialEntry> VaultCloudCopy::mergeCloud(const QList<CredentialEntry> &local,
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

QCoro::Task<> VaultCloudCopy::syncFromCloud()
{
    if (!isCloudConfigured())
        co_return;
    QPointer<VaultCloudCopy> self(this);
    co_await _store.ensureLoaded();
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

QCoro::Task<> VaultCloudCopy::syncToCloud()
{
    if (!isCloudConfigured())
        co_return;
    if (_pushing) {
        // The push in flight was built before this change: it sends again.
        _pushAgain = true;
        co_return;
    }
    QPointer<VaultCloudCopy> self(this);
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
        QList<CredentialEntry> owned = _store.entries();
        for (CredentialEntry &entry : owned) {
            if (!entry.account) {
                entry.account = account;
                claimed = true;
            }
        }
        if (claimed)
            _store.replaceQuietly(owned);
        const QByteArray body = sealedBody(_store.entries(), account, *key);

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

PassphraseStrength::Verdict VaultCloudCopy::judgePassphrase(const QString &passphrase) const
{
    QStringList personal;
    for (const std::optional<QString> &word : {_account, _personName}) {
        if (word)
            personal << *word;
    }
    return PassphraseStrength::judge(passphrase, personal);
}

bool VaultCloudCopy::hasCloudKey()
{
    return cloudKey().has_value();
}

QByteArray VaultCloudCopy::sealedBody(const QList<CredentialEntry> &entries, const QString &account,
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

QCoro::Task<std::optional<QJsonArray>> VaultCloudCopy::fetchCopy(QString token, const char *what)
{
    QPointer<VaultCloudCopy> self(this);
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

std::optional<VaultCloudCopy::PassphraseResult>
VaultCloudCopy::refuseNewPassphrase(const QString &passphrase) const
{
    if (!_account || !isCloudConfigured())
        return PassphraseResult::failed;
    if (passphrase.size() < VaultSeal::kMinPassphraseLength)
        return PassphraseResult::tooShort;
    if (!judgePassphrase(passphrase).isStrong())
        return PassphraseResult::tooWeak;
    return std::nullopt;
}

QCoro::Task<bool> VaultCloudCopy::holdCopy()
{
    QPointer<VaultCloudCopy> self(this);
    // A push in flight was sealed with the key about to be replaced: it ends first.
    while (_pushing) {
        co_await qCoro(this, &VaultCloudCopy::pushSettled);
        if (!self)
            co_return false;
    }
    _pushing = true;
    _pushAgain = false;
    co_return true;
}

void VaultCloudCopy::releaseCopy()
{
    _pushing = false;
    const bool again = _pushAgain;
    _pushAgain = false;
    Q_EMIT pushSettled();
    // Changes made meanwhile go out sealed with whichever key is now in place.
    if (again)
        pushSoon();
}

QCoro::Task<VaultCloudCopy::PassphraseResult>
VaultCloudCopy::replaceCopy(QString token, QString account, QList<CredentialEntry> cloud, VaultSeal::Key next)
{
    QPointer<VaultCloudCopy> self(this);
    const std::optional<QNetworkRequest> request = cloudRequest(token, "push");
    if (!request)
        co_return PassphraseResult::failed;
    const QList<CredentialEntry> merged = mergeCloud(_store.entries(), cloud, account, nullptr);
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
    _store.replace(mergeCloud(_store.entries(), cloud, account, nullptr));
    co_return PassphraseResult::ok;
}

QCoro::Task<VaultCloudCopy::PassphraseResult> VaultCloudCopy::changeCloudPassphrase(QString currentPassphrase,
                                                                                     QString newPassphrase)
{
    return rewrite(Rewrite::change, std::move(currentPassphrase), std::move(newPassphrase), std::nullopt);
}

QCoro::Task<VaultCloudCopy::PassphraseResult> VaultCloudCopy::startCloudOver(QString newPassphrase,
                                                                              std::optional<int> warnedLoss)
{
    return rewrite(Rewrite::startOver, QString(), std::move(newPassphrase), warnedLoss);
}

QCoro::Task<VaultCloudCopy::PassphraseResult>
VaultCloudCopy::rewrite(Rewrite kind, QString currentPassphrase, QString newPassphrase, std::optional<int> warnedLoss)
{
    QPointer<VaultCloudCopy> self(this);
    if (const std::optional<PassphraseResult> refused = refuseNewPassphrase(newPassphrase))
        co_return *refused;
    co_await _store.ensureLoaded();
    if (!self)
        co_return PassphraseResult::failed;
    const bool held = co_await holdCopy();
    if (!held)
        co_return PassphraseResult::failed;
    const PassphraseResult result = co_await rewriteHeld(kind, currentPassphrase, newPassphrase, warnedLoss);
    if (self)
        releaseCopy();
    co_return result;
}

QCoro::Task<VaultCloudCopy::PassphraseResult>
VaultCloudCopy::rewriteHeld(Rewrite kind, QString currentPassphrase, QString newPassphrase, std::optional<int> warnedLoss)
{
    QPointer<VaultCloudCopy> self(this);
    const QString account = _account.value_or(QString());
    if (account.isEmpty() || !isCloudConfigured())
        co_return PassphraseResult::failed;
    const QString token = *_authToken;
    const std::optional<QJsonArray> copy = co_await fetchCopy(token, "pull");
    if (!self || !copy || _account != account)
        co_return PassphraseResult::failed;
    if (kind == Rewrite::change) {
        const PassphraseResult changed = co_await changeWhileHeld(token, account, *copy, currentPassphrase, newPassphrase);
        co_return changed;
    }
    const PassphraseResult startedOver = co_await startOverWhileHeld(token, account, *copy, newPassphrase, warnedLoss);
    co_return startedOver;
}

QCoro::Task<VaultCloudCopy::PassphraseResult> VaultCloudCopy::changeWhileHeld(QString token, QString account,
                                                                               QJsonArray copy, QString currentPassphrase,
                                                                               QString newPassphrase)
{
    QPointer<VaultCloudCopy> self(this);
    const std::optional<VaultSeal::Key> held = cloudKey();
    // The salt the current passphrase was used with: the copy's own, or
    // this device's when nothing in the copy is sealed yet.
    std::optional<QByteArray> salt = copySalt(copy);
    const bool copySealed = salt.has_value();
    if (!salt && held)
        salt = held->salt;
    if (!salt)
        co_return PassphraseResult::failed; // no passphrase was ever set
    const std::optional<VaultSeal::Key> current = co_await deriveOffThread(currentPassphrase, salt);
    if (!self || !current || _account != account)
        co_return PassphraseResult::failed;
    PassphraseResult why = PassphraseResult::ok;
    const std::optional<QList<CredentialEntry>> opened = openWithKey(copy, current, &why);
    if (!opened)
        co_return why;
    if (!copySealed && sodium_memcmp(current->key.constData(), held->key.constData(), VaultSeal::kKeyBytes) != 0)
        co_return PassphraseResult::wrong;
    const std::optional<VaultSeal::Key> next = co_await deriveOffThread(newPassphrase, std::nullopt);
    if (!self || !next || _account != account)
        co_return PassphraseResult::failed;
    const PassphraseResult replaced = co_await replaceCopy(token, account, *opened, *next);
    co_return replaced;
}

QCoro::Task<std::optional<int>> VaultCloudCopy::countCloudOnlyEntries()
{
    QPointer<VaultCloudCopy> self(this);
    if (!_account || !isCloudConfigured())
        co_return std::nullopt;
    co_await _store.ensureLoaded();
    if (!self || !isCloudConfigured())
        co_return std::nullopt;
    const std::optional<QJsonArray> copy = co_await fetchCopy(*_authToken, "pull");
    if (!self || !copy)
        co_return std::nullopt;
    co_return lostByStartingOver(*copy);
}

std::optional<QList<CredentialEntry>> VaultCloudCopy::openableCopy(const QJsonArray &copy)
{
    // A copy left in the clear, or sealed under this device's key, is merged by a start-over.
    const std::optional<QByteArray> salt = copySalt(copy);
    const std::optional<VaultSeal::Key> key = cloudKey();
    if (salt && (!key || key->salt != *salt))
        return std::nullopt;
    PassphraseResult why = PassphraseResult::ok;
    return openWithKey(copy, key, &why);
}

int VaultCloudCopy::lostByStartingOver(const QJsonArray &copy)
{
    if (openableCopy(copy))
        return 0;
    QSet<QString> here;
    for (const CredentialEntry &entry : _store.entries())
        here.insert(entry.id);
    QSet<QString> only;
    for (const QJsonValue &value : copy) {
        const QString id = value.toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty() && !here.contains(id))
            only.insert(id);
    }
    return int(only.size());
}

QCoro::Task<VaultCloudCopy::PassphraseResult> VaultCloudCopy::startOverWhileHeld(QString token, QString account,
                                                                                  QJsonArray copy, QString newPassphrase,
                                                                                  std::optional<int> warnedLoss)
{
    QPointer<VaultCloudCopy> self(this);
    // The user agreed to lose what the warning counted: when the copy lost
    // more meanwhile (another device added to it), they are asked again.
    if (warnedLoss && lostByStartingOver(copy) > *warnedLoss)
        co_return PassphraseResult::lossChanged;
    // What this device can still open is kept; the rest is what the user was warned about.
    const QList<CredentialEntry> kept = openableCopy(copy).value_or(QList<CredentialEntry>());
    const std::optional<VaultSeal::Key> next = co_await deriveOffThread(newPassphrase, std::nullopt);
    if (!self || !next || _account != account)
        co_return PassphraseResult::failed;
    const PassphraseResult replaced = co_await replaceCopy(token, account, kept, *next);
    co_return replaced;
}
