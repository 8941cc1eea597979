/*
 * Plays the part of Google's sign-in for a development server: OAuth consent, the token endpoint,
 * user info and the primary calendar. A browser request to the consent page ends in a redirect
 * carrying a code, either at once or after the page's form is posted; the token endpoint then
 * trades that code and its PKCE verifier for an access token and a refresh token. Consents
 * awaiting an answer live in memory, while codes and refresh tokens are rows in the server's
 * store. Access tokens come from the server's shared bearer token set, which the two API routes
 * look up again to find the account. Accounts are loaded once, when the routes are added.
 */
#include "google_routes.h"

#include "dev_server.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

const char kTag[] = "DevGoogle";
// Ten minutes, 600000 ms, counted from approve() to the exchange. An age of exactly 600000 ms
// still passes, since the check is "greater than".
constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;
// How long a shown consent page can be answered. consentPage() uses it to sweep old entries and
// consentAnswer() to refuse a late answer.
constexpr qint64 kConsentLifetimeMs = 30 * 60 * 1000;
// The form in consentPage() spells out this path plus "/consent" as its action, so a change here
// must be made there too.
const QString kConsentPath = QStringLiteral("/o/oauth2/v2/auth");

// application/x-www-form-urlencoded: "+" is a blank, then percent-decoding.
QHash<QString, QString> formFields(const QByteArray &body)
{
    QHash<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" splits, so "a=b=c" gives the key "a" and the value "b=c". A pair
        // without "=" becomes a key with an empty value.
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Blanks must be restored before percent-decoding: done afterwards, a real plus sent as
        // "%2B" would turn into a blank as well.
        key.replace('+', ' ');
        value.replace('+', ' ');
        const QString k = QUrl::fromPercentEncoding(key);
        if (!fields.contains(k))
            fields.insert(k, QUrl::fromPercentEncoding(value));
    }
    return fields;
}

// Unlike formFields(), QUrlQuery leaves a "+" as it stands; only percent escapes are decoded. An
// absent key gives an empty string, so the callers' empty checks cover both cases.
QString queryValue(const HttpRequest &request, const QString &key)
{
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// The flat OAuth error form, with a code for programs and a text for people. The API routes use
// the nested form of unauthorized() instead.
HttpResponse oauthError(int status, const QString &error, const QString &description)
{
    return HttpResponse::json(QJsonObject{{QStringLiteral("error"), error},
                                          {QStringLiteral("error_description"), description}},
                              status);
}

// Without "no-store" a browser could bring back a cached page whose consent id has already been
// used up.
HttpResponse html(int status, const QString &body)
{
    return HttpResponse{status,
                        {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")},
                         {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}},
                        body.toUtf8()};
}

HttpResponse errorPage(const QString &error, const QString &description)
{
    return html(400, QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Error</title></head>"
                                    "<body><h1>Error 400: ")
                         + error.toHtmlEscaped() + QStringLiteral("</h1><p>") + description.toHtmlEscaped()
                         + QStringLiteral("</p></body></html>"));
}

// toEncoded() gives pure ASCII, as the Location header needs; the query that withParams() built
// keeps its escapes.
HttpResponse redirect(const QUrl &to)
{
    return HttpResponse{302, {{QByteArrayLiteral("Location"), to.toEncoded()}}, {}};
}

// Desktop clients redirect to a loopback address at any port.
bool isLoopbackRedirect(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() <= 0)
        return false;
    // QUrl gives an IPv6 host without its brackets, which is why "[::1]" in the URL is compared as
    // "::1".
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

QUrl withParams(QUrl base, const QList<QPair<QString, QString>> &params)
{
    QByteArray query = base.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &[key, value] : params) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    base.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return base;
}

// Checks the form of a PKCE verifier: 43 to 128 characters from letters, digits and "-._~". What
// passes is plain ASCII, so the toLatin1() before hashing in exchangeCode() loses nothing.
bool isVerifierText(const QString &verifier)
{
    if (verifier.size() < 43 || verifier.size() > 128)
        return false;
    for (const QChar c : verifier) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                        || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('~');
        if (!ok)
            return false;
    }
    return true;
}

// A consent page that was shown and not yet answered.
struct PendingConsent
{
    // An entry reaches _consents only after consentPage() has checked the client, redirect, scope
    // and challenge, so consentAnswer() does not check them again. The state may be empty, and is
    // then left out of the redirect.
    QString clientId;
    QUrl redirectUri;
    QString scope;
    QString state;
    QString challenge;
    // Milliseconds since the epoch by the server's clock, as nowMs() gives them.
    qint64 createdAt = 0;
};

