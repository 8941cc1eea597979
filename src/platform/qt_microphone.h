#pragma once

#include "platform/audio_capture.h"

class QAudioSource;
class QIODevice;

// The default input device through Qt Multimedia. Qt applies no gain control,
// echo cancellation or noise suppression of its own.
class QtMicrophone : public AudioCapture
{
    Q_OBJECT
public:
    explicit QtMicrophone(QObject *parent = nullptr);
    ~QtMicrophone() override;

    bool start(int sampleRate) override;
    void stop() override;
    bool isRunning() const override { return _source != nullptr; }

private:
    QAudioSource *_source = nullptr;
    QIODevice *_device = nullptr;
};
