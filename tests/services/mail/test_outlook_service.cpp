/*
 * Runs OutlookService's sign-in, token renewal and mail listing against a dev server, with
 * ConsentBrowser playing the user's browser. The service passes its consent URL to BrowserOpener,
 * which is routed to that browser; the browser calls back on localhost, and the code is exchanged
 * for tokens that are sealed and kept in the preference store. Several hooks are global, namely
 * the endpoints, the browser opener, the clock, the path root and the callback timeout, so the
 * per-test setup and cleanup must put them back in order. Each test has its own directory, server,
 * browser and store.
 */
#include "l10n/strings.h"
#include "consent_browser.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "mail_routes.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/mail/outlook_service.h"
#include "test_helpers.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// The account that connect reports after signing in; mails must be added under it to appear in a
// listing.
const QString kBox = QStringLiteral("outlook@zarvo.test");

// Without a name, only the address is present, which exercises the sender fallback. The number
// doubles as the day of December, padded to two digits (7 gives 2026-12-07), so it must stay
// between 1 and 31.
QJsonObject graphMessage(int i, bool withName = true)
{
    QJsonObject address{{QStringLiteral("address"), QStringLiteral("s%1@x.test").arg(i)}};
    if (withName)
        address.insert(QStringLiteral("name"), QStringLiteral("Sender %1").arg(i));
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("o%1").arg(i)},
                       {QStringLiteral("subject"), QStringLiteral("Outlook %1").arg(i)},
                       {QStringLiteral("from"), QJsonObject{{QStringLiteral("emailAddress"), address}}},
                       {QStringLiteral("receivedDateTime"), QStringLiteral("2026-12-%1T09:00:00Z").arg(i, 2, 10, QLatin1Char('0'))},
                       {QStringLiteral("bodyPreview"), QStringLiteral("preview %1").arg(i)},
                       {QStringLiteral("webLink"), QStringLiteral("https://outlook.test/o%1").arg(i)}};
}

// The text has to open the line; a match further in does not count.
bool logged(const QString &start)
{
    return std::any_of(capturedLog().cbegin(), capturedLog().cend(), [&](const QString &l) { return l.startsWith(start); });
}

} // namespace

