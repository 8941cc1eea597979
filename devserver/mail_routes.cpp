/*
 * Answers Gmail, Microsoft sign-in and Microsoft Graph mail requests from tables in the server's
 * SQL database. addMailRoutes creates one MailStandIn under the HTTP adapter and binds its methods
 * to paths; the mailbox handlers turn the bearer token into an account, record the request, refuse
 * an empty account with 401, and then read or write that account's rows. Microsoft tokens come
 * from a two-step flow: msAuthorize stores a code, msToken exchanges it for tokens, and
 * microsoftAccount looks those up on the Graph calls. Sample mail is inserted lazily by the first
 * mailbox request, before its account is resolved. Failures inside helpers travel as exceptions
 * and become 500 replies.
 */
#include "mail_routes.h"

#include "dev_server.h"
#include "google_routes.h"
#include "sync_routes.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

#include <limits>
#include <stdexcept>

namespace {

const char kTag[] = "DevMail";
// Serves as the exact list route, the prefix of gmailGet and the base of the send route. gmailGet
// cuts the message id out by this string's length, so the routes and that cut must change
// together.
const QString kGmailMessages = QStringLiteral("/gmail/v1/users/me/messages");
const QString kMsBase = QStringLiteral("/microsoft/common/oauth2/v2.0");
// Also the path written into graphInbox's next link, so a client that follows the link arrives at
// the same route.
const QString kGraphInbox = QStringLiteral("/graph/v1.0/me/mailFolders/inbox/messages");
// 600,000 ms. msToken compares with a strict greater-than, so a code exactly ten minutes old is
// still accepted and one a millisecond older is stale.
constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;

// The error is a nested object whose numeric code repeats the HTTP status, so both come from the
// one argument.
HttpResponse googleError(int status, const QString &message)
{
    QJsonObject error{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}};
    HttpResponse response = HttpResponse::json(QJsonObject{{QStringLiteral("error"), error}}, status);
    // HTTP expects a 401 to name the authentication scheme in this header.
    if (status == 401)
        response.headers.append({QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer")});
    return response;
}

// Nested like the Google form, but the code here is a text such as "BadRequest", and the HTTP
// status appears in the status line alone.
HttpResponse graphError(int status, const QString &code, const QString &message)
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    return HttpResponse::json(QJsonObject{{QStringLiteral("error"), error}}, status);
}

// The flat OAuth form: error is a plain string at the top level, not an object. Clients of the
// token endpoint branch on that string.
HttpResponse identityError(int status, const QString &error, const QString &description)
{
    return HttpResponse::json(QJsonObject{{QStringLiteral("error"), error},
                                          {QStringLiteral("error_description"), description}},
                              status);
}

// URL-safe alphabet without '=' padding. PKCE relies on this: a 32-byte SHA-256 digest gives 43
// characters, and a padded 44-character text would never equal the challenge a client sends.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonObject headerOf(const QString &name, const QString &value)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

} // namespace

MailStandIn::MailStandIn(DevServer &server, QObject *parent)
    : QObject(parent)
    , _server(server)
{
}

// Builds the full-format message that addGmail stores and gmailGet returns. The text sits in a
// single text/plain part below a multipart/alternative payload, which is why the payload's own
// body has size 0. Each message is its own thread, since threadId repeats the id.
QJsonObject MailStandIn::gmailMessage(const QString &id, const QString &subject, const QString &from,
                                      const QString &date, const QString &body, const QString &snippet)
{
    const QJsonArray headers{headerOf(QStringLiteral("From"), from), headerOf(QStringLiteral("Subject"), subject),
                             headerOf(QStringLiteral("Date"), date)};
    // The size counts UTF-8 bytes before base64, not characters: "회의" is 2 characters but 6 bytes,
    // and its data is 8 characters long.
    const QJsonObject part{{QStringLiteral("partId"), QStringLiteral("0")},
                           {QStringLiteral("mimeType"), QStringLiteral("text/plain")},
                           {QStringLiteral("body"), QJsonObject{{QStringLiteral("data"), base64Url(body.toUtf8())},
                                                                {QStringLiteral("size"), int(body.toUtf8().size())}}}};
    const QJsonObject payload{{QStringLiteral("mimeType"), QStringLiteral("multipart/alternative")},
                              {QStringLiteral("headers"), headers},
                              {QStringLiteral("body"), QJsonObject{{QStringLiteral("size"), 0}}},
                              {QStringLiteral("parts"), QJsonArray{part}}};
    // Without a snippet the first 100 UTF-16 units of the body stand in, with any markup left as
    // it is.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("threadId"), id},
                       {QStringLiteral("labelIds"), QJsonArray{QStringLiteral("INBOX")}},
                       {QStringLiteral("snippet"), snippet.isEmpty() ? body.left(100) : snippet},
                       {QStringLiteral("payload"), payload}};
}

