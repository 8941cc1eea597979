/*
 * Keeps one Google account signed in, with credentials that come from a browser consent or from
 * the sealed token file. A stored session runs through adoptStoredToken() and probeStoredToken();
 * a new one through runConsent(), adopt(), lookUpAccount() and _saveToken(). Both replace the
 * client in adopt(), which raises _clientGeneration so that a late answer can tell its session was
 * replaced. The service may be destroyed or signed out while a coroutine waits, so QPointers taken
 * beforehand are tested before members are used again.
 */
#include "services/google/google_calendar_service.h"

#include "models/model_json.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "services/google/oauth_loopback_receiver.h"
#include "utils/app_paths.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrlQuery>

#include <sodium.h>

#include <stdexcept>
#include <utility>

namespace {

const char kTag[] = "GoogleAuth";

// A failure of one step of a flow; its text goes to the log.
struct FlowError : std::runtime_error
{
    using std::runtime_error::runtime_error;
    explicit FlowError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Marked noreturn so that the checks can be single statements: after "if (!expiry) fail(...)" the
// code may use *expiry.
[[noreturn]] void fail(const QString &message)
{
    throw FlowError(message);
}

// FlowError stores its text as UTF-8 through toStdString(), so reading it back as UTF-8 keeps
// letters outside ASCII intact.
QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Padding is left out, as the S256 challenge requires: 24 bytes give 32 characters, and a 32-byte
// SHA-256 hash gives 43.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Draws from the system's generator, which is fit for secrets; the state and the code verifier
// both depend on that.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// 128 characters from the 66 unreserved ones, drawn without modulo bias.
QByteArray makeCodeVerifier()
{
    static const char alphabet[] = "0123456789-._~abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kAlphabet = sizeof alphabet - 1;
    static_assert(kAlphabet == 66);
    // 256 % 66 is 58, so the limit is 198. Bytes 0 to 197 cover the alphabet exactly three times;
    // bytes from 198 up are skipped, since they would make the first 58 characters more likely.
    constexpr int kLimit = 256 - 256 % kAlphabet;
    QByteArray verifier;
    verifier.reserve(128);
    // About 50 of 64 bytes pass the limit, so a verifier usually takes three pools.
    while (verifier.size() < 128) {
        const QByteArray pool = randomBytes(64);
        for (const char c : pool) {
            const int b = static_cast<unsigned char>(c);
            if (b >= kLimit)
                continue;
            verifier.append(alphabet[b % kAlphabet]);
            if (verifier.size() == 128)
                break;
        }
    }
    return verifier;
}

// Compares the returned state with ours without leaking where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // sodium_memcmp() reads the same number of bytes from both, so the sizes must agree first. Two
    // empty values do not match, or a callback without a state could equal an unset one.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// An unknown name is written as null, which keeps it apart from an empty one.
QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The result of the removal is ignored, so the call does nothing when there is no file.
void removeTokenFile()
{
    QFile::remove(GoogleCalendarService::_tokenFile());
}

// What the token file held.
struct StoredToken
{
    GoogleCredentials credentials;
    std::optional<QString> email;
    std::optional<QString> name;
    bool wasPlain = false; // written in the clear by an earlier installation
};

// adoptStoredToken() deletes a corrupted file but leaves a failed one in place, so a passing
// cause, such as data protection being unavailable, does not cost the user the sign-in.
enum class ReadOutcome { noFile, corrupted, failed, ok };

struct ReadResult
{
    ReadOutcome outcome = ReadOutcome::noFile;
    QString error;
    StoredToken token;
};

// Data protection should be ready before this is called, or a sealed file reads as failed.
// Credentials are filled in only after the checks have passed; on other outcomes the token must
// not be used.
ReadResult readTokenFile(DataProtection &protection)
{
    ReadResult result;
    QFile file(GoogleCalendarService::_tokenFile());
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = ReadOutcome::failed;
        result.error = file.errorString();
        return result;
    }
    const QByteArray raw = file.readAll();
    QByteArray plain;
    if (const auto opened = protection.unprotect(raw)) {
        plain = *opened;
    } else if (raw.trimmed().startsWith('{')) {
        // Reached when the bytes do not open as sealed data but start like a JSON object. The flag
        // leads probeStoredToken() to save the token again.
        plain = raw;
        result.token.wasPlain = true;
    } else {
        result.outcome = ReadOutcome::failed;
        result.error = protection.isReady() ? QStringLiteral("token file cannot be decrypted")
                                            : QStringLiteral("data protection unavailable");
        return result;
    }

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &parseError);
    // Done after fromJson() has read the bytes and before the returns below, so that a parse
    // failure passes through it too.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        result.outcome = ReadOutcome::failed;
        result.error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("not a JSON object");
        return result;
    }
    const QJsonObject json = doc.object();
    // These four are needed to restore a session; one that is missing or not a string makes the
    // file corrupted. The email and name may be absent, as user info can supply them later.
    for (const char *key : {"type", "data", "expiry", "refreshToken"}) {
        if (!json.value(QLatin1String(key)).isString()) {
            result.outcome = ReadOutcome::corrupted;
            return result;
        }
    }
    const QString type = json.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("Bearer")) {
        result.outcome = ReadOutcome::failed;
        result.error = QStringLiteral("token type must be \"Bearer\", got \"") + type + QLatin1Char('"');
        return result;
    }
    const QString expiryText = json.value(QStringLiteral("expiry")).toString();
    // _saveToken() writes milliseconds; a text that does not parse in that form gets a second try
    // as plain ISO.
    QDateTime expiry = QDateTime::fromString(expiryText, Qt::ISODateWithMs);
    if (!expiry.isValid())
        expiry = QDateTime::fromString(expiryText, Qt::ISODate);
    if (!expiry.isValid()) {
        result.outcome = ReadOutcome::failed;
        result.error = QStringLiteral("invalid expiry: ") + expiryText;
        return result;
    }
    result.outcome = ReadOutcome::ok;
    result.token.credentials.tokenType = type;
    result.token.credentials.accessToken = json.value(QStringLiteral("data")).toString();
    // An expiry in the past is accepted, because the client renews the token at its first request.
    result.token.credentials.expiryUtc = expiry.toUTC();
    result.token.credentials.refreshToken = json.value(QStringLiteral("refreshToken")).toString();
    // The file stores no scopes, so the list that the consent asks for is filled in.
    result.token.credentials.scopes = GoogleCalendarService::scopes();
    result.token.email = ModelJson::safeStr(json.value(QStringLiteral("email")));
    result.token.name = ModelJson::safeStr(json.value(QStringLiteral("name")));
    return result;
}