// Holds the accounts and the open consents behind the five routes, which share one instance so
// that a posted answer finds the consent its page created. It keeps a reference to the server,
// which must outlive it.
class GoogleStandIn
{
public:
    GoogleStandIn(DevServer &server, QList<GoogleSeedAccount> accounts)
        : _server(server)
        , _accounts(std::move(accounts))
    {
    }

    HttpResponse consentPage(const HttpRequest &request);
    HttpResponse consentAnswer(const HttpRequest &request);
    HttpResponse token(const HttpRequest &request);
    HttpResponse userInfo(const HttpRequest &request);
    HttpResponse primaryCalendar(const HttpRequest &request);

private:
    // Lifetimes are measured by the server's clock, not read from the system here, so creation
    // times and checks agree with each other.
    qint64 nowMs() const { return _server.now().toMSecsSinceEpoch(); }
    const GoogleSeedAccount *account(const QString &email) const;
    // The account of an unexpired access token this server issued.
    const GoogleSeedAccount *bearerAccount(const HttpRequest &request) const;
    HttpResponse unauthorized() const;
    QUrl approve(const PendingConsent &consent, const GoogleSeedAccount &account);
    QJsonObject issueAccess(const QString &email, const QString &scope, const QString &grant);
    HttpResponse exchangeCode(const QHash<QString, QString> &form);
    HttpResponse refresh(const QHash<QString, QString> &form);
    QSqlQuery query() const { return QSqlQuery(_server.store().database()); }

    DevServer &_server;
    // Not changed after construction, so the pointers that account() hands out stay valid as long
    // as this object.
    QList<GoogleSeedAccount> _accounts;
    // Keyed by the random id in the page's hidden field. This is memory only: a restart forgets
    // open consents, and their pages then get an error.
    QHash<QString, PendingConsent> _consents;
};

