/*
 * Connects further Gmail accounts for reading and keeps their tokens in a JSON file. init() reads
 * the file and has _restoreAccount probe its entries one by one: working accounts go to _accounts,
 * those that failed for a passing reason to _kept, and the rest are dropped. addAccount() and
 * removeAccount() change these lists and then call _save(), which writes both, so a kept entry
 * survives until a later start. The methods are coroutines, and the service may be destroyed while
 * one waits, so they test a QPointer to it after waiting and before touching members.
 */
#include "services/mail/extra_gmail_accounts_service.h"

#include "platform/data_protection.h"
#include "services/core/endpoints.h"
#include "services/google/google_auth_client.h"
#include "services/mail/gmail_service.h"
#include "utils/app_paths.h"
#include "utils/log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const char kTag[] = "ExtraGmail";

// A failure that a later start may not meet again.
bool isPassing(int status)
{
    // Decides between keeping and dropping an account: 429 or 503 keeps the entry for the next
    // start, 401 or 403 does not.
    return status == 0 || status == 408 || status == 429 || status >= 500;
}

// Shared by runProbe and the _restoreAccount that waits for it. Whichever ends first sets
// finished, and the other then leaves the fields alone.
struct ProbeAnswer
{
    bool finished = false;
    bool timedOut = false;
    // Set when the token could not be renewed; the probe is then not sent, and probe keeps its
    // default value.
    std::optional<QString> renewalFailure;
    int renewalStatus = 0;
    QString renewalError;
    HttpResult probe;
};

// Renewal (when due) and the user-info probe, bounded as one.
QCoro::Task<> runProbe(QPointer<GoogleAuthClient> client, std::shared_ptr<ProbeAnswer> answer,
                       std::shared_ptr<QTimer> wake)
{
    // Collected in a local and copied over in one step at the end, so the waiting side does not
    // see a half-filled answer. The parameters are taken by value because this coroutine can
    // outlive the caller that started it.
    ProbeAnswer result;
    // The client can be deleted during a wait, so the pointer is tested again before each use.
    if (client)
        result.renewalFailure = co_await client->ensureFresh();
    if (client) {
        result.renewalStatus = client->lastRenewalStatus();
        result.renewalError = client->lastRenewalError();
    }
    if (!result.renewalFailure && client) {
        QNetworkRequest request(Endpoints::current().googleUserInfo);
        request.setTransferTimeout(int(ExtraGmailAccountsService::probeTimeout().count()));
        result.probe = co_await client->send(QByteArrayLiteral("GET"), request);
    }
    // The waiting side has already given up and its decision stands; a late result is discarded.
    if (answer->finished)
        co_return;
    *answer = result;
    answer->finished = true;
    // Restarts the timeout timer with no delay, which wakes the waiting _restoreAccount at the
    // next turn of the event loop instead of at the end of the full timeout.
    wake->start(0);
}

// One entry of the accounts file with its keys in the file's order (a
// QJsonObject would sort them).
QByteArray entryText(const QJsonObject &entry)
{
    QByteArray text = "{";
    bool first = true;
    for (const char *key : {"email", "type", "data", "expiry", "refreshToken"}) {
        if (!first)
            text += ',';
        first = false;
        // QJsonDocument takes an array or object, so the text is wrapped in an array to get it
        // escaped and the brackets are cut off again: ["Bearer"] becomes "Bearer" in quotes. A
        // missing value is written as an empty string.
        const QByteArray value = QJsonDocument(QJsonArray{entry.value(QLatin1String(key)).toString()})
                                     .toJson(QJsonDocument::Compact);
        text += '"' + QByteArray(key) + "\":" + value.mid(1, value.size() - 2);
    }
    return text + '}';
}

} // namespace

