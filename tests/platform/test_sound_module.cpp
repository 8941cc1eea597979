#include "platform/audio_capture.h"
#include "platform/program_folder.h"
#include "platform/qt_audio_player.h"
#include "platform/sound_module.h"
#include "test_paths.h"
#include "utils/wav.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

bool multimediaMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

QString moduleFolder()
{
    return TestPaths::binaryDir() + QStringLiteral("/src");
}

const SoundBackend kStandIn{SoundBackend::kAbiVersion, nullptr, nullptr, nullptr};

} // namespace

// Sound lives in a module loaded on first use, so that Qt Multimedia and the
// libraries it brings stay out of every start of the program.
class TestSoundModule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // First: nothing else in this process has used sound yet.
    void multimediaLoadsWithTheModuleOnly()
    {
        QVERIFY2(!multimediaMapped(), "Qt Multimedia is linked into the program again");
        QString error;
        const SoundBackend *backend = SoundModule::load(moduleFolder(), &error);
        QVERIFY2(backend, qPrintable(error));
        QCOMPARE(backend->abiVersion, SoundBackend::kAbiVersion);
        QVERIFY(multimediaMapped());
    }

    void onlyAModuleOfThisVersionLoads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a library") << QByteArray("#!/bin/sh\nexit 0\n");
    }
    void onlyAModuleOfThisVersionLoads()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        if (!content.isEmpty()) {
            QFile file(folder.filePath(SoundModule::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QString error;
        QVERIFY(!SoundModule::load(folder.path(), &error));
        QVERIFY(!error.isEmpty());
    }

    void aLibraryWithoutTheEntryIsRefused()
    {
        // A real shared object that is not the module.
        QTemporaryDir folder;
        QVERIFY(QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), folder.filePath(SoundModule::fileName())));
        QString error;
        QVERIFY(!SoundModule::load(folder.path(), &error));
        QVERIFY2(error.contains(QStringLiteral("not a sound module")), qPrintable(error));
    }

    // Without the module the machine has no sound devices: nothing fails
    // and nothing waits forever.
    void withoutTheModuleThereAreNoDevices()
    {
        // The first use of sound in this process, from a folder without the module.
        QTemporaryDir empty;
        ProgramFolder::setForTests(empty.path());
        const auto restore = qScopeGuard([] { ProgramFolder::setForTests({}); });
        QVERIFY(!SoundModule::backend());

        std::unique_ptr<AudioCapture> microphone(AudioCapture::createDefault());
        QVERIFY(!microphone->start(24000));
        QVERIFY(!microphone->isRunning());
        microphone->stop();

        std::unique_ptr<AudioPlayer> player(AudioPlayer::createDefault());
        QSignalSpy finished(player.get(), &AudioPlayer::finished);
        player->play(QStringLiteral("/nonexistent.wav"));
        QVERIFY(finished.wait(1000));
        QCOMPARE(finished.size(), 1);
        // A stopped file reports nothing.
        player->play(QStringLiteral("/nonexistent.wav"));
        player->stop();
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
    }

    // Through Qt Multimedia: a file ends once, whether it played to its end
    // or could not be played (no file, or no sound server on this machine).
    void theModulesPlayerEndsEachFileOnce_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("a short recording") << true;
        QTest::newRow("no such file") << false;
    }
    void theModulesPlayerEndsEachFileOnce()
    {
        QFETCH(bool, exists);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("answer.wav"));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A tenth of a second of silence, in the voice mode's answer format.
            file.write(pcm16MonoWav(QByteArray(4800, '\0'), 24000));
        }
        const SoundBackend *backend = SoundModule::load(moduleFolder());
        QVERIFY(backend);
        QtAudioPlayer player(*backend);
        QSignalSpy finished(&player, &AudioPlayer::finished);
        player.play(path);
        QVERIFY(finished.wait(10000));
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        // The file is released: it can go, as the voice mode's answers do.
        player.stop();
        if (exists)
            QVERIFY(QFile::remove(path));
    }

    // Loading maps Qt Multimedia and its libraries: a thread that asks
    // without waiting goes on while another thread loads, every asker
    // shares the one load, and an awaiting coroutine goes on on its own
    // thread.
    void theModuleLoadsOnceAwayFromTheAsker_data()
    {
        QTest::addColumn<bool>("firstWaits");
        QTest::addColumn<bool>("secondWaits");
        QTest::newRow("asked twice without waiting") << false << false;
        QTest::newRow("then a thread that waits") << false << true;
        QTest::newRow("after a thread that waits") << true << false;
    }
    void theModuleLoadsOnceAwayFromTheAsker()
    {
        QFETCH(bool, firstWaits);
        QFETCH(bool, secondWaits);
        QSemaphore entered;
        QSemaphore go;
        std::atomic<int> loads{0};
        std::atomic<QThread *> loadedOn{nullptr};
        SoundModule::resetForTests([&]() -> const SoundBackend * {
            ++loads;
            loadedOn = QThread::currentThread();
            entered.release();
            go.tryAcquire(1, 60'000);
            return &kStandIn;
        });
        std::atomic<const SoundBackend *> waited{nullptr};
        std::thread waiter;
        const auto restore = qScopeGuard([&] {
            go.release(2);
            if (waiter.joinable())
                waiter.join();
            SoundModule::backend(); // waits for the load under way
            SoundModule::resetForTests({});
        });
        // A thread that loads, or waits for the load under way, with backend().
        const auto askAndWait = [&] { waiter = std::thread([&waited] { waited = SoundModule::backend(); }); };

        QFuture<const SoundBackend *> first;
        if (firstWaits)
            askAndWait();
        else
            first = SoundModule::loaded();
        QVERIFY(entered.tryAcquire(1, 60'000));
        QVERIFY(loadedOn.load() != QThread::currentThread());
        QVERIFY(!SoundModule::isLoaded());
        QFuture<const SoundBackend *> second;
        if (secondWaits)
            askAndWait();
        else
            second = SoundModule::loaded();
        QVERIFY(!second.isValid() || !second.isFinished());

        const SoundBackend *got = nullptr;
        QThread *resumedOn = nullptr;
        const QFuture<const SoundBackend *> awaited = firstWaits ? second : first;
        const auto await = [&]() -> QCoro::Task<> {
            got = co_await awaited;
            resumedOn = QThread::currentThread();
        };
        const QCoro::Task<> task = await();
        go.release();
        QTRY_VERIFY(got);
        QCOMPARE(got, &kStandIn);
        QCOMPARE(resumedOn, QThread::currentThread());
        if (firstWaits || secondWaits) {
            waiter.join();
            QCOMPARE(waited.load(), &kStandIn);
        }
        QCOMPARE(loads.load(), 1);
        QVERIFY(SoundModule::isLoaded());
        QVERIFY(SoundModule::loaded().isFinished());
        QCOMPARE(SoundModule::backend(), &kStandIn);
        QCOMPARE(loads.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSoundModule)
#include "test_sound_module.moc"
