/*
 * Builds a WAV file in memory by putting a fixed header before samples that are copied unchanged,
 * so they must already be little-endian.
 */
#include "utils/wav.h"

#include <QtEndian>

#include <cstring>

QByteArray pcm16MonoWav(const QByteArray &pcm, int sampleRate)
{
    QByteArray wav = pcm16MonoWavHeader(pcm.size(), sampleRate);
    wav += pcm;
    return wav;
}

// Both sizes are 32-bit fields: pcmBytes + 36 must fit in one.
QByteArray pcm16MonoWavHeader(qsizetype pcmBytes, int sampleRate)
{
    // Left unfilled because the writes below cover all 44 bytes.
    QByteArray wav(44, Qt::Uninitialized);
    char *h = wav.data();
    const auto length = quint32(pcmBytes);
    memcpy(h, "RIFF", 4);
    // Counts what follows the first 8 bytes: 44 - 8 = 36, plus the samples.
    qToLittleEndian<quint32>(length + 36, h + 4);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    qToLittleEndian<quint32>(16, h + 16);    // size of the format chunk
    qToLittleEndian<quint16>(1, h + 20);     // PCM
    qToLittleEndian<quint16>(1, h + 22);     // mono
    qToLittleEndian<quint32>(quint32(sampleRate), h + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 2, h + 28); // bytes a second
    qToLittleEndian<quint16>(2, h + 32);     // bytes a frame
    qToLittleEndian<quint16>(16, h + 34);    // bits a sample
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(length, h + 40);
    return wav;
}