// The token reply of a code exchange, checked field by field.
GoogleCredentials credentialsFromExchange(const HttpResult &reply)
{
    // Throws at the first field that does not fit, so no half-filled credentials leave this
    // function; runConsent() turns the exception into its error text.
    if (!reply.ok())
        fail(QStringLiteral("token exchange failed: ") + reply.describe());
    const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue type = json.value(QStringLiteral("token_type"));
    const QJsonValue access = json.value(QStringLiteral("access_token"));
    const QJsonValue scope = json.value(QStringLiteral("scope"));
    const QJsonValue refresh = json.value(QStringLiteral("refresh_token"));
    if (type.toString() != QLatin1String("Bearer"))
        fail("token exchange: token_type is not \"Bearer\"");
    if (!access.isString() || access.toString().isEmpty())
        fail(QStringLiteral("token exchange: no access_token"));
    const std::optional<QDateTime> expiry = GoogleAuthClient::expiryOf(json);
    if (!expiry)
        fail(QStringLiteral("token exchange: expires_in is not an integer"));
    if (!scope.isString())
        fail(QStringLiteral("token exchange: no scope"));
    // Without a refresh token the session would end when the first access token expires, so such a
    // reply is refused outright.
    if (!refresh.isString() || refresh.toString().isEmpty())
        fail(QStringLiteral("token exchange: no refresh_token"));
    GoogleCredentials credentials;
    credentials.tokenType = type.toString();
    credentials.accessToken = access.toString();
    credentials.expiryUtc = *expiry;
    credentials.refreshToken = refresh.toString();
    // The scopes granted, separated by spaces: "email profile" gives two entries. They are
    // recorded but not compared with those requested.
    credentials.scopes = scope.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return credentials;
}

} // namespace

GoogleCalendarApi::GoogleCalendarApi(GoogleAuthClient *client)
    : _client(client)
{
}

