/*
 * Computes a two-note chime as WAV bytes, keeps it as a file in the cache folder and plays that
 * file. play() makes the bytes anew on each call and compares them with the file, so a missing,
 * cut short or outdated copy is replaced before playback. The player is shared by all calls and
 * belongs to the application object.
 */
#include "platform/reminder_chime.h"

#include "platform/audio_player.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kSampleRate = 22'050;

void appendLe32(QByteArray &out, quint32 v)
{
    char bytes[4];
    qToLittleEndian(v, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray &out, quint16 v)
{
    char bytes[2];
    qToLittleEndian(v, bytes);
    out.append(bytes, 2);
}

} // namespace

namespace ReminderChime {

QByteArray wav()
{
    // Two notes (E6 then C6), each struck and fading, 0.7 s in all.
    struct Note
    {
        double hz;
        double start;
        double length;
    };
    constexpr Note kNotes[] = {{1318.5, 0.0, 0.35}, {1046.5, 0.3, 0.4}};
    // About 15,400 samples of two bytes each, so some 31 KB.
    const int samples = int(kSampleRate * 0.7);
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / kSampleRate;
        double v = 0;
        for (const Note &note : kNotes) {
            // Time within the note. Between 0.3 s and 0.35 s both notes are inside their range and
            // are added together.
            const double local = t - note.start;
            if (local < 0 || local > note.length)
                continue;
            // Volume climbs over the first 5 ms (a fifth of full at 1 ms), which avoids a click at
            // the start. The exponential then fades the first note to about 9% by its end at 0.35
            // s.
            const double attack = std::min(1.0, local / 0.005);
            v += attack * std::exp(-local * 7.0) * std::sin(2 * std::numbers::pi * note.hz * local);
        }
        // The clamp keeps the product within 16 bits, where an overflowing conversion would be
        // undefined. Going through qint16 keeps the sign bits of negative samples.
        appendLe16(pcm, quint16(qint16(std::clamp(v * 0.35, -1.0, 1.0) * 32767)));
    }
    QByteArray out;
    out.reserve(44 + pcm.size());
    out.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus the
    // samples.
    appendLe32(out, quint32(36 + pcm.size()));
    out.append("WAVEfmt ", 8);
    appendLe32(out, 16);
    appendLe16(out, 1); // PCM
    appendLe16(out, 1); // mono
    appendLe32(out, kSampleRate);
    // Bytes per second: 22,050 samples of 2 bytes make 44,100. The next two fields are bytes per
    // sample frame and bits per sample.
    appendLe32(out, kSampleRate * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out.append("data", 4);
    appendLe32(out, quint32(pcm.size()));
    out.append(pcm);
    return out;
}

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/zarvo/reminder_chime.wav");
}

void play()
{
    const QString path = filePath();
    const QByteArray sound = wav();
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != sound) {
        existing.close();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile replaces the target only at commit(), so a failed write leaves no half-written
        // chime at this path.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(sound) != sound.size() || !file.commit()) {
            zlog("Alarm", QStringLiteral("The reminder chime could not be written: ") + file.errorString());
            return;
        }
    }
    // One player for the process, made with the first reminder: the sound
    // module loads then, not at start-up.
    static QPointer<AudioPlayer> player;
    if (!player)
        player = AudioPlayer::createDefault(QCoreApplication::instance());
    player->stop();
    player->play(path);
}

} // namespace ReminderChime
