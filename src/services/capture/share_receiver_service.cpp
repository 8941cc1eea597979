/*
 * Turns an image file and an optional text command into a JSON result of memo items by asking a
 * Gemini model through the proxy client. analyzeSharedImage drives the work: it picks a prompt,
 * has requestBodyForFile build the whole body with the image in Base64, sends it with
 * _callGeminiProxy and shapes the reply text into items. _callGeminiProxy answers a failure with
 * no text and leaves the reason in _lastStatus and _lastError, which analyzeSharedImage clears
 * before the call and reads after it. Separately, init starts the target that hands over incoming
 * images; a target set through setTarget must be in place before that.
 */
#include "services/capture/share_receiver_service.h"

#include "platform/share_target.h"
#include "services/ai/zarvo_api_client.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
// Both uses are inside the try block of analyzeSharedImage, so the message ends up in the log and
// as the "error" of the fallback result.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

const char kTag[] = "ShareReceiver";

// The last line gets a line break too: {"a", "b"} gives "a\nb\n". An empty entry becomes a blank
// line, which the prompts use to separate their sections.
QString joinedLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Nothing is converted: a number, null or missing value gives the fallback, while an empty string
// counts as text and is returned.
QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// Compact form has no line breaks, so a logged reply stays on one line.
QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

// The client is borrowed, never deleted here. A null one is replaced by the process-wide instance
// only when a call is made, so constructing the service does not touch that instance.
ShareReceiverService::ShareReceiverService(ZarvoApiClient *client)
    : _client(client)
{
}

// Defined here because the header only forward-declares ShareTarget, and the unique_ptr needs the
// complete type to delete it.
ShareReceiverService::~ShareReceiverService() = default;

// The service takes ownership and the previous target is destroyed. The new one is not started
// until init is called.
void ShareReceiverService::setTarget(std::unique_ptr<ShareTarget> target)
{
    _target = std::move(target);
}

void ShareReceiverService::init(std::function<void(const QString &)> onImage)
{
    // The target made here is kept, so a second init starts the same one again with the new
    // callback.
    if (!_target)
        _target = ShareTarget::forThisProcess();
    _target->start(std::move(onImage));
}