class TestOutlookService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<DevServerFixture> _server;
    std::unique_ptr<ConsentBrowser> _browser;
    std::unique_ptr<PreferenceStore> _prefs;

    MailStandIn &mail() { return mailStandIn(_server->server()); }

    // init restores a stored session, so a second service made within one test behaves like a
    // restarted app. The store is fetched through a callback that reads _prefs on each call, so
    // the service must not be used once cleanup has released it.
    std::unique_ptr<OutlookService> makeService()
    {
        auto service = std::make_unique<OutlookService>([this] { return _prefs.get(); },
                                                        [] { return &DataProtection::instance(); });
        service->init();
        return service;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the first init, so the variable is already in place when DataProtection is
        // made ready.
        qputenv("ZARVO_KEYRING", "off");
        startLogCapture();
    }

    // The path root moves to the temporary directory before DataProtection is made ready, so
    // whatever it keeps under that root stays out of the user's real files.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRootForTests(_dir->path());
        QVERIFY(QCoro::waitFor(DataProtection::instance().ensureReady()));
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));
        _browser = std::make_unique<ConsentBrowser>();
        // Looks up _browser at the time of the call, so the hook has to be removed before the
        // browser is destroyed.
        BrowserOpener::setForTests([this](const QUrl &url) { return _browser->open(url); });
        _prefs = std::make_unique<PreferenceStore>(_dir->filePath(QStringLiteral("prefs.json")));
        // This is a reference to a shared setting. One test shortens it to 100 ms, so it is set
        // back here for the next.
        OutlookService::callbackTimeout() = std::chrono::seconds(60);
        capturedLog().clear();
    }

    void cleanup()
    {
        // Some tests install a clock that refers to a local variable of theirs. That variable is
        // gone by now, so the source is dropped before anything else is torn down.
        Clock::setSource({});
        BrowserOpener::setForTests({});
        _browser.reset();
        _server.reset();
        _prefs.reset();
        Endpoints::setForTests({});
    }

    void noClientIdOpensNoBrowser()
    {
        // Without a client ID, connect must end before a consent URL is opened, and with no value.
        auto service = makeService();
        QVERIFY(!service->hasClientId());
        QCOMPARE(QCoro::waitFor(service->connect()), std::nullopt);
        QVERIFY(_browser->opened.isEmpty());
        QVERIFY(logged(QStringLiteral("[Outlook] connect aborted: client ID 미설정")));
    }

    // The page the browser shows after consent is in the user's language.
    void donePageFollowsTheLanguage()
    {
        // The range covers the precomposed Hangul syllables; a single one in the English page
        // means a string was left untranslated.
        static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
        for (const bool success : {true, false}) {
            const QString en = QString::fromUtf8(OutlookService::_doneHtml(success, S::of(false)));
            QVERIFY2(!en.contains(hangul), qPrintable(en));
            QVERIFY(en.contains(QStringLiteral("lang=\"en\"")));
            QVERIFY(en.contains(success ? QStringLiteral("Outlook is connected") : QStringLiteral("Couldn't connect Outlook")));
            // Leaving out the strings argument must give the Korean page.
            QCOMPARE(OutlookService::_doneHtml(success, S::of(true)), OutlookService::_doneHtml(success));
        }
        const QString ko = QString::fromUtf8(OutlookService::_doneHtml(false, S::of(true)));
        QVERIFY(ko.contains(QStringLiteral("Outlook 연결에 실패했어요")));
        QVERIFY(ko.contains(QStringLiteral("<p>이 창은 닫아도 괜찮아요.</p><p>Zarvo 앱으로 돌아가면 됩니다.</p>")));
    }

    void connectStoresSealedTokensAndReadsPages()
    {
        auto service = makeService();
        // The blanks around the id are deliberate: it has to be stored trimmed.
        service->setClientId(QStringLiteral("  my-app-id  "));
        QCOMPARE(_prefs->getString(QString::fromLatin1(OutlookService::kClientIdKey)), std::optional<QString>(QStringLiteral("my-app-id")));
        QCOMPARE(QCoro::waitFor(service->connect()), std::optional<QString>(kBox));
        // connect can return before the browser has finished reading its answer, so the status is
        // polled instead of compared once.
        QTRY_COMPARE(_browser->callbackStatus, 200);
        QVERIFY(_browser->callbackBody.contains("Outlook 연결이 완료됐어요"));
        QVERIFY(_browser->callbackBody.contains("#0F6CBD"));

        const QUrlQuery consent(_browser->opened.first());
        QCOMPARE(consent.queryItems().first().first, QStringLiteral("client_id"));
        QCOMPARE(consent.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        // An S256 challenge is a 32-byte SHA-256 digest, which is 43 characters of base64url
        // without padding. By the same arithmetic the 22 characters of the state hold 16 bytes.
        QCOMPARE(consent.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
        QCOMPARE(consent.queryItemValue(QStringLiteral("state")).size(), 22);
        QCOMPARE(consent.queryItemValue(QStringLiteral("prompt")), QStringLiteral("select_account"));
        QVERIFY(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).startsWith(QStringLiteral("http://localhost:")));

        // The token form: an 86-character verifier and no secret.
        const QHash<QString, QString> form = mail().tokenForms().first();
        QCOMPARE(form.value(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        // 64 bytes in unpadded base64url make 86 characters, inside the 43 to 128 that PKCE
        // allows.
        QCOMPARE(form.value(QStringLiteral("code_verifier")).size(), 86);
        QVERIFY(!form.contains(QStringLiteral("client_secret")));
        QCOMPARE(form.value(QStringLiteral("scope")),
                 QStringLiteral("openid profile email offline_access User.Read Mail.Read Mail.ReadWrite Mail.Send"));

        // Tokens at rest are sealed, never in the clear.
        const QString storedAccess = _prefs->getString(QString::fromLatin1(OutlookService::kAccessTokenKey)).value_or(QString());
        QVERIFY(!storedAccess.isEmpty());
        QVERIFY(storedAccess != *service->accessToken());
        // Undoes the storage steps in reverse: base64 to bytes, then unprotect, which must give
        // back the token in use.
        QCOMPARE(DataProtection::instance().unprotect(QByteArray::fromBase64(storedAccess.toLatin1())),
                 std::optional<QByteArray>(service->accessToken()->toUtf8()));
        QCOMPARE(_prefs->getString(QString::fromLatin1(OutlookService::kEmailKey)), std::optional<QString>(kBox));
        for (const QString &line : capturedLog())
            QVERIFY2(!line.contains(*service->accessToken()) && !line.contains(*service->refreshToken()), qPrintable(line));

        // Mail 25 is the newest and the only one without a sender name, so it heads the list and
        // must show its address, while mail 24 shows its name.
        for (int i = 1; i <= 25; ++i)
            mail().addOutlook(kBox, graphMessage(i, i != 25));
        const QList<MailMap> first = QCoro::waitFor(service->getRecentEmails());
        QCOMPARE(first.size(), 20);
        QCOMPARE(first.first().keys(), (QStringList{"id", "subject", "from", "date", "snippet", "webLink"}));
        QCOMPARE(first.first().value(QStringLiteral("from")), QStringLiteral("s25@x.test"));
        QCOMPARE(first.at(1).value(QStringLiteral("from")), QStringLiteral("Sender 24"));
        const MailRequest listing = mail().requestsFor(QStringLiteral("/graph/v1.0/me/mailFolders")).first();
        QCOMPARE(listing.query.queryItemValue(QStringLiteral("$top")), QStringLiteral("20"));
        QCOMPARE(listing.query.queryItemValue(QStringLiteral("$orderby"), QUrl::FullyDecoded), QStringLiteral("receivedDateTime desc"));
        QVERIFY(service->nextLink());

        // The link from the first page is passed back as received. Of the 25 mails 20 have been
        // read, so five remain and no further link is left.
        const QList<MailMap> second = QCoro::waitFor(service->getRecentEmails(service->nextLink()));
        QCOMPARE(second.size(), 5);
        QVERIFY(!service->nextLink());

        // A restart restores the session from the store.
        auto restarted = makeService();
        QCOMPARE(restarted->accessToken(), service->accessToken());
        QCOMPARE(restarted->refreshToken(), service->refreshToken());
        QVERIFY(logged(QStringLiteral("[Outlook] Restored session for outlook@zarvo.test")));
    }

    void wrongStateGivesNone()
    {
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        // Alters the callback URL before the browser calls it. The old state has to be removed
        // first, because addQueryItem appends and would leave the genuine value in front.
        _browser->rewrite = [](QUrl url) {
            QUrlQuery query(url);
            query.removeAllQueryItems(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
            url.setQuery(query);
            return url;
        };
        QCOMPARE(QCoro::waitFor(service->connect()), std::nullopt);
        QVERIFY(logged(QStringLiteral("[Outlook] state mismatch")));
        // The state is checked before the code exchange, so a mismatch must leave no token request
        // behind.
        QVERIFY(mail().tokenForms().isEmpty());
        QVERIFY(!service->isConnected());
        // The page was answered before the flow ended; the browser reads it on its own time.
        QTRY_COMPARE(_browser->callbackStatus, 200);
        QVERIFY(_browser->callbackBody.contains("Outlook 연결이 완료됐어요"));
    }

    void refusedConsentShowsTheFailurePage()
    {
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        _browser->rewrite = [](QUrl url) {
            QUrlQuery query(url);
            // Added without removing anything from the callback, so the error text has to take
            // precedence over whatever else the query holds.
            query.addQueryItem(QStringLiteral("error_description"), QStringLiteral("user said no"));
            url.setQuery(query);
            return url;
        };
        QCOMPARE(QCoro::waitFor(service->connect()), std::nullopt);
        QTRY_COMPARE(_browser->callbackStatus, 200);
        QVERIFY(_browser->callbackBody.contains("Outlook 연결에 실패했어요"));
        QVERIFY(_browser->callbackBody.contains("#ef4444"));
        QVERIFY(logged(QStringLiteral("[Outlook] auth error: user said no")));
    }

    // When nobody answers, connect must give up after the timeout and also close its listener, or
    // the port would stay taken.
    void noCallbackReleasesThePort()
    {
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        _browser->respond = false;
        OutlookService::callbackTimeout() = std::chrono::milliseconds(100);
        QCOMPARE(QCoro::waitFor(service->connect()), std::nullopt);
        // The port is read from the redirect address inside the consent URL, the only place this
        // test can learn it.
        const QUrl redirect(QUrlQuery(_browser->opened.first()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
        // The probe must fail to connect; two seconds is the upper limit of the wait, and a
        // refused connection ends it sooner.
        QVERIFY(!probe.waitForConnected(2000));
    }

    void expiryWithoutExpiresIn()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // A frozen clock makes the expiry exact. With no lifetime in the token reply, the service
        // has to settle on 3570 seconds from now, thirty short of an hour.
        Clock::setSource([now] { return now; });
        mail().omitExpiresIn = true;
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        QVERIFY(QCoro::waitFor(service->connect()));
        QCOMPARE(service->expiry()->toMSecsSinceEpoch(), now.addSecs(3570).toMSecsSinceEpoch());
    }

    void renewalAndItsFailure()
    {
        QDateTime now = QDateTime::currentDateTime();
        // Captures now by reference, so assigning to it later moves the service's clock.
        Clock::setSource([&now] { return now; });
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        QVERIFY(QCoro::waitFor(service->connect()));
        mail().addOutlook(kBox, graphMessage(1));
        const QString oldAccess = *service->accessToken();
        const QString oldRefresh = *service->refreshToken();

        // Two hours pass the token's expiry, so the next listing has to renew first. The fault is
        // set only now because connect uses the same token address and would have used it up.
        now = now.addSecs(7200);
        _server->injectFault(QStringLiteral("/microsoft/common/oauth2/v2.0/token"), 1, 500);
        QVERIFY(QCoro::waitFor(service->getRecentEmails()).isEmpty());
        QVERIFY(logged(QStringLiteral("[Outlook] refresh 500: ")));
        // A server error during renewal must not cost the session: both tokens stay, and the next
        // call renews with the same refresh token.
        QCOMPARE(*service->accessToken(), oldAccess);
        QCOMPARE(*service->refreshToken(), oldRefresh);

        QCOMPARE(QCoro::waitFor(service->getRecentEmails()).size(), 1);
        QVERIFY(*service->accessToken() != oldAccess);
        const QHash<QString, QString> form = mail().tokenForms().last();
        QCOMPARE(form.value(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QVERIFY(!form.contains(QStringLiteral("client_secret")));
    }

    // The next-page link is a full URL supplied by the caller, and a request to it would carry the
    // user's access token. A link to a host other than Graph is therefore turned down before
    // anything is sent, leaving the request count unchanged.
    void pageLinkMustPointAtGraph()
    {
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        QVERIFY(QCoro::waitFor(service->connect()));
        const int before = int(mail().requests().size());
        QVERIFY(QCoro::waitFor(service->getRecentEmails(QStringLiteral("http://evil.test/steal?$skip=20"))).isEmpty());
        QCOMPARE(mail().requests().size(), before);
        QVERIFY(logged(QStringLiteral("[Outlook] list error: ")));
    }

    // Microsoft refusing the refresh token a few times in a row: the state
    // says "refused" and no more requests go out with it; signing in again
    // clears it. A refresh that cannot reach Microsoft is offline instead.
    void refusedRefreshTokenStopsAsking()
    {
        QDateTime now = QDateTime::currentDateTime();
        Clock::setSource([&now] { return now; });
        auto service = makeService();
        service->setClientId(QStringLiteral("my-app-id"));
        QVERIFY(QCoro::waitFor(service->connect()));
        QCOMPARE(service->linkState(), LinkState::connected);
        // Lowered to two so that the second refusal already reaches the limit.
        service->health().policy().maxRefusals = 2;
        now = now.addSecs(7200);

        // These faults drop the connection instead of answering, so the result is offline. They
        // must not count as a refusal: if they did, the first 400 below would be the second strike
        // and give refused at once.
        _server->injectFault(QStringLiteral("/microsoft/common/oauth2/v2.0/token"), 4, 0, 0, true);
        QVERIFY(QCoro::waitFor(service->getRecentEmails()).isEmpty());
        QCOMPARE(service->linkState(), LinkState::offline);
        // Removes whatever is left of the four faults, so that the 400s below are the only ones in
        // effect.
        _server->clearFaults();

        _server->injectFault(QStringLiteral("/microsoft/common/oauth2/v2.0/token"), 10, 400);
        QVERIFY(QCoro::waitFor(service->getRecentEmails()).isEmpty());
        QCOMPARE(service->linkState(), LinkState::connecting); // one refusal: tried again later
        QVERIFY(QCoro::waitFor(service->getRecentEmails()).isEmpty());
        QCOMPARE(service->linkState(), LinkState::refused);
        // Microsoft would answer now; a request would show as a token form.
        _server->clearFaults();
        // Counted after the faults are cleared. Three more listings could now succeed, so an
        // unchanged count shows that the service itself holds back.
        const qsizetype forms = mail().tokenForms().size();
        for (int i = 0; i < 3; ++i)
            QVERIFY(QCoro::waitFor(service->getRecentEmails()).isEmpty());
        QCOMPARE(mail().tokenForms().size(), forms); // nothing more was asked
        QCOMPARE(service->linkState(), LinkState::refused);
        QVERIFY(service->isConnected()); // kept until the user signs in again

        // Signing in sends an authorization code to the same token address, so the block on the
        // refused refresh token must not stop it. Success resets the state to connected.
        QVERIFY(QCoro::waitFor(service->connect()));
        QCOMPARE(service->linkState(), LinkState::connected);
    }
};

QTEST_MAIN(TestOutlookService)
#include "test_outlook_service.moc"