// Stores the message under the lower-cased account, with its id copied from the JSON into a column
// so that gmailGet can look it up. gmailList shows the highest seq first, so call this in order
// from oldest to newest. A failed insert throws std::runtime_error, which callers outside a route
// must handle themselves.
void MailStandIn::addGmail(const QString &account, const QJsonObject &message)
{
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("INSERT INTO gmail_messages (account, id, message) VALUES (?, ?, ?)"));
    q.addBindValue(account.toLower());
    q.addBindValue(message.value(QStringLiteral("id")).toString());
    q.addBindValue(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    if (!q.exec())
        throw std::runtime_error("cannot store the message");
}

// Like addGmail, but the id stays inside the JSON, because Graph messages are listed here and not
// fetched one by one. The lower-cased account matches the lookup in graphInbox.
void MailStandIn::addOutlook(const QString &account, const QJsonObject &message)
{
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("INSERT INTO outlook_messages (account, message) VALUES (?, ?)"));
    q.addBindValue(account.toLower());
    q.addBindValue(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    if (!q.exec())
        throw std::runtime_error("cannot store the message");
}

// Returns the decoded bytes that gmailSend stored, oldest first. A failed query gives an empty
// list, just as an account without sent mail does.
QList<QByteArray> MailStandIn::sentRaw(const QString &account) const
{
    QList<QByteArray> out;
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("SELECT raw FROM gmail_sent WHERE account = ? ORDER BY seq"));
    q.addBindValue(account.toLower());
    if (q.exec()) {
        while (q.next())
            out.append(q.value(0).toByteArray());
    }
    return out;
}

// A plain text prefix, not a path segment match: the Gmail messages path also selects requests for
// single messages and for /send. The result holds copies in order of arrival.
QList<MailRequest> MailStandIn::requestsFor(const QString &pathPrefix) const
{
    QList<MailRequest> out;
    for (const MailRequest &r : _requests) {
        if (r.path.startsWith(pathPrefix))
            out.append(r);
    }
    return out;
}

// Handlers call this after resolving the account but before refusing an empty one, so unauthorised
// requests are kept too, with an empty account. The sign-in handlers do not call it; msToken keeps
// its forms in _tokenForms.
void MailStandIn::record(const HttpRequest &request, const QString &account)
{
    _requests.append(MailRequest{request.method, request.path, request.query, account});
}

