#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading model replies and writing the parts that several prompts share.
namespace ModelText {

// The JSON object in a model's text reply: the whole text (trimmed, a
// surrounding ``` fence and its language tag removed), else the span from
// the first "{" to the last "}". None when neither decodes to an object.
std::optional<QJsonObject> jsonObjectIn(const QString &text);

// The Gemini request body of one text prompt:
// {"contents": [{"parts": [{"text": prompt}]}], "generationConfig": config}.
QJsonObject textRequest(const QString &prompt, const QJsonObject &generationConfig);
// The same with the given parts (text and inline file parts).
QJsonObject partsRequest(const QJsonArray &parts, const QJsonObject &generationConfig);
QJsonObject textPart(const QString &text);
// "generationConfig": the JSON reply type when asked, then the values given.
QJsonObject generationConfig(std::optional<double> temperature, std::optional<int> maxOutputTokens,
                             bool jsonReply = false);

// candidates[0].content.parts[0].text of a Gemini response; empty when any
// step of that path is missing or of another kind.
QString answerText(const QJsonObject &reply);

// The learned playbook as a prompt block: a heading line, the playbook (cut
// at 4000 characters and marked), a blank line. Empty for an empty playbook.
QString personalizationBlock(const QString &playbook);

// The Korean priority word the prompts list tasks with ("긴급" ... "확인필요").
QString priorityLabel(TaskPriority priority);

// "YYYY-MM-DD" of a local date-time.
QString dateText(const QDateTime &dateTime);

// The first n UTF-16 units and "..." when the text is longer; a surrogate
// pair at the cut is left whole out rather than split.
QString cut(const QString &text, qsizetype n);

// Texts that go into a JSON-free prompt as "quoted".
QString quoted(const QString &text);

} // namespace ModelText
