#pragma once

#include <QByteArray>
#include <QString>

// The short two-note chime a reminder plays as its card opens. The sound is
// made here (a WAV written once to the cache folder), so nothing is shipped
// or downloaded for it, and played on the default output device through the
// sound module; on a machine without one it plays nothing.
namespace ReminderChime {

// Plays the chime; returns at once.
void play();
// The chime as a 16-bit mono WAV file.
QByteArray wav();
// Where play() keeps the file; written when missing or different.
QString filePath();

} // namespace ReminderChime
