/*
 * Picks the audio player and passes playback on to the sound backend's output, or, without one,
 * uses a player that makes no sound but still emits finished().
 */
#include "platform/qt_audio_player.h"

#include "platform/sound_backend.h"
#include "platform/sound_module.h"

#include <QTimer>

QtAudioPlayer::QtAudioPlayer(const SoundBackend &backend, QObject *parent)
    : AudioPlayer(parent)
    , _output(backend.createOutput())
{
    _output->onFinished = [this] { Q_EMIT finished(); };
}

QtAudioPlayer::~QtAudioPlayer() = default;

void QtAudioPlayer::play(const QString &filePath)
{
    _output->play(filePath);
}

void QtAudioPlayer::stop()
{
    _output->stop();
}

void NullAudioPlayer::play(const QString &)
{
    // finished() comes from the event loop, after play() has returned. If play() runs again before
    // that, the earlier timer finds a newer number and stays silent.
    const quint64 generation = ++_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == _generation)
            Q_EMIT finished();
    });
}

AudioPlayer *AudioPlayer::createDefault(QObject *parent)
{
    if (qEnvironmentVariable("ZARVO_AUDIO_SINK") == QLatin1String("null"))
        return new NullAudioPlayer(parent);
    // Without the sound module there is no output device: the null sink.
    if (const SoundBackend *backend = SoundModule::backend())
        return new QtAudioPlayer(*backend, parent);
    return new NullAudioPlayer(parent);
}
