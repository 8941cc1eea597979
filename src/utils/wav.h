#pragma once

#include <QByteArray>

// A WAV file of 16-bit mono PCM at that rate: the form the speech-to-text
// routes take recorded audio in.
QByteArray pcm16MonoWav(const QByteArray &pcm, int sampleRate);

// The 44-byte header of such a file holding `pcmBytes` bytes of samples, for
// writers that send the samples after it without joining the two.
QByteArray pcm16MonoWavHeader(qsizetype pcmBytes, int sampleRate);
