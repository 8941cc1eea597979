#pragma once

#include "platform/audio_player.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Holds the back-end bearer token for spoken output and the player of the
// speech that is playing now (the spoken briefing registers its player
// here), so that any screen can stop that speech.
class OpenAIVoiceService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The back-end bearer token (the account's Google access token).
    std::optional<QString> token;
    // The player of the speech that is playing, or null. A player that is
    // destroyed clears itself from here.
    QPointer<AudioPlayer> currentPlayer;

    // Stops the current player (errors ignored) and forgets it; nothing
    // when none plays. Whoever waits for that player's end is told through
    // stopped(), since a stopped player reports no end of its own.
    QCoro::Task<> stopSpeaking();

Q_SIGNALS:
    void stopped(AudioPlayer *player);
};