// Letter case is ignored, so an email typed or stored in another case still finds its account.
// Returns nullptr when none matches.
const GoogleSeedAccount *GoogleStandIn::account(const QString &email) const
{
    for (const GoogleSeedAccount &a : _accounts) {
        if (a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    }
    return nullptr;
}

// A token alone is not enough: its email must also belong to one of the current accounts. In
// either failure the result is nullptr, which the API routes turn into a 401.
const GoogleSeedAccount *GoogleStandIn::bearerAccount(const HttpRequest &request) const
{
    const std::optional<QString> email = _server.tokens().accountOf(request);
    return email && !email->isEmpty() ? account(*email) : nullptr;
}

// Here "error" is an object with code, message and status, unlike the string that oauthError()
// puts there.
HttpResponse GoogleStandIn::unauthorized() const
{
    QJsonObject error{{QStringLiteral("code"), 401},
                      {QStringLiteral("message"), QStringLiteral("Request had invalid authentication credentials.")},
                      {QStringLiteral("status"), QStringLiteral("UNAUTHENTICATED")}};
    HttpResponse response = HttpResponse::json(QJsonObject{{QStringLiteral("error"), error}}, 401);
    response.headers.append({QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer")});
    return response;
}

// Has three kinds of outcome: an error page for a bad client or redirect, a redirect carrying an
// error for other bad parameters, or the consent itself. The first two checks must stay ahead of
// fail(), which sends the browser to the redirect address they examine.
HttpResponse GoogleStandIn::consentPage(const HttpRequest &request)
{
    const DevServerOptions &options = _server.options();
    PendingConsent consent;
    consent.clientId = queryValue(request, QStringLiteral("client_id"));
    consent.redirectUri = QUrl(queryValue(request, QStringLiteral("redirect_uri")), QUrl::StrictMode);
    consent.scope = queryValue(request, QStringLiteral("scope"));
    consent.state = queryValue(request, QStringLiteral("state"));
    consent.challenge = queryValue(request, QStringLiteral("code_challenge"));
    consent.createdAt = nowMs();

    // Errors about the client or the redirect are shown here, never sent to
    // an address that was not vouched for.
    if (consent.clientId != options.googleClientId)
        return errorPage(QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found."));
    if (!isLoopbackRedirect(consent.redirectUri))
        return errorPage(QStringLiteral("redirect_uri_mismatch"),
                         QStringLiteral("Desktop clients must redirect to a loopback address."));
    // Echoes the state with the error, so the client can match the answer to its request.
    const auto fail = [&](const QString &error) {
        QList<QPair<QString, QString>> params{{QStringLiteral("error"), error}};
        if (!consent.state.isEmpty())
            params.append({QStringLiteral("state"), consent.state});
        return redirect(withParams(consent.redirectUri, params));
    };
    if (queryValue(request, QStringLiteral("response_type")) != QLatin1String("code"))
        return fail(QStringLiteral("unsupported_response_type"));
    if (consent.scope.trimmed().isEmpty())
        return fail(QStringLiteral("invalid_scope"));
    // Only S256 is accepted because exchangeCode() compares against a SHA-256 hash; with a plain
    // challenge the exchange could not succeed.
    if (consent.challenge.isEmpty() || queryValue(request, QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return fail(QStringLiteral("invalid_request"));
    // Also guards the uses of _accounts.first() below and in consentAnswer(): without accounts no
    // consent is ever stored.
    if (_accounts.isEmpty())
        return fail(QStringLiteral("access_denied"));

    // Approves as the first account without a page, so nothing is added to _consents and the
    // client gets its code from this very request.
    if (options.googleAutoApprove) {
        zlog(kTag, QStringLiteral("consent approved at once for ") + _accounts.first().email);
        return redirect(approve(consent, _accounts.first()));
    }

    // Forget consents nobody answered.
    for (auto it = _consents.begin(); it != _consents.end();) {
        // erase() returns the following entry, so the iterator advances only in the other branch.
        // The sweep runs only when a page is about to be shown, so consentAnswer() has to check
        // the age itself.
        if (nowMs() - it->createdAt > kConsentLifetimeMs)
            it = _consents.erase(it);
        else
            ++it;
    }
    const QString id = BearerTokens::randomText(24);
    _consents.insert(id, consent);

    QString choices;
    for (int i = 0; i < _accounts.size(); ++i) {
        const GoogleSeedAccount &a = _accounts.at(i);
        // One arg() call with all three texts replaces them in a single pass, so a name that
        // contains "%1" is not expanded again. The first account starts out checked.
        choices += QStringLiteral("<p><label><input type=\"radio\" name=\"account\" value=\"%1\"%2> %3 &lt;%1&gt;</label></p>\n")
                       .arg(a.email.toHtmlEscaped(), i == 0 ? QStringLiteral(" checked") : QString(),
                            a.name.toHtmlEscaped());
    }
    // The choices go in as finished HTML, their emails and names already escaped above; escaping
    // them again would show the tags as text.
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign in - Google Accounts (stand-in)</title></head>\n"
                       "<body>\n<h1>Choose an account</h1>\n<p>The app wants to access your Google Account.</p>\n"
                       "<form method=\"post\" action=\"/o/oauth2/v2/auth/consent\">\n"
                       "<input type=\"hidden\" name=\"consent\" value=\"%1\">\n%2"
                       "<p>Scopes: %3</p>\n"
                       "<button type=\"submit\" name=\"decision\" value=\"allow\">Allow</button>\n"
                       "<button type=\"submit\" name=\"decision\" value=\"deny\">Deny</button>\n"
                       "</form>\n</body></html>\n")
            .arg(id, choices, consent.scope.toHtmlEscaped());
    return html(200, page);
}

// Takes the posted form, uses up the consent it names and sends the browser back with a code or an
// error.
HttpResponse GoogleStandIn::consentAnswer(const HttpRequest &request)
{
    const QHash<QString, QString> form = formFields(request.body);
    const auto it = _consents.find(form.value(QStringLiteral("consent")));
    if (it == _consents.end() || nowMs() - it->createdAt > kConsentLifetimeMs)
        return errorPage(QStringLiteral("invalid_request"), QStringLiteral("This consent has expired or was answered."));
    // Copied before the erase, which invalidates the iterator. Erasing ahead of the decision makes
    // a consent good for one answer: a second post gets the error page, even if the first was
    // denied or named an unknown account.
    const PendingConsent consent = *it;
    _consents.erase(it);

    QList<QPair<QString, QString>> params;
    // Anything but "allow" counts as a denial, a missing decision included.
    if (form.value(QStringLiteral("decision")) != QLatin1String("allow")) {
        params.append({QStringLiteral("error"), QStringLiteral("access_denied")});
        if (!consent.state.isEmpty())
            params.append({QStringLiteral("state"), consent.state});
        zlog(kTag, QStringLiteral("consent denied"));
        return redirect(withParams(consent.redirectUri, params));
    }
    // A form without an account falls back to the first one, the same that the page checks by
    // default.
    const GoogleSeedAccount *chosen = form.value(QStringLiteral("account")).isEmpty()
                                          ? &_accounts.first()
                                          : account(form.value(QStringLiteral("account")));
    if (!chosen)
        return errorPage(QStringLiteral("invalid_request"), QStringLiteral("Unknown account."));
    zlog(kTag, QStringLiteral("consent approved for ") + chosen->email);
    return redirect(approve(consent, *chosen));
}

// Stores a fresh code together with all that the exchange must match later, then builds the
// redirect that delivers it. A failed insert throws, and the route wrapper answers 500, so the
// client never receives a code that is not stored.
QUrl GoogleStandIn::approve(const PendingConsent &consent, const GoogleSeedAccount &account)
{
    const QString code = QStringLiteral("4/") + BearerTokens::randomText(32);
    QSqlQuery q = query();
    q.prepare(QStringLiteral("INSERT INTO google_codes (code, client_id, redirect_uri, challenge, email, scope, created_at)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // The values are bound by position and must keep the order of the column list above. "used" is
    // not set here and takes the table's default.
    q.addBindValue(code);
    q.addBindValue(consent.clientId);
    // Stored fully encoded; exchangeCode() puts the client's address through the same form before
    // comparing.
    q.addBindValue(consent.redirectUri.toString(QUrl::FullyEncoded));
    q.addBindValue(consent.challenge);
    q.addBindValue(account.email);
    q.addBindValue(consent.scope);
    q.addBindValue(nowMs());
    if (!q.exec())
        throw std::runtime_error("cannot store the authorization code");
    QList<QPair<QString, QString>> params{{QStringLiteral("code"), code}, {QStringLiteral("scope"), consent.scope}};
    // Puts the state first, giving "?state=s&code=4%2F...&scope=...". The slash in the code is
    // escaped and returns when the client decodes the query.
    if (!consent.state.isEmpty())
        params.prepend({QStringLiteral("state"), consent.state});
    return withParams(consent.redirectUri, params);
}

// Shared by both grants. The email given here is what bearerAccount() later gets back from the
// token, and expires_in reports the lifetime of the same token set that judges expiry.
QJsonObject GoogleStandIn::issueAccess(const QString &email, const QString &scope, const QString &grant)
{
    // The one token set of the server: the back-end routes accept the Google
    // token as their bearer, as the real pair does.
    BearerTokens &tokens = _server.tokens();
    const QString token = tokens.issue(email, scope, grant);
    return QJsonObject{{QStringLiteral("access_token"), token},
                       {QStringLiteral("expires_in"), tokens.lifetimeSec()},
                       {QStringLiteral("scope"), scope},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
}

// Checks the client's id and secret before looking at the grant, so both grants need them. A store
// failure thrown further down becomes a 500 with its message.
HttpResponse GoogleStandIn::token(const HttpRequest &request)
{
    const QHash<QString, QString> form = formFields(request.body);
    const DevServerOptions &options = _server.options();
    if (form.value(QStringLiteral("client_id")) != options.googleClientId
        || form.value(QStringLiteral("client_secret")) != options.googleClientSecret)
        return oauthError(401, QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found."));
    const QString grant = form.value(QStringLiteral("grant_type"));
    try {
        if (grant == QLatin1String("authorization_code"))
            return exchangeCode(form);
        if (grant == QLatin1String("refresh_token"))
            return refresh(form);
    } catch (const std::exception &e) {
        return HttpResponse::error(500, QString::fromUtf8(e.what()));
    }
    return oauthError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type: ") + grant);
}

// Redeems a code: look it up, mark it used, check it against the form, then issue the tokens. Only
// a request without a code or redirect_uri is turned away before the code is touched; a missing
// verifier is noticed later and costs the client its code.
HttpResponse GoogleStandIn::exchangeCode(const QHash<QString, QString> &form)
{
    const QString code = form.value(QStringLiteral("code"));
    const QString verifier = form.value(QStringLiteral("code_verifier"));
    const QString redirectUri = form.value(QStringLiteral("redirect_uri"));
    if (code.isEmpty() || redirectUri.isEmpty())
        return oauthError(400, QStringLiteral("invalid_request"), QStringLiteral("Missing required parameter."));

    QSqlQuery q = query();
    q.prepare(QStringLiteral("SELECT client_id, redirect_uri, challenge, email, scope, created_at, used FROM google_codes WHERE code = ?"));
    q.addBindValue(code);
    if (!q.exec() || !q.next())
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code."));
    const QString clientId = q.value(0).toString();
    const QString storedRedirect = q.value(1).toString();
    const QString challenge = q.value(2).toString();
    const QString email = q.value(3).toString();
    const QString scope = q.value(4).toString();
    const qint64 createdAt = q.value(5).toLongLong();
    // Read before the update below, so it tells whether an earlier attempt was made; read
    // afterwards it would refuse the first attempt too.
    const bool used = q.value(6).toBool();

    // A code is good for one attempt, whatever its outcome.
    QSqlQuery mark = query();
    mark.prepare(QStringLiteral("UPDATE google_codes SET used = 1 WHERE code = ?"));
    mark.addBindValue(code);
    mark.exec();

    if (used)
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Code was already redeemed."));
    if (nowMs() - createdAt > kCodeLifetimeMs)
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Code has expired."));
    // Both addresses end up in QUrl's fully encoded form, so a difference in escaping that QUrl
    // evens out does not count as a mismatch.
    if (clientId != form.value(QStringLiteral("client_id")) || storedRedirect != QUrl(redirectUri, QUrl::StrictMode).toString(QUrl::FullyEncoded))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Bad Request: redirect_uri or client mismatch."));
    if (!isVerifierText(verifier))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Missing or malformed code verifier."));
    // Recomputes the S256 challenge: the 32-byte hash gives 44 Base64 characters, the last a "=",
    // so 43 remain once it is dropped. The URL alphabet and the missing padding must match what
    // the client sent, as the two are compared as text.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (expected != challenge)
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier."));
    // The row holds only an email, so the account is looked up again among the accounts loaded
    // now.
    if (!account(email))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Account no longer exists."));

    const QString refreshToken = QStringLiteral("1//") + BearerTokens::randomText(32);
    // Stored before the access token is issued: if the insert fails, the exception leaves no
    // access token behind.
    QSqlQuery insert = query();
    insert.prepare(QStringLiteral("INSERT INTO google_refresh_tokens (token, email, client_id, scope, created_at) VALUES (?, ?, ?, ?, ?)"));
    insert.addBindValue(refreshToken);
    insert.addBindValue(email);
    insert.addBindValue(clientId);
    insert.addBindValue(scope);
    insert.addBindValue(nowMs());
    if (!insert.exec())
        throw std::runtime_error("cannot store the refresh token");
    QJsonObject reply = issueAccess(email, scope, QStringLiteral("authorization_code"));
    // Only this grant's reply carries a refresh token; issueAccess() leaves it out.
    reply.insert(QStringLiteral("refresh_token"), refreshToken);
    zlog(kTag, QStringLiteral("code exchanged for ") + email);
    return HttpResponse::json(reply);
}

// Trades a refresh token for a new access token with the scope first granted. The row is only read
// and the reply has no new refresh token, so the client goes on using the one it has.
HttpResponse GoogleStandIn::refresh(const QHash<QString, QString> &form)
{
    QSqlQuery q = query();
    q.prepare(QStringLiteral("SELECT email, client_id, scope FROM google_refresh_tokens WHERE token = ?"));
    q.addBindValue(form.value(QStringLiteral("refresh_token")));
    // An unknown token, one of another client and one whose account is gone all get the same
    // answer, so the client learns only that it must sign in again.
    if (!q.exec() || !q.next() || q.value(1).toString() != form.value(QStringLiteral("client_id")))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked."));
    const QString email = q.value(0).toString();
    if (!account(email))
        return oauthError(400, QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked."));
    zlog(kTag, QStringLiteral("access token renewed for ") + email);
    return HttpResponse::json(issueAccess(email, q.value(2).toString(), QStringLiteral("refresh_token")));
}

HttpResponse GoogleStandIn::userInfo(const HttpRequest &request)
{
    const GoogleSeedAccount *a = bearerAccount(request);
    if (!a)
        return unauthorized();
    // Derived from the lower-cased email, so the id stays the same across restarts and changes of
    // letter case. It is the first 21 of the hash's 64 hex digits.
    const QByteArray sub = QCryptographicHash::hash(a->email.toLower().toUtf8(), QCryptographicHash::Sha256).toHex().left(21);
    return HttpResponse::json(QJsonObject{{QStringLiteral("sub"), QString::fromLatin1(sub)},
                                          {QStringLiteral("email"), a->email},
                                          {QStringLiteral("email_verified"), true},
                                          {QStringLiteral("name"), a->name}});
}

HttpResponse GoogleStandIn::primaryCalendar(const HttpRequest &request)
{
    const GoogleSeedAccount *a = bearerAccount(request);
    if (!a)
        return unauthorized();
    QJsonObject calendar{{QStringLiteral("kind"), QStringLiteral("calendar#calendar")},
                         {QStringLiteral("id"), a->email},
                         {QStringLiteral("timeZone"), QStringLiteral("UTC")}};
    // The flag decides, not the text: for a null summary the loader still fills calendarSummary
    // with the name.
    if (a->hasCalendarSummary)
        calendar.insert(QStringLiteral("summary"), a->calendarSummary);
    return HttpResponse::json(calendar);
}

} // namespace

QList<GoogleSeedAccount> loadGoogleSeedAccounts(const QString &path)
{
    if (path.isEmpty())
        return {GoogleSeedAccount{QStringLiteral("dev@zarvo.test"), QStringLiteral("Zarvo Dev"), true,
                                  QStringLiteral("Zarvo Dev")}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read " + path + ": " + file.errorString()).toStdString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Refuses text that does not parse and also valid JSON whose top level is not an object.
    if (!doc.isObject())
        throw std::runtime_error(QString("bad JSON in " + path + ": " + error.errorString()).toStdString());
    QList<GoogleSeedAccount> accounts;
    // A missing "accounts", or one that is not an array, reads as an empty array and ends in the
    // "no accounts" error below. An entry that is not an object reads as an empty one and fails
    // for want of an email.
    for (const QJsonValue &value : doc.object().value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = value.toObject();
        GoogleSeedAccount a;
        a.email = o.value(QStringLiteral("email")).toString().trimmed();
        a.name = o.value(QStringLiteral("name")).toString();
        if (a.email.isEmpty())
            throw std::runtime_error(QString("an account without an email in " + path).toStdString());
        // Must come before the summary is read, since the summary falls back to this name.
        if (a.name.isEmpty())
            a.name = a.email;
        const QJsonValue summary = o.value(QStringLiteral("calendarSummary"));
        // A missing key is undefined, not null, so the flag stays true and the name serves as the
        // summary. Only an explicit null clears it; a value such as 5 also gives the name.
        a.hasCalendarSummary = !summary.isNull();
        a.calendarSummary = summary.isString() ? summary.toString() : a.name;
        accounts.append(a);
    }
    if (accounts.isEmpty())
        throw std::runtime_error(QString("no accounts in " + path).toStdString());
    return accounts;
}

// This and the next two functions pass on to helpers in the unnamed namespace, which other source
// files cannot reach.
QHash<QString, QString> oauthFormFields(const QByteArray &body)
{
    return formFields(body);
}

bool isLoopbackRedirectUri(const QUrl &url)
{
    return isLoopbackRedirect(url);
}

QUrl withQueryParams(QUrl url, const QList<QPair<QString, QString>> &params)
{
    return withParams(std::move(url), params);
}

void addGoogleRoutes(DevServer &server)
{
    QList<GoogleSeedAccount> accounts;
    try {
        accounts = loadGoogleSeedAccounts(server.options().googleAccountsPath);
    } catch (const std::exception &e) {
        // main() checks the file first; an embedding test gets a Google
        // without accounts, whose consent always answers access_denied.
        zlog(kTag, QStringLiteral("no seed accounts: ") + QString::fromUtf8(e.what()));
    }
    // The route handlers share ownership, so the object lives as long as any of them is
    // registered.
    auto google = std::make_shared<GoogleStandIn>(server, std::move(accounts));
    // Turns a member function into a route handler. The adapter's handle() catches nothing, so
    // exceptions such as a failed insert in approve() are turned into a 500 answer here.
    const auto handler = [google](HttpResponse (GoogleStandIn::*member)(const HttpRequest &)) -> HttpHandler {
        return [google, member](const HttpRequest &request) {
            try {
                return ((*google).*member)(request);
            } catch (const std::exception &e) {
                return HttpResponse::error(500, QString::fromUtf8(e.what()));
            }
        };
    };
    HttpAdapter &http = server.http();
    http.route("GET", kConsentPath, handler(&GoogleStandIn::consentPage));
    http.route("POST", kConsentPath + QStringLiteral("/consent"), handler(&GoogleStandIn::consentAnswer));
    http.route("POST", QStringLiteral("/token"), handler(&GoogleStandIn::token));
    http.route("GET", QStringLiteral("/oauth2/v3/userinfo"), handler(&GoogleStandIn::userInfo));
    http.route("GET", QStringLiteral("/calendar/v3/calendars/primary"), handler(&GoogleStandIn::primaryCalendar));
}
