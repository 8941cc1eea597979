/*
 * Checks that QuitSignalWatcher turns SIGTERM and SIGINT into quitRequested signals delivered by
 * the event loop. The cases raise real signals in their own process, so a handler must be in place
 * before each raise: SIGTERM's default action would end the run. Each watcher is local to its
 * case, because its destruction gives the signals back.
 */
#include "platform/quit_signal_watcher.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> earlierHandlerCalls{0};

extern "C" void earlierHandler(int)
{
    ++earlierHandlerCalls;
}

} // namespace

class TestQuitSignalWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalArrivesThroughTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");

        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    }

    void signalArrivesThroughTheEventLoop()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);

        QuitSignalWatcher watcher;
        QVERIFY(watcher.isWatching());
        QSignalSpy spy(&watcher, &QuitSignalWatcher::quitRequested);
        // raise returns only after the handler has run, so the zero count below is not a matter of
        // timing.
        QCOMPARE(::raise(signalNumber), 0);
        // Nothing is emitted from inside the C handler.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
        QCOMPARE(QuitSignalWatcher::signalName(signalNumber), name);
    }

    void twoSignalsBothArrive()
    {
        QuitSignalWatcher watcher;
        QSignalSpy spy(&watcher, &QuitSignalWatcher::quitRequested);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        // Both must arrive, in the order raised, though no event loop ran between them.
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
        QCOMPARE(spy.at(1).at(0).toInt(), int(SIGINT));
    }

    void earlierHandlerComesBack()
    {
        struct sigaction mine{};
        mine.sa_handler = earlierHandler;
        sigemptyset(&mine.sa_mask);
        struct sigaction before{};
        QCOMPARE(::sigaction(SIGTERM, &mine, &before), 0);
        {
            // The inner scope destroys the watcher, which must then reinstate earlierHandler.
            QuitSignalWatcher watcher;
            QSignalSpy spy(&watcher, &QuitSignalWatcher::quitRequested);
            ::raise(SIGTERM);
            QTRY_COMPARE(spy.count(), 1);
            QCOMPARE(earlierHandlerCalls.load(), 0);
        }
        ::raise(SIGTERM);
        // No waiting is needed here: earlierHandler runs directly, before raise returns.
        QCOMPARE(earlierHandlerCalls.load(), 1);
        ::sigaction(SIGTERM, &before, nullptr);
    }

    // Only one watcher at a time holds the signals; a later one reports that it is not watching.
    void secondWatcherStandsAside()
    {
        QuitSignalWatcher first;
        QuitSignalWatcher second;
        QVERIFY(first.isWatching());
        QVERIFY(!second.isWatching());
    }
};

QTEST_GUILESS_MAIN(TestQuitSignalWatcher)
#include "test_quit_signal_watcher.moc"