ExtraGmailAccountsService::ExtraGmailAccountsService(Consent consent, OAuthSource oauthClient,
                                                     std::function<DataProtection *()> protection, QObject *parent)
    : QObject(parent)
    , _consent(std::move(consent))
    , _oauthSource(std::move(oauthClient))
    , _protection(protection)
    , _network(new QNetworkAccessManager(this))
{
    // Google never redirects these calls; following one would hand a token on.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ExtraGmailAccountsService::~ExtraGmailAccountsService() = default;

const QStringList &ExtraGmailAccountsService::scopes()
{
    // Used for the consent and again for restored credentials, as the file does not store the
    // scopes. An account granted earlier is taken to have this same list.
    static const QStringList value{QStringLiteral("email"), QStringLiteral("profile"),
                                   QStringLiteral("https://www.googleapis.com/auth/gmail.readonly")};
    return value;
}

QString ExtraGmailAccountsService::accountsFile()
{
    return AppPaths::appSupportDir() + QStringLiteral("/zarvo_extra_gmail_accounts.json");
}

std::chrono::milliseconds &ExtraGmailAccountsService::probeTimeout()
{
    // Returned by reference, so a caller can change it for the whole process. It bounds both the
    // wait in _restoreAccount and the transfer of the probe itself.
    static std::chrono::milliseconds value = std::chrono::seconds(10);
    return value;
}

GoogleAuthClient *ExtraGmailAccountsService::makeClient(const GoogleCredentials &credentials)
{
    // The OAuth source is asked anew for each client, so later clients see a changed
    // configuration. The client is a child of this service and goes with it unless closeClient()
    // removes it sooner.
    return new GoogleAuthClient(credentials, _oauthSource ? _oauthSource() : GoogleOAuthClient{}, _network,
                                this);
}

void ExtraGmailAccountsService::closeClient(GoogleAuthClient *client)
{
    if (!client)
        return;
    client->close();
    // Deletion is left to the event loop, because the client may still be on the call stack when
    // it is closed.
    client->deleteLater();
}

// Has three results: an empty token stays empty, a sealed one comes back as base64, and none means
// that protection is missing, not ready or failed. _save() treats the last as an error.
std::optional<QString> ExtraGmailAccountsService::seal(const QString &token)
{
    if (token.isEmpty())
        return QString();
    DataProtection *protection = _protection ? _protection() : nullptr;
    const std::optional<QByteArray> sealed =
        protection && protection->isReady() ? protection->protect(token.toUtf8()) : std::nullopt;
    if (!sealed)
        return std::nullopt;
    return QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> ExtraGmailAccountsService::unseal(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    // Strict decoding is needed to tell the two forms apart: a token in plain text with characters
    // outside the base64 alphabet fails here and is returned as it stands below.
    const auto bytes = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    DataProtection *protection = _protection ? _protection() : nullptr;
    if (bytes && protection) {
        if (const std::optional<QByteArray> plain = protection->unprotect(*bytes))
            return QString::fromUtf8(*plain);
    }
    // Written in the clear by an earlier version: taken as it is, and sealed
    // by the next save.
    return stored;
}

QCoro::Task<> ExtraGmailAccountsService::init()
{
    QPointer<ExtraGmailAccountsService> self(this);
    const QString path = accountsFile();
    if (!QFile::exists(path))
        co_return;
    if (DataProtection *protection = _protection ? _protection() : nullptr) {
        // Must finish before the first entry is read, because unseal() needs the protection to
        // open the stored tokens.
        co_await protection->ensureReady();
        if (!self)
            co_return;
    }
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isArray())
            throw std::runtime_error(error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                                             : std::string("not a JSON list"));
        const QJsonArray entries = doc.array();
        // Entries are restored one after another, each waiting up to probeTimeout(). With the
        // default of 10 seconds, three accounts that do not answer take about 30 seconds. One bad
        // entry is skipped and the walk goes on.
        for (const QJsonValue &value : entries) {
            if (!value.isObject()) {
                zlog(kTag, QStringLiteral("Failed to restore account: entry is not an object"));
                continue;
            }
            Account account;
            const RestoreOutcome outcome = co_await _restoreAccount(value.toObject(), &account);
            if (!self)
                co_return;
            // A dropped entry goes into neither list. init() does not write the file, so the entry
            // is still there until the next _save().
            if (outcome == RestoreOutcome::restored)
                _accounts.append(account);
            else if (outcome == RestoreOutcome::kept)
                _kept.append(value.toObject());
        }
        zlog(kTag, QStringLiteral("Restored ") + QString::number(_accounts.size()) + QStringLiteral(" extra accounts"));
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Init failed: ") + QString::fromUtf8(e.what()));
    }
}

