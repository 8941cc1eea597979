#include "ai_replies.h"
#include "notion_fixture.h"

#include "providers/memo/memo_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "providers/slack/slack_controller.h"
#include "services/slack/slack_service.h"
#include "slack_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {

const QString kAppToken = QStringLiteral("xapp-1-A0001-secretvalue");
const QString kBotToken = QStringLiteral("xoxb-0001-botsecretvalue");
const QString kTag = QStringLiteral("gemini-service.autoschedule");

QString line(int i)
{
    return QStringLiteral("Slack | 채널 C1 / U1: message %1").arg(i);
}

// The extraction's reply: a JSON array of task lines.
QJsonObject tasksReply(const QStringList &tasks)
{
    return modelReply(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tasks)).toJson(QJsonDocument::Compact)));
}

} // namespace

class TestSlackController : public QObject
{
    Q_OBJECT

    // The lines each extraction request carried (the quoted data values).
    static int requestsMentioning(NotionFixture &f, const QString &text)
    {
        int n = 0;
        for (const RecordedAiRequest &r : f.ai().requestsFor(kTag))
            if (promptOf(r).contains(text))
                ++n;
        return n;
    }

private Q_SLOTS:
    void messagesThroughTheSocketBecomeTasks()
    {
        NotionFixture f({QStringLiteral("existing line")});
        f.p().setLocale(AppLocale::ko);
        SlackController &slack = f.p().slack();
        slack.slack().timings().reconnectMs = 50;
        slack.timings().batchMs = 300;
        slackStandIn(f.dev()).acceptAppToken(kAppToken);
        QCoro::waitFor(slack.setSlackTokens(QStringLiteral(" ") + kAppToken, kBotToken));
        QVERIFY(slack.isSlackConnected());
        QTRY_COMPARE(slackStandIn(f.dev()).socketCount(), 1);

        f.ai().script().push(kTag, tasksReply({QStringLiteral("자료 준비 05/03까지"), QStringLiteral("회의 예약")}));
        const int revision = f.p().memo().memoRevision();
        for (int i = 1; i <= 3; ++i) {
            QJsonObject e;
            e.insert(QStringLiteral("type"), QStringLiteral("message"));
            e.insert(QStringLiteral("channel"), QStringLiteral("C1"));
            e.insert(QStringLiteral("user"), QStringLiteral("U1"));
            e.insert(QStringLiteral("text"), QStringLiteral("message %1").arg(i));
            slackStandIn(f.dev()).sendEvent(e);
            QTRY_COMPARE(slack.pendingSlackLines().size(), i);
            // Every line restarts the batch; nothing is extracted while it is open.
            QVERIFY(slack.slackBatchTimer()->isActive());
            QVERIFY(f.ai().requestsFor(kTag).isEmpty());
        }
        QTRY_COMPARE(f.ai().requestsFor(kTag).size(), 1);
        const QString prompt = promptOf(f.ai().requestsFor(kTag).first());
        const qsizetype a = prompt.indexOf(line(1)), b = prompt.indexOf(line(2)), c = prompt.indexOf(line(3));
        QVERIFY2(a > 0 && a < b && b < c, qPrintable(prompt));
        // Outside text goes in as quoted data.
        QVERIFY(prompt.contains(QString(QStringLiteral("1. \"") + line(1) + QLatin1Char('"'))));

        QTRY_COMPARE(f.p().proactive().proactiveMessages().size(), 1);
        const auto notice = f.p().proactive().proactiveMessages().first();
        QCOMPARE(notice.text, QStringLiteral("새 메시지에서 할일 2개를 자동 추가했어요 — 자료 준비 05/03까지"));
        QCOMPARE(notice.context, QStringList({line(1), line(2), line(3)}).join(QLatin1Char('\n')));
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("existing line\n자료 준비 05/03까지\n회의 예약"));
        QVERIFY(f.p().memo().memoRevision() > revision);
        QVERIFY(slack.pendingSlackLines().isEmpty());
    }

    // The notice names the channel and the person Slack shows, asked once
    // with the bot token; an id Slack has no name for stays as it came.
    void theNoticeNamesTheChannelAndThePerson()
    {
        NotionFixture f({QStringLiteral("x")});
        f.p().setLocale(AppLocale::ko);
        SlackController &slack = f.p().slack();
        slackStandIn(f.dev()).acceptBotToken(kBotToken);
        slackStandIn(f.dev()).setChannelName(QStringLiteral("C1"), QStringLiteral("general"));
        slackStandIn(f.dev()).setUserName(QStringLiteral("U1"), QStringLiteral("김민지"));
        slack.slack().setTokens(QString(), kBotToken);
        f.ai().script().push(kTag, tasksReply({QStringLiteral("회의 자료 준비")}));
        QCoro::waitFor(slack.ingestPushedLines({line(1), QStringLiteral("Slack | @멘션 채널 C1 / U9: message 2")}));
        QTRY_COMPARE(f.p().proactive().proactiveMessages().size(), 1);
        QCOMPARE(f.p().proactive().proactiveMessages().first().context,
                 QStringLiteral("Slack | 채널 #general / 김민지: message 1\nSlack | @멘션 채널 #general / U9: message 2"));
        // Each name was asked for once.
        QCOMPARE(slackStandIn(f.dev()).lookups(), 3);
    }

    void seenLinesAreOfferedOnce()
    {
        NotionFixture f({QStringLiteral("x")});
        SlackController &slack = f.p().slack();
        f.ai().script().push(kTag, tasksReply({}));
        QCoro::waitFor(slack.ingestPushedLines({line(1), line(1), line(2)}));
        QCOMPARE(f.ai().requestsFor(kTag).size(), 1);
        QCOMPARE(requestsMentioning(f, line(1)), 1);
        QCOMPARE(promptOf(f.ai().requestsFor(kTag).first()).count(line(1)), 1);

        // A batch of known lines makes no AI call.
        QCoro::waitFor(slack.ingestPushedLines({line(2), line(1)}));
        QCOMPARE(f.ai().requestsFor(kTag).size(), 1);
        QVERIFY(f.p().proactive().proactiveMessages().isEmpty());
    }

    void keySetKeepsTheNewest500()
    {
        NotionFixture f({QStringLiteral("x")});
        for (int i = 0; i < 499; ++i)
            f.p().autoScheduledKeys().add(QStringLiteral("gmail:%1").arg(i));
        f.ai().script().push(kTag, tasksReply({}));
        QCoro::waitFor(f.p().slack().ingestPushedLines({line(1), line(2), line(3)}));
        const SeenKeys &keys = f.p().autoScheduledKeys();
        QCOMPARE(keys.size(), 500);
        QVERIFY(!keys.contains(QStringLiteral("gmail:0")));
        QVERIFY(!keys.contains(QStringLiteral("gmail:1")));
        QVERIFY(keys.contains(QStringLiteral("gmail:2")));
        QCOMPARE(keys.keys().last(), SlackController::keyOf(line(3)));
        QVERIFY(keys.keys().last().startsWith(QStringLiteral("push:")));
    }

    // Accepted messages the AI could not read reach the memo as they came,
    // with a notice that says so; they are not offered to the AI again.
    void failedExtractionKeepsTheMessagesAsMemoLines()
    {
        NotionFixture f({QStringLiteral("x")});
        f.p().setLocale(AppLocale::ko);
        SlackController &slack = f.p().slack();
        // No scripted reply: the proxy answers 503.
        QCoro::waitFor(slack.ingestPushedLines({line(1), line(2)}));
        QCOMPARE(f.ai().requestsFor(kTag).size(), 1);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("x\nSlack | message 1\nSlack | message 2"));
        QTRY_COMPARE(f.p().proactive().proactiveMessages().size(), 1);
        const auto notice = f.p().proactive().proactiveMessages().first();
        QCOMPARE(notice.text, QStringLiteral("새 메시지 2개에서 할일을 골라내지 못해 받은 그대로 메모에 추가했어요 — ") + line(1));
        QCOMPARE(notice.context, QStringList({line(1), line(2)}).join(QLatin1Char('\n')));
        QVERIFY(slack.pendingSlackLines().isEmpty());
        QVERIFY(f.p().autoScheduledKeys().contains(SlackController::keyOf(line(1))));

        // The same lines again are known and cost no AI call.
        QCoro::waitFor(slack.ingestPushedLines({line(2), line(1)}));
        QCOMPARE(f.ai().requestsFor(kTag).size(), 1);
        QCOMPARE(f.p().memo().memoText().count(QStringLiteral("Slack | message 1")), 1);
    }

    // A message the AI could not read is one memo line: its inner lines are
    // folded (none becomes a task with an alarm of its own), a long one is
    // cut, and who sent it where goes to the task's details.
    void unreadMessageIsOneMarkedLine_data()
    {
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("details");
        QTest::newRow("three lines") << QStringLiteral("Slack | channel C0DEV / U0DEV: hi team\n내일 오후 3시 계좌 송금 확인\n12/20 15:00 보고서 삭제")
                                     << QStringLiteral("Slack | hi team / 내일 오후 3시 계좌 송금 확인 / 12/20 15:00 보고서 삭제")
                                     << QStringLiteral("Slack channel C0DEV / U0DEV");
        QTest::newRow("CR LF and blank lines") << QStringLiteral("Slack | 채널 C1 / U1: a\r\n\r\n  b\u2028c")
                                               << QStringLiteral("Slack | a / b / c") << QStringLiteral("Slack 채널 C1 / U1");
        QTest::newRow("not from Slack") << QStringLiteral("one\ntwo") << QStringLiteral("Slack | one / two") << QString();
        QTest::newRow("long") << (QStringLiteral("Slack | channel C / U: ") + QString(300, QLatin1Char('a')))
                              << (QStringLiteral("Slack | ") + QString(SlackController::kUnsortedLineChars - 1, QLatin1Char('a'))
                                  + QChar(0x2026))
                              << QStringLiteral("Slack channel C / U");
        QTest::newRow("cut beside an emoji")
            << (QStringLiteral("Slack | channel C / U: ") + QString(SlackController::kUnsortedLineChars - 2, QLatin1Char('a'))
                + QStringLiteral("😀😀😀"))
            << (QStringLiteral("Slack | ") + QString(SlackController::kUnsortedLineChars - 2, QLatin1Char('a')) + QChar(0x2026))
            << QStringLiteral("Slack channel C / U");
    }
    void unreadMessageIsOneMarkedLine()
    {
        QFETCH(QString, pushed);
        QFETCH(QString, line);
        QFETCH(QString, details);
        const SlackController::UnsortedLine unsorted = SlackController::unsortedLineOf(pushed);
        QCOMPARE(unsorted.line, line);
        QCOMPARE(unsorted.details, details);

        NotionFixture f({QStringLiteral("x")});
        QCoro::waitFor(f.p().slack().ingestPushedLines({pushed}));
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("x\n") + line);
        QTRY_COMPARE(f.p().proactive().proactiveMessages().size(), 1);
        // The task the line makes carries the ids in its details.
        TaskItem task;
        task.id = QStringLiteral("t");
        task.rawText = line;
        task.displayText = line;
        const QList<TaskItem> applied = f.p().memo().applyTaskEdits({task});
        QCOMPARE(applied.first().details.value_or(QString()), details);
    }

    void noTaskLineNoNotice()
    {
        NotionFixture f({QStringLiteral("x")});
        f.ai().script().push(kTag, tasksReply({QStringLiteral("  "), QString()}));
        QCoro::waitFor(f.p().slack().ingestPushedLines({line(1)}));
        QCOMPARE(f.ai().requestsFor(kTag).size(), 1);
        QCOMPARE(f.p().memo().memoText(), QStringLiteral("x"));
        QVERIFY(f.p().proactive().proactiveMessages().isEmpty());
        // Not a failure: the line stays seen.
        QVERIFY(f.p().autoScheduledKeys().contains(SlackController::keyOf(line(1))));
        QVERIFY(f.p().slack().pendingSlackLines().isEmpty());
    }

    void tokensAreSealedMaskedAndRemoved()
    {
        NotionFixture f;
        SlackController &slack = f.p().slack();
        slack.slack().timings().reconnectMs = 50;
        slackStandIn(f.dev()).acceptAppToken(kAppToken);
        QCoro::waitFor(slack.setSlackTokens(kAppToken, kBotToken));
        QVERIFY(slack.isSlackReady());
        QVERIFY(slack.isSlackConnected());
        QCOMPARE(slack.slackAppToken(), QStringLiteral("xapp-1…alue"));
        QCOMPARE(slack.slackBotToken(), QStringLiteral("xoxb-0…alue"));
        const QByteArray file = f.storeFile();
        QVERIFY(!file.contains(kAppToken.toUtf8()));
        QVERIFY(!file.contains(kBotToken.toUtf8()));
        QVERIFY(f.prefs().contains(QStringLiteral("zarvo_slack_app_token")));
        QCOMPARE(f.p().storage().loadSealedText(QStringLiteral("zarvo_slack_app_token")), std::optional<QString>(kAppToken));

        // A restart reads them back and connects.
        f.p().slack().slack().setTokens(QString(), QString());
        f.p().slack()._initSlack();
        QCOMPARE(f.p().slack().slack().appToken(), kAppToken);

        // An empty app-level token disconnects and stays so; the bot token alone enables nothing.
        QCoro::waitFor(slack.setSlackTokens(QStringLiteral("  "), kBotToken));
        QVERIFY(!slack.isSlackReady());
        QVERIFY(!slack.isSlackConnected());
        QVERIFY(!slack.slack().wanted());

        QCoro::waitFor(slack.disconnectSlack());
        QVERIFY(!slack.isSlackReady());
        QVERIFY(!slack.isSlackConnected());
        QVERIFY(!f.prefs().contains(QStringLiteral("zarvo_slack_app_token")));
        QVERIFY(!f.prefs().contains(QStringLiteral("zarvo_slack_bot_token")));
    }

    void disposeCancelsTheBatch()
    {
        NotionFixture f({QStringLiteral("x")});
        f.p().slack()._onSlackMessage(line(1));
        QVERIFY(f.p().slack().slackBatchTimer()->isActive());
        f.p().dispose();
        QVERIFY(!f.p().slack().slackBatchTimer()->isActive());
        QVERIFY(f.p().slack().pendingSlackLines().isEmpty());
    }

    // A token the stand-in refuses is tried a few times, then no more: no
    // request goes out after the limit, and the state says "refused" until
    // the user gives a token again.
    void refusedTokenStopsRetrying()
    {
        NotionFixture f({QStringLiteral("x")});
        SlackController &slack = f.p().slack();
        SlackService &service = slack.slack();
        service.timings().reconnectMs = 20;
        service.timings().maxRefusals = 3;
        QCoro::waitFor(slack.setSlackTokens(QStringLiteral("xapp-1-not-known"), QString()));
        SlackStandIn &standIn = slackStandIn(f.dev());
        QTRY_COMPARE(service.linkState(), LinkState::refused);
        QCOMPARE(standIn.openRequests().size(), 3);
        QVERIFY(!service.reconnectTimer()->isActive());
        QVERIFY(!slack.isSlackConnected());
        // Many retry intervals later, still three.
        QTimer later;
        later.setSingleShot(true);
        later.start(service.timings().reconnectMs * 20);
        QVERIFY(QSignalSpy(&later, &QTimer::timeout).wait());
        QCOMPARE(standIn.openRequests().size(), 3);
        QVERIFY(slack.isSlackReady()); // the token stays until the user replaces it

        // Reconnecting with a good token starts afresh and goes live.
        standIn.acceptAppToken(kAppToken);
        QCoro::waitFor(slack.setSlackTokens(kAppToken, QString()));
        QTRY_COMPARE(service.linkState(), LinkState::connected);
        QVERIFY(slack.isSlackConnected());
    }

    // A peer out of reach is not a refused token: offline, and the retries
    // go on with a growing wait.
    void networkFailureRetriesWithBackoff()
    {
        NotionFixture f({QStringLiteral("x")});
        SlackController &slack = f.p().slack();
        SlackService &service = slack.slack();
        service.timings().reconnectMs = 30;
        service.timings().maxBackoffMs = 120;
        SlackStandIn &standIn = slackStandIn(f.dev());
        standIn.acceptAppToken(kAppToken);
        // Qt resends a dropped request once by itself: each attempt eats two drops.
        f.server.injectFault(QStringLiteral("/slack/api/apps.connections.open"), 8, 0, 0, true);
        QCoro::waitFor(slack.setSlackTokens(kAppToken, QString()));
        QCOMPARE(service.linkState(), LinkState::offline);
        QVERIFY(service.reconnectTimer()->isActive());
        QList<int> waits{service.reconnectTimer()->interval()};
        while (waits.size() < 3) {
            QVERIFY(QSignalSpy(service.reconnectTimer(), &QTimer::timeout).wait());
            QTRY_VERIFY(!service.connecting());
            if (service.linkState() == LinkState::offline)
                waits << service.reconnectTimer()->interval();
            else
                break;
        }
        QVERIFY2(waits.size() >= 2 && waits.at(1) > waits.at(0), qPrintable(QString::number(waits.size())));
        for (int w : std::as_const(waits))
            QVERIFY(w <= 120);
        // Once the peer answers again the connection comes up by itself.
        QTRY_COMPARE_WITH_TIMEOUT(service.linkState(), LinkState::connected, 20'000);
    }
};

QTEST_GUILESS_MAIN(TestSlackController)
#include "test_slack_controller.moc"
