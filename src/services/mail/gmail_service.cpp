/*
 * Reads inbox mails over the Gmail REST interface and sends plain text mails, using an authorised
 * client handed in from outside. Reading goes in two steps: one request lists message ids, then
 * one request per id fetches that message, whose JSON becomes a MailMap and, if wanted, a cleaned
 * body text. Sending builds the mail text, refuses it on a bad recipient or subject, and posts it
 * Base64url-encoded inside JSON. A client has to be bound first, or both paths end at once with an
 * empty result. Both are coroutines that may outlive the service, so they check for its survival
 * after each wait.
 */
#include "services/mail/gmail_service.h"

#include "l10n/strings.h"
#include "services/core/endpoints.h"
#include "services/google/google_auth_client.h"
#include "utils/log.h"
#include "utils/text_cut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {

const char kTag[] = "Gmail";

QString fetchFailed(const HttpResult &result)
{
    return result.describe();
}

// The first top-level header with exactly this name (case counts).
std::optional<QString> header(const QJsonObject &payload, const QString &name)
{
    // A missing "headers" array reads as empty, so the loop doesn't run and the result is absent.
    // A header that is there with an empty value gives an empty string instead, which callers can
    // tell apart.
    for (const QJsonValue &value : payload.value(QStringLiteral("headers")).toArray()) {
        const QJsonObject h = value.toObject();
        if (h.value(QStringLiteral("name")).toString() == name)
            return h.value(QStringLiteral("value")).toString();
    }
    return std::nullopt;
}

// Gmail's body data: Base64url, padding optional; standard Base64 letters
// are taken too. Absent when it is not Base64 or not UTF-8.
std::optional<QString> decodeData(QString data)
{
    // Both alphabets are brought to the URL one, so a single decoder serves them: "a+b/" becomes
    // "a-b_".
    data.replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_'));
    // Without the abort flag the decoder would skip foreign characters and return damaged bytes as
    // if they were good.
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::Base64UrlEncoding
                                                                              | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The error state is filled by the conversion itself, so hasError() has to be asked after the
    // text has been produced.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString bodyData(const QJsonObject &part)
{
    return part.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString();
}

// Removes every "<open ...>...</open>" block of one kind (no case), as the
// lazy pattern "<open[^>]*>[\s\S]*?</open>" would, in one pass: once a
// block has no ">" or no closing tag after it, no later one has either.
QString dropBlocks(const QString &text, QLatin1String open, QLatin1String close)
{
    // "from" is where text not yet copied begins. For "a<style>x</style>b", start is 1, gt is 7
    // and end is 9, so "a" and a blank are written, from becomes 17, and the tail "b" gives "a b".
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype gt = text.indexOf(QLatin1Char('>'), start + open.size());
        if (gt < 0)
            break;
        const qsizetype end = text.indexOf(close, gt + 1, Qt::CaseInsensitive);
        if (end < 0)
            break;
        out += QStringView(text).mid(from, start - from);
        out += QLatin1Char(' ');
        from = end + close.size();
    }
    // Each removed block moves "from" past its closing tag, so zero means nothing was removed and
    // the input can be returned as it is.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

// Every "<...>" with at least one character inside becomes one blank, as
// "<[^>]+>" would; stops at the first "<" with no ">" after it.
QString dropTags(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Two positions are needed: "from" marks text not yet copied, "scan" where the next "<" is
    // looked for. They part only at an empty "<>", which has to stay in the text. "a<>b<i>c" moves
    // scan to 2 while from stays 0, so the next tag copies "a<>b" whole and the result is "a<>b
    // c".
    qsizetype from = 0;
    qsizetype scan = 0;
    while (true) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), scan);
        if (lt < 0)
            break;
        const qsizetype gt = text.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0)
            break;
        if (gt == lt + 1) {
            scan = lt + 1;
            continue;
        }
        out += QStringView(text).mid(from, lt - from);
        out += QLatin1Char(' ');
        from = scan = gt + 1;
    }
    out += QStringView(text).mid(from);
    return out;
}

