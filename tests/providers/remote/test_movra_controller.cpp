// The always-on agent on the state object: switching on and off against the
// stand-in coordinator, the poll with a fresh token each time, the cards
// announced once, and no poll once the account has signed out.

#include "dev_server_fixture.h"
#include "movra_routes.h"
#include "workspace_fixture.h"

#include "dev_server.h"
#include "models/chat_tab.h"
#include "providers/chat/chat_controller.h"
#include "providers/remote/movra_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// QJsonValue lets a test send a body that is text, empty text or JSON null, three cases the
// announcement treats differently. The summary is padded with spaces so that trimming shows
// wherever it ends up in the chat.
QJsonObject card(const QString &id, const QString &kind, const QJsonValue &body, bool low = false)
{
    return QJsonObject{{QStringLiteral("jobId"), id},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("summary"), QStringLiteral("  the summary  ")},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("lowConfidence"), low}};
}

// The server is declared before the workspace, so it is built first and outlives it. The token
// source captures this, so the fixture has to stay at one address while the controller can call
// it.
struct MovraFixture
{
    DevServerFixture server;
    WorkspaceFixture f;
    QStringList tokensHanded;

    MovraFixture()
    {
        movra().movraAgent().timings().pollMs = 600'000; // polls are driven by the test
        // Issues a new token on each call and records it, so the list's size counts how often the
        // controller asked. With no signed-in account it hands out nothing and records nothing.
        movra().setTokenSource([this]() -> QCoro::Task<std::optional<QString>> {
            if (!f.p().userEmail())
                co_return std::nullopt;
            const QString token = issueToken(server.server(), WorkspaceFixture::kEmail);
            tokensHanded << token;
            co_return token;
        });
    }

    MovraController &movra() { return f.p().movra(); }
    // Built from the fixed test address, not from the current sign-in, so requests() keeps
    // counting the same tenant after a sign-out.
    QString tenant() { return MovraController::tenantIdFor(WorkspaceFixture::kEmail); }
    QString base() { return server.baseUrl().toString() + QStringLiteral("/movra"); }
    int requests() { return movraRequestCount(server.server(), tenant()); }
    QStringList chatTexts()
    {
        QStringList out;
        for (const ChatMessagePtr &m : f.p().chat().currentChatTab()->messages)
            out << m->text;
        return out;
    }
    void enable()
    {
        QCoro::waitFor(movra().setMovraEndpoint(base()));
        QVERIFY(QCoro::waitFor(movra().setMovraEnabled(true)));
        // Waits out a poll begun by switching on, so that later counts and one-time faults meet
        // only the polls a test makes itself.
        QTRY_VERIFY(!movra().movraPollInFlight());
    }
    void poll()
    {
        movra()._pollMovra();
        QTRY_VERIFY(!movra().movraPollInFlight());
    }
};

} // namespace