// The id is encoded as one path segment, so "me@example" becomes "me%40example". It is read before
// the first wait, so the reference need not outlive that point.
QCoro::Task<HttpResult> GoogleCalendarApi::calendarsGet(const QString &calendarId)
{
    if (!_client)
        co_return HttpResult{0, {}, QStringLiteral("signed out")};
    const QUrl url = Endpoints::join(Endpoints::current().googleCalendar,
                                     QStringLiteral("/calendars/")
                                         + QString::fromLatin1(QUrl::toPercentEncoding(calendarId)));
    HttpResult result = co_await _client->get(url);
    co_return result;
}

GoogleCalendarService::GoogleCalendarService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
    // Google's endpoints never redirect these calls; following one would
    // hand the bearer token to wherever it points.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// A consent still waiting is not resumed from here: its flow would run on
// into this half-destroyed service. The listener closes with its parent.
GoogleCalendarService::~GoogleCalendarService() = default;

void GoogleCalendarService::setOAuthClientSource(std::function<GoogleOAuthClient()> source)
{
    _oauthSource = std::move(source);
}

// Asks the source on each call, so changed settings reach the next sign-in, while an existing
// client keeps the values it was built with.
GoogleOAuthClient GoogleCalendarService::oauthClient() const
{
    return _oauthSource ? _oauthSource() : GoogleOAuthClient::fromSettings(nullptr);
}

// One value for the whole process; a change applies to the next consent that starts waiting.
std::chrono::milliseconds &GoogleCalendarService::consentTimeout()
{
    static std::chrono::milliseconds value = std::chrono::minutes(5);
    return value;
}

// Adding a scope here does not widen a grant already given; it takes a new consent to ask for it.
const QStringList &GoogleCalendarService::scopes()
{
    static const QStringList value{
        QStringLiteral("email"),
        QStringLiteral("profile"),
        QStringLiteral("https://www.googleapis.com/auth/calendar"),
        QStringLiteral("https://www.googleapis.com/auth/gmail.readonly"),
        QStringLiteral("https://www.googleapis.com/auth/gmail.send"),
        QStringLiteral("https://www.googleapis.com/auth/gmail.modify"),
    };
    return value;
}

// Despite the .json ending, _saveToken() writes sealed bytes there.
QString GoogleCalendarService::_tokenFile()
{
    return AppPaths::appSupportDir() + QStringLiteral("/zarvo_google_token.json");
}

// Replaces the session in memory and leaves the file, _email and _name to the caller. The
// generation goes up twice, here and in dropClient(), which does no harm because it is only
// compared for equality.
void GoogleCalendarService::adopt(GoogleCredentials credentials, const GoogleOAuthClient &oauthClient)
{
    dropClient();
    ++_clientGeneration;
    _adoptedFromPlainFile = false;
    _client = new GoogleAuthClient(std::move(credentials), oauthClient, _network, this);
    _calendar = std::make_unique<GoogleCalendarApi>(_client);
}

// Builds a session without a refresh token and with an empty OAuth client, so it serves for 3600 s
// and cannot be renewed. Nothing is written to the token file.
void GoogleCalendarService::signInWithTokenForTests(const QString &accessToken, const QString &email)
{
    GoogleCredentials credentials;
    credentials.accessToken = accessToken;
    credentials.expiryUtc = QDateTime::currentDateTimeUtc().addSecs(3600);
    credentials.scopes = scopes();
    adopt(std::move(credentials), GoogleOAuthClient{});
    _email = email;
    _name = email;
}

// Ends the session in memory but keeps the identity and the token file. The generation is raised
// even without a client, so that a probe under way sees the change.
void GoogleCalendarService::dropClient()
{
    ++_clientGeneration;
    // The wrapper goes before the client it calls.
    _calendar.reset();
    if (_client) {
        // Requests still in flight see a closed client and end with an error.
        _client->close();
        // Deferred, since a coroutine of this client may still be running further up the stack.
        _client->deleteLater();
        _client = nullptr;
    }
}

// Adopts the stored token, then checks it with Google. It also gives false when another session
// took over during the check, so false does not prove that nobody is signed in.
QCoro::Task<bool> GoogleCalendarService::tryAutoSignIn()
{
    QPointer<GoogleCalendarService> self(this);
    const bool adopted = co_await adoptStoredToken();
    if (!self || !adopted)
        co_return false;
    const ProbeOutcome outcome = co_await probeStoredToken();
    co_return self && outcome == ProbeOutcome::valid;
}

