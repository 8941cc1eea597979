#pragma once

#include "platform/audio_capture.h"

#include <memory>

class SoundInput;
struct SoundBackend;

// The default input device through Qt Multimedia, in the sound module. Qt
// applies no gain control, echo cancellation or noise suppression of its own.
// Without the module there is no device: start() says false.
class QtMicrophone : public AudioCapture
{
    Q_OBJECT
public:
    explicit QtMicrophone(const SoundBackend *backend, QObject *parent = nullptr);
    ~QtMicrophone() override;

    bool start(int sampleRate) override;
    void stop() override;
    bool isRunning() const override { return _running; }

private:
    std::unique_ptr<SoundInput> _input;
    bool _running = false;
};