// Two guards work together: _seedChecked spares later requests the database check, and a
// mail_seeded row with done = 1 stops another MailStandIn on the same database from inserting the
// mail again.
void MailStandIn::seedOnce()
{
    if (_seedChecked)
        return;
    // Set before the work, so an exception from addGmail fails the current request but does not
    // start the seeding again on the next one.
    _seedChecked = true;
    // Must come before the Gmail check below, whose early return would otherwise skip the Outlook
    // mail on a database already marked for Gmail.
    seedOutlookOnce();
    QSqlQuery done(_server.store().database());
    if (done.exec(QStringLiteral("SELECT COUNT(*) FROM mail_seeded WHERE done = 1")) && done.next() && done.value(0).toInt() > 0)
        return;
    QJsonArray accounts;
    const QString path = _server.options().googleAccountsPath;
    if (path.isEmpty()) {
        QJsonArray inbox;
        inbox.append(QJsonObject{{QStringLiteral("subject"), QStringLiteral("이번 주 회의 일정")},
                                 {QStringLiteral("from"), QStringLiteral("Team <team@zarvo.test>")},
                                 {QStringLiteral("date"), QStringLiteral("Mon, 14 Dec 2026 09:00:00 +0900")},
                                 {QStringLiteral("body"), QStringLiteral("목요일 오후 3시에 주간 회의가 있습니다.")}});
        inbox.append(QJsonObject{{QStringLiteral("subject"), QStringLiteral("Invoice due Friday")},
                                 {QStringLiteral("from"), QStringLiteral("Billing <billing@example.com>")},
                                 {QStringLiteral("date"), QStringLiteral("Sun, 13 Dec 2026 18:30:00 +0000")},
                                 {QStringLiteral("body"), QStringLiteral("Your invoice of 42 EUR is due on Friday.")}});
        inbox.append(QJsonObject{{QStringLiteral("subject"), QStringLiteral("Welcome to Zarvo")},
                                 {QStringLiteral("from"), QStringLiteral("Zarvo <hello@zarvo.test>")},
                                 {QStringLiteral("date"), QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0000")},
                                 {QStringLiteral("body"), QStringLiteral("<p>Thanks for trying <b>Zarvo</b>.</p>")}});
        accounts.append(QJsonObject{{QStringLiteral("email"), QStringLiteral("dev@zarvo.test")},
                                    {QStringLiteral("inbox"), inbox}});
    } else {
        // Expects an object with an "accounts" array, where each entry has an email and an inbox
        // listed newest first. A file that cannot be opened or parsed leaves the array empty, so
        // no Gmail mail is inserted.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            accounts = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("accounts")).toArray();
    }
    int seeded = 0;
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        const QString email = account.value(QStringLiteral("email")).toString().trimmed();
        const QJsonArray inbox = account.value(QStringLiteral("inbox")).toArray();
        // Listed newest first: stored oldest first.
        for (qsizetype i = inbox.size() - 1; i >= 0; --i) {
            const QJsonObject m = inbox.at(i).toObject();
            // Built from the account's index and the mail's position in its list. For the first
            // account with three mails the loop stores seed02, seed01 and seed00 in that order, so
            // seed00, the first in the list, gets the highest seq and is shown on top.
            const QString id = QStringLiteral("seed%1%2").arg(seeded).arg(i);
            addGmail(email, gmailMessage(id, m.value(QStringLiteral("subject")).toString(),
                                         m.value(QStringLiteral("from")).toString(),
                                         m.value(QStringLiteral("date")).toString(),
                                         m.value(QStringLiteral("body")).toString(),
                                         m.value(QStringLiteral("snippet")).toString()));
        }
        ++seeded;
    }
    QSqlQuery mark(_server.store().database());
    // Written after the inserts, so an exception among them leaves the database unmarked.
    mark.exec(QStringLiteral("INSERT INTO mail_seeded (done) VALUES (1)"));
}

// The Outlook mailbox gets a few mails as the Gmail inbox does, once per
// database (marked apart from Gmail's, so a database seeded before has them too).
void MailStandIn::seedOutlookOnce()
{
    if (!_server.options().seedOutlookInbox)
        return;
    QSqlQuery done(_server.store().database());
    // Shares the table with the Gmail mark: done = 1 stands for Gmail and done = 2 for Outlook.
    if (done.exec(QStringLiteral("SELECT COUNT(*) FROM mail_seeded WHERE done = 2")) && done.next() && done.value(0).toInt() > 0)
        return;
    // Builds the message in Graph's form, with the sender nested as from.emailAddress. graphInbox
    // returns the stored JSON unchanged, so a field that clients need has to be put in here.
    const auto message = [](const QString &id, const QString &subject, const QString &name, const QString &address,
                            const QString &received, const QString &preview) {
        QJsonObject sender;
        sender.insert(QStringLiteral("name"), name);
        sender.insert(QStringLiteral("address"), address);
        QJsonObject from;
        from.insert(QStringLiteral("emailAddress"), sender);
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("subject"), subject},
                           {QStringLiteral("from"), from},
                           {QStringLiteral("receivedDateTime"), received},
                           {QStringLiteral("bodyPreview"), preview},
                           {QStringLiteral("webLink"), QString(QStringLiteral("https://outlook.office.com/mail/inbox/id/") + id)}};
    };
    // Stored oldest first: the last is the newest of the inbox.
    const QList<QJsonObject> inbox{
        message(QStringLiteral("seed-outlook-1"), QStringLiteral("Welcome to your Outlook inbox"), QStringLiteral("Zarvo"),
                QStringLiteral("hello@zarvo.test"), QStringLiteral("2026-12-12T10:00:00Z"),
                QStringLiteral("Mail from this mailbox shows in Zarvo once it is connected.")),
        message(QStringLiteral("seed-outlook-2"), QStringLiteral("Quarterly report draft"), QStringLiteral("Finance"),
                QStringLiteral("finance@example.com"), QStringLiteral("2026-12-13T16:45:00Z"),
                QStringLiteral("Please review the attached draft and send comments by Wednesday.")),
        message(QStringLiteral("seed-outlook-3"), QStringLiteral("다음 주 워크숍 장소 안내"), QStringLiteral("HR"),
                QStringLiteral("hr@example.com"), QStringLiteral("2026-12-14T08:30:00Z"),
                QStringLiteral("워크숍은 화요일 오전 10시, 3층 대회의실에서 열립니다."))};
    // Caught here because an exception leaving this method would stop seedOnce before its Gmail
    // part and turn the triggering request into a 500. The early return leaves the done = 2 mark
    // unwritten.
    try {
        for (const QJsonObject &m : inbox)
            addOutlook(outlookAccount, m);
    } catch (const std::exception &e) {
        zlog("DevServer", QStringLiteral("Outlook mail not seeded: ") + QString::fromUtf8(e.what()));
        return;
    }
    QSqlQuery mark(_server.store().database());
    mark.exec(QStringLiteral("INSERT INTO mail_seeded (done) VALUES (2)"));
}

