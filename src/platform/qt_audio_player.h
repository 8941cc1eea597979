#pragma once

#include "platform/audio_player.h"

class QAudioOutput;
class QMediaPlayer;

// Playback on the default output device through Qt Multimedia.
class QtAudioPlayer : public AudioPlayer
{
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject *parent = nullptr);

    void play(const QString &filePath) override;
    void stop() override;

private:
    QMediaPlayer *_player;
    QAudioOutput *_output;
    bool _active = false;
};
