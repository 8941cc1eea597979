#include "dev_server_fixture.h"

#include "dev_server.h"
#include "services/core/endpoints.h"
#include "l10n/strings.h"
#include "services/slack/slack_service.h"
#include "slack_routes.h"
#include "utils/redaction.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace {

const QString kAppToken = QStringLiteral("xapp-1-A0001-secretvalue");

QJsonObject slackEvent(const QString &type, const QString &text, const QJsonObject &extra = {})
{
    QJsonObject e = extra;
    e.insert(QStringLiteral("type"), type);
    e.insert(QStringLiteral("channel"), QStringLiteral("C1"));
    e.insert(QStringLiteral("user"), QStringLiteral("U1"));
    if (!text.isNull())
        e.insert(QStringLiteral("text"), text);
    return e;
}

struct SlackRig
{
    DevServerFixture server;
    SlackService slack;
    QStringList lines;

    SlackRig()
    {
        Endpoints::setForTests(Endpoints::forDevServer(server.baseUrl()));
        slack.timings().reconnectMs = 50;
        slack.timings().openLimitMs = 5'000;
        slack.onMessage = [this](const QString &line) { lines << line; };
        standIn().acceptAppToken(kAppToken);
    }
    ~SlackRig() { Endpoints::setForTests({}); }

    SlackStandIn &standIn() { return slackStandIn(server.server()); }
    void connect()
    {
        slack.setTokens(QStringLiteral("  ") + kAppToken + QStringLiteral(" "), QStringLiteral("xoxb-bot"));
        QCoro::waitFor(slack.connect());
        QVERIFY(slack.connected());
        QTRY_COMPARE(standIn().socketCount(), 1);
    }
};

} // namespace

