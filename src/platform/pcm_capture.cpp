/*
 * Plays PCM held in memory as if a microphone were delivering it, and chooses between that and the
 * Qt microphone by an environment variable. start() sizes the pieces and starts a timer, and each
 * tick() emits the next piece and moves _offset on until the audio is used up. stop() leaves
 * _offset alone, so a later start() goes on from there instead of from the beginning.
 */
#include "platform/pcm_capture.h"

#include "platform/qt_microphone.h"
#include "platform/sound_module.h"
#include "utils/log.h"

#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <cmath>

PcmCapture::PcmCapture(QByteArray pcm, QObject *parent)
    : AudioCapture(parent)
    , _pcm(std::move(pcm))
{
}

std::optional<QByteArray> PcmCapture::readWavPcm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = file.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return std::nullopt;
    // Walk the chunks: "fmt " must say 16-bit mono PCM, "data" is the audio.
    qsizetype at = 12;
    bool formatOk = false;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + at + 4);
        const qsizetype body = at + 8;
        // A data chunk that claims more than the file holds, as in a recording cut short, is
        // clipped to what is there; any other chunk running past the end rejects the file.
        if (body + qsizetype(size) > all.size() && id != "data")
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const auto *p = all.constData() + body;
            formatOk = qFromLittleEndian<quint16>(p) == 1 && qFromLittleEndian<quint16>(p + 2) == 1
                       && qFromLittleEndian<quint16>(p + 14) == 16;
        } else if (id == "data") {
            if (!formatOk)
                return std::nullopt;
            return all.mid(body, qMin<qsizetype>(size, all.size() - body));
        }
        // Chunk bodies are padded to an even length: a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

QByteArray PcmCapture::tone(int sampleRate, int milliseconds, int hz)
{
    // Multiplied in 64 bits: 48,000 Hz for 60,000 ms is 2,880,000,000 before the division, too
    // much for a 32-bit int.
    const int samples = int(qint64(sampleRate) * milliseconds / 1000);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(3000 * std::sin(2 * M_PI * hz * i / double(sampleRate)));
        qToLittleEndian<qint16>(value, pcm.data() + 2 * i);
    }
    return pcm;
}

bool PcmCapture::start(int sampleRate)
{
    if (_failStart)
        return false;
    if (_running)
        return true;
    // Two bytes a sample: 16,000 Hz gives 3,200 bytes per piece. The minimum of 2 keeps a tiny
    // rate from giving empty pieces, which would never move _offset.
    _chunkBytes = qMax(2, sampleRate * 2 * kChunkMs / 1000);
    _running = true;
    if (!_timer) {
        _timer = new QTimer(this);
        connect(_timer, &QTimer::timeout, this, &PcmCapture::tick);
    }
    _timer->start(_tickMs);
    return true;
}

void PcmCapture::stop()
{
    _running = false;
    if (_timer)
        _timer->stop();
}

void PcmCapture::tick()
{
    if (!_running)
        return;
    // Only the timer stops here: _running stays true, so the capture counts as running but silent
    // until stop().
    if (_offset >= _pcm.size()) {
        _timer->stop();
        return;
    }
    const QByteArray piece = _pcm.mid(_offset, _chunkBytes);
    _offset += piece.size();
    Q_EMIT chunk(piece);
}

AudioCapture *AudioCapture::createDefault(QObject *parent)
{
    const QString wav = qEnvironmentVariable("ZARVO_MIC_WAV");
    if (!wav.isEmpty()) {
        if (const auto pcm = PcmCapture::readWavPcm(wav)) {
            zlog("Audio", QStringLiteral("Microphone reads ") + wav);
            return new PcmCapture(*pcm, parent);
        }
        // An unusable file is logged and the real microphone is used instead.
        zlog("Audio", QStringLiteral("ZARVO_MIC_WAV is not a 16-bit mono WAV file: ") + wav);
    }
    return new QtMicrophone(SoundModule::backend(), parent);
}
