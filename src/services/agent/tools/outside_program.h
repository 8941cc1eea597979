#pragma once

#include <QDateTime>
#include <QString>

// A program an agent tool starts (or types into) outside the sandbox: the
// dispatch tools hand work to Claude Code, Cursor or KakaoTalk as the user's
// own programs. What the card names and what may run is decided here.
namespace OutsideProgram {

// The argument the runtime hands a dispatch tool: the path its card named,
// which is the one that runs.
inline const QString kProgramFlag = QStringLiteral("__zarvo_program");

// Now by the clock the file system stamps files with, which runs a few
// milliseconds behind the system clock: a run's start taken from it is
// comparable with a file's change time.
QDateTime fileSystemNow();

// True when the user could have put or changed the program: it, a link on
// the way or a folder above it is not root's alone.
bool userCanReplace(const QString &path);

// True when the program, or the file a link of it points to, was written,
// replaced or had its mode changed at `since` or later (the file's status
// change time, which no program can set back).
bool changedSince(const QString &path, const QDateTime &since);

} // namespace OutsideProgram
