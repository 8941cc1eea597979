// The retry rule every integration shares: refusals stop the retries after
// a few, network failures back off without end, a fresh start forgets both.

#include "models/link_health.h"

#include <QTest>

class TestLinkHealth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusalsStopAfterTheLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("three") << 3;
        QTest::newRow("one") << 1;
        // A limit below one still stops at the first refusal, never loops.
        QTest::newRow("zero") << 0;
    }
    void refusalsStopAfterTheLimit()
    {
        QFETCH(int, limit);
        LinkHealth h;
        h.policy().maxRefusals = limit;
        h.setConnecting();
        const int tries = std::max(1, limit);
        for (int i = 1; i < tries; ++i) {
            QVERIFY(h.noteRefused());
            QCOMPARE(h.state(), LinkState::connecting);
        }
        QVERIFY(!h.noteRefused());
        QCOMPARE(h.state(), LinkState::refused);
        QCOMPARE(h.refusals(), tries);
    }

    void unreachableBacksOffToTheCeiling()
    {
        LinkHealth h;
        h.policy().firstBackoffMs = 1'000;
        h.policy().maxBackoffMs = 10'000;
        h.setConnecting();
        QList<int> waits;
        for (int i = 0; i < 40; ++i)
            waits << h.noteUnreachable();
        QCOMPARE(h.state(), LinkState::offline);
        QCOMPARE(waits.mid(0, 5), QList<int>({1'000, 2'000, 4'000, 8'000, 10'000}));
        // Far past any shift width: still the ceiling, never an overflow.
        QCOMPARE(waits.last(), 10'000);
    }

    void aRefusalBetweenFailuresKeepsCountingAndSuccessForgets()
    {
        LinkHealth h;
        h.policy().maxRefusals = 2;
        h.setConnecting();
        QVERIFY(h.noteRefused());
        h.noteUnreachable();
        QCOMPARE(h.state(), LinkState::offline);
        // The network came back and the token is still refused: that is the second.
        QVERIFY(!h.noteRefused());
        QCOMPARE(h.state(), LinkState::refused);

        h.setConnecting(); // the user gave new credentials
        QCOMPARE(h.refusals(), 0);
        QCOMPARE(h.failures(), 0);
        QVERIFY(h.noteRefused());
        h.setConnected();
        QCOMPARE(h.state(), LinkState::connected);
        QCOMPARE(h.refusals(), 0);
        QCOMPARE(h.backoffMs(), h.policy().firstBackoffMs);

        // A refusal the user's own check got is final at once.
        h.setRefused();
        QCOMPARE(h.state(), LinkState::refused);
        QVERIFY(h.refusals() >= h.policy().maxRefusals);
    }

    void labelsInBothLanguages_data()
    {
        QTest::addColumn<LinkState>("state");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ko");
        QTest::newRow("refused") << LinkState::refused << QStringLiteral("refused — reconnect")
                                 << QStringLiteral("거부됨 — 다시 연결");
        QTest::newRow("offline") << LinkState::offline << QStringLiteral("offline") << QStringLiteral("오프라인");
        QTest::newRow("connected") << LinkState::connected << QStringLiteral("Connected") << QStringLiteral("연결됨");
    }
    void labelsInBothLanguages()
    {
        QFETCH(LinkState, state);
        QFETCH(QString, en);
        QFETCH(QString, ko);
        QCOMPARE(linkStateLabel(state, false), en);
        QCOMPARE(linkStateLabel(state, true), ko);
        // Only the states the user must act on or wait for carry a hint.
        QCOMPARE(linkStateHint(state, false).isEmpty(), state == LinkState::connected);
    }
};

QTEST_GUILESS_MAIN(TestLinkHealth)
#include "test_link_health.moc"