// Month and day are padded to two digits, the year is not: 6 April 2026 gives "2026-04-06". The
// prompts ask the model for deadlines in this same form.
QString ShareReceiverService::dateText(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Judged by the extension alone; the file is not opened. Case does not matter, so "Photo.PNG" is
// image/png.
QString ShareReceiverService::mimeTypeFor(const QString &path)
{
    const QString lower = path.toLower();
    // The last dot counts: "a.png.webp" is taken as webp. A path without a dot has an empty
    // extension and falls through to the default at the end.
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : lower.mid(dot + 1);
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    // Unknown and missing extensions are sent as JPEG instead of being refused.
    return QStringLiteral("image/jpeg");
}

// Finds the agent action a command names, or none. The result only steers the wording of
// multiItemPrompt; the "agentAction" of the final result is read from the model's reply.
std::optional<QString> ShareReceiverService::_parseAgentAction(const std::optional<QString> &command)
{
    if (!command || command->isEmpty())
        return std::nullopt;
    // The order of the rows is the priority. The first row whose keyword occurs anywhere in the
    // command wins, not the keyword that comes first in the text: "agent, fill my calendar" gives
    // calendar_all.
    static const std::pair<const char *, const char *> kKeywords[] = {
        {"캘린더", "calendar_all"}, {"calendar", "calendar_all"}, {"구글 일정", "calendar_all"},
        {"노션", "notion"},         {"notion", "notion"},         {"에이전트", "agent"},
        {"agent", "agent"},         {"컴퓨터유즈", "agent"},      {"computer use", "agent"},
        {"실행", "agent"},
    };
    for (const auto &[keyword, action] : kKeywords) {
        // The keywords are UTF-8 in the source and must be decoded as such for the Korean ones to
        // match. Matching is by substring and exact in case.
        if (command->contains(QString::fromUtf8(keyword), Qt::CaseSensitive))
            return QString::fromLatin1(action);
    }
    return std::nullopt;
}

// The prompt for a capture with a command. The action changes the goal line and the agentAction
// line of the shape. analyzeSharedImage passes the "items" list of the reply on as it comes, so
// the field names written here are also those its callers see; change them together.
QString ShareReceiverService::multiItemPrompt(const QString &command, const std::optional<QString> &action,
                                              const QString &date)
{
    const QString goal = action ? QStringLiteral("AGENT ACTION: \"%1\" — extract ALL actionable items from the image.").arg(*action)
                                : QStringLiteral("GOAL: Extract ALL actionable tasks/events visible in this image (up to 10).");
    return joinedLines({
        QStringLiteral("You are Zarvo AI, an intelligent scheduling assistant."),
        QStringLiteral("The user shared a screenshot and gave this additional command: \"%1\"").arg(command),
        QString(),
        QStringLiteral("Today: ") + date,
        QString(),
        goal,
        QString(),
        QStringLiteral("Return JSON with EXACTLY this shape:"),
        QStringLiteral("{"),
        QStringLiteral("  \"items\": ["),
        QStringLiteral("    {"),
        QStringLiteral("      \"memoLine\": \"Korean line <= 40 chars\","),
        QStringLiteral("      \"displayText\": \"slightly longer <= 80 chars\","),
        QStringLiteral("      \"deadline\": \"YYYY-MM-DD or null\","),
        QStringLiteral("      \"time\": \"HH:mm or null\","),
        QStringLiteral("      \"priority\": \"urgent|deadline|today|scheduled|someday\","),
        QStringLiteral("      \"category\": \"classwork|startup|investment|personal|general\","),
        QStringLiteral("      \"location\": \"short location or null\","),
        QStringLiteral("      \"url\": \"URL or null\""),
        QStringLiteral("    }"),
        QStringLiteral("  ],"),
        QStringLiteral("  \"summary\": \"1 short Korean sentence summarizing the image\","),
        QStringLiteral("  \"agentAction\": \"%1\"").arg(action.value_or(QStringLiteral("null"))),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("RULES:"),
        QStringLiteral("- Extract EVERY distinct actionable item, deadline, or event from the image."),
        QStringLiteral("- For dates like \"4/16\" → 2026-04-16."),
        QStringLiteral("- Use Korean for memoLine/displayText."),
        QStringLiteral("- agentAction must be exactly: \"calendar_all\", \"notion\", \"agent\", or null."),
        QString(),
        QStringLiteral("If the image has NO actionable items: {\"items\": [], \"summary\": \"<what the image is>\", \"agentAction\": null}"),
    });
}

// The prompt for a capture without a command. It asks for one flat object with memoLine at the
// top, the shape _wrapSingleItem reads. An empty memoLine is the agreed sign for "nothing
// actionable": _itemOf then yields no item while the summary is kept. The date is repeated in the
// rules on rounds and relative dates so that the model counts from the caller's today.
QString ShareReceiverService::singleItemPrompt(const QString &date)
{
    return joinedLines({
        QStringLiteral("You are Zarvo AI, an intelligent scheduling assistant."),
        QStringLiteral("The user shared ONE screenshot/photo (poster, flyer, contest/event announcement, ticket, etc)."),
        QStringLiteral("The user wants ONE clean single-line memo — NOT a dump of every date/line/detail they can see."),
        QString(),
        QStringLiteral("Today: ") + date,
        QString(),
        QStringLiteral("GOAL: Produce a SINGLE concise memo line that captures the MAIN actionable thing in this image."),
        QStringLiteral("Do NOT create multiple memo items. Do NOT list every deadline/round in the memo."),
        QStringLiteral("Pick the ONE most important title/event and the ONE most important deadline."),
        QString(),
        QStringLiteral("Return JSON with EXACTLY this shape:"),
        QStringLiteral("{"),
        QStringLiteral("  \"memoLine\": \"ONE short Korean line, <= 40 chars, format: '<이벤트/할일 이름> (<월/일> 마감)'\","),
        QStringLiteral("  \"displayText\": \"slightly longer task text, still ONE line, <= 80 chars\","),
        QStringLiteral("  \"deadline\": \"YYYY-MM-DD for the PRIMARY deadline only, or null\","),
        QStringLiteral("  \"time\": \"HH:mm if there is a specific event time, else null\","),
        QStringLiteral("  \"priority\": \"urgent|deadline|today|scheduled|someday\","),
        QStringLiteral("  \"category\": \"classwork|startup|investment|personal|general\","),
        QStringLiteral("  \"location\": \"short location or null\","),
        QStringLiteral("  \"url\": \"URL if visible, else null\","),
        QStringLiteral("  \"summary\": \"1 short sentence Korean summary of the image (<= 60 chars)\""),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("DEADLINE SELECTION RULES (very important):"),
        QStringLiteral("- If image shows \"접수마감\", \"신청마감\", \"지원마감\", \"원서마감\" → use THAT date as deadline."),
        QStringLiteral("- If image shows multiple rounds like \"1차 마감 4/20\", \"2차 마감 5/10\", \"최종 마감 5/30\" → pick the NEAREST UPCOMING one from today (")
            + date + QStringLiteral(")."),
        QStringLiteral("- If image shows \"행사일\", \"발표일\", \"심사일\", \"시상식\" but no application deadline → use the event date."),
        QStringLiteral("- Ignore unrelated dates: publication dates, copyright years, \"since 2020\", \"제N회\", phone numbers, quoted dates inside body paragraphs, example dates, past dates."),
        QStringLiteral("- For dates like \"4/16\" → 2026-04-16 (use this year unless it'd be in the past, then next year)."),
        QStringLiteral("- For relative dates like \"다음주\", \"내일\" → compute from today (") + date + QStringLiteral(")."),
        QString(),
        QStringLiteral("MEMO LINE RULES:"),
        QStringLiteral("- memoLine is the ONLY thing that goes into the user's memo pad. Keep it tight."),
        QStringLiteral("- Use Korean if the image is Korean, else English."),
        QStringLiteral("- Format example: \"2026 AI 공모전 참가신청 (5/10 마감)\""),
        QStringLiteral("- DO NOT cram multiple dates, bullet points, tags, hashtags, or body text into memoLine."),
        QStringLiteral("- DO NOT include the year unless essential (>1 year away)."),
        QStringLiteral("- DO NOT end with a period."),
        QString(),
        QStringLiteral("PRIORITY:"),
        QStringLiteral("- \"urgent\" if deadline <= 2 days from today"),
        QStringLiteral("- \"deadline\" if deadline within 2 weeks"),
        QStringLiteral("- \"today\" if deadline == today"),
        QStringLiteral("- \"scheduled\" if deadline further out"),
        QStringLiteral("- \"someday\" if no deadline at all"),
        QString(),
        QStringLiteral("If the image has NO actionable scheduling item at all, return:"),
        QStringLiteral("{\"memoLine\": \"\", \"summary\": \"<what the image is>\", ... all others null}"),
    });
}

namespace {

// The request's frame around an empty image slot: the text before the
// Base64 text and the text after it.
std::pair<QByteArray, QByteArray> requestFrame(const QString &prompt, const QString &mimeType)
{
    QJsonObject inlineData;
    inlineData.insert(QStringLiteral("mime_type"), mimeType);
    // Left empty on purpose: it serializes as "data":"", the slot where the Base64 text is spliced
    // in later.
    inlineData.insert(QStringLiteral("data"), QString());
    QJsonObject imagePart;
    imagePart.insert(QStringLiteral("inline_data"), inlineData);
    QJsonObject textPart;
    textPart.insert(QStringLiteral("text"), prompt);
    QJsonObject content;
    content.insert(QStringLiteral("parts"), QJsonArray{textPart, imagePart});
    QJsonObject config;
    // Asks the model for bare JSON, because analyzeSharedImage parses the reply text as it stands.
    config.insert(QStringLiteral("responseMimeType"), QStringLiteral("application/json"));
    config.insert(QStringLiteral("temperature"), 0.1);
    QJsonObject body;
    body.insert(QStringLiteral("contents"), QJsonArray{content});
    body.insert(QStringLiteral("generationConfig"), config);
    // Must stay compact: the indented form puts a space after the colon and the slot searched for
    // below would not be found.
    const QByteArray frame = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Inside a serialized string every quote is escaped, so the first bare
    // "data":"" is the image's empty slot.
    static const QByteArray slot = QByteArrayLiteral("\"data\":\"\"");
    // The slot is 9 characters long, so adding 8 to its position cuts between its two closing
    // quotes. The first part ends in "data":" and the second begins with the quote that closes the
    // string.
    const qsizetype cut = frame.indexOf(slot) + slot.size() - 1;
    return {frame.left(cut), frame.mid(cut)};
}

// Length of the padded text, four characters for every started group of three bytes: 3 bytes give
// 4, 4 bytes give (4 + 2) / 3 * 4 = 8, none give 0. The division has to come before the
// multiplication, as it does the rounding.
qsizetype base64Size(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

// A body of tens of megabytes is a fresh mapping of the allocator each
// time; faulted in by 4 KB pages it costs more than the Base64 work itself.
// Asked for huge pages, it is faulted in by 2 MB.
void adviseHugePages(QByteArray &buffer)
{
#ifdef Q_OS_LINUX
    // The masks below need a power of two here, and madvise needs a start address on a page
    // boundary.
    constexpr quintptr kPage = 4096;
    constexpr qsizetype kWorthIt = 8 * 1024 * 1024;
    // Capacity, not size, is what counts: the caller has reserved the buffer but written nothing
    // yet.
    if (buffer.capacity() < kWorthIt)
        return;
    // The start is rounded up and the end down, so that only whole pages inside the buffer are
    // advised and neighbouring allocations are left alone. A buffer at 0x10010 begins at 0x11000.
    const auto begin = (quintptr(buffer.data()) + kPage - 1) & ~(kPage - 1);
    const auto end = (quintptr(buffer.data()) + quintptr(buffer.capacity())) & ~(kPage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // advice only: failure changes nothing
#else
    Q_UNUSED(buffer);
#endif
}

// Builds the body in one buffer in the order head, JSON up to the slot, Base64 text, rest of the
// JSON, tail. With an empty head and tail it is the plain request.
QByteArray framedRequest(const QByteArray &head, const QString &prompt, const QString &mimeType,
                         QByteArrayView imageBytes, const QByteArray &tail)
{
    const auto [before, after] = requestFrame(prompt, mimeType);
    QByteArray out;
    // The exact final size, so none of the appends below has to reallocate. A reallocation would
    // copy megabytes and leave the advised memory behind.
    out.reserve(head.size() + before.size() + base64Size(imageBytes.size()) + after.size() + tail.size());
    // Has to come between the reserve and the first append: the advice helps with pages that have
    // not been touched yet.
    adviseHugePages(out);
    out.append(head).append(before);
    ShareReceiverService::appendBase64(out, imageBytes);
    out.append(after).append(tail);
    return out;
}

} // namespace

// Existing content of out is kept and the text is written behind it. The view must not point into
// out itself, because growing out can move its memory.
void ShareReceiverService::appendBase64(QByteArray &out, QByteArrayView bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    out.resize(start + base64Size(bytes.size()));
    // Taken after the resize, which may have moved the buffer. The loop and the tail below then
    // write exactly the base64Size characters added.
    char *to = out.data() + start;
    const auto *from = reinterpret_cast<const uchar *>(bytes.data());
    // The part made of full groups of three: 8 bytes give 6 here and leave 2 for the padded end.
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        // Three bytes form one 24-bit number that is read off as four 6-bit indexes, highest
        // first: "Man" is 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
        const quint32 v = (quint32(from[i]) << 16) | (quint32(from[i + 1]) << 8) | from[i + 2];
        *to++ = kAlphabet[(v >> 18) & 63];
        *to++ = kAlphabet[(v >> 12) & 63];
        *to++ = kAlphabet[(v >> 6) & 63];
        *to++ = kAlphabet[v & 63];
    }
    const qsizetype rest = bytes.size() - whole;
    if (rest > 0) {
        // Missing bytes count as zero bits, and the second byte is read only when it exists. "M"
        // becomes "TQ==" and "Ma" becomes "TWE=".
        const quint32 v = (quint32(from[whole]) << 16) | (rest == 2 ? quint32(from[whole + 1]) << 8 : 0);
        *to++ = kAlphabet[(v >> 18) & 63];
        *to++ = kAlphabet[(v >> 12) & 63];
        *to++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *to++ = '=';
    }
}

// The generate-content JSON alone, without the proxy's envelope.
QByteArray ShareReceiverService::requestJson(const QString &prompt, const QString &mimeType, QByteArrayView imageBytes)
{
    return framedRequest({}, prompt, mimeType, imageBytes, {});
}

// The envelope's two halves come from the client, which keeps its format in one place; the
// endpoint goes into the tail.
QByteArray ShareReceiverService::requestBody(const QString &endpoint, const QString &prompt, const QString &mimeType,
                                             QByteArrayView imageBytes)
{
    return framedRequest(ZarvoApiClient::proxyRequestHead(), prompt, mimeType, imageBytes,
                         ZarvoApiClient::proxyRequestTail(endpoint));
}

// Reads the picture through a mapping when it can and by an ordinary read otherwise. The error
// text is written only on failure, and the caller may pass null for it.
std::optional<QByteArray> ShareReceiverService::requestBodyForFile(const QString &endpoint, const QString &prompt,
                                                                   const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QString mimeType = mimeTypeFor(path);
    const qint64 size = file.size();
    // Mapped, the file's pages are read where they lie: no copy of the
    // picture is made before its Base64 text.
    if (size > 0) {
        // A failed mapping is no error; it falls through to the plain read below, as does a file
        // of size 0.
        if (uchar *mapped = file.map(0, size)) {
            // The body must be finished before the unmap, since the view reads straight from the
            // mapped pages. The result holds its own Base64 text and does not depend on the
            // mapping.
            QByteArray body = requestBody(endpoint, prompt, mimeType,
                                          QByteArrayView(reinterpret_cast<const char *>(mapped), size));
            file.unmap(mapped);
            return body;
        }
    }
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure through its return value, as a short or empty result may
    // also be a short or empty file; only error() tells them apart.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return requestBody(endpoint, prompt, mimeType, bytes);
}

// The "failed" flag is what separates this from an answer without items.
QJsonObject ShareReceiverService::_fallbackImageResult(int status, const QString &error)
{
    QJsonObject result;
    result.insert(QStringLiteral("items"), QJsonArray());
    result.insert(QStringLiteral("summary"), QStringLiteral("Image analysis failed. Image saved for reference."));
    result.insert(QStringLiteral("failed"), true);
    // A negative status means there is none to report and leaves the key out; 0 is kept. An empty
    // error text is left out likewise.
    if (status >= 0)
        result.insert(QStringLiteral("status"), status);
    if (!error.isEmpty())
        result.insert(QStringLiteral("error"), error);
    return result;
}

// Without a memo line "items" is an empty array but the summary survives, so an image with nothing
// to do can still be described. "failed" is not set in that case.
QJsonObject ShareReceiverService::_wrapSingleItem(const QJsonObject &reply)
{
    const QString summary = textOr(reply.value(QStringLiteral("summary")), QString());
    QJsonObject result;
    const std::optional<QJsonObject> item = _itemOf(reply);
    result.insert(QStringLiteral("items"), item ? QJsonArray{*item} : QJsonArray());
    result.insert(QStringLiteral("summary"), summary);
    return result;
}

// The memo line decides: without it there is no item. With it the item always has the same eight
// keys, so {"memoLine": " Buy milk "} becomes memoLine and displayText "Buy milk", priority
// "someday", category "general" and null for the other four.
std::optional<QJsonObject> ShareReceiverService::_itemOf(const QJsonObject &reply)
{
    // A memo line that is not a string, or is only white space, counts as missing.
    const QString memoLine = textOr(reply.value(QStringLiteral("memoLine")), QString()).trimmed();
    if (memoLine.isEmpty())
        return std::nullopt;
    // A missing field is turned into an explicit null, because inserting an undefined value into a
    // QJsonObject leaves the key out.
    auto copied = [&](const char *key) {
        const QJsonValue v = reply.value(QLatin1String(key));
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    };
    // Here null counts as missing too. Other values, even an empty string, pass unchanged.
    auto orDefault = [&](const char *key, const QJsonValue &fallback) {
        const QJsonValue v = reply.value(QLatin1String(key));
        return v.isUndefined() || v.isNull() ? fallback : v;
    };
    QJsonObject item;
    item.insert(QStringLiteral("memoLine"), memoLine);
    item.insert(QStringLiteral("displayText"), orDefault("displayText", memoLine));
    item.insert(QStringLiteral("deadline"), copied("deadline"));
    item.insert(QStringLiteral("time"), copied("time"));
    item.insert(QStringLiteral("priority"), orDefault("priority", QStringLiteral("someday")));
    item.insert(QStringLiteral("category"), orDefault("category", QStringLiteral("general")));
    item.insert(QStringLiteral("location"), copied("location"));
    item.insert(QStringLiteral("url"), copied("url"));
    return item;
}

// Entries that are not objects or have no memo line are skipped; the others keep their order.
QJsonObject ShareReceiverService::_wrapItemList(const QJsonArray &reply)
{
    QJsonArray items;
    for (const QJsonValue &entry : reply) {
        if (!entry.isObject())
            continue;
        if (const std::optional<QJsonObject> item = _itemOf(entry.toObject()))
            items.append(*item);
    }
    QJsonObject result;
    result.insert(QStringLiteral("items"), items);
    // A bare list carries no summary. When the list came inside an object, analyzeSharedImage puts
    // that object's summary in its place.
    result.insert(QStringLiteral("summary"), QString());
    result.insert(QStringLiteral("itemList"), true);
    return result;
}

// Sends the body and digs out candidates[0].content.parts[0].text. The body is taken by value so
// that it lives in the coroutine across the wait. Exceptions derived from std::exception do not
// leave it: the caller gets no text and finds the reason in _lastStatus and _lastError.
QCoro::Task<std::optional<QString>> ShareReceiverService::_callGeminiProxy(QByteArray proxyBody, int timeoutMs)
{
    ZarvoApiClient &client = _client ? *_client : ZarvoApiClient::instance();
    try {
        // Moved, since a copy of the body would cost as much memory again as the image text.
        const QJsonObject reply = co_await client.postGeminiProxyBody(std::move(proxyBody), timeoutMs);
        const QJsonValue candidates = reply.value(QStringLiteral("candidates"));
        // A reply that lacks an expected part returns without touching _lastStatus and _lastError.
        // That is how analyzeSharedImage tells an answer without usable text from a failed call.
        if (!candidates.isArray())
            co_return std::nullopt;
        const QJsonArray list = candidates.toArray();
        if (list.isEmpty())
            co_return std::nullopt;
        const QJsonValue first = list.first();
        // A null candidate goes on as an empty object and ends as "no content" below. Any other
        // non-object, such as a number, throws and is recorded in _lastError by the handler at the
        // end.
        if (!first.isObject() && !first.isNull())
            throw std::runtime_error("candidate is not an object");
        const QJsonValue content = first.toObject().value(QStringLiteral("content"));
        if (!content.isObject())
            co_return std::nullopt;
        const QJsonValue parts = content.toObject().value(QStringLiteral("parts"));
        if (!parts.isArray() || parts.toArray().isEmpty())
            co_return std::nullopt;
        const QJsonValue text = parts.toArray().first().toObject().value(QStringLiteral("text"));
        if (!text.isString())
            co_return std::nullopt;
        co_return text.toString();
    } catch (const ZarvoApiException &e) {
        zlog(kTag, QStringLiteral("gemini-proxy error: %1 %2").arg(e.statusCode()).arg(e.message()));
        // Only this handler records a status. The one below sets the text alone, so the status
        // keeps the -1 that analyzeSharedImage put there.
        _lastStatus = e.statusCode();
        _lastError = e.toString();
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("gemini-proxy unexpected error: ") + QString::fromUtf8(e.what()));
        _lastError = QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// The parameters are values, not references, because the coroutine still uses them after the
// caller has moved on. Each reply shape, a bare list, one flat object or an object with "items",
// is brought to the same result form.
QCoro::Task<QJsonObject> ShareReceiverService::analyzeSharedImage(QString path, std::optional<QString> command)
{
    // An empty command counts as none, so its result has no "agentAction" key.
    const bool multiMode = command && !command->isEmpty();
    const QString date = dateText(Clock::now().date());
    // Also false for a directory. The result then has neither status nor error, only the "failed"
    // flag.
    if (!QFileInfo(path).isFile()) {
        zlog(kTag, QStringLiteral("Image file not found: ") + path);
        co_return _fallbackImageResult();
    }
    try {
        const std::optional<QString> action = _parseAgentAction(command);
        const QString prompt = multiMode ? multiItemPrompt(*command, action, date) : singleItemPrompt(date);
        QString readError;
        std::optional<QByteArray> body = requestBodyForFile(QString::fromLatin1(kEndpointTag), prompt, path, &readError);
        if (!body)
            fail(QStringLiteral("cannot read ") + path + ": " + readError);
        // The buffer is handed on by moves from here to the client, so only one copy of the large
        // body exists at a time.
        QByteArray proxyBody = std::move(*body);
        body.reset();
        // Cleared just before the call, or the reason of an earlier failure would be reported for
        // this one.
        _lastStatus = -1;
        _lastError.clear();
        const std::optional<QString> text = co_await _callGeminiProxy(std::move(proxyBody), kTimeoutMs);
        // Three cases: a recorded status is passed on, for example 503; no status and no error
        // text means the proxy answered without usable text and gives 200; an error text alone
        // gives -1, which leaves the status out.
        if (!text)
            co_return _fallbackImageResult(_lastStatus >= 0 ? _lastStatus : _lastError.isEmpty() ? 200 : -1, _lastError);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            fail(QStringLiteral("reply is not JSON: ") + error.errorString());
        // A model asked for one item sometimes answers with a list of them:
        // each is an item of its own, none is dropped.
        if (doc.isArray()) {
            // Taken in either mode, before the mode is looked at.
            zlog(kTag, QStringLiteral("Image analysis result is a list of %1").arg(doc.array().size()));
            co_return _wrapItemList(doc.array());
        }
        if (!doc.isObject())
            throw std::runtime_error("reply is not a JSON object");
        const QJsonObject object = doc.object();
        zlog(kTag, QStringLiteral("Image analysis result (multiMode=%1): %2")
                       .arg(multiMode ? QStringLiteral("true") : QStringLiteral("false"), compactJson(object)));
        // Either shape may come back to either prompt: one item at the top
        // ({memoLine, ...}) or a list ({"items": [...]}). A list answer to a
        // capture without a command keeps all its items, as a bare list does.
        const QJsonValue items = object.value(QStringLiteral("items"));
        // The same test as in _itemOf, so when it holds, _wrapSingleItem yields exactly one item.
        const bool oneItem = !textOr(object.value(QStringLiteral("memoLine")), QString()).trimmed().isEmpty();
        if (!multiMode) {
            // Without a command, a memo line at the top wins over a list beside it. With neither
            // of them, _wrapSingleItem gives no items and keeps the summary.
            if (oneItem || !items.isArray())
                co_return _wrapSingleItem(object);
            QJsonObject result = _wrapItemList(items.toArray());
            // Replaces the empty summary that _wrapItemList has set.
            result.insert(QStringLiteral("summary"), textOr(object.value(QStringLiteral("summary")), QString()));
            co_return result;
        }
        QJsonObject result;
        // With a command the list wins instead, and a memo line at the top counts only when there
        // is no list. The list is passed on as the model wrote it, without the defaults of
        // _itemOf; a missing one becomes an empty array.
        if (!items.isArray() && oneItem)
            result.insert(QStringLiteral("items"), _wrapSingleItem(object).value(QStringLiteral("items")));
        else
            result.insert(QStringLiteral("items"), items.isUndefined() ? QJsonValue(QJsonArray()) : items);
        result.insert(QStringLiteral("summary"), textOr(object.value(QStringLiteral("summary")), QString()));
        // Callers get text or null: a missing value becomes null, and a value of another type is
        // turned into text, so true becomes "true".
        const QJsonValue agent = object.value(QStringLiteral("agentAction"));
        result.insert(QStringLiteral("agentAction"), agent.isUndefined() || agent.isNull()
                                                         ? QJsonValue(QJsonValue::Null)
                                                         : QJsonValue(agent.isString() ? agent.toString()
                                                                                       : agent.toVariant().toString()));
        co_return result;
    } catch (const std::exception &e) {
        // Takes what is thrown while the request is built or the reply is parsed, so that callers
        // get a result object instead of an exception.
        zlog(kTag, QStringLiteral("Image analysis failed: ") + QString::fromUtf8(e.what()));
        co_return _fallbackImageResult(200, QString::fromUtf8(e.what()));
    }
    co_return _fallbackImageResult();
}