class TestMovraController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tenantIsTheKeySuffix()
    {
        WorkspaceFixture f;
        // Stored keys and the tenant share one account suffix: the key for zarvo_pages is that
        // name, an underscore and the tenant id. A change to only one of the two breaks this
        // match.
        const QString key = f.p()._userKey(QStringLiteral("zarvo_pages"));
        QCOMPARE(QStringLiteral("zarvo_pages_") + f.p().movra()._movraTenantId(), key);
        QCOMPARE(MovraController::tenantIdFor(std::nullopt), QStringLiteral("anon"));
        QCOMPARE(MovraController::tenantIdFor(QString()), QStringLiteral("anon"));
    }

    void switchOnAndOff()
    {
        MovraFixture m;
        // No URL: false, nothing sent.
        QCOMPARE(QCoro::waitFor(m.movra().setMovraEnabled(true)), false);
        QVERIFY(m.tokensHanded.isEmpty());

        // A plain-http URL off this machine is not saved, so no token can go to it.
        QCOMPARE(QCoro::waitFor(m.movra().setMovraEndpoint(QStringLiteral("http://c.example"))), false);
        QVERIFY(!m.movra().isMovraConfigured());
        QCOMPARE(QCoro::waitFor(m.movra().setMovraEnabled(true)), false);
        QVERIFY(!m.movra().isMovraEnabled());

        QCoro::waitFor(m.movra().setMovraEndpoint(m.base()));
        // The fault is spent on the first activation, which is why enable() succeeds on the same
        // path further down.
        m.server.injectFault(QStringLiteral("/movra/tenants/") + m.tenant() + QStringLiteral("/activate"), 1, 500);
        QCOMPARE(QCoro::waitFor(m.movra().setMovraEnabled(true)), false);
        QVERIFY(!m.movra().isMovraEnabled());
        QVERIFY(!m.movra().isPolling());

        m.enable();
        QVERIFY(m.movra().isMovraEnabled());
        QVERIFY(m.movra().isPolling());
        QVERIFY(movraTenantActive(m.server.server(), m.tenant()));
        QVERIFY(m.movra().movraStatus());
        // The choice is kept under the same key that start-up reads in startUpWithTheAgentOn.
        QCOMPARE(m.f.prefs().getBool(QStringLiteral("zarvo_movra_enabled")), std::optional<bool>(true));

        // A failed suspension still switches off here.
        m.server.injectFault(QStringLiteral("/movra/tenants/") + m.tenant() + QStringLiteral("/suspend"), 1, 500);
        QCOMPARE(QCoro::waitFor(m.movra().setMovraEnabled(false)), true);
        QVERIFY(!m.movra().isMovraEnabled());
        QVERIFY(!m.movra().isPolling());
        // The last status stays; the panel hides it while off.
        QVERIFY(m.movra().movraStatus());
    }

    void eachPollCarriesAFreshToken()
    {
        MovraFixture m;
        m.enable();
        // Switching on may ask for tokens too, so the baseline is taken after it. Two polls must
        // then add exactly two.
        const int handed = m.tokensHanded.size();
        m.poll();
        m.poll();
        QCOMPARE(m.tokensHanded.size(), handed + 2);
        QCOMPARE(m.movra().movraAgent().token(), std::optional<QString>(m.tokensHanded.last()));
        QVERIFY(m.movra().movraStatus()); // the new token is accepted
    }

    void statusOfTheCoordinator()
    {
        MovraFixture m;
        // Here awake is the text "true", not a JSON boolean, and the status is expected to read
        // false. The seed names no counts, and both come out as 0.
        seedMovraTenant(m.server.server(), m.tenant(),
                        QJsonObject{{QStringLiteral("awake"), QStringLiteral("true")}}, std::nullopt);
        m.enable();
        QCOMPARE(m.movra().movraStatus(), std::optional<MovraStatus>(MovraStatus{false, 0, 0}));
        m.server.injectFault(QStringLiteral("/movra/tenants/") + m.tenant() + QStringLiteral("/status"), 1, 500);
        m.poll();
        // A failed status request clears the earlier status, whereas switching off keeps it.
        QVERIFY(!m.movra().movraStatus());
    }

    void cardsAreAnnouncedOnce()
    {
        MovraFixture m;
        seedMovraTenant(m.server.server(), m.tenant(), std::nullopt,
                        QJsonArray{card(QStringLiteral("1"), QStringLiteral("draft_ready"), QStringLiteral(" Reply to Lee ")),
                                   card(QStringLiteral("2"), QStringLiteral("weird_kind"), QJsonValue::Null),
                                   card(QStringLiteral("3"), QStringLiteral("budget_blocked"), QString(), true)});
        m.enable();
        m.poll();
        const QStringList texts = m.chatTexts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[0], QString::fromUtf8("📝 A draft is ready\n\nReply to Lee"));
        // An unknown kind gets the general title, and a null body is replaced by the trimmed
        // summary.
        QCOMPARE(texts[1], QString::fromUtf8("Zarvo Movra notice\n\nthe summary"));
        // Two line breaks follow the title, the body adds nothing, and one more precedes the
        // warning, which makes three in a row.
        QCOMPARE(texts[2], QString::fromUtf8("⏸️ Daily AI budget reached\n\n\n⚠️ Low confidence — review before use."));

        m.f.p().setLocale(AppLocale::ko);
        seedMovraTenant(m.server.server(), m.tenant(), std::nullopt,
                        QJsonArray{card(QStringLiteral("1"), QStringLiteral("draft_ready"), QStringLiteral("x")),
                                   card(QStringLiteral("4"), QStringLiteral("urgent_notification"), QStringLiteral("y"))});
        m.poll();
        // Card 1 is matched by its id, so its new body "x" is not announced. Only card 4 is added,
        // 3 + 1 = 4, with its title in the language now set.
        QCOMPARE(m.chatTexts().size(), 4);
        QCOMPARE(m.chatTexts().last(), QString::fromUtf8("🔔 즉시 확인이 필요한 항목\n\ny"));
    }

    void noPollAfterSignOut()
    {
        MovraFixture m;
        m.enable();
        const int before = m.requests();
        m.f.p().setUserEmail(std::nullopt);
        m.f.p().notifyListeners();
        QVERIFY(!m.movra().isPolling());
        // Calls the poll directly, past the stopped timer, to show that the poll itself sends
        // nothing without an account.
        m.movra()._pollMovra();
        QTRY_VERIFY(!m.movra().movraPollInFlight());
        QCOMPARE(m.requests(), before);
        QCOMPARE(movraRequestCount(m.server.server(), QStringLiteral("anon")), 0);

        // The next sign-in starts it again, on the account's tenant.
        m.f.p().setUserEmail(WorkspaceFixture::kEmail);
        m.f.p().notifyListeners();
        QVERIFY(m.movra().isPolling());
        // The timer is set to ten minutes, far beyond this wait, so the request has to come from
        // the restart itself.
        QTRY_VERIFY(m.requests() > before);
    }

    void startUpWithTheAgentOn()
    {
        MovraFixture m;
        // Writes the preferences directly, as if left by an earlier run. Both must be in place
        // before _initMovra() reads them.
        m.f.prefs().setString(QStringLiteral("zarvo_movra_endpoint"), m.base());
        m.f.prefs().setBool(QStringLiteral("zarvo_movra_enabled"), true);
        QCoro::waitFor(m.movra()._initMovra());
        QVERIFY(m.movra().isMovraEnabled());
        QVERIFY(m.movra().isPolling());
        QTRY_VERIFY(m.movra().movraStatus());
        m.f.p().dispose();
        QVERIFY(!m.movra().isPolling());
    }
};

QTEST_GUILESS_MAIN(TestMovraController)
#include "test_movra_controller.moc"