// Every run of blanks and tabs becomes one blank, as "[ \t]+" would.
QString foldBlanks(const QString &text)
{
    // Line feeds are copied untouched, because foldEmptyLines() needs them afterwards.
    QString out;
    out.reserve(text.size());
    const QChar *c = text.constData();
    const QChar *end = c + text.size();
    while (c < end) {
        if (*c == QLatin1Char(' ') || *c == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
            while (c < end && (*c == QLatin1Char(' ') || *c == QLatin1Char('\t')))
                ++c;
            continue;
        }
        const QChar *run = c;
        while (c < end && *c != QLatin1Char(' ') && *c != QLatin1Char('\t'))
            ++c;
        out += QStringView(run, c - run);
    }
    return out;
}

// White space as mail clients mean it: ASCII and the Unicode spaces (NBSP,
// ideographic space, ...), spelled out since Qt's and PCRE's differ.
bool isMailSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
           || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Every line feed, white space and one or more line feeds after it become two
// line feeds, as "\n\s*\n+" would: from a line feed to the last line feed
// of the white space that follows it.
QString foldEmptyLines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    const char16_t *d = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype from = 0;
    qsizetype i = 0;
    while (i < n) {
        if (d[i] != u'\n') {
            ++i;
            continue;
        }
        // Stays -1 when the white space after this line feed holds no second one. The break is
        // then a single one and is left alone, and the search can jump to j, since no line feed
        // was passed on the way.
        qsizetype lastFeed = -1;
        qsizetype j = i + 1;
        while (j < n && isMailSpace(d[j])) {
            if (d[j] == u'\n')
                lastFeed = j;
            ++j;
        }
        if (lastFeed < 0) {
            i = j;
            continue;
        }
        // Only text up to the last line feed is replaced, so the indentation of the next line
        // survives: "a\n \n\n  b" has i at 1 and lastFeed at 4, and becomes "a\n\n  b".
        out += QStringView(text).mid(from, i - from);
        out += QLatin1String("\n\n");
        from = i = lastFeed + 1;
    }
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

bool isPlainAddress(const QString &to)
{
    // One address, nothing around it: no display name, no list, no blanks.
    static const QRegularExpression address(QStringLiteral(
        "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return address.match(to).hasMatch();
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// A subject with any character beyond ASCII as RFC 2047 encoded words
// (UTF-8, Base64), each at most 75 characters long, cut between characters.
QByteArray encodedSubject(const QString &subject)
{
    // A tab sets the flag back to true and the loop goes on; any other control character, DEL or
    // non-ASCII character ends it with false. An empty subject counts as ASCII and comes back
    // empty.
    bool ascii = true;
    for (const QChar c : subject) {
        if (c.unicode() > 0x7e || c.unicode() < 0x20) {
            ascii = c.unicode() == '\t';
            if (!ascii)
                break;
        }
    }
    if (ascii)
        return subject.toUtf8();
    // A multiple of three, so a full chunk needs no padding. The next multiple, 48, would give 64
    // letters and 76 characters with the frame, one too many.
    constexpr qsizetype kMaxBytes = 45; // 60 Base64 letters + 12 of frame
    QByteArray out;
    QByteArray chunk;
    // The blank only parts neighbouring words; mail readers drop white space between two encoded
    // words, so it doesn't show up in the subject.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < subject.size();) {
        // A surrogate pair is converted as one piece, since its halves have no valid UTF-8 of
        // their own. Twenty Korean syllables of three bytes each fill one chunk with fifteen (45
        // bytes) and leave five for a second word.
        const qsizetype units = subject.at(i).isHighSurrogate() && i + 1 < subject.size() ? 2 : 1;
        const QByteArray bytes = subject.mid(i, units).toUtf8();
        if (chunk.size() + bytes.size() > kMaxBytes)
            flush();
        chunk += bytes;
        i += units;
    }
    flush();
    return out;
}

} // namespace

GmailService::GmailService(QObject *parent)
    : QObject(parent)
{
}

GmailService::~GmailService() = default;

// Passing null unbinds the service: isReady() then answers false and later fetches and sends do
// nothing.
void GmailService::initWithClient(GoogleAuthClient *client)
{
    _client = client;
    _bound = client != nullptr;
}

bool GmailService::isReady() const
{
    return _bound && _client && !_client->isClosed();
}

// Reads only headers and snippet, so it works for both the "metadata" and the "full" reply. The
// placeholder subject stands in for a missing header, not for an empty one.
MailMap GmailService::mailOf(const QString &id, const QJsonObject &message)
{
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    return MailMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("subject"), header(payload, QStringLiteral("Subject")).value_or(QStringLiteral("(No subject)"))},
        {QStringLiteral("from"), header(payload, QStringLiteral("From")).value_or(QString())},
        {QStringLiteral("date"), header(payload, QStringLiteral("Date")).value_or(QString())},
        {QStringLiteral("snippet"), message.value(QStringLiteral("snippet")).toString()},
    };
}

