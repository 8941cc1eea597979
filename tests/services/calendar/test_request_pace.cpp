// The pace of a calendar pass's inserts: a burst goes at once, the rest one
// an interval, and a quiet while fills the bucket again, never past the burst.

#include "services/calendar/task_event_sender.h"

#include <QTest>

using Times = QList<qint64>;
Q_DECLARE_METATYPE(Times)

class TestRequestPace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each request is asked for at the time given, and asked again after
    // the wait it was told until it may go; `goes` is when each one went.
    void requestsGoAtThePace_data()
    {
        QTest::addColumn<int>("burst");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<Times>("asked");
        QTest::addColumn<Times>("goes");
        QTest::newRow("a burst at once, then one an interval")
            << 3 << 100 << Times{0, 0, 0, 0, 0, 0} << Times{0, 0, 0, 100, 200, 300};
        QTest::newRow("a quiet while fills the bucket again")
            << 2 << 100 << Times{0, 0, 0, 1000, 1000, 1000} << Times{0, 0, 100, 1000, 1000, 1100};
        QTest::newRow("never past the burst, however long the quiet")
            << 2 << 50 << Times{0, 0, 100'000, 100'000, 100'000} << Times{0, 0, 100'000, 100'000, 100'050};
        QTest::newRow("requests slower than the pace never wait")
            << 1 << 100 << Times{0, 150, 300, 450} << Times{0, 150, 300, 450};
        QTest::newRow("part of an interval counts") << 1 << 100 << Times{0, 40, 40} << Times{0, 100, 200};
        QTest::newRow("no pace") << 1 << 0 << Times{0, 0, 0, 0} << Times{0, 0, 0, 0};
    }

    void requestsGoAtThePace()
    {
        QFETCH(int, burst);
        QFETCH(int, intervalMs);
        QFETCH(Times, asked);
        QFETCH(Times, goes);
        RequestPace pace;
        const TaskEventPace setting{burst, intervalMs};
        Times went;
        qint64 now = 0;
        for (const qint64 at : asked) {
            now = std::max(now, at);
            // Bounded: a request waits at most a few intervals here.
            for (int tries = 0; tries < 100; ++tries) {
                const qint64 wait = pace.take(setting, now);
                if (wait == 0)
                    break;
                QVERIFY(wait > 0);
                now += wait;
            }
            went << now;
        }
        QCOMPARE(went, goes);
    }
};

QTEST_APPLESS_MAIN(TestRequestPace)
#include "test_request_pace.moc"
