/*
 * Converts chat tabs to one JSON text and back. Encoding appends to a single string, from encode
 * through appendTab to appendMessage, with shared helpers for keys, commas and escapes;
 * encodeForStore chooses how many messages each tab keeps. Decoding uses Qt's JSON parser and
 * ChatTab::fromJson and gathers problems in a list, so that one bad entry doesn't cost the other
 * tabs. The two directions share no code, so key names written here have to match the ones
 * fromJson reads.
 */
#include "services/chat/chat_tab_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ChatTabStore {

namespace {

// The store is written as text directly: building a JSON tree of every
// message and converting it through UTF-8 costs several times as much, and
// the save runs on the UI thread. The form is the one ChatTab::toJson gives.
void appendString(QString &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    // Start of the stretch not yet copied. Ordinary characters only move i on; one that needs an
    // escape first copies the stretch before it. For a"b that appends a, then the escaped quote,
    // and the append after the loop adds b.
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // JSON demands escapes only for the quote, the backslash and units below 0x20. Everything
        // else, surrogate pairs included, is copied unchanged.
        if (c != u'"' && c != u'\\' && c >= 0x20)
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        default:
            // c is below 0x20 here, so two hex digits are enough: 0x1B gives 1 from the upper half
            // and b from the lower, which makes 001b.
            out += QLatin1String("\\u00");
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    out.append(p + run, n - run);
    out += QLatin1Char('"');
}

void appendKey(QString &out, const char *key)
{
    out += QLatin1Char('"');
    out += QLatin1String(key);
    out += QLatin1String("\":");
}

// `"key":value` after a comma (the first field of an object has none).
void appendText(QString &out, const char *key, const QString &value, bool first = false)
{
    if (!first)
        out += QLatin1Char(',');
    appendKey(out, key);
    appendString(out, value);
}

// The value goes in without quotes or escapes, so it must be finished JSON or an opening bracket
// that the caller closes later. The comma is unconditional, so this can't write the first field of
// an object.
void appendRaw(QString &out, const char *key, const QString &value)
{
    out += QLatin1Char(',');
    appendKey(out, key);
    out += value;
}

void appendMessage(QString &out, const ChatMessage &m)
{
    out += QLatin1Char('{');
    // Written first and even when empty, which is why the optional fields below can start with a
    // comma without checking.
    appendText(out, "text", m.storedText(), true);
    appendRaw(out, "isUser", m.isUser ? QStringLiteral("true") : QStringLiteral("false"));
    appendRaw(out, "ts", QString::number(m.ts.toMSecsSinceEpoch()));
    if (m.imageUrl)
        appendText(out, "imageUrl", *m.imageUrl);
    if (m.savedFilePath)
        appendText(out, "savedFilePath", *m.savedFilePath);
    if (!m.attachments.isEmpty()) {
        appendRaw(out, "attachments", QStringLiteral("["));
        for (qsizetype i = 0; i < m.attachments.size(); ++i) {
            const ChatAttachment &a = m.attachments[i];
            if (i > 0)
                out += QLatin1Char(',');
            out += QLatin1Char('{');
            appendText(out, "filePath", a.filePath, true);
            appendText(out, "fileName", a.fileName);
            appendText(out, "mimeType", a.mimeType);
            appendRaw(out, "fileSize", QString::number(a.fileSize));
            out += QLatin1Char('}');
        }
        out += QLatin1Char(']');
    }
    if (m.retryRequest)
        appendText(out, "retryRequest", *m.retryRequest);
    if (m.failureNote) {
        appendRaw(out, "failure", QStringLiteral("{"));
        appendText(out, "what", m.failureNote->what, true);
        appendText(out, "cause", m.failureNote->cause);
        out += QLatin1Char('}');
    }
    out += QLatin1Char('}');
}

void appendTab(QString &out, const ChatTab &tab, int maxMessages)
{
    out += QLatin1Char('{');
    appendText(out, "id", tab.id, true);
    appendText(out, "title", tab.title);
    appendRaw(out, "createdAt", QString::number(tab.createdAt.toMSecsSinceEpoch()));
    if (tab.linkedTaskId)
        appendText(out, "linkedTaskId", *tab.linkedTaskId);
    if (tab.workspaceId)
        appendText(out, "workspaceId", *tab.workspaceId);
    appendRaw(out, "messages", QStringLiteral("["));
    // Keeps the newest messages: 350 with a limit of 300 start at 50, and 10 start at 0. A
    // negative limit counts as 0 and keeps none. Messages that aren't stored still take up places
    // in this window, so fewer than the limit may be written.
    const qsizetype first = std::max<qsizetype>(0, tab.messages.size() - std::max(0, maxMessages));
    // The comma depends on what was written, not on the index; if the first message in the window
    // is skipped, an index test would put a comma right after the bracket.
    bool any = false;
    for (qsizetype i = first; i < tab.messages.size(); ++i) {
        if (!tab.messages[i]->isStored())
            continue;
        if (any)
            out += QLatin1Char(',');
        any = true;
        appendMessage(out, *tab.messages[i]);
    }
    out += QLatin1String("]}");
}

} // namespace