// Seeding comes first so that even the first request finds the sample mail. A request without a
// valid account gives an empty string, which the Gmail handlers answer with 401.
QString MailStandIn::googleAccount(const HttpRequest &request)
{
    seedOnce();
    return syncAccountFor(_server, request).value_or(QString());
}

// Lists ids only, newest first; clients fetch each message through gmailGet. Paging uses an offset
// carried in the page token, so mail added between two pages shifts the later page.
HttpResponse MailStandIn::gmailList(const HttpRequest &request)
{
    const QString account = googleAccount(request);
    record(request, account);
    if (account.isEmpty())
        return googleError(401, QStringLiteral("Request had invalid authentication credentials."));
    bool ok = false;
    // A missing or non-numeric value falls back to 100, while a number outside 1 to 500 is
    // refused: "abc" lists up to 100 messages, "0" gives 400.
    int maxResults = request.query.queryItemValue(QStringLiteral("maxResults")).toInt(&ok);
    if (!ok)
        maxResults = 100;
    if (maxResults < 1 || maxResults > 500)
        return googleError(400, QStringLiteral("Invalid maxResults"));
    int offset = 0;
    const QString pageToken = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
    if (!pageToken.isEmpty()) {
        // Tokens are 'p' followed by the offset, so "p100" starts at the 101st message. Without
        // the 'p' nothing is parsed and ok still holds the maxResults result; the -1 is what gets
        // such a token refused.
        offset = pageToken.startsWith(QLatin1Char('p')) ? pageToken.mid(1).toInt(&ok) : -1;
        if (!ok || offset < 0)
            return googleError(400, QStringLiteral("Invalid pageToken"));
    }
    // Only the inbox is stored; another label lists nothing.
    const QString label = request.query.queryItemValue(QStringLiteral("labelIds"));
    const bool inbox = label.isEmpty() || label == QLatin1String("INBOX");

    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("SELECT id FROM gmail_messages WHERE account = ? ORDER BY seq DESC LIMIT ? OFFSET ?"));
    q.addBindValue(account);
    // One row more than asked tells whether another page exists without a separate count. With 5
    // messages and maxResults 2, the third row read sets more and the reply carries "p2"; the page
    // at "p4" finds one row and gives no token.
    q.addBindValue(maxResults + 1);
    q.addBindValue(offset);
    QJsonArray messages;
    bool more = false;
    if (inbox && q.exec()) {
        while (q.next()) {
            if (messages.size() == maxResults) {
                more = true;
                break;
            }
            const QString id = q.value(0).toString();
            messages.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("threadId"), id}});
        }
    }
    // Counts the messages on this page, not in the whole mailbox.
    QJsonObject reply{{QStringLiteral("resultSizeEstimate"), messages.size()}};
    // An empty page has no messages key at all, so clients must cope with its absence.
    if (!messages.isEmpty())
        reply.insert(QStringLiteral("messages"), messages);
    if (more)
        reply.insert(QStringLiteral("nextPageToken"), QStringLiteral("p%1").arg(offset + maxResults));
    return HttpResponse::json(reply);
}