// Takes the first non-empty data in this order: the payload itself, a direct text/plain part, a
// direct text/html part; with none of these, the snippet. Parts inside other parts are not
// visited. The result is absent only when the chosen data can't be decoded; no other part is tried
// then.
std::optional<QString> GmailService::_extractBody(const QJsonObject &message)
{
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    const QString own = bodyData(payload);
    if (!own.isEmpty())
        return decodeData(own);
    const QJsonArray parts = payload.value(QStringLiteral("parts")).toArray();
    for (const char *type : {"text/plain", "text/html"}) {
        for (const QJsonValue &value : parts) {
            const QJsonObject part = value.toObject();
            if (part.value(QStringLiteral("mimeType")).toString() != QLatin1String(type))
                continue;
            const QString data = bodyData(part);
            if (!data.isEmpty())
                return decodeData(data);
        }
    }
    return message.value(QStringLiteral("snippet")).toString();
}

// Picks the same language that getRecentEmails() uses while "korean" is unset.
QString GmailService::_cleanBodyForDisplay(const QString &text)
{
    return _cleanBodyForDisplay(text, S::of(true));
}

QString GmailService::_cleanBodyForDisplay(const QString &text, const S &lang)
{
    if (text.isEmpty())
        return text;
    // Whole blocks go before single tags: dropTags() alone would remove the style and script tags
    // but leave their contents in the text.
    QString s = dropBlocks(text, QLatin1String("<style"), QLatin1String("</style>"));
    s = dropBlocks(s, QLatin1String("<script"), QLatin1String("</script>"));
    // Tags go before entities are decoded, so an escaped "&lt;b&gt;" ends as a visible "<b>" and
    // isn't removed as markup.
    s = dropTags(s);
    // The ampersand goes before "&lt;": a doubly escaped "<" ends as "<".
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"));
    // Runs after the entities, so that blanks made from "&nbsp;" are folded too.
    s = foldBlanks(s);
    s = foldEmptyLines(s);
    s = s.trimmed();
    // The limit is measured on the cleaned text, so markup doesn't use it up. The note about the
    // cut is added on top of it.
    if (s.size() <= kBodyLimit)
        return s;
    return leftWhole(s, kBodyLimit) + QStringLiteral("\n… ") + lang.tx("GmailService", "(part of the mail body left out)");
}