// Fills the output only for the outcome restored. The entry is taken by value so that it stays
// valid across the waits, while the output must live in the caller until this task ends.
QCoro::Task<ExtraGmailAccountsService::RestoreOutcome> ExtraGmailAccountsService::_restoreAccount(QJsonObject entry,
                                                                                                  Account *out)
{
    QPointer<ExtraGmailAccountsService> self(this);
    const QJsonValue email = entry.value(QStringLiteral("email"));
    const QJsonValue refreshValue = entry.value(QStringLiteral("refreshToken"));
    if (!email.isString()) {
        zlog(kTag, QStringLiteral("Restore account error: no email"));
        co_return RestoreOutcome::dropped;
    }
    if (refreshValue.toString().isEmpty())
        co_return RestoreOutcome::dropped;
    // toString() would turn a value of another kind into empty text without complaint, so the
    // kinds are checked before the fields are read.
    for (const char *key : {"type", "data", "expiry"}) {
        if (!entry.value(QLatin1String(key)).isString()) {
            zlog(kTag, QStringLiteral("Restore account error: \"") + QLatin1String(key) + QStringLiteral("\" is not text"));
            co_return RestoreOutcome::dropped;
        }
    }
    const QString expiryText = entry.value(QStringLiteral("expiry")).toString();
    QDateTime expiry = QDateTime::fromString(expiryText, Qt::ISODateWithMs);
    if (!expiry.isValid()) {
        zlog(kTag, QStringLiteral("Restore account error: unreadable expiry"));
        co_return RestoreOutcome::dropped;
    }
    const std::optional<QString> access = unseal(entry.value(QStringLiteral("data")).toString());
    const std::optional<QString> refresh = unseal(refreshValue.toString());
    GoogleCredentials credentials;
    credentials.tokenType = entry.value(QStringLiteral("type")).toString();
    credentials.accessToken = access.value_or(QString());
    credentials.expiryUtc = expiry.toUTC();
    credentials.refreshToken = refresh.value_or(QString());
    credentials.scopes = scopes();
    QPointer<GoogleAuthClient> client = makeClient(credentials);

    auto answer = std::make_shared<ProbeAnswer>();
    auto wake = std::make_shared<QTimer>();
    wake->setSingleShot(true);
    wake->start(probeTimeout());
    // Started but not awaited: a QCoro task runs at once up to its first wait and goes on after
    // its Task object is gone. This lets the timer below end the wait while the probe is still
    // open.
    runProbe(client, answer, wake);
    // The probe can finish without suspending, and then there is nothing left to wait for.
    if (!answer->finished)
        co_await *wake;
    if (!self)
        co_return RestoreOutcome::dropped;
    if (!answer->finished) {
        // Set here as well, so that a probe ending later finds the matter closed and does not
        // overwrite the answer while it is judged below.
        answer->finished = true;
        answer->timedOut = true;
    }

    const QString address = email.toString();
    // For failures that may pass: the client is closed, and init() stores the original entry,
    // which the next _save() writes back.
    const auto keep = [&](const QString &why) {
        zlog(kTag, QStringLiteral("Restore account error: ") + why + QStringLiteral(" (kept for the next start)"));
        closeClient(client);
        return RestoreOutcome::kept;
    };
    if (answer->timedOut)
        co_return keep(QStringLiteral("no answer within ") + QString::number(probeTimeout().count()) + QStringLiteral(" ms"));
    if (answer->renewalFailure) {
        // invalid_grant means Google no longer accepts the refresh token, so a later try cannot
        // help, whatever the status. Otherwise the status decides: 503 keeps the account and 400
        // drops it.
        if (answer->renewalError != QLatin1String("invalid_grant") && isPassing(answer->renewalStatus))
            co_return keep(*answer->renewalFailure);
        zlog(kTag, QStringLiteral("Restore account error: ") + *answer->renewalFailure);
        closeClient(client);
        co_return RestoreOutcome::dropped;
    }
    // No answer, or a passing status such as 500, says nothing about the account itself, so this
    // must be tested before the line below drops other statuses that are not 200.
    if (!answer->probe.answered() || isPassing(answer->probe.status))
        co_return keep(answer->probe.describe());
    if (answer->probe.status != 200 || !client) {
        closeClient(client);
        co_return RestoreOutcome::dropped;
    }
    out->email = address;
    out->client = client;
    out->gmail = newGmail();
    out->gmail->initWithClient(client);
    zlog(kTag, QStringLiteral("Restored: ") + address);
    co_return RestoreOutcome::restored;
}