class TestSlackService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("line"); // empty: none
        QTest::newRow("mention") << slackEvent(QStringLiteral("app_mention"), QStringLiteral("  hello team "))
                                 << QStringLiteral("Slack | @멘션 채널 C1 / U1: hello team");
        QTest::newRow("message") << slackEvent(QStringLiteral("message"), QStringLiteral("hi"))
                                 << QStringLiteral("Slack | 채널 C1 / U1: hi");
        QTest::newRow("bot") << slackEvent(QStringLiteral("message"), QStringLiteral("hi"), {{QStringLiteral("bot_id"), QStringLiteral("B1")}})
                             << QString();
        QTest::newRow("edit") << slackEvent(QStringLiteral("message"), QStringLiteral("hi"),
                                       {{QStringLiteral("subtype"), QStringLiteral("message_changed")}})
                              << QString();
        QTest::newRow("file share without text")
            << slackEvent(QStringLiteral("message"), QString(), {{QStringLiteral("subtype"), QStringLiteral("file_share")}}) << QString();
        QTest::newRow("file share with text")
            << slackEvent(QStringLiteral("message"), QStringLiteral("see file"), {{QStringLiteral("subtype"), QStringLiteral("file_share")}})
            << QStringLiteral("Slack | 채널 C1 / U1: see file");
        QTest::newRow("reaction") << slackEvent(QStringLiteral("reaction_added"), QStringLiteral("x")) << QString();
        QTest::newRow("blank text") << slackEvent(QStringLiteral("message"), QStringLiteral("   ")) << QString();
    }
    void lines()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, line);
        QCOMPARE(SlackService::lineForEvent(event).value_or(QString()), line);
    }

    void linesInEnglish_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("line");
        QTest::newRow("mention") << slackEvent(QStringLiteral("app_mention"), QStringLiteral("hello"))
                                 << QStringLiteral("Slack | @mention channel C1 / U1: hello");
        QTest::newRow("message") << slackEvent(QStringLiteral("message"), QStringLiteral("hi"))
                                 << QStringLiteral("Slack | channel C1 / U1: hi");
        // The user's own words stay whatever language they are in.
        QTest::newRow("Korean text") << slackEvent(QStringLiteral("message"), QStringLiteral("안녕"))
                                     << QStringLiteral("Slack | channel C1 / U1: 안녕");
    }
    void linesInEnglish()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, line);
        QCOMPARE(SlackService::lineForEvent(event, S::of(false)).value_or(QString()), line);
    }

    void everyEnvelopeIsAcknowledgedAndOnlyHumanTextBecomesALine()
    {
        SlackRig rig;
        rig.connect();
        const SlackOpenRequest &open = rig.standIn().openRequests().first();
        QCOMPARE(open.authorization, QByteArray("Bearer " + kAppToken.toUtf8()));
        QCOMPARE(open.contentType, QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(open.body, QByteArray());

        QStringList sent;
        sent << rig.standIn().sendEvent(slackEvent(QStringLiteral("message"), QStringLiteral("bot"), {{QStringLiteral("bot_id"), QStringLiteral("B")}}));
        sent << rig.standIn().sendEvent(slackEvent(QStringLiteral("message"), QStringLiteral("x"), {{QStringLiteral("subtype"), QStringLiteral("message_changed")}}));
        sent << rig.standIn().sendEnvelope(QStringLiteral("slash_commands"), QJsonObject{{QStringLiteral("command"), QStringLiteral("/z")}});
        sent << rig.standIn().sendEvent(slackEvent(QStringLiteral("app_mention"), QStringLiteral("  hello team ")));
        rig.standIn().sendText(QStringLiteral("{not json"));
        sent << rig.standIn().sendEvent(slackEvent(QStringLiteral("message"), QStringLiteral("after garbage")));
        QTRY_COMPARE(rig.standIn().acks(), sent);
        QTRY_COMPARE(rig.lines, (QStringList{QStringLiteral("Slack | @멘션 채널 C1 / U1: hello team"),
                                             QStringLiteral("Slack | 채널 C1 / U1: after garbage")}));
        // Acknowledgements are exactly {"envelope_id": id}.
        QCOMPARE(rig.standIn().received().first(), QStringLiteral("{\"envelope_id\":\"env-1\"}"));
        QVERIFY(rig.slack.connected());
    }

    void disconnectFrameReconnects()
    {
        SlackRig rig;
        int changes = 0;
        rig.slack.onStateChanged = [&changes] { ++changes; };
        rig.connect();
        QCOMPARE(changes, 1);
        rig.standIn().sendDisconnect();
        QTRY_VERIFY(!rig.slack.connected());
        QTRY_COMPARE(rig.standIn().openRequests().size(), 2);
        QTRY_VERIFY(rig.slack.connected());
        QVERIFY(changes >= 3);

        QCoro::waitFor(rig.slack.disconnect());
        QVERIFY(!rig.slack.connected());
        QVERIFY(!rig.slack.wanted());
        QVERIFY(!rig.slack.reconnectTimer()->isActive());
    }

    void rejectedTokenIsRetriedUntilDisconnect()
    {
        SlackRig rig;
        rig.slack.setTokens(QStringLiteral("xapp-rejected-token"), QString());
        QCoro::waitFor(rig.slack.connect());
        QVERIFY(!rig.slack.connected());
        QVERIFY(!rig.slack.connecting());
        QTRY_VERIFY(rig.standIn().openRequests().size() >= 3);
        QCoro::waitFor(rig.slack.disconnect());
        QVERIFY(!rig.slack.reconnectTimer()->isActive());
        QVERIFY(!rig.slack.wanted());
    }

    void hangingOpenEndsAtItsLimitAndIsRetried()
    {
        SlackRig rig;
        rig.slack.timings().openLimitMs = 200;
        rig.server.injectFault(QStringLiteral("/slack/api/apps.connections.open"), 1, 0, 60'000);
        rig.slack.setTokens(kAppToken, QString());
        QCoro::waitFor(rig.slack.connect());
        QVERIFY(!rig.slack.connecting());
        QVERIFY(!rig.slack.connected());
        QVERIFY(rig.slack.reconnectTimer()->isActive());
        QTRY_VERIFY(rig.slack.connected());
    }

    void disconnectWhileOpeningLeavesNoSocket()
    {
        SlackRig rig;
        rig.slack.setTokens(kAppToken, QString());
        QCoro::Task<> opening = rig.slack.connect(); // runs until the request is out
        QVERIFY(rig.slack.connecting());
        QCoro::waitFor(rig.slack.disconnect());
        QCoro::waitFor(std::move(opening));
        QVERIFY(!rig.slack.connecting());
        QVERIFY(!rig.slack.connected());
        QVERIFY(!rig.slack.reconnectTimer()->isActive());
        QCOMPARE(rig.standIn().openRequests().size(), 1);
        QCOMPARE(rig.standIn().socketCount(), 0);
    }

    void connectGuards()
    {
        SlackRig rig;
        rig.slack.setTokens(QStringLiteral("   "), QStringLiteral("xoxb"));
        QCoro::waitFor(rig.slack.connect());
        QVERIFY(!rig.slack.wanted());
        QVERIFY(rig.standIn().openRequests().isEmpty());

        rig.connect();
        QCoro::waitFor(rig.slack.connect()); // already open: nothing
        QCOMPARE(rig.standIn().openRequests().size(), 1);
    }

    void tokenOnlyOverHttpsOrLoopback()
    {
        SlackRig rig;
        Endpoints plain = Endpoints::forDevServer(rig.server.baseUrl());
        plain.slackApi = QUrl(QStringLiteral("http://slack.example.com/api"));
        Endpoints::setForTests(plain);
        rig.slack.setTokens(kAppToken, QString());
        QCoro::waitFor(rig.slack.connect());
        QVERIFY(!rig.slack.connected());
        QVERIFY(rig.standIn().openRequests().isEmpty());
        QCoro::waitFor(rig.slack.disconnect());
    }

    void tokensAreMaskedInLogs()
    {
        SlackService slack;
        slack.setTokens(kAppToken, QStringLiteral("xoxb-bot-secret"));
        QCOMPARE(Redaction::apply(kAppToken + QStringLiteral(" xoxb-bot-secret")), QStringLiteral("•••• ••••"));
        slack.setTokens(QString(), QString());
        QCOMPARE(Redaction::apply(kAppToken), kAppToken);
    }
};

QTEST_GUILESS_MAIN(TestSlackService)
#include "test_slack_service.moc"
