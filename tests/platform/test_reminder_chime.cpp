#include "platform/reminder_chime.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

// The chime a reminder plays is a sound file made here: a WAV that a player
// can read (its header agrees with its samples), audible, and written where
// the player finds it.
class TestReminderChime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void isAPlayableWav()
    {
        const QByteArray wav = ReminderChime::wav();
        QVERIFY(wav.size() > 44);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1)); // PCM
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        const quint32 data = qFromLittleEndian<quint32>(wav.constData() + 40);
        QCOMPARE(qsizetype(data), wav.size() - 44);
        const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
        // Long enough to hear, short enough not to annoy.
        QVERIFY(data / 2 > rate / 4 && data / 2 < rate * 2);
        qint16 peak = 0;
        for (quint32 i = 0; i < data / 2; ++i)
            peak = std::max<qint16>(peak, qAbs(qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i)));
        QVERIFY(peak > 3000);
    }

    void playWritesTheFile()
    {
        qputenv("ZARVO_AUDIO_SINK", "null");
        QFile::remove(ReminderChime::filePath());
        ReminderChime::play();
        QFile file(ReminderChime::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ReminderChime::wav());
        QCOMPARE(file.permissions() & QFileDevice::ReadOther, QFileDevice::Permissions{});
    }
};

QTEST_MAIN(TestReminderChime)
#include "test_reminder_chime.moc"