// The lookup uses both account and id, so a message of another account gives 404 just like an
// unknown id.
HttpResponse MailStandIn::gmailGet(const HttpRequest &request)
{
    const QString account = googleAccount(request);
    record(request, account);
    if (account.isEmpty())
        return googleError(401, QStringLiteral("Request had invalid authentication credentials."));
    // The extra 1 skips the slash: a path ending in /messages/seed00 gives "seed00". This relies
    // on the route being registered with that slash in its prefix.
    const QString id = request.path.mid(kGmailMessages.size() + 1);
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("SELECT message FROM gmail_messages WHERE account = ? AND id = ?"));
    q.addBindValue(account);
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return googleError(404, QStringLiteral("Requested entity was not found."));
    QJsonObject message = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    const QString format = request.query.queryItemValue(QStringLiteral("format"));
    // Metadata replaces the payload with its mimeType and selected headers, which drops body and
    // parts; the snippet and the other top-level fields stay. An absent format or "full" returns
    // the stored message whole.
    if (format == QLatin1String("metadata")) {
        QStringList wanted;
        // metadataHeaders may be repeated, once per wanted header, so all query items are walked;
        // queryItemValue would give just the first.
        for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
            if (key == QLatin1String("metadataHeaders"))
                wanted.append(value.toLower());
        }
        QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
        QJsonArray kept;
        for (const QJsonValue &h : payload.value(QStringLiteral("headers")).toArray()) {
            // No metadataHeaders means every header is kept. Names are compared in lower case, as
            // header names are case-insensitive.
            if (wanted.isEmpty() || wanted.contains(h.toObject().value(QStringLiteral("name")).toString().toLower()))
                kept.append(h);
        }
        message.insert(QStringLiteral("payload"),
                       QJsonObject{{QStringLiteral("mimeType"), payload.value(QStringLiteral("mimeType"))},
                                   {QStringLiteral("headers"), kept}});
    } else if (!format.isEmpty() && format != QLatin1String("full")) {
        return googleError(400, QStringLiteral("Invalid format"));
    }
    return HttpResponse::json(message);
}

// Nothing is delivered: the decoded mail goes into gmail_sent, where sentRaw reads it, and the
// listed inbox does not change.
HttpResponse MailStandIn::gmailSend(const HttpRequest &request)
{
    const QString account = googleAccount(request);
    record(request, account);
    if (account.isEmpty())
        return googleError(401, QStringLiteral("Request had invalid authentication credentials."));
    const QString raw = request.jsonObject().value_or(QJsonObject()).value(QStringLiteral("raw")).toString();
    // Strict decoding, so that a character outside the URL-safe alphabet, such as '+' or '/', is
    // an error and not silently skipped.
    const auto decoded = QByteArray::fromBase64Encoding(raw.toLatin1(), QByteArray::Base64UrlEncoding
                                                                            | QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without error, so it needs its own test. It also covers a body that is
    // not a JSON object or has no raw field, since both read as empty text above.
    if (raw.isEmpty() || !decoded)
        return googleError(400, QStringLiteral("Invalid value for ByteString"));
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("INSERT INTO gmail_sent (account, raw) VALUES (?, ?)"));
    q.addBindValue(account);
    q.addBindValue(*decoded);
    if (!q.exec())
        return googleError(500, QStringLiteral("storage error"));
    // Derived from the new row's key, so row 7 is reported as "sent7".
    const QString id = QStringLiteral("sent%1").arg(q.lastInsertId().toLongLong());
    zlog(kTag, QStringLiteral("mail sent from ") + account);
    return HttpResponse::json(QJsonObject{{QStringLiteral("id"), id},
                                          {QStringLiteral("threadId"), id},
                                          {QStringLiteral("labelIds"), QJsonArray{QStringLiteral("SENT")}}});
}

