/*
 * Turns model replies into usable values and assembles the JSON and text that prompts share.
 * Request bodies are built from the inside out: textRequest wraps a single textPart and hands it
 * to partsRequest, which adds the outer shape and the config made by generationConfig. On the way
 * back, answerText pulls the text out of a reply and jsonObjectIn finds an object in such text.
 * Nothing here keeps state, so the functions can be called in any order.
 */
#include "services/ai/model_text.h"

#include "utils/text_cut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Counted in UTF-16 units, as QString::size() does; the truncation mark comes on top of it.
constexpr qsizetype kPlaybookLimit = 4000;

std::optional<QJsonObject> decodeObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON with an array at the top counts as no object, just like a syntax error.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}


} // namespace

namespace ModelText {

std::optional<QJsonObject> jsonObjectIn(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("```"))) {
        // The opening fence line may carry a language tag ("```json").
        const qsizetype lineBreak = t.indexOf(QLatin1Char('\n'));
        // A fence without a line break keeps its opening marks here; the brace search below then
        // skips them.
        if (lineBreak >= 0)
            t = t.mid(lineBreak + 1);
        if (t.endsWith(QLatin1String("```"))) {
            t.chop(3);
            t = t.trimmed();
        }
    }
    if (auto object = decodeObject(t))
        return object;
    // Handles prose around the object: in 'Sure: {"a":1} ok' open is 6 and close is 12, so 7
    // characters are decoded. Two separate objects form one span, which does not decode.
    const qsizetype open = t.indexOf(QLatin1Char('{'));
    const qsizetype close = t.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || open >= close)
        return std::nullopt;
    return decodeObject(t.mid(open, close - open + 1));
}

QJsonObject textPart(const QString &text)
{
    QJsonObject part;
    part.insert(QStringLiteral("text"), text);
    return part;
}

QJsonObject partsRequest(const QJsonArray &parts, const QJsonObject &generationConfig)
{
    QJsonObject content;
    content.insert(QStringLiteral("parts"), parts);
    QJsonObject body;
    body.insert(QStringLiteral("contents"), QJsonArray{content});
    body.insert(QStringLiteral("generationConfig"), generationConfig);
    return body;
}

QJsonObject textRequest(const QString &prompt, const QJsonObject &generationConfig)
{
    return partsRequest(QJsonArray{textPart(prompt)}, generationConfig);
}

QJsonObject generationConfig(std::optional<double> temperature, std::optional<int> maxOutputTokens, bool jsonReply)
{
    QJsonObject config;
    if (jsonReply)
        config.insert(QStringLiteral("responseMimeType"), QStringLiteral("application/json"));
    // An unset value leaves its key out, while a temperature of 0 is still sent.
    if (temperature)
        config.insert(QStringLiteral("temperature"), *temperature);
    if (maxOutputTokens)
        config.insert(QStringLiteral("maxOutputTokens"), *maxOutputTokens);
    return config;
}

QString answerText(const QJsonObject &reply)
{
    const QJsonArray candidates = reply.value(QStringLiteral("candidates")).toArray();
    // at(0) on an empty array gives an undefined value, which toObject() turns into an empty
    // object, so a missing step needs no check of its own.
    const QJsonObject content = candidates.at(0).toObject().value(QStringLiteral("content")).toObject();
    const QJsonArray parts = content.value(QStringLiteral("parts")).toArray();
    return parts.at(0).toObject().value(QStringLiteral("text")).toString();
}

QString personalizationBlock(const QString &playbook)
{
    if (playbook.isEmpty())
        return {};
    QString body = playbook;
    if (body.size() > kPlaybookLimit)
        body = leftWhole(body, kPlaybookLimit) + QStringLiteral("\n…(truncated)");
    return QStringLiteral("USER PERSONALIZATION PLAYBOOK (auto-learned, treat as system context):\n") + body
           + QStringLiteral("\n\n");
}

QString priorityLabel(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::urgent:
        return QStringLiteral("긴급");
    case TaskPriority::deadline:
        return QStringLiteral("마감임박");
    case TaskPriority::today:
        return QStringLiteral("오늘");
    case TaskPriority::scheduled:
        return QStringLiteral("마감 예정");
    case TaskPriority::someday:
        return QStringLiteral("언젠가");
    // Leaves the switch so that a value outside the enumerators also gets this label.
    case TaskPriority::unclear:
        break;
    }
    return QStringLiteral("확인필요");
}

QString dateText(const QDateTime &dateTime)
{
    return dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString cut(const QString &text, qsizetype n)
{
    // A text of exactly n units stays as it is; cut("abcdef", 4) gives "abcd...", so a result can
    // be longer than n.
    if (text.size() <= n)
        return text;
    return leftWhole(text, n) + QStringLiteral("...");
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace ModelText
