/*
 * Hands the backend input's PCM chunks and errors on as Qt signals; with no backend or no input,
 * start() returns false and stop() does nothing.
 */
#include "platform/qt_microphone.h"

#include "platform/sound_backend.h"

QtMicrophone::QtMicrophone(const SoundBackend *backend, QObject *parent)
    : AudioCapture(parent)
    , _input(backend ? backend->createInput() : nullptr)
{
    if (!_input)
        return;
    _input->onChunk = [this](const QByteArray &pcm) { Q_EMIT chunk(pcm); };
    _input->onError = [this](const QString &error) { Q_EMIT failed(error); };
}

QtMicrophone::~QtMicrophone()
{
    // The callbacks hold this object, so a running input is stopped before the members go.
    stop();
}

bool QtMicrophone::start(int sampleRate)
{
    if (_running)
        return true;
    _running = _input && _input->start(sampleRate);
    return _running;
}

void QtMicrophone::stop()
{
    if (!_running)
        return;
    _running = false;
    _input->stop();
}