// Approves at once, without a consent page, and redirects back with a code. Until client_id and
// redirect_uri have passed, errors are answered directly with 400, because there is no accepted
// address to redirect to; parameter errors after that go to the client as a 302 through fail.
HttpResponse MailStandIn::msAuthorize(const HttpRequest &request)
{
    // A missing parameter reads as empty text (a null one would bind as SQL NULL).
    const auto value = [&](const char *key) {
        const QString v = request.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        return v.isNull() ? QStringLiteral("") : v;
    };
    const QUrl redirect(value("redirect_uri"), QUrl::StrictMode);
    if (value("client_id").isEmpty())
        return identityError(400, QStringLiteral("invalid_request"), QStringLiteral("AADSTS900144: client_id missing"));
    if (!isLoopbackRedirectUri(redirect))
        return identityError(400, QStringLiteral("invalid_request"), QStringLiteral("AADSTS50011: redirect_uri mismatch"));
    QList<QPair<QString, QString>> params;
    // Appends to the same params list that the success path fills, so it must be the last step
    // before returning. The state is echoed so that the client can match the answer to its
    // request.
    const auto fail = [&](const QString &error, const QString &description) {
        params.append({QStringLiteral("error"), error});
        params.append({QStringLiteral("error_description"), description});
        params.append({QStringLiteral("state"), value("state")});
        return HttpResponse{302, {{QByteArrayLiteral("Location"), withQueryParams(redirect, params).toEncoded()}}, {}};
    };
    if (value("response_type") != QLatin1String("code"))
        return fail(QStringLiteral("unsupported_response_type"), QStringLiteral("AADSTS70005"));
    // Plain challenges are refused because msToken compares against the SHA-256 of the verifier
    // and has no other method.
    if (value("code_challenge").isEmpty() || value("code_challenge_method") != QLatin1String("S256"))
        return fail(QStringLiteral("invalid_request"), QStringLiteral("AADSTS501491: PKCE S256 required"));
    // login_hint picks the mailbox, so a client can sign in to several accounts; without one the
    // default outlookAccount is used.
    const QString account = value("login_hint").isEmpty() ? outlookAccount : value("login_hint");
    const QString code = QStringLiteral("M.C5") + BearerTokens::randomText(32);
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("INSERT INTO ms_codes (code, client_id, redirect_uri, challenge, account, scope, created_at)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(code);
    q.addBindValue(value("client_id"));
    // Stored as the client sent it, not as the parsed URL: msToken compares the text exactly, and
    // a normalised form could differ.
    q.addBindValue(value("redirect_uri"));
    q.addBindValue(value("code_challenge"));
    q.addBindValue(account);
    q.addBindValue(value("scope"));
    // Issue and expiry both use the server's clock, so codes and tokens age by that clock and not
    // by the system's.
    q.addBindValue(_server.now().toMSecsSinceEpoch());
    if (!q.exec())
        return identityError(500, QStringLiteral("server_error"), QStringLiteral("storage error"));
    params.append({QStringLiteral("code"), code});
    params.append({QStringLiteral("state"), value("state")});
    zlog(kTag, QStringLiteral("Microsoft consent approved for ") + account);
    return HttpResponse{302, {{QByteArrayLiteral("Location"), withQueryParams(redirect, params).toEncoded()}}, {}};
}

// Creates and stores a new access and refresh pair on each call, for a code as well as for a
// refresh. Earlier rows are not touched here. Throws when a token cannot be stored, which msToken
// turns into a server_error reply.
QJsonObject MailStandIn::issueMicrosoft(const QString &account, const QString &scope, const QString &clientId)
{
    const QString access = QStringLiteral("EwB") + BearerTokens::randomText(32);
    const QString refresh = QStringLiteral("M.R3") + BearerTokens::randomText(32);
    // The Google lifetime option governs Microsoft access tokens as well.
    const qint64 lifetime = _server.options().googleTokenLifetimeSec;
    const auto store = [&](const QString &token, const char *kind, qint64 expiresAt) {
        QSqlQuery q(_server.store().database());
        q.prepare(QStringLiteral("INSERT INTO ms_tokens (token, kind, account, client_id, expires_at) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(token);
        q.addBindValue(QString::fromLatin1(kind));
        q.addBindValue(account);
        q.addBindValue(clientId);
        q.addBindValue(expiresAt);
        if (!q.exec())
            throw std::runtime_error("cannot store the token");
    };
    // The option is in seconds and the column in milliseconds: 3600 becomes 3,600,000 added to the
    // current time.
    store(access, "access", _server.now().toMSecsSinceEpoch() + lifetime * 1000);
    // The largest qint64 stands for no expiry; redeeming a refresh token does not read expires_at.
    store(refresh, "refresh", std::numeric_limits<qint64>::max());
    QJsonObject reply{{QStringLiteral("token_type"), QStringLiteral("Bearer")},
                      {QStringLiteral("scope"), scope},
                      {QStringLiteral("access_token"), access},
                      {QStringLiteral("refresh_token"), refresh}};
    // Leaving the field out changes the reply alone: the access token still expires in the
    // database after the same lifetime.
    if (!omitExpiresIn)
        reply.insert(QStringLiteral("expires_in"), lifetime);
    return reply;
}

// Handles the authorization_code and refresh_token grants, and both end in issueMicrosoft. Errors
// use the OAuth form, with invalid_grant telling the client that its code or refresh token is no
// use and the user must sign in again.
HttpResponse MailStandIn::msToken(const HttpRequest &request)
{
    const QHash<QString, QString> form = oauthFormFields(request.body);
    // Kept before any check, so refused forms are recorded too.
    _tokenForms.append(form);
    // A desktop app is a public client: it holds no secret, and one sent is refused.
    if (form.contains(QStringLiteral("client_secret")))
        return identityError(401, QStringLiteral("invalid_client"),
                             QStringLiteral("AADSTS700025: Client is public so neither 'client_assertion' nor "
                                            "'client_secret' should be presented."));
    const QString clientId = form.value(QStringLiteral("client_id"));
    const QString grant = form.value(QStringLiteral("grant_type"));
    QSqlQuery q(_server.store().database());
    try {
        if (grant == QLatin1String("authorization_code")) {
            // The q.value numbers below follow this column order, from client_id at 0 to used at
            // 6.
            q.prepare(QStringLiteral("SELECT client_id, redirect_uri, challenge, account, scope, created_at, used"
                                     " FROM ms_codes WHERE code = ?"));
            q.addBindValue(form.value(QStringLiteral("code")));
            if (!q.exec() || !q.next())
                return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS70000: bad code"));
            const QString challenge = q.value(2).toString();
            const QString account = q.value(3).toString();
            const QString scope = q.value(4).toString();
            const bool stale = _server.now().toMSecsSinceEpoch() - q.value(5).toLongLong() > kCodeLifetimeMs;
            const bool sameClient = q.value(0).toString() == clientId
                                    && q.value(1).toString() == form.value(QStringLiteral("redirect_uri"));
            // Comes from the SELECT that ran before the update below, so it tells whether an
            // earlier request had already spent the code.
            const bool used = q.value(6).toBool();
            QSqlQuery mark(_server.store().database());
            mark.prepare(QStringLiteral("UPDATE ms_codes SET used = 1 WHERE code = ?"));
            mark.addBindValue(form.value(QStringLiteral("code")));
            // Marks the code before the checks, so any attempt on a known code spends it. After a
            // wrong verifier, a second try with the right one gets the "expired or redeemed"
            // error.
            mark.exec();
            if (used || stale || !sameClient)
                return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS70008: code expired or redeemed"));
            // PKCE allows verifiers of 43 to 128 characters. The verifier is hashed and encoded as
            // the client did for its challenge, and the two texts must be equal.
            const QByteArray verifier = form.value(QStringLiteral("code_verifier")).toLatin1();
            if (verifier.size() < 43 || verifier.size() > 128
                || base64Url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)) != challenge)
                return identityError(400, QStringLiteral("invalid_grant"),
                                     QStringLiteral("AADSTS501481: The Code_Verifier does not match the code_challenge"));
            return HttpResponse::json(issueMicrosoft(account, scope, clientId));
        }
        if (grant == QLatin1String("refresh_token")) {
            q.prepare(QStringLiteral("SELECT account, client_id FROM ms_tokens WHERE token = ? AND kind = 'refresh'"));
            q.addBindValue(form.value(QStringLiteral("refresh_token")));
            if (!q.exec() || !q.next() || q.value(1).toString() != clientId)
                return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS70000: bad refresh token"));
            // The account comes from the stored row, but the scope is the one in this form, as
            // ms_tokens is written without a scope. A refresh that sends none gets an empty scope
            // back.
            return HttpResponse::json(issueMicrosoft(q.value(0).toString(), form.value(QStringLiteral("scope")), clientId));
        }
    } catch (const std::exception &e) {
        // Answered here so that the client gets an error code and a description, which the general
        // wrapper in addMailRoutes does not provide.
        return identityError(500, QStringLiteral("server_error"), QString::fromUtf8(e.what()));
    }
    return identityError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("AADSTS70003"));
}

