#include "platform/qt_audio_player.h"

#include "platform/sound_backend.h"
#include "platform/sound_module.h"

#include <QTimer>

QtAudioPlayer::QtAudioPlayer(const SoundBackend *backend, QObject *parent)
    : AudioPlayer(parent)
    , _output(backend ? backend->createOutput() : nullptr)
{
    if (_output) {
        _output->onFinished = [this] { Q_EMIT finished(); };
        return;
    }
    _silent = new NullAudioPlayer(this);
    connect(_silent, &AudioPlayer::finished, this, &AudioPlayer::finished);
}

QtAudioPlayer::~QtAudioPlayer() = default;

void QtAudioPlayer::play(const QString &filePath)
{
    if (_output)
        _output->play(filePath);
    else
        _silent->play(filePath);
}

void QtAudioPlayer::stop()
{
    if (_output)
        _output->stop();
    else
        _silent->stop();
}

void NullAudioPlayer::play(const QString &)
{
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
    return new QtAudioPlayer(SoundModule::backend(), parent);
}