// Restores the session from the file and leaves the check with Google to probeStoredToken(), so
// the account is known before any answer arrives.
QCoro::Task<bool> GoogleCalendarService::adoptStoredToken()
{
    QPointer<GoogleCalendarService> self(this);
    // Tested first, so that a start without a token file does not wait for data protection.
    if (!QFile::exists(_tokenFile()))
        co_return false;

    DataProtection &protection = DataProtection::instance();
    co_await protection.ensureReady();
    if (!self)
        co_return false;

    ReadResult read = readTokenFile(protection);
    switch (read.outcome) {
    case ReadOutcome::noFile:
        co_return false;
    case ReadOutcome::corrupted:
        zlog(kTag, QStringLiteral("Corrupted token file — deleting"));
        removeTokenFile();
        co_return false;
    case ReadOutcome::failed:
        zlog(kTag, QStringLiteral("Desktop auto sign-in failed: ") + read.error);
        co_return false;
    case ReadOutcome::ok:
        break;
    }

    adopt(read.token.credentials, oauthClient());
    _email = read.token.email;
    _name = read.token.name;
    // Set after adopt(), which clears the flag.
    _adoptedFromPlainFile = read.token.wasPlain;
    co_return true;
}

// Tells whether the adopted token still works. A rejected token has its client dropped; superseded
// means that the session changed during the check and nothing was touched.
QCoro::Task<GoogleCalendarService::ProbeOutcome> GoogleCalendarService::probeStoredToken()
{
    QPointer<GoogleCalendarService> self(this);
    if (!_client || !_calendar)
        co_return ProbeOutcome::superseded;
    const quint64 generation = _clientGeneration;
    QPointer<GoogleAuthClient> client = _client;
    // Whoever changed the client while a call was out owns the session now:
    // a late answer about the old token must neither drop the new client
    // nor delete the new token file.
    const auto superseded = [&] { return !self || _clientGeneration != generation || !client; };

    // Goes through the client, which renews an expired token first. The access token read for the
    // user info call below is therefore the renewed one.
    const HttpResult probe = co_await _calendar->calendarsGet(QStringLiteral("primary"));
    if (superseded())
        co_return ProbeOutcome::superseded;
    if (!probe.ok()) {
        zlog(kTag, QStringLiteral("Token expired, need re-auth: ") + probe.describe());
        // The client is dropped but the file stays, because this branch also covers a missing
        // network; the next start can try again.
        dropClient();
        co_return ProbeOutcome::rejected;
    }

    const HttpResult info = co_await GoogleAuthClient::getWithBearer(
        _network, Endpoints::current().googleUserInfo, client->accessToken(), GoogleAuthClient::timeouts().apiMs);
    if (superseded())
        co_return ProbeOutcome::superseded;
    if (!info.answered()) {
        zlog(kTag, QStringLiteral("Token expired, need re-auth: ") + info.describe());
        dropClient();
        co_return ProbeOutcome::rejected;
    }
    if (info.status != 200) {
        zlog(kTag, QStringLiteral("Token missing email scope, need re-auth"));
        dropClient();
        // Here Google did answer, and not with 200, so the stored token is given up for good. The
        // unanswered case above keeps the file.
        removeTokenFile();
        co_return ProbeOutcome::rejected;
    }

    // A file written without an identity takes the one user info gives, so
    // that the account's data do not land under the bare keys.
    const QJsonObject user = QJsonDocument::fromJson(info.body).object();
    if (!_email && user.value(QStringLiteral("email")).isString())
        _email = user.value(QStringLiteral("email")).toString();
    if (!_name && user.value(QStringLiteral("name")).isString())
        _name = user.value(QStringLiteral("name")).toString();
    zlog(kTag, QStringLiteral("Desktop auto sign-in success: ") + _email.value_or(QString()));

    // A token left in the clear by an earlier installation is sealed now.
    if (std::exchange(_adoptedFromPlainFile, false))
        _saveToken();
    co_return ProbeOutcome::valid;
}

QCoro::Task<bool> GoogleCalendarService::signIn()
{
    co_return co_await _signInDesktop();
}

