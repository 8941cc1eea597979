#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

// What the program asks of the sound devices. The sound module
// (zarvo-sound.so, Qt Multimedia) implements it and is loaded with the
// first use of sound: linked into the program, Qt Multimedia and the two
// dozen codec and audio-server libraries it brings would load, all of them,
// before the first window of every start. Only this header, Qt's own types
// and the standard library cross between the two; the module needs no symbol
// of the program.

// The default input device: 16-bit signed little-endian PCM, mono.
class SoundInput
{
public:
    virtual ~SoundInput() = default;
    // False when there is no input device or it refuses the format.
    virtual bool start(int sampleRate) = 0;
    virtual void stop() = 0;

    // Called on the thread that started the input.
    std::function<void(const QByteArray &pcm)> onChunk;
    std::function<void(const QString &error)> onError;
};

// The default output device, one local file at a time.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    virtual void play(const QString &filePath) = 0;
    // Ends the file without onFinished and releases it.
    virtual void stop() = 0;

    // Once per play, when the file played to its end or could not be played.
    std::function<void()> onFinished;
};

struct SoundBackend
{
    // A module built against another version of this header is not used.
    static constexpr int kAbiVersion = 1;
    int abiVersion;
    SoundInput *(*createInput)();
    SoundOutput *(*createOutput)();
    // changed() runs whenever the set of input devices changes, until parent
    // goes.
    void (*watchInputs)(QObject *parent, std::function<void()> changed);
};

// The one symbol the module exports.
#define ZARVO_SOUND_BACKEND_SYMBOL "zarvo_sound_backend"
using SoundBackendEntry = const SoundBackend *(*)();
