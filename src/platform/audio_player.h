#pragma once

#include <QObject>
#include <QString>

// Plays one local audio file at a time. finished() fires once when a file
// played to its end or could not be played; stop() ends it without one.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void play(const QString &filePath) = 0;
    virtual void stop() = 0;

    // The player for this process: the default output device, or a null
    // sink when ZARVO_AUDIO_SINK=null (machines without a sound card) or
    // when the sound module is missing.
    static AudioPlayer *createDefault(QObject *parent = nullptr);

Q_SIGNALS:
    void finished();
};

// Plays nothing: each file counts as finished on the next turn of the event loop.
class NullAudioPlayer : public AudioPlayer
{
    Q_OBJECT
public:
    using AudioPlayer::AudioPlayer;

    void play(const QString &filePath) override;
    void stop() override { ++_generation; }

private:
    quint64 _generation = 0;
};
