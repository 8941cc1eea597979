// The sound module: Qt Multimedia behind the program's sound backend. Built
// as its own shared object so that Qt Multimedia loads only when sound is
// first used.
#include "platform/sound_backend.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

namespace {

class QtSoundInput final : public SoundInput
{
public:
    // Releases the source and cuts the lambdas that hold this, which could otherwise run after the
    // object is gone.
    ~QtSoundInput() override { stop(); }

    bool start(int sampleRate) override
    {
        if (_source)
            return true;
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        // No fallback format is tried: the caller gets mono 16-bit samples at its own rate, or
        // false.
        if (!device.isFormatSupported(format))
            return false;
        _source = new QAudioSource(device, format);
        QIODevice *stream = _source->start();
        if (!stream) {
            delete _source;
            _source = nullptr;
            return false;
        }
        // The lambda touches nothing after onChunk, so the callback may call stop().
        _connections[0] = QObject::connect(stream, &QIODevice::readyRead, stream, [this, stream] {
            const QByteArray data = stream->readAll();
            if (!data.isEmpty() && onChunk)
                onChunk(data);
        });
        // A state change without an error, such as an ordinary stop, reports nothing.
        _connections[1] = QObject::connect(_source, &QAudioSource::stateChanged, _source, [this](QAudio::State) {
            if (_source && _source->error() != QAudio::NoError && onError)
                onError(QStringLiteral("audio input error %1").arg(int(_source->error())));
        });
        return true;
    }

    void stop() override
    {
        if (!_source)
            return;
        // The caller may be inside one of the source's own signals: nothing
        // reaches this object after stop, and the source goes on the next
        // turn of the event loop.
        for (const QMetaObject::Connection &c : _connections)
            QObject::disconnect(c);
        _source->stop();
        _source->deleteLater();
        _source = nullptr;
    }

private:
    // Has no parent; a source that started is deleted through stop().
    QPointer<QAudioSource> _source;
    QMetaObject::Connection _connections[2];
};

class QtSoundOutput final : public SoundOutput
{
public:
    QtSoundOutput()
    {
        _player.setAudioOutput(&_output);
        QObject::connect(&_player, &QMediaPlayer::mediaStatusChanged, &_player, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                finish();
        });
        QObject::connect(&_player, &QMediaPlayer::errorOccurred, &_player, [this](QMediaPlayer::Error, const QString &) { finish(); });
    }

    void play(const QString &filePath) override
    {
        // Set before the source, since finish() drops a failure reported during loading while this
        // is false.
        _active = true;
        _player.setSource(QUrl::fromLocalFile(filePath));
        _player.play();
    }

    void stop() override
    {
        // Cleared first: status changes caused by stopping then find finish() inactive, so
        // onFinished is not called.
        _active = false;
        _player.stop();
        // Releases the file so that it can be deleted.
        _player.setSource(QUrl());
    }

private:
    // Bad media can raise both InvalidMedia and errorOccurred; the first call clears _active, so
    // onFinished runs at most once per play(). Failure and normal end look the same to the
    // listener.
    void finish()
    {
        if (!_active)
            return;
        _active = false;
        if (onFinished)
            onFinished();
    }

    // Declared before _player so that it is destroyed after the player that points to it.
    QAudioOutput _output;
    QMediaPlayer _player;
    bool _active = false;
};

SoundInput *createInput()
{
    return new QtSoundInput;
}

SoundOutput *createOutput()
{
    return new QtSoundOutput;
}

void watchInputs(QObject *parent, std::function<void()> changed)
{
    // The signal needs a living QMediaDevices; parent owns it, and deleting parent ends the
    // watching.
    auto *devices = new QMediaDevices(parent);
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, devices, std::move(changed));
}

const SoundBackend kBackend{SoundBackend::kAbiVersion, &createInput, &createOutput, &watchInputs};

} // namespace

// C linkage keeps the symbol name unmangled for lookup by name; the table is static, valid while
// the module stays loaded.
extern "C" Q_DECL_EXPORT const SoundBackend *zarvo_sound_backend()
{
    return &kBackend;
}