// Runs the authorization code flow with PKCE, using a loopback address for the redirect. *out is
// written on success and *error on failure; if the service is destroyed meanwhile, neither is. The
// current client is not touched, so a failed consent leaves the session in memory alone.
QCoro::Task<bool> GoogleCalendarService::runConsent(QStringList scopes, GoogleCredentials *out, QString *error)
{
    QPointer<GoogleCalendarService> self(this);
    GoogleCredentials credentials;
    const GoogleOAuthClient client = oauthClient();
    try {
        if (!client.isConfigured())
            fail(QStringLiteral("the Google OAuth client is not configured (setting zarvo_google_client_id)"));

        // An earlier consent still waiting is ended first, so its flow returns with "cancelled"
        // and one listener remains in use.
        if (_receiver)
            _receiver->cancel();
        auto *receiver = new OAuthLoopbackReceiver(this);
        _receiver = receiver;
        // Deleted when this flow ends, however it ends (unless this service,
        // its parent, went first).
        const auto dispose = [](QPointer<OAuthLoopbackReceiver> *r) {
            if (*r)
                (*r)->deleteLater();
        };
        QPointer<OAuthLoopbackReceiver> receiverRef(receiver);
        // Declared after receiverRef and so destroyed before it: the deleter still finds the
        // QPointer it reads.
        const std::unique_ptr<QPointer<OAuthLoopbackReceiver>, decltype(dispose)> receiverGuard(&receiverRef, dispose);
        if (!receiver->listen())
            fail(QStringLiteral("cannot open the loopback listener: ") + receiver->errorString());
        // The same text goes into the consent URL and the exchange form, because OAuth requires
        // the two to match.
        const QString redirectUri = receiver->redirectUri().toString(QUrl::FullyEncoded);

        // Ties the callback to this flow: 24 random bytes, sent as 32 characters and compared when
        // the browser returns.
        const QByteArray state = base64Url(randomBytes(24));
        receiver->setExpectedState(state);
        const QByteArray verifier = makeCodeVerifier();
        // The browser sees only this hash. The verifier itself goes straight to the token
        // endpoint, so a code picked up on the way cannot be exchanged without it.
        const QByteArray challenge = base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));

        QList<QPair<QString, QString>> params;
        params.append({QStringLiteral("client_id"), client.clientId});
        params.append({QStringLiteral("response_type"), QStringLiteral("code")});
        params.append({QStringLiteral("redirect_uri"), redirectUri});
        params.append({QStringLiteral("scope"), scopes.join(QLatin1Char(' '))});
        params.append({QStringLiteral("code_challenge"), QString::fromLatin1(challenge)});
        params.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
        params.append({QStringLiteral("state"), QString::fromLatin1(state)});
        QUrl consent = Endpoints::current().googleAuthorize;
        // Every value fully percent-encoded, as in a form body.
        consent.setQuery(QString::fromLatin1(GoogleAuthClient::formEncode(params)), QUrl::StrictMode);

        if (BrowserOpener::canOpen(consent) && !BrowserOpener::open(consent))
            zlog(kTag, QStringLiteral("The browser could not be opened; waiting for the consent anyway"));

        const OAuthLoopbackReceiver::Result callback = co_await receiver->waitForRequest(consentTimeout());
        // The receiver is a child of the service, so once self is gone it must not be used either.
        if (!self)
            co_return false;
        // Failures from here on must reach the receiver through respond(false) before it is
        // disposed of, hence the inner try. The exception is thrown again so that the outer one
        // writes *error.
        try {
            if (callback.outcome == OAuthLoopbackReceiver::Outcome::timedOut)
                fail(QStringLiteral("no answer from the browser within the time limit"));
            if (callback.outcome == OAuthLoopbackReceiver::Outcome::cancelled)
                fail(QStringLiteral("cancelled"));
            if (callback.method != "GET")
                fail(QStringLiteral("unexpected callback request"));
            const QString returnedState = callback.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            // Checked before the error or the code is read, so that an answer from some other flow
            // decides nothing here.
            if (!sameSecret(returnedState.toUtf8(), state))
                fail(QStringLiteral("state mismatch in callback"));
            // The text comes from outside and ends up in the log, so it is cut to 100 characters.
            if (callback.query.hasQueryItem(QStringLiteral("error")))
                fail(QStringLiteral("consent refused: ")
                                + callback.query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(100));
            // Fully decoded, because formEncode() encodes it again for the exchange; encoding it
            // twice would change the code.
            const QString code = callback.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            if (code.isEmpty())
                fail(QStringLiteral("no authorization code in callback"));

            // Built before the await: g++ 12 cannot keep an initializer
            // list's array in a coroutine frame.
            QList<QPair<QString, QString>> form;
            form.append({QStringLiteral("client_id"), client.clientId});
            form.append({QStringLiteral("client_secret"), client.clientSecret});
            form.append({QStringLiteral("code"), code});
            form.append({QStringLiteral("code_verifier"), QString::fromLatin1(verifier)});
            form.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
            form.append({QStringLiteral("redirect_uri"), redirectUri});
            const HttpResult exchange = co_await GoogleAuthClient::postForm(_network, Endpoints::current().googleToken,
                                                                            form, GoogleAuthClient::timeouts().tokenMs);
            if (!self)
                co_return false;
            credentials = credentialsFromExchange(exchange);
            // Sent after the reply has passed its checks, so success is not reported for an
            // exchange that failed.
            receiver->respond(true);
        } catch (...) {
            if (self)
                receiver->respond(false);
            throw;
        }
    } catch (const std::exception &e) {
        if (self)
            *error = errorText(e);
        co_return false;
    }
    *out = std::move(credentials);
    co_return true;
}