// Returns the address when the account is connected, also when it already was, and none when the
// limit is reached, consent fails or the address cannot be read.
QCoro::Task<std::optional<QString>> ExtraGmailAccountsService::addAccount()
{
    QPointer<ExtraGmailAccountsService> self(this);
    // Kept entries count towards the limit too, since they take a place again when a later start
    // restores them.
    if (_accounts.size() + _kept.size() >= kMaxAccounts)
        co_return std::nullopt;
    if (!_consent)
        co_return std::nullopt;
    GoogleCredentials credentials;
    QString failure;
    const bool granted = co_await _consent(scopes(), &credentials, &failure);
    if (!self)
        co_return std::nullopt;
    if (!granted) {
        zlog(kTag, QStringLiteral("addAccount error: ") + failure);
        co_return std::nullopt;
    }
    QPointer<GoogleAuthClient> client = makeClient(credentials);
    // A local, not a temporary in the co_await: g++ 12 destroys such a
    // temporary twice.
    const QString bearer = client ? client->accessToken() : QString();
    const HttpResult info = co_await GoogleAuthClient::getWithBearer(_network, Endpoints::current().googleUserInfo,
                                                                     bearer, GoogleAuthClient::timeouts().apiMs);
    if (!self)
        co_return std::nullopt;
    if (!info.answered()) {
        zlog(kTag, QStringLiteral("addAccount error: ") + info.describe());
        closeClient(client);
        co_return std::nullopt;
    }
    // Another status, a body that is not JSON and a missing field all end as an empty address, so
    // the single test below covers them.
    const QString address =
        info.status == 200 ? QJsonDocument::fromJson(info.body).object().value(QStringLiteral("email")).toString() : QString();
    if (address.isEmpty() || !client) {
        closeClient(client);
        co_return std::nullopt;
    }
    for (const Account &account : std::as_const(_accounts)) {
        if (account.email == address) {
            // The existing connection stays in use and the client made for this consent is closed;
            // nothing changed, so nothing is saved.
            closeClient(client);
            zlog(kTag, QStringLiteral("Account already connected: ") + address);
            co_return address;
        }
    }
    Account account{address, client, newGmail()};
    account.gmail->initWithClient(client);
    _accounts.append(account);
    // The fresh consent stands in for a kept entry of the same address.
    _kept.erase(std::remove_if(_kept.begin(), _kept.end(),
                               [&](const QJsonObject &e) { return e.value(QStringLiteral("email")).toString() == address; }),
                _kept.end());
    // Has to follow both list changes above, because the file is written from the two lists. A
    // failed write is logged there, and the account stays connected for this run.
    _save();
    zlog(kTag, QStringLiteral("Account added: ") + address);
    co_return address;
}

QCoro::Task<> ExtraGmailAccountsService::removeAccount(QString email)
{
    bool removed = false;
    for (qsizetype i = 0; i < _accounts.size(); ++i) {
        if (_accounts.at(i).email != email)
            continue;
        // Taken out of the list first, so the list no longer holds the account while its client
        // and mail service are shut down.
        const Account account = _accounts.takeAt(i);
        closeClient(account.client);
        if (account.gmail)
            account.gmail->deleteLater();
        removed = true;
        break;
    }
    // An address without a live connection may still be waiting among the kept entries; removing
    // it there stops the next start from trying it again.
    if (!removed) {
        for (qsizetype i = 0; i < _kept.size(); ++i) {
            if (_kept.at(i).value(QStringLiteral("email")).toString() == email) {
                _kept.removeAt(i);
                removed = true;
                break;
            }
        }
    }
    if (!removed)
        co_return;
    _save();
    zlog(kTag, QStringLiteral("Account removed: ") + email);
}

