#pragma once

#include <QByteArray>

// A WAV file of 16-bit mono PCM at that rate: the form the speech-to-text
// routes take recorded audio in.
QByteArray pcm16MonoWav(const QByteArray &pcm, int sampleRate);