// Runs the consent, adopts the credentials, looks up the account and saves the token. It returns
// true even when the save fails, since _saveToken() only logs that; the session then lasts until
// the program ends.
QCoro::Task<bool> GoogleCalendarService::_signInDesktop()
{
    QPointer<GoogleCalendarService> self(this);
    // 1. The old file goes first: if this consent fails, the next start
    // must not come back as the previous account.
    removeTokenFile();

    GoogleCredentials credentials;
    QString failure;
    const bool granted = co_await runConsent(scopes(), &credentials, &failure);
    if (!self)
        co_return false;
    if (!granted) {
        // An earlier sign-in stays as it was in memory; only its file is gone.
        zlog(kTag, QStringLiteral("Desktop sign-in error: ") + failure);
        co_return false;
    }
    const GoogleOAuthClient client = oauthClient();

    // 3. The new client takes over the credentials and renews them itself.
    adopt(std::move(credentials), client);
    // adopt() keeps the old identity, so it is cleared here; otherwise the new session would carry
    // the previous account's name during the lookup.
    _email.reset();
    _name.reset();
    // Comes before the save, so that the file holds the email and name.
    co_await lookUpAccount();
    if (!self)
        co_return false;
    // protect() in _saveToken() needs this to have finished; without a sealed result no file is
    // written.
    co_await DataProtection::instance().ensureReady();
    if (!self)
        co_return false;
    _saveToken();
    co_return true;
}

// Must be called with _calendar set, as it is right after adopt(). Names the account from the
// primary calendar, failing that from user info, and failing that with fixed placeholders.
QCoro::Task<> GoogleCalendarService::lookUpAccount()
{
    QPointer<GoogleCalendarService> self(this);
    const HttpResult primary = co_await _calendar->calendarsGet(QStringLiteral("primary"));
    // A sign-out during the wait clears the identity, and a late answer must not fill it in again.
    if (!self || !_client)
        co_return;
    if (primary.ok()) {
        const QJsonObject calendar = QJsonDocument::fromJson(primary.body).object();
        const QString id = calendar.value(QStringLiteral("id")).toString();
        const QString summary = calendar.value(QStringLiteral("summary")).toString();
        // The id of a primary calendar is the account's email address, which is why it can serve
        // as one.
        _email = id.isEmpty() ? QStringLiteral("Google User") : id;
        _name = summary.isEmpty() ? *_email : summary;
        co_return;
    }

    // Without the calendar, the account is named by user info, so that every
    // such sign-in does not share one placeholder's per-account keys.
    zlog(kTag, QStringLiteral("Account lookup failed: ") + primary.describe());
    const HttpResult info = co_await GoogleAuthClient::getWithBearer(
        _network, Endpoints::current().googleUserInfo, _client->accessToken(), GoogleAuthClient::timeouts().apiMs);
    if (!self || !_client)
        co_return;
    const QJsonObject user = QJsonDocument::fromJson(info.body).object();
    const QString email = user.value(QStringLiteral("email")).toString();
    // An email is required, while a missing name falls back to it, so an account without a name
    // shows its address twice.
    if (info.status == 200 && !email.isEmpty()) {
        const QString name = user.value(QStringLiteral("name")).toString();
        _email = email;
        _name = name.isEmpty() ? email : name;
        co_return;
    }
    _email = QStringLiteral("Connected");
    _name = QStringLiteral("Google User");
}