QString encode(const QList<ChatTabPtr> &tabs, int index, int maxMessages)
{
    // A rough size to spare repeated growth, not a limit: escapes and attachments aren't counted,
    // and the string grows if they need more. One tab with two messages of 100 characters gives 32
    // + 2 * 148 + 96 = 424.
    qsizetype estimate = 32;
    for (const ChatTabPtr &tab : tabs) {
        const qsizetype first = std::max<qsizetype>(0, tab->messages.size() - std::max(0, maxMessages));
        for (qsizetype i = first; i < tab->messages.size(); ++i)
            estimate += tab->messages[i]->storedText().size() + 48;
        estimate += 96;
    }
    QString out;
    out.reserve(estimate);
    out += QLatin1String("{\"idx\":");
    // The index is written as given; decode clamps it when the text is read.
    out += QString::number(index);
    out += QLatin1String(",\"tabs\":[");
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        appendTab(out, *tabs[i], maxMessages);
    }
    out += QLatin1String("]}");
    return out;
}

QString encodeForStore(const QList<ChatTabPtr> &tabs, int index)
{
    QString text = encode(tabs, index, kMaxMessages);
    // The length is in UTF-16 units, not bytes, and a text of exactly the limit stays full. Going
    // over it encodes all tabs a second time, each cut to the smaller count.
    if (text.size() > kMaxStoredChars)
        text = encode(tabs, index, kReducedMaxMessages);
    return text;
}

Decoded decode(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("malformed JSON: " + error.errorString().toStdString());
    if (!doc.isObject())
        throw std::runtime_error("the stored value is not a JSON object");
    const QJsonObject root = doc.object();
    const QJsonValue tabs = root.value(QLatin1String("tabs"));
    // A missing or null list passes, and toArray() then gives an empty array, so the result simply
    // has no tabs.
    if (!tabs.isUndefined() && !tabs.isNull() && !tabs.isArray())
        throw std::runtime_error("\"tabs\" is not a list");

    Decoded out;
    for (const QJsonValue &entry : tabs.toArray()) {
        if (!entry.isObject()) {
            out.problems << QStringLiteral("a tab entry is not an object");
            continue;
        }
        // fromJson adds to the same list, so problems inside a tab and unusable entries reach the
        // caller together.
        out.tabs.append(std::make_shared<ChatTab>(ChatTab::fromJson(entry.toObject(), &out.problems)));
    }

    const QJsonValue idx = root.value(QLatin1String("idx"));
    if (idx.isDouble() && std::isfinite(idx.toDouble())) {
        // Clamped while still a double, since converting one that is out of range to int is
        // undefined. With three tabs 7.9 becomes 7 and then 2, and -1 becomes 0. Without tabs the
        // upper bound is held at 0, because std::clamp needs a range that isn't reversed.
        const double clamped = std::clamp(std::trunc(idx.toDouble()), 0.0, double(std::max<qsizetype>(0, out.tabs.size() - 1)));
        out.index = int(clamped);
    } else if (!idx.isUndefined() && !idx.isNull()) {
        // A missing or null index keeps the default 0 silently; a value of another type, such as
        // the string "2", keeps it too but is reported.
        out.problems << QStringLiteral("\"idx\" is not a number");
    }
    return out;
}

} // namespace ChatTabStore