bool ExtraGmailAccountsService::_save()
{
    try {
        QList<QJsonObject> entries;
        for (const Account &account : std::as_const(_accounts)) {
            // An account whose client is gone has no credentials to write and is left out of the
            // file.
            if (!account.client)
                continue;
            const GoogleCredentials &c = account.client->credentials();
            const std::optional<QString> data = seal(c.accessToken);
            const std::optional<QString> refresh = seal(c.refreshToken);
            // Never written in the clear.
            if (!data || !refresh)
                throw std::runtime_error("data protection unavailable");
            QJsonObject entry;
            entry.insert(QStringLiteral("email"), account.email);
            entry.insert(QStringLiteral("type"), c.tokenType);
            entry.insert(QStringLiteral("data"), *data);
            entry.insert(QStringLiteral("expiry"), c.expiryUtc.toUTC().toString(Qt::ISODateWithMs));
            entry.insert(QStringLiteral("refreshToken"), *refresh);
            entries.append(entry);
        }
        // Kept entries follow the live accounts and go out with the values they were read with;
        // entryText() writes its five keys and no others.
        entries.append(_kept);
        QByteArray bytes = "[";
        for (qsizetype i = 0; i < entries.size(); ++i)
            bytes += (i ? "," : "") + entryText(entries.at(i));
        bytes += ']';
        // QSaveFile writes to a temporary file and replaces the old one in commit(), so a failure
        // before that leaves the previous accounts file as it was.
        QSaveFile file(accountsFile());
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Done before the tokens are written, so the file is limited to its owner from its first
        // byte.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return true;
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Save failed: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Asks the accounts in turn, so the result is grouped by account and not sorted by date. The
// number applies to each account: 10 with two accounts asks for 20 mails.
QCoro::Task<QList<MailMap>> ExtraGmailAccountsService::fetchRecentEmails(int n)
{
    QPointer<ExtraGmailAccountsService> self(this);
    QList<MailMap> all;
    // A copy: an account removed meanwhile must not shift the walk.
    const QList<Account> accounts = _accounts;
    for (const Account &account : accounts) {
        QPointer<GmailService> gmail = account.gmail;
        if (!gmail)
            continue;
        const QList<MailMap> mails = co_await gmail->getRecentEmails(n);
        if (!self)
            co_return all;
        for (MailMap mail : mails) {
            // Marks each mail with its account, as the merged list no longer shows which one it
            // came from. The loop variable is a copy because the fetched list is const.
            mail.set(QStringLiteral("account"), account.email);
            all.append(mail);
        }
    }
    co_return all;
}

// Lists connected accounts only; kept entries are not shown, although they count towards the limit
// in addAccount().
QStringList ExtraGmailAccountsService::accountEmails() const
{
    QStringList out;
    for (const Account &account : _accounts)
        out.append(account.email);
    return out;
}

void ExtraGmailAccountsService::addAccountForTests(const QString &email, const QString &accessToken)
{
    GoogleCredentials credentials;
    credentials.accessToken = accessToken;
    // An hour ahead, so the token does not count as expired; there is no refresh token to renew it
    // with. Nothing is saved to the file either.
    credentials.expiryUtc = QDateTime::currentDateTimeUtc().addSecs(3600);
    credentials.scopes = scopes();
    Account account{email, makeClient(credentials), newGmail()};
    account.gmail->initWithClient(account.client);
    _accounts.append(account);
}

GmailService *ExtraGmailAccountsService::newGmail()
{
    auto *gmail = new GmailService(this);
    // Looks the setting up at each call, so a callback set or changed later also reaches mail
    // services that already exist. Without a callback the answer is true.
    gmail->korean = [this] { return !korean || korean(); };
    return gmail;
}
