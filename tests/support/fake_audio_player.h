#pragma once

#include "platform/audio_player.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

// A player with no sound card: it remembers what it was given and ends a
// file only when the test says so.
class FakeAudioPlayer : public AudioPlayer
{
public:
    using AudioPlayer::AudioPlayer;
    void play(const QString &filePath) override
    {
        played << filePath;
        playedBytes << QFileInfo(filePath).size();
        current = filePath;
    }
    void stop() override
    {
        ++stops;
        current.clear();
    }
    void end()
    {
        current.clear();
        Q_EMIT finished();
    }

    QStringList played;
    QList<qint64> playedBytes;
    QString current;
    int stops = 0;
};
