#pragma once

#include "platform/audio_player.h"

#include <memory>

class SoundOutput;
struct SoundBackend;

// Playback on the default output device through Qt Multimedia, in the sound
// module. Without the module it plays as the null sink does: each file counts
// as finished on the next turn of the event loop.
class QtAudioPlayer : public AudioPlayer
{
    Q_OBJECT
public:
    explicit QtAudioPlayer(const SoundBackend *backend, QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    void play(const QString &filePath) override;
    void stop() override;

private:
    std::unique_ptr<SoundOutput> _output;
    NullAudioPlayer *_silent = nullptr;
};