// Makes a small calendar request first: the client renews an expired token on the way, and the
// answer shows whether Google accepts it. A failed probe gives no token but leaves the session as
// it is.
QCoro::Task<std::optional<QString>> GoogleCalendarService::getAccessToken()
{
    QPointer<GoogleCalendarService> self(this);
    if (!_client)
        co_return std::nullopt;
    // Holds on to the client of this moment. If another account signs in during the wait, this one
    // is closed and the call returns nothing instead of the other account's token.
    QPointer<GoogleAuthClient> client = _client;
    if (_calendar) {
        const HttpResult probe = co_await _calendar->calendarsGet(QStringLiteral("primary"));
        if (!self)
            co_return std::nullopt;
        if (!probe.ok()) {
            zlog(kTag, QStringLiteral("Desktop token refresh probe failed: ") + probe.describe());
            co_return std::nullopt;
        }
    }
    // close() empties the credentials, so a closed client would return an empty string as if it
    // were a token.
    if (!client || client->isClosed())
        co_return std::nullopt;
    co_return client->accessToken();
}

// Renews without a probe or a look at the expiry, for a token that a server refused before its
// time. As in getAccessToken(), a client replaced during the wait gives nothing.
QCoro::Task<std::optional<QString>> GoogleCalendarService::renewAccessToken()
{
    QPointer<GoogleCalendarService> self(this);
    QPointer<GoogleAuthClient> client = _client;
    if (!client)
        co_return std::nullopt;
    const std::optional<QString> failure = co_await client->renewNow();
    if (!self || !client || client->isClosed())
        co_return std::nullopt;
    if (failure) {
        zlog(kTag, QStringLiteral("Access token renewal failed: ") + *failure);
        co_return std::nullopt;
    }
    co_return client->accessToken();
}

// Has no wait in it, so the sign-out is complete when the call returns. dropClient() raises the
// generation, which keeps a probe under way from acting on its late answer. No request is sent to
// Google, so the grant itself is not revoked.
QCoro::Task<> GoogleCalendarService::signOut()
{
    dropClient();
    removeTokenFile();
    _email.reset();
    _name.reset();
    co_return;
}

// The waiting runConsent() resumes with the outcome cancelled and reports it as its error; without
// a receiver nothing happens.
void GoogleCalendarService::cancelSignIn()
{
    if (_receiver)
        _receiver->cancel();
}

// Failures are logged and not passed on, so callers cannot tell whether a file was written. Data
// protection must be ready beforehand.
void GoogleCalendarService::_saveToken()
{
    if (!_client)
        return;
    try {
        const GoogleCredentials &c = _client->credentials();
        const QJsonObject json{
            {QStringLiteral("type"), c.tokenType},
            {QStringLiteral("data"), c.accessToken},
            {QStringLiteral("expiry"), c.expiryUtc.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("refreshToken"), c.refreshToken},
            {QStringLiteral("email"), nullable(_email)},
            {QStringLiteral("name"), nullable(_name)},
        };
        QByteArray plain = QJsonDocument(json).toJson(QJsonDocument::Compact);
        const std::optional<QByteArray> sealed = DataProtection::instance().protect(plain);
        // Comes before the check of sealed, so the plain text is overwritten when protection fails
        // as well.
        sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
        // Never written in the clear: without protection there is no file,
        // and the next start asks for a sign-in again.
        if (!sealed)
            fail(QStringLiteral("data protection unavailable"));
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure
        // before that leaves the previous token file whole.
        QSaveFile file(_tokenFile());
        if (!file.open(QIODevice::WriteOnly))
            fail(file.errorString());
        // Set before the write, so the bytes go into a file that is already limited to its owner.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A short write skips commit(), and the temporary file is then discarded.
        if (file.write(*sealed) != sealed->size() || !file.commit())
            fail(file.errorString());
        QFile::setPermissions(_tokenFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        zlog(kTag, QStringLiteral("Token saved"));
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Token save failed: ") + errorText(e));
    }
}
