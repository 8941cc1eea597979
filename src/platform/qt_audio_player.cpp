#include "platform/qt_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
    , _player(new QMediaPlayer(this))
    , _output(new QAudioOutput(this))
{
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!_active)
            return;
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) {
            _active = false;
            Q_EMIT finished();
        }
    });
    connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &) {
        if (!_active)
            return;
        _active = false;
        Q_EMIT finished();
    });
}

void QtAudioPlayer::play(const QString &filePath)
{
    _active = true;
    _player->setSource(QUrl::fromLocalFile(filePath));
    _player->play();
}

void QtAudioPlayer::stop()
{
    _active = false;
    _player->stop();
    // Releases the file so that it can be deleted.
    _player->setSource(QUrl());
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
    return new QtAudioPlayer(parent);
}
