#pragma once

#include "models/chat_tab.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The stored form of an account's chat tabs: one JSON text
// {"idx": selected index, "tabs": [...]}, each tab with its last 300
// messages, or its last 80 when that text grows past 1,500,000 characters.
namespace ChatTabStore {

inline constexpr int kMaxMessages = 300;
inline constexpr int kReducedMaxMessages = 80;
inline constexpr qsizetype kMaxStoredChars = 1'500'000;

QString encode(const QList<ChatTabPtr> &tabs, int index, int maxMessages);
// The text to store: the full encoding, or the reduced one when the full one
// is too long (the reduced one is stored whatever its length).
QString encodeForStore(const QList<ChatTabPtr> &tabs, int index);

struct Decoded
{
    QList<ChatTabPtr> tabs;
    int index = 0;        // clamped into the tabs
    // Values that could not be read and were skipped or replaced by their
    // defaults; the caller keeps the raw text aside when there are any.
    QStringList problems;
};

// Reads tab by tab and message by message. Throws std::runtime_error only
// when nothing can be read: the text is no JSON object, or "tabs" is there
// and is not a list.
Decoded decode(const QString &text);

} // namespace ChatTabStore
