#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A live microphone stream of 16-bit signed little-endian PCM, mono, at the
// rate asked for. Chunks arrive on the UI thread through chunk().
class AudioCapture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the user lets the app record; desktops here grant it.
    virtual bool requestPermission() { return true; }
    // False when the stream cannot start.
    virtual bool start(int sampleRate) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The capture for this process: a WAV file's audio when the environment
    // variable ZARVO_MIC_WAV names one (machines without a microphone, and
    // trying voice mode by hand), else the default input device.
    static AudioCapture *createDefault(QObject *parent = nullptr);

Q_SIGNALS:
    void chunk(const QByteArray &pcm);
    void failed(const QString &error);
};
