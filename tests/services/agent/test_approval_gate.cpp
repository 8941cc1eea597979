#include "services/agent/approval_gate.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

// Starts ask() without awaiting it and keeps what it answered.
static void startAsk(ApprovalGate &gate, ApprovalRequest request, std::optional<bool> &out)
{
    [](ApprovalGate &g, ApprovalRequest r, std::optional<bool> &o) -> QCoro::Task<> {
        o = co_await g.ask(std::move(r));
    }(gate, std::move(request), out);
}

// Starts decide() without awaiting it and keeps how it ended.
static void startDecide(ApprovalGate &gate, ApprovalRequest request, std::optional<ApprovalOutcome> &out)
{
    [](ApprovalGate &g, ApprovalRequest r, std::optional<ApprovalOutcome> &o) -> QCoro::Task<> {
        o = co_await g.decide(std::move(r));
    }(gate, std::move(request), out);
}

static ApprovalRequest shell(const QString &runId, const QString &command = QStringLiteral("ls"))
{
    return ApprovalRequest{.tool = QStringLiteral("terminal_exec"),
                           .title = QStringLiteral("Run a command"),
                           .details = {command},
                           .surface = QStringLiteral("chat"),
                           .runId = runId};
}

class TestApprovalGate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allow once") << int(ApprovalAnswer::allowOnce) << true;
        QTest::newRow("allow for run") << int(ApprovalAnswer::allowForRun) << true;
        QTest::newRow("deny") << int(ApprovalAnswer::deny) << false;
    }
    void answers()
    {
        QFETCH(int, answer);
        QFETCH(bool, allowed);
        ApprovalGate gate;
        QSignalSpy asked(&gate, &ApprovalGate::requested);
        std::optional<bool> out;
        startAsk(gate, shell(QStringLiteral("r1"), QStringLiteral("rm -r -f victim")), out);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(gate.pendingOn(QStringLiteral("chat")).size(), 1);
        QCOMPARE(gate.pending().first().request.details, QStringList{QStringLiteral("rm -r -f victim")});
        QVERIFY(!out);
        gate.answer(asked.first().at(0).value<quint64>(), ApprovalAnswer(answer));
        QTRY_VERIFY(out.has_value());
        QCOMPARE(*out, allowed);
        QVERIFY(gate.pending().isEmpty());
        // A late second answer to the same card changes nothing.
        gate.answer(asked.first().at(0).value<quint64>(), ApprovalAnswer::allowOnce);
        QCOMPARE(*out, allowed);
    }

    void allowOnceAsksAgainAllowForRunDoesNot()
    {
        ApprovalGate gate;
        QSignalSpy asked(&gate, &ApprovalGate::requested);
        std::optional<bool> first, second, third, otherRun;
        startAsk(gate, shell(QStringLiteral("r1")), first);
        gate.answer(asked.last().at(0).value<quint64>(), ApprovalAnswer::allowOnce);
        QTRY_VERIFY(first.has_value());
        startAsk(gate, shell(QStringLiteral("r1")), second);
        QCOMPARE(asked.count(), 2);
        gate.answer(asked.last().at(0).value<quint64>(), ApprovalAnswer::allowForRun);
        QTRY_VERIFY(second.has_value());
        startAsk(gate, shell(QStringLiteral("r1")), third);
        QTRY_VERIFY(third.has_value());
        QVERIFY(*third);
        QCOMPARE(asked.count(), 2);
        // Another run, or the same run once ended, asks again.
        startAsk(gate, shell(QStringLiteral("r2")), otherRun);
        QCOMPARE(asked.count(), 3);
        gate.endRun(QStringLiteral("r2"));
        QTRY_VERIFY(otherRun.has_value());
        QVERIFY(!*otherRun);
        gate.endRun(QStringLiteral("r1"));
        std::optional<bool> afterEnd;
        startAsk(gate, shell(QStringLiteral("r1")), afterEnd);
        QCOMPARE(asked.count(), 4);
        gate.denyAll();
        QTRY_VERIFY(afterEnd.has_value());
        QVERIFY(!*afterEnd);
    }

    void noAnswerInTimeIsDenied()
    {
        ApprovalGate gate;
        gate.setTimeoutMs(20);
        std::optional<bool> out;
        startAsk(gate, shell(QStringLiteral("r1")), out);
        QTRY_VERIFY(out.has_value());
        QVERIFY(!*out);
        QVERIFY(gate.pending().isEmpty());
    }

    void closingDeniesWhatWaits()
    {
        auto gate = std::make_unique<ApprovalGate>();
        std::optional<bool> a, b;
        startAsk(*gate, shell(QStringLiteral("r1")), a);
        startAsk(*gate, shell(QString()), b);
        gate.reset();
        QTRY_VERIFY(a.has_value() && b.has_value());
        QVERIFY(!*a);
        QVERIFY(!*b);
    }

    // An allowance covers the same tool with the same scope in the same
    // run, and only where the card may offer it.
    void allowanceCoversItsScopeOnly_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("asks");
        QTest::newRow("same call") << "terminal_exec" << "ls -la\n/w" << "" << true << false;
        QTest::newRow("other command") << "terminal_exec" << "rm -rf ~/victim4\n/w" << "" << true << true;
        QTest::newRow("same command, other folder") << "terminal_exec" << "ls -la\n/" << "" << true << true;
        QTest::newRow("other tool, same text") << "process_start" << "ls -la\n/w" << "" << true << true;
        QTest::newRow("same call with a warning") << "terminal_exec" << "ls -la\n/w" << "protected" << true << true;
        QTest::newRow("same call, no sandbox") << "terminal_exec" << "ls -la\n/w" << "" << false << true;
    }
    void allowanceCoversItsScopeOnly()
    {
        QFETCH(QString, tool);
        QFETCH(QString, scope);
        QFETCH(QString, warning);
        QFETCH(bool, offered);
        QFETCH(bool, asks);
        ApprovalGate gate;
        QSignalSpy asked(&gate, &ApprovalGate::requested);
        ApprovalRequest first = shell(QStringLiteral("r1"));
        first.scope = QStringLiteral("ls -la\n/w");
        std::optional<bool> out;
        startAsk(gate, first, out);
        gate.answer(asked.last().at(0).value<quint64>(), ApprovalAnswer::allowForRun);
        QTRY_VERIFY(out.has_value());

        ApprovalRequest next = shell(QStringLiteral("r1"));
        next.tool = tool;
        next.scope = scope;
        next.warning = warning;
        next.allowForRunOffered = offered;
        std::optional<ApprovalOutcome> outcome;
        startDecide(gate, next, outcome);
        QCOMPARE(asked.count(), asks ? 2 : 1);
        if (!asks) {
            QTRY_VERIFY(outcome.has_value());
            QCOMPARE(*outcome, ApprovalOutcome::allowedForRun);
            return;
        }
        // An allowance the card may not offer is taken as "allow once".
        gate.answer(asked.last().at(0).value<quint64>(), ApprovalAnswer::allowForRun);
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, ApprovalOutcome::allowed);
        if (!warning.isEmpty() || !offered) {
            std::optional<bool> again;
            startAsk(gate, next, again);
            QCOMPARE(asked.count(), 3);
            gate.denyAll();
            QTRY_VERIFY(again.has_value());
        }
    }

    // Text that passes for other text never rides on an allowance: not on
    // one given before for the same scope, and "allow for the rest of this
    // run" answered on its own card allows that one call. The card is told
    // not to offer it.
    void deceptiveTextAsksEveryTime_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("asks");
        const QString run = QStringLiteral("Run a command");
        QTest::newRow("plain") << run << "curl -O https://github.com/x" << false;
        QTest::newRow("korean and latin") << "명령 실행" << "echo Zarvo에서 café" << false;
        QTest::newRow("cyrillic letter in the host")
            << run << QStringLiteral("curl -O https://g") + QChar(0x0456) + QStringLiteral("thub.com/x") << true;
        QTest::newRow("stacked accents") << run << QStringLiteral("echo Z") + QString(80, QChar(0x0301)) << true;
        QTest::newRow("not in nfc") << run << QStringLiteral("cat cafe") + QChar(0x0301) << true;
        QTest::newRow("in the title") << QStringLiteral("Open g") + QChar(0x0456) + QStringLiteral("thub.com")
                                      << "curl -O https://github.com/x" << true;
    }
    void deceptiveTextAsksEveryTime()
    {
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, asks);
        ApprovalGate gate;
        QSignalSpy asked(&gate, &ApprovalGate::requested);
        ApprovalRequest next = shell(QStringLiteral("r1"));
        next.scope = QStringLiteral("curl\n/w");
        // The allowance the user gave this run for the scope, and twice what
        // an "allow for the rest of this run" on the card of `next` gives.
        for (int round = 0; round < 3; ++round) {
            std::optional<ApprovalOutcome> outcome;
            startDecide(gate, next, outcome);
            if (round == 0 || asks) {
                QCOMPARE(asked.count(), round + 1);
                QCOMPARE(gate.pending().first().request.mayAllowForRun(), round == 0);
                gate.answer(asked.last().at(0).value<quint64>(), ApprovalAnswer::allowForRun);
            }
            QTRY_VERIFY(outcome.has_value());
            QCOMPARE(*outcome, round > 0 && !asks ? ApprovalOutcome::allowedForRun : ApprovalOutcome::allowed);
            next.title = title;
            next.details = {detail};
        }
        QCOMPARE(asked.count(), asks ? 3 : 1);
    }

    void noAnswerInTimeIsToldAsSuch()
    {
        ApprovalGate gate;
        gate.setTimeoutMs(20);
        std::optional<ApprovalOutcome> outcome;
        startDecide(gate, shell(QStringLiteral("r1")), outcome);
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, ApprovalOutcome::timedOut);
    }
};

QTEST_GUILESS_MAIN(TestApprovalGate)
#include "test_approval_gate.moc"
