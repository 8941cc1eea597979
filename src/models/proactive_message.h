#pragma once

#include <QList>
#include <QString>

// One pending nudge or notice of the proactive assistant; kept in memory only.
struct ProactiveMessage
{
    QString id;      // version-4 UUID made with the message
    QString text;    // the line shown to the user, trimmed
    QString context; // the situation behind it: prefilled into the chat, given to the mini chat
};

// One line of the bubble's mini chat.
struct BubbleTurn
{
    bool isUser = false;
    QString text;
};