// Gives an empty string for a missing, unknown or expired token, and for a refresh token sent in
// place of an access token. A token is refused from the exact millisecond of its expiry, as
// expires_at must be greater than now.
QString MailStandIn::microsoftAccount(const HttpRequest &request) const
{
    const QString token = BearerTokens::tokenOf(request);
    if (token.isEmpty())
        return {};
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("SELECT account FROM ms_tokens WHERE token = ? AND kind = 'access' AND expires_at > ?"));
    q.addBindValue(token);
    q.addBindValue(_server.now().toMSecsSinceEpoch());
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

HttpResponse MailStandIn::graphMe(const HttpRequest &request)
{
    seedOnce();
    const QString account = microsoftAccount(request);
    record(request, account);
    if (account.isEmpty())
        return graphError(401, QStringLiteral("InvalidAuthenticationToken"), QStringLiteral("Access token is empty or invalid."));
    return HttpResponse::json(QJsonObject{{QStringLiteral("displayName"), account.section(QLatin1Char('@'), 0, 0)},
                                          {QStringLiteral("mail"), account},
                                          {QStringLiteral("userPrincipalName"), account}});
}

// Returns whole messages, newest first, in pages set by $top and $skip. Unlike gmailList, a $top
// that is not a number is refused and does not fall back to the default.
HttpResponse MailStandIn::graphInbox(const HttpRequest &request)
{
    seedOnce();
    const QString account = microsoftAccount(request);
    record(request, account);
    if (account.isEmpty())
        return graphError(401, QStringLiteral("InvalidAuthenticationToken"), QStringLiteral("Access token is empty or invalid."));
    // Starts as true because toInt, which sets it, is skipped when a parameter is absent.
    bool ok = true;
    const QString topText = request.query.queryItemValue(QStringLiteral("$top"));
    const int top = topText.isEmpty() ? 10 : topText.toInt(&ok);
    if (!ok || top < 1 || top > 1000)
        return graphError(400, QStringLiteral("BadRequest"), QStringLiteral("Invalid $top"));
    const QString skipText = request.query.queryItemValue(QStringLiteral("$skip"));
    const int skip = skipText.isEmpty() ? 0 : skipText.toInt(&ok);
    if (!ok || skip < 0)
        return graphError(400, QStringLiteral("BadRequest"), QStringLiteral("Invalid $skip"));
    QSqlQuery q(_server.store().database());
    q.prepare(QStringLiteral("SELECT message FROM outlook_messages WHERE account = ? ORDER BY seq DESC LIMIT ? OFFSET ?"));
    // The token keeps the account as login_hint spelled it, while addOutlook stores it in lower
    // case; without this a mixed-case sign-in would find no mail.
    q.addBindValue(account.toLower());
    // The extra row shows whether a next page exists and is not returned itself.
    q.addBindValue(top + 1);
    q.addBindValue(skip);
    QJsonArray value;
    bool more = false;
    if (q.exec()) {
        while (q.next()) {
            if (value.size() == top) {
                more = true;
                break;
            }
            value.append(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
        }
    }
    // The array is present even when empty, unlike messages in the Gmail list.
    QJsonObject reply{{QStringLiteral("value"), value}};
    if (more) {
        QUrl next = _server.baseUrl();
        next.setPath(kGraphInbox);
        // Starts from the current query so that $top and other parameters carry over. The old
        // $skip is removed first, or the link would hold two: with $top=2 and $skip=2 the link
        // carries just $skip=4.
        QUrlQuery query = request.query;
        query.removeAllQueryItems(QStringLiteral("$skip"));
        query.addQueryItem(QStringLiteral("$skip"), QString::number(skip + top));
        next.setQuery(query);
        reply.insert(QStringLiteral("@odata.nextLink"), next.toString(QUrl::FullyEncoded));
    }
    return HttpResponse::json(reply);
}

// Finds the object by type among the adapter's direct children, so addMailRoutes must have run on
// this server first. The assert checks that in debug builds only.
MailStandIn &mailStandIn(DevServer &server)
{
    auto *state = server.http().findChild<MailStandIn *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(state);
    return *state;
}

void addMailRoutes(DevServer &server)
{
    // A child of the adapter: it lives exactly as long as the routes that use it.
    auto *state = new MailStandIn(server, &server.http());
    // Wraps a member function as a route handler. The lambda holds a plain pointer, which the
    // parent relation above keeps valid, and exceptions from seeding or storage end here as a 500
    // reply.
    const auto handler = [state](HttpResponse (MailStandIn::*member)(const HttpRequest &)) -> HttpHandler {
        return [state, member](const HttpRequest &request) {
            try {
                return (state->*member)(request);
            } catch (const std::exception &e) {
                return HttpResponse::error(500, QString::fromUtf8(e.what()));
            }
        };
    };
    HttpAdapter &http = server.http();
    http.route("GET", kGmailMessages, handler(&MailStandIn::gmailList));
    // The trailing slash leaves the list path to its exact route. Sending is a POST, so it does
    // not meet this GET prefix.
    http.routePrefix("GET", kGmailMessages + QLatin1Char('/'), handler(&MailStandIn::gmailGet));
    http.route("POST", kGmailMessages + QStringLiteral("/send"), handler(&MailStandIn::gmailSend));
    http.route("GET", kMsBase + QStringLiteral("/authorize"), handler(&MailStandIn::msAuthorize));
    http.route("POST", kMsBase + QStringLiteral("/token"), handler(&MailStandIn::msToken));
    http.route("GET", QStringLiteral("/graph/v1.0/me"), handler(&MailStandIn::graphMe));
    http.route("GET", kGraphInbox, handler(&MailStandIn::graphInbox));
}
