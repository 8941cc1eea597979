// The coordinator client: the URL rule before anything is sent, the reply
// tables read field by field, and the calls against the stand-in.

#include "dev_server_fixture.h"
#include "movra_routes.h"

#include "services/core/preference_store.h"
#include "services/remote/movra_agent_service.h"

#include "dev_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {
const QString kEmail = QStringLiteral("kim@example.com");

QString tenantOf(const QString &email)
{
    quint32 h = 2166136261u;
    for (const char c : email.toUtf8()) {
        // char may be signed. Without the cast a byte from 0x80 up would be sign-extended and flip
        // the upper 24 bits as well.
        h ^= quint8(c);
        // The product is meant to wrap at 32 bits, which is well defined for an unsigned type.
        // Swapping this with the xor above would give another hash.
        h *= 16777619u;
    }
    // There is no zero padding, so a small hash gives a shorter id.
    return QStringLiteral("u") + QString::number(h, 16);
}
} // namespace

class TestMovraAgentService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endpointIsTrimmedAndStored()
    {
        PreferenceStore store{QString()};
        MovraAgentService svc;
        svc.setStore(&store);
        // Both the outer blanks and every trailing slash go, so a path can later be appended with
        // exactly one slash.
        svc.setEndpoint(QStringLiteral(" https://c.example// "));
        QCOMPARE(svc.endpoint(), std::optional<QString>(QStringLiteral("https://c.example")));
        QCOMPARE(store.getString(QStringLiteral("zarvo_movra_endpoint")), std::optional<QString>(QStringLiteral("https://c.example")));
        svc.setEnabled(true);
        // A second client over the same store plays the part of a restart. It gets its store
        // before init, which is the step that reads the saved address and the enabled flag.
        MovraAgentService again;
        again.setStore(&store);
        again.init();
        QVERIFY(again.isEnabled());
        QCOMPARE(again.endpoint(), svc.endpoint());

        // An empty token is kept as no token, not as a present but empty one.
        svc.setAuthToken(QString());
        QVERIFY(!svc.token());
    }

    void allowedEndpoints_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://c.example" << true;
        QTest::newRow("plain http elsewhere") << "http://c.example" << false;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8080/movra" << true;
        QTest::newRow("loopback v6") << "http://[::1]:8080" << true;
        QTest::newRow("localhost") << "http://localhost:9000" << true;
        // The host only begins like the loopback address. Comparing the start of the text would
        // accept it, so the whole host has to match.
        QTest::newRow("lookalike host") << "http://127.0.0.1.evil.example" << false;
        QTest::newRow("other scheme") << "ftp://c.example" << false;
        QTest::newRow("no host") << "https://" << false;
        // User info is refused even over https, where the same host alone is accepted.
        QTest::newRow("user info") << "https://user:pw@c.example" << false;
    }
    void allowedEndpoints()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(MovraAgentService::isAllowedEndpoint(url), allowed);
    }

    // A field that is absent or null takes its default, and a field of the wrong type spoils the
    // whole reply. "awake" is the exception, since anything but a real true reads as false. In
    // rows that do not fit, the last three columns are fillers that are never compared.
    void statusReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("awake");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("cap");
        QTest::newRow("full") << QByteArray(R"({"awake":true,"queueSize":2,"budget":{"usedUsd":1.25,"capUsd":5,"blocked":false}})") << true << true << 1.25 << 5.0;
        QTest::newRow("no budget") << QByteArray(R"({"awake":true})") << true << true << 0.0 << 0.0;
        QTest::newRow("null budget") << QByteArray(R"({"awake":false,"budget":null,"queueSize":null})") << true << false << 0.0 << 0.0;
        // The text "true" is not a boolean: the reply still fits, but the tenant counts as asleep.
        // Compare the next row, where text in place of a number rejects everything.
        QTest::newRow("awake as text") << QByteArray(R"({"awake":"true","budget":{}})") << true << false << 0.0 << 0.0;
        QTest::newRow("text for a number") << QByteArray(R"({"awake":true,"budget":{"usedUsd":"1"}})") << false << false << 0.0 << 0.0;
        QTest::newRow("budget not an object") << QByteArray(R"({"budget":5})") << false << false << 0.0 << 0.0;
        QTest::newRow("queue as text") << QByteArray(R"({"queueSize":"2"})") << false << false << 0.0 << 0.0;
        QTest::newRow("not an object") << QByteArray("[1]") << false << false << 0.0 << 0.0;
    }
    void statusReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, fits);
        const std::optional<MovraStatus> status = MovraAgentService::parseStatus(body);
        QCOMPARE(status.has_value(), fits);
        // Leaving here keeps the lines below from reading through an empty optional.
        if (!fits)
            return;
        // QTEST fetches the named column itself, which is why these three have no QFETCH above.
        QTEST(status->awake, "awake");
        QTEST(status->usedUsd, "used");
        QTEST(status->capUsd, "cap");
    }

    void approvalReplies()
    {
        // Four entries, two cards: the number and the bare string are not objects and are skipped
        // without spoiling the list.
        const auto cards = MovraAgentService::parseApprovals(
            R"({"items":[{"jobId":"a","kind":"draft_ready","summary":"s","body":null,"lowConfidence":true},
                         7, "x",
                         {"jobId":"b","summary":"t","body":"","lowConfidence":"true","confidence":0.4,"provider":null}]})");
        QVERIFY(cards);
        QCOMPARE(cards->size(), 2);
        QCOMPARE(cards->at(0).jobId, QStringLiteral("a"));
        // A null body is absent, while the second card's "" is present and empty. The two must
        // stay distinct.
        QVERIFY(!cards->at(0).body);
        QVERIFY(cards->at(0).lowConfidence);
        QCOMPARE(cards->at(1).kind, QString());
        QCOMPARE(cards->at(1).body, std::optional<QString>(QString()));
        // As with "awake", the text "true" does not count as true.
        QVERIFY(!cards->at(1).lowConfidence);

        // Null or absent items mean an empty list, which is a valid answer. A value of another
        // type, as in the last check, gives no list at all.
        QCOMPARE(MovraAgentService::parseApprovals(R"({"items":null})")->size(), 0);
        QCOMPARE(MovraAgentService::parseApprovals(R"({})")->size(), 0);
        // One misfit card spoils the list.
        QVERIFY(!MovraAgentService::parseApprovals(R"({"items":[{"jobId":"a"},{"jobId":5}]})"));
        QVERIFY(!MovraAgentService::parseApprovals(R"({"items":"a"})"));
    }

    void plainHttpElsewhereSendsNothing()
    {
        MovraAgentService svc;
        svc.setEndpoint(QStringLiteral("http://c.example"));
        // The token is there, so only the rule about the address can hold the calls back. Each one
        // answers in its own failure form: false, an absent status or an empty list.
        svc.setAuthToken(QStringLiteral("secret-token"));
        QCOMPARE(QCoro::waitFor(svc.activate(QStringLiteral("anon"))), false);
        QCOMPARE(QCoro::waitFor(svc.suspend(QStringLiteral("anon"))), false);
        QVERIFY(!QCoro::waitFor(svc.status(QStringLiteral("anon"))));
        QVERIFY(QCoro::waitFor(svc.approvals(QStringLiteral("anon"))).isEmpty());

        // With no endpoint configured, activate takes the same way out and answers false.
        MovraAgentService none;
        QCOMPARE(QCoro::waitFor(none.activate(QStringLiteral("anon"))), false);
    }

    void standInRoundTrip()
    {
        DevServerFixture server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const QString tenant = tenantOf(kEmail);
        MovraAgentService svc;
        // The trailing slash is deliberate: setEndpoint strips it, so the request paths still come
        // out right.
        svc.setEndpoint(server.baseUrl().toString() + QStringLiteral("/movra/"));

        // No token, another account's token: refused.
        QCOMPARE(QCoro::waitFor(svc.activate(tenant)), false);
        // This token is genuine but belongs to another account, so the refusal is about the tenant
        // and not about a malformed token.
        svc.setAuthToken(issueToken(server.server(), QStringLiteral("lee@example.com")));
        QCOMPARE(QCoro::waitFor(svc.activate(tenant)), false);
        // Asks the server's own state, since a false answer alone would not prove that the tenant
        // stayed inactive.
        QVERIFY(!movraTenantActive(server.server(), tenant));

        svc.setAuthToken(issueToken(server.server(), kEmail));
        QVERIFY(QCoro::waitFor(svc.activate(tenant)));
        QVERIFY(movraTenantActive(server.server(), tenant));
        const std::optional<MovraStatus> status = QCoro::waitFor(svc.status(tenant));
        QVERIFY(status);
        QVERIFY(status->awake);
        QCOMPARE(status->capUsd, 5.0);
        // The card carries three fields only; the others fall back to the defaults that
        // parseApprovals gives.
        seedMovraTenant(server.server(), tenant, std::nullopt,
                        QJsonArray{QJsonObject{{QStringLiteral("jobId"), QStringLiteral("j1")},
                                               {QStringLiteral("kind"), QStringLiteral("urgent_notification")},
                                               {QStringLiteral("summary"), QStringLiteral("Call back")}}});
        const QList<MovraApprovalCard> cards = QCoro::waitFor(svc.approvals(tenant));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].summary, QStringLiteral("Call back"));

        // One fault for one exact path. The tenant is already active, so the false below reflects
        // this reply and not the tenant's state.
        server.injectFault(QStringLiteral("/movra/tenants/") + tenant + QStringLiteral("/activate"), 1, 500);
        QCOMPARE(QCoro::waitFor(svc.activate(tenant)), false);
        server.injectFault(QStringLiteral("/movra/tenants/") + tenant + QStringLiteral("/status"), 1, 500);
        QVERIFY(!QCoro::waitFor(svc.status(tenant)));
        // Suspend has its own path and is untouched by the faults, so the client goes on working
        // after two failed calls.
        QVERIFY(QCoro::waitFor(svc.suspend(tenant)));
        QVERIFY(!movraTenantActive(server.server(), tenant));
    }
};

QTEST_GUILESS_MAIN(TestMovraAgentService)
#include "test_movra_agent_service.moc"
