#pragma once

#include <QString>

// Whether one transcribed utterance asks to end the spoken conversation, in
// Korean or English ("bye", "끝", "that's it", ...). Pure: fixed word lists
// and one pattern, built once.
bool isVoiceConversationEndPhrase(const QString &text);

namespace VoiceModeIntents {
// Letters and digits of any script, white space and "'" stay; everything
// else becomes a blank; runs of white space become one blank; trimmed.
QString _normalize(const QString &text);
} // namespace VoiceModeIntents