QCoro::Task<QList<MailMap>> GmailService::getRecentEmails(int maxResults, bool includeBody,
                                                          std::optional<QString> pageToken)
{
    // The service may be destroyed while a request is awaited. After each wait this pointer is
    // checked before any member is touched.
    QPointer<GmailService> self(this);
    QList<MailMap> mails;
    if (!isReady())
        co_return mails;
    // A local guarded pointer keeps the whole run on one client, even if another is bound
    // meanwhile, and turns null if that client is deleted.
    QPointer<GoogleAuthClient> client = _client;

    QUrl listUrl = Endpoints::join(Endpoints::current().gmail, QStringLiteral("/users/me/messages"));
    QUrlQuery listQuery;
    listQuery.addQueryItem(QStringLiteral("labelIds"), QStringLiteral("INBOX"));
    listQuery.addQueryItem(QStringLiteral("maxResults"), QString::number(maxResults));
    // QUrlQuery leaves a "+" as it stands, and servers may read that as a blank; encoding first
    // sends "a+b" as "a%2Bb".
    if (pageToken)
        listQuery.addQueryItem(QStringLiteral("pageToken"), QString::fromLatin1(QUrl::toPercentEncoding(*pageToken)));
    listUrl.setQuery(listQuery);

    const HttpResult listed = co_await client->get(listUrl);
    if (!self)
        co_return mails;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(listed.body, &parseError);
    // A failed request and an unreadable reply both end with an empty list, and _nextPageToken
    // keeps its earlier value.
    if (!listed.ok() || !doc.isObject()) {
        zlog(kTag, QStringLiteral("Gmail list error: ")
                       + (listed.ok() ? QStringLiteral("unreadable reply: ") + parseError.errorString()
                                      : fetchFailed(listed)));
        co_return mails;
    }
    const QJsonObject reply = doc.object();
    const QJsonValue next = reply.value(QStringLiteral("nextPageToken"));
    // A reply without a token clears the stored one, which marks the last page.
    _nextPageToken = next.isString() ? std::optional<QString>(next.toString()) : std::nullopt;

    const QJsonArray listedMessages = reply.value(QStringLiteral("messages")).toArray();
    for (const QJsonValue &entry : listedMessages) {
        const QString id = entry.toObject().value(QStringLiteral("id")).toString();
        QUrl url = Endpoints::join(Endpoints::current().gmail,
                                   QStringLiteral("/users/me/messages/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
        QUrlQuery query;
        if (includeBody) {
            query.addQueryItem(QStringLiteral("format"), QStringLiteral("full"));
        } else {
            query.addQueryItem(QStringLiteral("format"), QStringLiteral("metadata"));
            // addQueryItem() appends and doesn't replace, so the same key goes out three times,
            // once per header.
            for (const char *name : {"Subject", "From", "Date"})
                query.addQueryItem(QStringLiteral("metadataHeaders"), QLatin1String(name));
        }
        url.setQuery(query);
        // The client may have gone during the previous wait; the mails gathered so far are still
        // returned.
        if (!client)
            break;
        const HttpResult fetched = co_await client->get(url);
        if (!self)
            co_return mails;
        const QJsonDocument messageDoc = QJsonDocument::fromJson(fetched.body);
        // One message that fails is left out and the rest go on, so the list can be shorter than
        // maxResults. Fetching one after another keeps the order of the listing.
        if (!fetched.ok() || !messageDoc.isObject())
            continue;
        const QJsonObject message = messageDoc.object();
        MailMap mail = mailOf(id, message);
        if (includeBody) {
            const std::optional<QString> body = _extractBody(message);
            // A mail whose body can't be decoded is left out altogether, though the same mail
            // would be listed when no body is asked for.
            if (!body)
                continue;
            mail.set(QStringLiteral("body"), _cleanBodyForDisplay(*body, S::of(!korean || korean())));
        }
        mails.append(mail);
    }
    co_return mails;
}

GmailService::RawEmail GmailService::_buildRawEmail(const QString &to, const QString &subject, const QString &body)
{
    // A line break in either value would end its header line and let the remainder count as
    // further headers. The test comes before the address pattern, which would tolerate a final
    // line feed.
    if (hasLineBreak(to) || hasLineBreak(subject))
        return {{}, QStringLiteral("recipient and subject may not hold a line break")};
    if (!isPlainAddress(to))
        return {{}, QStringLiteral("the recipient is not one address of the form local@domain")};
    QByteArray text;
    text += "To: " + to.toUtf8() + '\n';
    text += "Subject: " + encodedSubject(subject) + '\n';
    text += "Content-Type: text/plain; charset=utf-8\n";
    // The empty line ends the headers; everything after it is body, so line breaks there need no
    // check.
    text += '\n';
    text += body.toUtf8() + '\n';
    return {text, {}};
}

// The arguments are taken by value because the coroutine may outlast the caller's strings. True
// means the server accepted the mail; false can also mean that the service was destroyed before
// the answer came.
QCoro::Task<bool> GmailService::sendEmail(QString to, QString subject, QString body)
{
    QPointer<GmailService> self(this);
    if (!isReady())
        co_return false;
    const RawEmail raw = _buildRawEmail(to, subject, body);
    // An empty refusal is the sign that raw.text is usable, so it is tested before anything is
    // encoded.
    if (!raw.refusal.isEmpty()) {
        zlog(kTag, QStringLiteral("Gmail send error: ") + raw.refusal);
        co_return false;
    }
    const QJsonObject json{{QStringLiteral("raw"), QString::fromLatin1(raw.text.toBase64(QByteArray::Base64UrlEncoding))}};
    const QByteArray payload = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QNetworkRequest request(Endpoints::join(Endpoints::current().gmail, QStringLiteral("/users/me/messages/send")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Nothing is awaited between isReady() and this use, so the client found there is still
    // present.
    QPointer<GoogleAuthClient> client = _client;
    const HttpResult sent = co_await client->send(QByteArrayLiteral("POST"), request, payload);
    if (!self)
        co_return false;
    if (!sent.ok()) {
        zlog(kTag, QStringLiteral("Gmail send error: ") + sent.describe());
        co_return false;
    }
    co_return true;
}
