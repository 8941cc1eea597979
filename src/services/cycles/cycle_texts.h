#pragma once

#include "models/cycle_task.h"

#include <QString>

#include <optional>

struct S;

// The texts and word rules of cycles made from the chat.
namespace CycleTexts {

// The agent's frequency word, lower-cased and compared whole.
CycleFrequency mapCycleFrequency(const std::optional<QString> &word);

// A Korean description of an iCalendar RRULE ("FREQ=WEEKLY;BYDAY=MO,WE" →
// "매주 월,수요일"); an unknown FREQ gives the rule back unchanged.
QString describeRecurrence(const QString &rule);
// The same in the given language ("Weekly on Mon,Wed").
QString describeRecurrence(const QString &rule, const S &s);

// A cycle's name from its prompt: the prompt up to 24 characters, else its
// first 22 and "…".
QString nameFromPrompt(const QString &prompt);

} // namespace CycleTexts
