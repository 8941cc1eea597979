#pragma once

#include <QString>

// Text from a child process or a peer, made fit for one log line: pictures
// and other long base64 runs (a data: address, a JPEG the engine printed)
// become their length, line breaks become " ⏎ ", and the line is cut.
namespace LogText {

inline constexpr int kDefaultMaxChars = 300;

QString summary(const QString &text, int maxChars = kDefaultMaxChars);

// An address as the log may show it: a data: address by its kind and length.
QString address(const QString &url);

} // namespace LogText
