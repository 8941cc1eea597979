#pragma once

#include "platform/audio_player.h"

#include <memory>

class SoundOutput;
struct SoundBackend;

// Playback on the default output device through Qt Multimedia, in the sound
// module.
class QtAudioPlayer : public AudioPlayer
{
    Q_OBJECT
public:
    explicit QtAudioPlayer(const SoundBackend &backend, QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    void play(const QString &filePath) override;
    void stop() override;

private:
    std::unique_ptr<SoundOutput> _output;
};
