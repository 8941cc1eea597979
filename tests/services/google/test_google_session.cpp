/*
 * Runs Google sign-in, the stored token and the switching of accounts end to end against a local
 * DevServer that plays Google and the sync service. Opening the browser is redirected to
 * FakeBrowser, which answers the consent page and sends the callback to the app's loopback
 * listener, all on the one test thread while QCoro::waitFor() turns the event loop. The early
 * tests use GoogleCalendarService alone, then come the loopback receiver and the server's own
 * endpoints, and the last part starts a whole ZarvoProvider. The token file, the preferences and
 * the captured log carry state from one step to the next, so many tests clear the log before the
 * part they judge. Client and server have separate clocks, which lets a token expire for one side
 * only.
 */
#include "dev_server.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "providers/memo/memo_controller.h"
#include "providers/google/session_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/vault/secure_credentials_service.h"
#include "services/vault/vault_seal.h"
#include "services/core/endpoints.h"
#include "services/google/google_auth_client.h"
#include "services/google/google_calendar_service.h"
#include "services/google/oauth_loopback_receiver.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "utils/account_key.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTcpSocket>

#include <qcoro/qcoroabstractsocket.h>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// Client id and secret are given both to the server's options and to the service; a mismatch would
// make the token endpoint refuse the exchange.
const QString kClientId = QStringLiteral("test-client");
const QString kClientSecret = QStringLiteral("test-secret");
const QString kAnn = QStringLiteral("ann@zarvo.test");
const QString kBob = QStringLiteral("bob@zarvo.test");
const QString kNoSummary = QStringLiteral("nosum@zarvo.test");
const QString kAnnPlan = QStringLiteral("Ann's stored plan for Friday");

// Searches everything logged since the last clear, by the start of the line. Clear the log first
// when an earlier step could have written the same line.
bool logged(const QString &start)
{
    for (const QString &line : capturedLog()) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}

// What is kept of an HTTP reply. The status is 0 when no HTTP answer came at all.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// Waits for the reply, copies what is needed and then releases it. Network errors are not thrown:
// they show up as the status. The manager is the parent of the reply and so must live until this
// has finished.
QCoro::Task<Answer> fetch(QNetworkAccessManager &nam, QNetworkReply *reply)
{
    co_await reply;
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Location")};
    reply->deleteLater();
    Q_UNUSED(nam);
    co_return answer;
}

// Plays the user's browser against the stand-in's consent page: it loads the
// page, picks the account, presses "Allow" (or "Deny") and follows the
// redirect to the app's loopback address.
class FakeBrowser
{
public:
    // allow and deny press a button on the consent page, ignore never answers, and direct skips
    // the page and writes a raw request to the loopback address.
    enum class Mode { allow, deny, ignore, direct };

    Mode mode = Mode::allow;
    QString account;          // empty: the page's preselected account
    QByteArray directRequest; // Mode::direct: the raw request sent to the loopback; "{state}" is replaced
    QByteArray strayRequest;  // sent to the loopback before the consent, "{state}" replaced as above
    int strayStatus = -1;     // its answer's status; 0 when the connection closed without one
    QList<QUrl> opened;
    // -1 until an answer came; 0 when the consent page was unusable or the connection closed
    // without a status line.
    int callbackStatus = -1;
    QByteArray callbackBody;

    // Redirects are not followed, so that run() can read the address in the 302 and keep the
    // status of the callback as a reply of its own.
    FakeBrowser() { _nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    // Returns at once, as starting a real browser would. The coroutine is not awaited: it goes on
    // while the sign-in waits for its callback.
    bool open(const QUrl &url)
    {
        opened.append(url);
        if (mode != Mode::ignore)
            run(url);
        return true;
    }

private:
    // Takes the address by value, because the coroutine runs on after open() has returned and a
    // reference would be left dangling.
    QCoro::Task<> run(QUrl consent)
    {
        const QUrlQuery query(consent);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The stray request is finished, up to its disconnect, before the consent begins, so the
        // listener has surely dealt with it when the real callback arrives.
        if (!strayRequest.isEmpty()) {
            QByteArray request = strayRequest;
            request.replace("{state}", QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"),
                                                                                     QUrl::FullyDecoded)));
            QTcpSocket socket;
            const bool connected = co_await qCoro(socket).connectToHost(redirect.host(), quint16(redirect.port()));
            if (connected) {
                socket.write(request);
                co_await qCoro(socket).waitForDisconnected(std::chrono::seconds(20));
            }
            // Bytes that came in before the disconnect can still be read after it.
            const QByteArray answer = socket.readAll();
            // HTTP/1.1 404 Not Found splits at the blanks and the second part is the status. An
            // empty answer gives a single part and so 0.
            const QList<QByteArray> statusLine = answer.left(answer.indexOf('\r')).split(' ');
            strayStatus = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
        }
        if (mode == Mode::direct) {
            const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            // Event-driven: the app's listener runs on this same thread.
            QByteArray request = directRequest;
            request.replace("{state}", QUrl::toPercentEncoding(state));
            // On the heap, since the coroutine returns below while the connection is still open;
            // the disconnected handler deletes it.
            auto *socket = new QTcpSocket();
            // Shared by the handlers because the answer may arrive in several pieces, the last of
            // them only at the disconnect.
            auto answer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] { *answer += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, answer] {
                *answer += socket->readAll();
                const QList<QByteArray> statusLine = answer->left(answer->indexOf('\r')).split(' ');
                callbackStatus = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
                // The body starts after the blank line that ends the head, four bytes past the
                // place where \r\n\r\n begins.
                callbackBody = answer->mid(answer->indexOf("\r\n\r\n") + 4);
                socket->deleteLater();
            });
            socket->connectToHost(redirect.host(), quint16(redirect.port()));
            co_return;
        }
        const Answer page = co_await fetch(_nam, _nam.get(QNetworkRequest(consent)));
        // The page carries a hidden value that names this consent request, and the form must send
        // it back.
        static const QRegularExpression consentField(QStringLiteral("name=\"consent\" value=\"([^\"]+)\""));
        const auto match = consentField.match(QString::fromUtf8(page.body));
        // 0 rather than -1 tells a test that the browser did run but got no usable page.
        if (page.status != 200 || !match.hasMatch()) {
            callbackStatus = 0;
            co_return;
        }
        QByteArray form = "consent=" + QUrl::toPercentEncoding(match.captured(1)) + "&decision="
                          + (mode == Mode::allow ? "allow" : "deny");
        // Without an account field the page's preselected account is taken, which is Ann in these
        // tests.
        if (!account.isEmpty())
            form += "&account=" + QUrl::toPercentEncoding(account);
        // Resolving an absolute path keeps the host and port of the running server, which change
        // from start to start.
        QNetworkRequest post(consent.resolved(QUrl(QStringLiteral("/o/oauth2/v2/auth/consent"))));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        const Answer approved = co_await fetch(_nam, _nam.post(post, form));
        // Anything but a redirect ends here and leaves callbackStatus at -1.
        if (approved.status != 302)
            co_return;
        // The address comes percent-encoded in the header; fromEncoded() keeps it so, and the code
        // and state reach the app unchanged.
        const Answer callback = co_await fetch(_nam, _nam.get(QNetworkRequest(QUrl::fromEncoded(approved.location))));
        callbackStatus = callback.status;
        callbackBody = callback.body;
    }

    QNetworkAccessManager _nam;
};

} // namespace

class TestGoogleSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    // Kept in a field so that startServer() can start the server again with the same client,
    // accounts and clock.
    DevServerOptions _options;
    std::unique_ptr<DevServer> _server;
    std::unique_ptr<FakeBrowser> _browser;
    // Seconds added to the real time, separately for server and app. Moving only the app's clock
    // makes it think its token has expired while the server would still accept it; moving only the
    // server's does the reverse.
    qint64 _serverShiftSecs = 0;
    qint64 _clientShiftSecs = 0;
    NoProtection _noPrefsProtection;

    // Asks for the path each time, because it depends on the root that init() sets.
    QString tokenFile() const { return GoogleCalendarService::_tokenFile(); }

    // Empty when the file is missing or cannot be opened.
    QByteArray tokenFileBytes() const
    {
        QFile file(tokenFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeTokenFile(const QByteArray &bytes)
    {
        QFile file(tokenFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Protects the JSON the way the service reads it back. If protecting fails the result is
    // empty, and the test goes on with an empty file.
    static QByteArray seal(const QJsonObject &json)
    {
        return DataProtection::instance().protect(QJsonDocument(json).toJson()).value_or(QByteArray());
    }

    // The first column of the first row. -1 marks a failed query or no row, so that it cannot pass
    // for a count of 0.
    int scalar(const QString &sql) const
    {
        QSqlQuery q(_server->store().database());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // Counts the access tokens the server issued for a refresh token, which tells whether the app
    // renewed its token or used the one it had.
    int refreshGrants() const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM google_access_tokens WHERE grant_type = 'refresh_token'"));
    }

    // The next `count` requests to the path get this status, and after that the route answers
    // normally again. Tests rely on this when a second call has to succeed.
    void injectFault(const QString &path, int status, int count = 1)
    {
        _server->http().faults().add(path, count, Fault{.status = status, .delayMs = 0, .drop = false});
    }

    // A new service knows nothing but what is on disk, so making a second one plays the next start
    // of the app.
    std::unique_ptr<GoogleCalendarService> makeService()
    {
        auto service = std::make_unique<GoogleCalendarService>();
        service->setOAuthClientSource([] { return GoogleOAuthClient{kClientId, kClientSecret}; });
        return service;
    }

    std::unique_ptr<ZarvoProvider> makeProvider()
    {
        // Each provider gets a preference file of its own, while the token file is shared through
        // the root. A test that needs the same preferences across two starts passes a path to
        // providerWithGoogleClient() itself.
        static int serial = 0;
        return providerWithGoogleClient(_dir->filePath(QStringLiteral("prefs-%1.json").arg(++serial)),
                                        _noPrefsProtection, GoogleOAuthClient{kClientId, kClientSecret});
    }

    // waitFor() runs an event loop, which the fake browser and the server need in order to act on
    // this thread.
    static bool signIn(GoogleCalendarService &service) { return QCoro::waitFor(service.signIn()); }

    // The labels in the stand-in's vault copy of an account, opened with its
    // passphrase: the copy seals each entry whole.
    QStringList vaultCopyLabels(const QString &account, const QString &passphrase)
    {
        // Reads the server's table directly, past the app. An entry that lacks a salt or does not
        // open with this passphrase is left out, so a wrong passphrase gives an empty list and no
        // error.
        QSqlQuery q(_server->store().database());
        q.prepare(QStringLiteral("SELECT credentials FROM vault_copies WHERE account = ?"));
        q.addBindValue(account.toLower());
        QStringList out;
        if (q.exec() && q.next()) {
            for (const QJsonValue &v : QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array()) {
                const QString id = v.toObject().value(QStringLiteral("id")).toString();
                const QString sealed = v.toObject().value(QStringLiteral("sealed")).toString();
                // The salt travels inside the sealed text, so the key can be derived from the
                // passphrase and the entry alone.
                const std::optional<QByteArray> salt = VaultSeal::saltOf(sealed);
                if (!salt)
                    continue;
                // Keys are kept by passphrase and salt, because the tests poll this method in a
                // loop and would otherwise derive the same key each time.
                if (!_copyKeys.contains(passphrase + QString::fromLatin1(salt->toHex())))
                    _copyKeys.insert(passphrase + QString::fromLatin1(salt->toHex()), *VaultSeal::derive(passphrase, *salt));
                // The context holds the entry's id and must equal the one used for sealing, or the
                // text will not open.
                const std::optional<QString> whole = VaultSeal::open(
                    _copyKeys.value(passphrase + QString::fromLatin1(salt->toHex())), sealed, VaultSeal::fieldContext(id, "entry"));
                if (whole)
                    out << QJsonDocument::fromJson(whole->toUtf8()).object().value(QStringLiteral("label")).toString();
            }
        }
        return out;
    }
    // May outlive a test, since a key depends on nothing but the passphrase and salt it is filed
    // under.
    QHash<QString, VaultSeal::Key> _copyKeys;

    // (Re)starts the stand-in with the options of init(), on this database and port.
    void startServer(const QString &databasePath = QStringLiteral(":memory:"), quint16 port = 0)
    {
        // The old server goes first, so that its port and database file are free when the new one
        // asks for the same. Port 0 lets the system choose.
        _server.reset();
        DevServerOptions options = _options;
        options.databasePath = databasePath;
        options.port = port;
        _server = std::make_unique<DevServer>(options);
        QVERIFY2(_server->start(), qPrintable(_server->errorString()));
        // The app takes its addresses from here, so they must be set again after every start: the
        // port may be a new one.
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));
    }

    // Requests the stand-in refused with 401, from its log.
    static QStringList refusals()
    {
        // The log writes method, path and status after the tag, so the third word is the status.
        static const QRegularExpression refused(QStringLiteral("^\\[DevServer\\] \\S+ \\S+ 401"));
        return capturedLog().filter(refused);
    }

    // Ann signed in once on the store at `storePath`: her token file is on
    // disk and her page, saved under her keys, holds kAnnPlan.
    void seedStoredAccount(const QString &storePath)
    {
        // A database file and not :memory:, because the tokens issued now must still be known
        // after the restart at the end.
        const QString database = _dir->filePath(QStringLiteral("standin-seed.sqlite"));
        startServer(database);
        signInAs(kAnn);
        // Uses the given store, so that a later provider on the same path finds this account's
        // data.
        auto first = providerWithGoogleClient(storePath, _noPrefsProtection, GoogleOAuthClient{kClientId, kClientSecret});
        first->init();
        QTRY_VERIFY(first->isInitialized());
        // The first sync has to be over before the page is edited, so that the two do not mix.
        QTRY_VERIFY(!first->isSyncingAfterLogin());
        first->memo().updateMemo(kAnnPlan);
        first->memo().savePagesNow();
        // Waits for the page to be on disk; the next provider reads it from there and not from
        // this object.
        first->storage().prefs().waitForWrites();
        first->dispose();
        first.reset();
        // A fresh start of the stand-in on the same database: answers to the
        // first start's requests still in flight never reach the next log.
        startServer(database, _server->port());
    }

    // The next start on that store, with the window's root deferring the
    // network work; checks the home state it reaches before any request.
    std::unique_ptr<ZarvoProvider> startWithStoredAccount(const QString &storePath)
    {
        auto provider = providerWithGoogleClient(storePath, _noPrefsProtection, GoogleOAuthClient{kClientId, kClientSecret});
        // Must come before init(), which decides whether the first sync runs at once.
        provider->setDeferStartupSync(true);
        // From here on the log holds only what this start does, which the check for no server
        // lines below depends on.
        capturedLog().clear();
        provider->init();
        // The QTest macros leave the enclosing function with a plain return, which would not
        // compile in one that returns a pointer. The lambda takes the return, so after a failure
        // the provider is still handed back and the caller has to ask QTest::currentTestFailed().
        [&] {
            QTRY_VERIFY(provider->isInitialized());
            // Everything so far came from the disk: the stand-in saw nothing.
            QCOMPARE(standInLines(), QStringList());
            QVERIFY(!provider->needsLogin());
            QVERIFY(provider->session().isGoogleSignedIn());
            QCOMPARE(provider->userEmail(), std::optional<QString>(kAnn));
            QVERIFY(provider->memo().memoText().contains(kAnnPlan));
            QVERIFY(provider->session().startupProbePending());
            QVERIFY(provider->startupSyncPending());
        }();
        return provider;
    }

    static QStringList standInLines() { return capturedLog().filter(QStringLiteral("[DevServer] ")); }

    // Index of the first log line starting with `start`; -1 when none.
    static qsizetype firstLine(const QString &start)
    {
        // The position, and not mere presence, lets a test check in which order things happened.
        const QStringList &log = capturedLog();
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log.at(i).startsWith(start))
                return i;
        }
        return -1;
    }

    // A signed-in account whose sealed token file is on disk.
    void signInAs(const QString &email)
    {
        // The service is gone when this returns and only its token file remains. A failure in here
        // does not stop the calling test.
        _browser->account = email;
        auto service = makeService();
        QVERIFY(signIn(*service));
        QCOMPARE(service->email(), std::optional<QString>(email));
        QVERIFY(QFile::exists(tokenFile()));
    }

private Q_SLOTS:
    // The keyring is switched off before DataProtection is first used. The clock reads the shift
    // at every call, so a test may change it at any moment.
    void initTestCase()
    {
        qputenv("ZARVO_KEYRING", "off");
        startLogCapture();
        Clock::setSource([this] { return QDateTime::currentDateTime().addSecs(_clientShiftSecs); });
    }

    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // The root comes first: whatever asks AppPaths for a folder from here on gets this test's
        // own.
        AppPaths::setRootForTests(_dir->path());
        QVERIFY(QCoro::waitFor(DataProtection::instance().ensureReady()));
        capturedLog().clear();
        _serverShiftSecs = 0;
        _clientShiftSecs = 0;
        // One value for the whole process, which consentWaitIsBounded() lowers, so each test
        // starts by setting it again.
        GoogleCalendarService::consentTimeout() = std::chrono::seconds(20);

        const QString accounts = _dir->filePath(QStringLiteral("accounts.json"));
        QFile file(accounts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Undefined leaves the calendar summary out, while Null writes the key with null. The
        // accounts differ in this, as the name shown after sign-in depends on it.
        const auto seed = [](const QString &email, const QString &name, const QJsonValue &summary) {
            QJsonObject account{{QStringLiteral("email"), email}, {QStringLiteral("name"), name}};
            if (!summary.isUndefined())
                account.insert(QStringLiteral("calendarSummary"), summary);
            return account;
        };
        const QJsonArray seeds{seed(kAnn, QStringLiteral("Ann"), QJsonValue::Undefined),
                               seed(kBob, QStringLiteral("Bob"), QStringLiteral("Bob's calendar")),
                               seed(kNoSummary, QStringLiteral("No Summary"), QJsonValue::Null)};
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"), seeds}}).toJson());
        // Closed before the server starts, so the accounts are on disk when it reads them.
        file.close();

        _options = DevServerOptions{};
        _options.googleClientId = kClientId;
        _options.googleClientSecret = kClientSecret;
        _options.googleAccountsPath = accounts;
        // Reads the shift at each call too, so moving _serverShiftSecs takes effect on the running
        // server.
        _options.clock = [this] { return QDateTime::currentDateTimeUtc().addSecs(_serverShiftSecs); };
        startServer();

        _browser = std::make_unique<FakeBrowser>();
        // Goes through the field, so a test may change mode and account on the current browser
        // between two sign-ins.
        BrowserOpener::setForTests([this](const QUrl &url) { return _browser->open(url); });
    }

    void cleanup()
    {
        // The hook uses _browser and is therefore removed before the browser is destroyed.
        // Likewise the root is reset before its folder is deleted.
        BrowserOpener::setForTests({});
        Endpoints::setForTests({});
        _browser.reset();
        _server.reset();
        AppPaths::setRootForTests(QString());
        _dir.reset();
    }

    void cleanupTestCase()
    {
        // The source refers to this object and must not outlive it.
        Clock::setSource({});
        stopLogCapture();
    }

    // ------------------------------------------------------------ consent

    void interactiveSignInSealsTheToken()
    {
        auto service = makeService();
        QVERIFY(signIn(*service));
        QVERIFY(service->authClient());
        QVERIFY(service->calendar());
        QCOMPARE(service->email(), std::optional<QString>(kAnn));
        QCOMPARE(service->name(), std::optional<QString>(QStringLiteral("Ann")));
        // signIn() may return before the browser has read its page, so the status is polled for.
        QTRY_COMPARE(_browser->callbackStatus, 200);
        QVERIFY(_browser->callbackBody.contains("Application has successfully obtained access credentials"));

        // The consent address carries exactly the parameters of the flow.
        QCOMPARE(_browser->opened.size(), 1);
        const QUrl consent = _browser->opened.first();
        QCOMPARE(consent.path(), QStringLiteral("/o/oauth2/v2/auth"));
        const QUrlQuery query(consent);
        QStringList keys;
        for (const auto &item : query.queryItems())
            keys.append(item.first);
        // Compares the whole list, so an extra parameter fails the test as a missing or reordered
        // one does.
        QCOMPARE(keys, (QStringList{"client_id", "response_type", "redirect_uri", "scope", "code_challenge",
                                    "code_challenge_method", "state"}));
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(redirect.path().isEmpty());
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 GoogleCalendarService::scopes().join(QLatin1Char(' ')));
        QCOMPARE(query.queryItemValue(QStringLiteral("state")).size(), 32);
        // A SHA-256 digest has 256 bits; at 6 bits a character in Base64 without padding that
        // makes 43 characters.
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);

        // The listener took one callback and is gone.
        QTcpSocket late;
        // A refused connection on the port of the redirect shows that the listener has closed.
        late.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
        QVERIFY(!late.waitForConnected(2000));

        // At rest the token is sealed: neither token appears, the file is
        // not JSON and only its owner may read it.
        const QByteArray raw = tokenFileBytes();
        // The tokens are taken from memory, to be looked for in the raw file below and then
        // compared with its opened content.
        const GoogleCredentials &c = service->authClient()->credentials();
        QVERIFY(!c.accessToken.isEmpty() && !c.refreshToken.isEmpty());
        QVERIFY(!raw.contains(c.accessToken.toUtf8()));
        QVERIFY(!raw.contains(c.refreshToken.toUtf8()));
        QVERIFY(!raw.contains(kAnn.toUtf8()));
        QVERIFY(QJsonDocument::fromJson(raw).isNull());
        // Masks out all but the read rights of group and others, and nothing may be left.
        QCOMPARE(QFile::permissions(tokenFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const auto opened = DataProtection::instance().unprotect(raw);
        QVERIFY(opened);
        const QJsonObject json = QJsonDocument::fromJson(*opened).object();
        QCOMPARE(json.value(QStringLiteral("data")).toString(), c.accessToken);
        QCOMPARE(json.value(QStringLiteral("refreshToken")).toString(), c.refreshToken);
        QCOMPARE(json.value(QStringLiteral("type")).toString(), QStringLiteral("Bearer"));
        // The Z marks the time as UTC; as a local time the expiry would shift with the time zone.
        QVERIFY(json.value(QStringLiteral("expiry")).toString().endsWith(QLatin1Char('Z')));
        QCOMPARE(json.value(QStringLiteral("email")).toString(), kAnn);
        QVERIFY(logged(QStringLiteral("[GoogleAuth] Token saved")));
    }

    // The name shown is the summary of the primary calendar; when the calendar gives none, the
    // email takes its place.
    void signInPicksTheChosenAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::newRow("summary is the name") << kBob << kBob << QStringLiteral("Bob's calendar");
        QTest::newRow("no summary: name is the email") << kNoSummary << kNoSummary << kNoSummary;
    }

    void signInPicksTheChosenAccount()
    {
        QFETCH(QString, account);
        QFETCH(QString, email);
        QFETCH(QString, name);
        _browser->account = account;
        auto service = makeService();
        QVERIFY(signIn(*service));
        QCOMPARE(service->email(), std::optional<QString>(email));
        QCOMPARE(service->name(), std::optional<QString>(name));
    }

    // The identity is looked for in the primary calendar, then in user info, and at last fixed
    // words stand in. The sign-in succeeds in either row, because the tokens themselves were
    // granted.
    void failedLookupTakesIdentityFromUserInfo_data()
    {
        QTest::addColumn<bool>("userInfoFails");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::newRow("user info answers") << false << kAnn << QStringLiteral("Ann");
        QTest::newRow("user info fails too") << true << QStringLiteral("Connected") << QStringLiteral("Google User");
    }

    void failedLookupTakesIdentityFromUserInfo()
    {
        QFETCH(bool, userInfoFails);
        QFETCH(QString, email);
        QFETCH(QString, name);
        // One fault is enough: the sign-in turns to the next source and does not ask the calendar
        // again.
        injectFault(QStringLiteral("/calendar/v3/calendars/primary"), 500);
        if (userInfoFails)
            injectFault(QStringLiteral("/oauth2/v3/userinfo"), 500);
        auto service = makeService();
        QVERIFY(signIn(*service));
        QCOMPARE(service->email(), std::optional<QString>(email));
        QCOMPARE(service->name(), std::optional<QString>(name));
        QVERIFY(QFile::exists(tokenFile()));
    }

    // These requests carry the right state, so each counts as the answer of the browser and ends
    // the sign-in with a failure, unlike the stray requests further below.
    void badCallbackFailsTheFlow_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("consent error") << QByteArray("GET /?error=access_denied&state={state} HTTP/1.1\r\n\r\n");
        QTest::newRow("no code") << QByteArray("GET /?state={state} HTTP/1.1\r\n\r\n");
        QTest::newRow("empty code") << QByteArray("GET /?code=&state={state} HTTP/1.1\r\n\r\n");
        // %2F is a slash inside the code. This one looks right and fails only when the server is
        // asked to exchange it.
        QTest::newRow("unknown code") << QByteArray("GET /?code=4%2Fnope&state={state} HTTP/1.1\r\n\r\n");
    }

    void badCallbackFailsTheFlow()
    {
        QFETCH(QByteArray, request);
        _browser->mode = FakeBrowser::Mode::direct;
        _browser->directRequest = request;
        auto service = makeService();
        QVERIFY(!signIn(*service));
        QVERIFY(!service->authClient());
        // The listener answers 500 with an empty body, and no token file is written.
        QTRY_COMPARE(_browser->callbackStatus, 500);
        QVERIFY(_browser->callbackBody.isEmpty());
        QVERIFY(logged(QStringLiteral("[GoogleAuth] Desktop sign-in error: ")));
        QVERIFY(!QFile::exists(tokenFile()));
    }

    // Requests that are not the callback with our state cannot end the
    // sign-in: each is answered and closed, and the browser's callback that
    // follows still signs in.
    void strayRequestsAreAnsweredAndIgnored_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong state") << QByteArray("GET /?code=abc&state=notours HTTP/1.1\r\nHost: x\r\n\r\n") << 404;
        QTest::newRow("no state") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n") << 404;
        // Even with the right state only a GET counts as the callback.
        QTest::newRow("not a GET") << QByteArray("POST /?code=abc&state={state} HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                                   << 404;
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 400;
        // 20 * 1024 = 20480 bytes of padding go over the listener's limit for a request head,
        // although state and code would fit.
        QTest::newRow("20 KB header") << "GET /?code=abc&state={state} HTTP/1.1\r\nX-Pad: " + QByteArray(20 * 1024, 'a')
                                             + "\r\n\r\n"
                                      << 431;
    }

    void strayRequestsAreAnsweredAndIgnored()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // The mode stays at allow, so after the stray request the browser carries out the normal
        // consent.
        _browser->strayRequest = request;
        auto service = makeService();
        QVERIFY(signIn(*service));
        QCOMPARE(service->email(), std::optional<QString>(kAnn));
        QTRY_COMPARE(_browser->callbackStatus, 200);
        // An oversized head may be cut off by a reset before its answer is read.
        QVERIFY2(_browser->strayStatus == status || (status == 431 && _browser->strayStatus == 0),
                 qPrintable(QString::number(_browser->strayStatus)));
    }

    // A failed sign-in leaves the client in memory untouched, but the token file is already gone
    // by then.
    void deniedConsentKeepsTheEarlierSession()
    {
        auto service = makeService();
        QVERIFY(signIn(*service));
        _browser->mode = FakeBrowser::Mode::deny;
        QVERIFY(!signIn(*service));
        // Still signed in for this run, but the next start asks again.
        QVERIFY(service->authClient());
        QCOMPARE(service->email(), std::optional<QString>(kAnn));
        // Asks the server for real, so the token kept in memory is shown to work and not merely to
        // exist.
        QVERIFY(QCoro::waitFor(service->getAccessToken()));
        QVERIFY(!QFile::exists(tokenFile()));
    }

    void consentWaitIsBounded()
    {
        // Short, so that the test ends soon; init() puts the usual limit back for the next one.
        GoogleCalendarService::consentTimeout() = std::chrono::milliseconds(300);
        _browser->mode = FakeBrowser::Mode::ignore;
        auto service = makeService();
        QVERIFY(!signIn(*service));
        QVERIFY(logged(QStringLiteral("[GoogleAuth] Desktop sign-in error: no answer from the browser")));
        // The browser never answered, but the opened address still tells which port the app
        // listened on. After the timeout it must be closed as well.
        const QUrl redirect(QUrlQuery(_browser->opened.first()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QTcpSocket late;
        late.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
        QVERIFY(!late.waitForConnected(2000));
    }

    // An empty client is refused before anything is shown to the user, so no address reaches the
    // browser.
    void unconfiguredClientFailsWithoutABrowser()
    {
        auto service = std::make_unique<GoogleCalendarService>();
        service->setOAuthClientSource([] { return GoogleOAuthClient{}; });
        QVERIFY(!signIn(*service));
        QVERIFY(_browser->opened.isEmpty());
    }

    // ------------------------------------------------------------ silent sign-in

    void silentSignInFromTheSealedFile()
    {
        signInAs(kBob);
        // Kept for comparison: a silent sign-in with a valid token must leave the file byte for
        // byte as it was and ask for no new token.
        const QByteArray before = tokenFileBytes();
        capturedLog().clear();
        auto service = makeService();
        QVERIFY(QCoro::waitFor(service->tryAutoSignIn()));
        QCOMPARE(service->email(), std::optional<QString>(kBob));
        QCOMPARE(service->name(), std::optional<QString>(QStringLiteral("Bob's calendar")));
        QVERIFY(logged(QStringLiteral("[GoogleAuth] Desktop auto sign-in success: bob@zarvo.test")));
        QCOMPARE(tokenFileBytes(), before);
        QCOMPARE(refreshGrants(), 0);
    }

    void expiredAccessTokenIsRenewedOnce()
    {
        signInAs(kAnn);
        const QByteArray before = tokenFileBytes();
        // Two hours ahead the token has run out for the app, so it renews before its first
        // request.
        _clientShiftSecs = 2 * 3600;
        auto service = makeService();
        QVERIFY(QCoro::waitFor(service->tryAutoSignIn()));
        QCOMPARE(refreshGrants(), 1);
        // The renewed token lives in memory only.
        QCOMPARE(tokenFileBytes(), before);
        // The second use must take the renewed token from memory, so the count of renewals stays
        // at 1.
        const auto token = QCoro::waitFor(service->getAccessToken());
        QVERIFY(token);
        QCOMPARE(*token, service->authClient()->accessToken());
        QCOMPARE(refreshGrants(), 1);
    }

    // No row ends signed in, but only a token that lacks the email scope loses its file. A server
    // that is down or a renewal that is refused leaves the file in place.
    void silentSignInOutcomes_data()
    {
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<bool>("revokeRefresh");
        QTest::addColumn<bool>("fileStays");
        QTest::addColumn<QString>("log");
        QTest::newRow("user info 401") << "/oauth2/v3/userinfo" << 401 << false << false
                                       << "[GoogleAuth] Token missing email scope, need re-auth";
        QTest::newRow("probe unavailable") << "/calendar/v3/calendars/primary" << 503 << false << true
                                           << "[GoogleAuth] Token expired, need re-auth: ";
        QTest::newRow("renewal refused") << "" << 0 << true << true << "[GoogleAuth] Token expired, need re-auth: ";
    }

    void silentSignInOutcomes()
    {
        QFETCH(QString, faultPath);
        QFETCH(int, faultStatus);
        QFETCH(bool, revokeRefresh);
        QFETCH(bool, fileStays);
        QFETCH(QString, log);
        signInAs(kAnn);
        if (!faultPath.isEmpty())
            injectFault(faultPath, faultStatus);
        // Two things are needed for a refused renewal: the server forgets the refresh token, and
        // the app's clock moves on so that it tries to renew at all.
        if (revokeRefresh) {
            QSqlQuery(_server->store().database()).exec(QStringLiteral("DELETE FROM google_refresh_tokens"));
            _clientShiftSecs = 2 * 3600;
        }
        // signInAs() wrote to the same log, and only the lines of the silent sign-in count here.
        capturedLog().clear();
        auto service = makeService();
        QVERIFY(!QCoro::waitFor(service->tryAutoSignIn()));
        QVERIFY(!service->authClient());
        QVERIFY(!service->calendar());
        QCOMPARE(QFile::exists(tokenFile()), fileStays);
        QVERIFY2(logged(log), qPrintable(capturedLog().join(QLatin1Char('\n'))));
    }

    // The file is deleted only when it opens and parses but a token is null or not text. If it
    // cannot be opened or parsed, or its type or date is not understood, it is kept.
    void tokenFileContents_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<bool>("fileStays");
        QTest::addColumn<QString>("log");
        // Complete and far from expiry, so each row made from it fails for the one field it
        // changes.
        const QJsonObject good{{"type", "Bearer"}, {"data", "x"}, {"expiry", "2099-01-01T00:00:00.000Z"},
                               {"refreshToken", "r"}, {"email", QJsonValue::Null}, {"name", QJsonValue::Null}};
        QJsonObject nullRefresh = good;
        nullRefresh.insert("refreshToken", QJsonValue::Null);
        QJsonObject numberData = good;
        numberData.insert("data", 12);
        QJsonObject badExpiry = good;
        badExpiry.insert("expiry", "tomorrow");
        QJsonObject otherType = good;
        otherType.insert("type", "MAC");
        const auto json = [](const QJsonObject &o) { return QJsonDocument(o).toJson(); };
        QTest::newRow("refresh token null") << json(nullRefresh) << true << false
                                            << "[GoogleAuth] Corrupted token file — deleting";
        QTest::newRow("token not a text") << json(numberData) << true << false
                                          << "[GoogleAuth] Corrupted token file — deleting";
        QTest::newRow("expiry not a date") << json(badExpiry) << true << true
                                           << "[GoogleAuth] Desktop auto sign-in failed: ";
        QTest::newRow("not Bearer") << json(otherType) << true << true << "[GoogleAuth] Desktop auto sign-in failed: ";
        QTest::newRow("bad JSON") << QByteArray("{\"type\":") << true << true
                                  << "[GoogleAuth] Desktop auto sign-in failed: ";
        // Written to disk as it is, without protection, and it is not JSON either.
        QTest::newRow("foreign bytes") << QByteArray("\x01\x02garbage") << false << true
                                       << "[GoogleAuth] Desktop auto sign-in failed: ";
    }

    void tokenFileContents()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sealed);
        QFETCH(bool, fileStays);
        QFETCH(QString, log);
        writeTokenFile(sealed ? DataProtection::instance().protect(content).value() : content);
        auto service = makeService();
        QVERIFY(!QCoro::waitFor(service->tryAutoSignIn()));
        QVERIFY(!service->authClient());
        QCOMPARE(QFile::exists(tokenFile()), fileStays);
        QVERIFY2(logged(log), qPrintable(capturedLog().join(QLatin1Char('\n'))));
    }

    // Having no file is the normal state of a first start: it is not logged as an error and no
    // token is asked for.
    void noTokenFileAsksNothing()
    {
        auto service = makeService();
        QVERIFY(!QCoro::waitFor(service->tryAutoSignIn()));
        QVERIFY(capturedLog().filter(QStringLiteral("[GoogleAuth]")).isEmpty());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM google_access_tokens")), 0);
    }

    // A file that holds bare JSON is still accepted, and the silent sign-in writes it back in
    // protected form.
    void plainFileOfEarlierInstallIsReadAndSealed()
    {
        signInAs(kAnn);
        const auto opened = DataProtection::instance().unprotect(tokenFileBytes());
        QVERIFY(opened);
        // Puts the opened JSON back in place of the sealed bytes, which is how such a file looks
        // on disk.
        writeTokenFile(*opened);
        auto service = makeService();
        QVERIFY(QCoro::waitFor(service->tryAutoSignIn()));
        QCOMPARE(service->email(), std::optional<QString>(kAnn));
        const QByteArray raw = tokenFileBytes();
        // No longer readable as JSON, yet it opens with the protection: the file was replaced, not
        // just read.
        QVERIFY(QJsonDocument::fromJson(raw).isNull());
        QVERIFY(DataProtection::instance().unprotect(raw));
    }

    // ------------------------------------------------------------ access token

    void accessTokenProbeFailureKeepsTheSession()
    {
        auto service = makeService();
        QVERIFY(signIn(*service));
        // getAccessToken() tries the token on the calendar before handing it out. The fault hits
        // that one probe, so the call gives no token, but the session stays and the next call
        // succeeds.
        injectFault(QStringLiteral("/calendar/v3/calendars/primary"), 503);
        QVERIFY(!QCoro::waitFor(service->getAccessToken()));
        QVERIFY(logged(QStringLiteral("[GoogleAuth] Desktop token refresh probe failed: ")));
        QVERIFY(service->authClient());
        QVERIFY(QCoro::waitFor(service->getAccessToken()));
    }

    // Memory and disk are cleared together; a file left behind would sign the user in again at the
    // next start.
    void signOutForgetsEverything()
    {
        auto service = makeService();
        QVERIFY(signIn(*service));
        QCoro::waitFor(service->signOut());
        QVERIFY(!service->authClient());
        QVERIFY(!service->calendar());
        QVERIFY(!service->email());
        QVERIFY(!service->name());
        QVERIFY(!QFile::exists(tokenFile()));
        QVERIFY(!QCoro::waitFor(service->getAccessToken()));
    }

    // ------------------------------------------------------------ loopback receiver

    void receiverTakesTheFirstCompleteRequestOnly()
    {
        OAuthLoopbackReceiver receiver;
        QVERIFY(receiver.listen());
        // Set before any request can arrive, since the receiver tells the callback from other
        // requests by this value.
        receiver.setExpectedState("s");
        QCOMPARE(receiver.redirectUri().host(), QStringLiteral("127.0.0.1"));
        // A browser's spare connection that sends nothing does not count.
        QTcpSocket idle;
        idle.connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
        QVERIFY(idle.waitForConnected(2000));
        QTcpSocket real;
        real.connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
        QVERIFY(real.waitForConnected(2000));
        // %2F has to come out as a slash, so the code expected below is a/b.
        real.write("GET /?code=a%2Fb&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto result = QCoro::waitFor(receiver.waitForRequest(std::chrono::seconds(10)));
        QCOMPARE(result.outcome, OAuthLoopbackReceiver::Outcome::request);
        QCOMPARE(result.method, QByteArray("GET"));
        QCOMPARE(result.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("a/b"));
        // The browser's answer waits for this call: the receiver delivers the request first and
        // its caller decides how it ended.
        receiver.respond(true);
        QTRY_VERIFY(real.bytesAvailable() > 0 || real.state() == QAbstractSocket::UnconnectedState);
        // The answer may already be in the buffer. Then waitForReadyRead() sees nothing new come
        // in, and the second condition holds.
        QVERIFY(real.waitForReadyRead(2000) || real.bytesAvailable() > 0);
        QVERIFY(real.readAll().startsWith("HTTP/1.1 200 OK"));
        QTcpSocket late;
        late.connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
        // One callback was taken, so the port no longer accepts connections.
        QVERIFY(!late.waitForConnected(2000));
    }

    void silentConnectionsAreClosedSoTheBrowserGetsIn()
    {
        // A limit shared by all receivers. The guard puts it back even when a failed check leaves
        // the test early.
        OAuthLoopbackReceiver::connectionIdleLimit() = std::chrono::milliseconds(200);
        const auto restore = qScopeGuard([] { OAuthLoopbackReceiver::connectionIdleLimit() = std::chrono::seconds(10); });
        OAuthLoopbackReceiver receiver;
        QVERIFY(receiver.listen());
        receiver.setExpectedState("s");
        // Half-sent requests fill every slot ...
        std::vector<std::unique_ptr<QTcpSocket>> half;
        for (int i = 0; i < OAuthLoopbackReceiver::kMaxConnections; ++i) {
            half.push_back(std::make_unique<QTcpSocket>());
            half.back()->connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
            QVERIFY(half.back()->waitForConnected(5000));
            // The blank line that ends the head is missing, so each of these requests stays
            // incomplete and holds its place.
            half.back()->write("GET /?code=x&state=s HTTP/1.1\r\n");
        }
        // ... until the idle limit closes them.
        for (const auto &socket : half)
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 20000);
        QTcpSocket real;
        real.connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
        QVERIFY(real.waitForConnected(5000));
        real.write("GET /?code=abc&state=s HTTP/1.1\r\n\r\n");
        const auto result = QCoro::waitFor(receiver.waitForRequest(std::chrono::seconds(30)));
        QCOMPARE(result.outcome, OAuthLoopbackReceiver::Outcome::request);
        QCOMPARE(result.query.queryItemValue(QStringLiteral("code")), QStringLiteral("abc"));
    }

    void aFullReceiverMakesRoomForTheCallback()
    {
        // The idle limit stays long: the callback must get in while every
        // slot is held by a silent connection that has not timed out.
        OAuthLoopbackReceiver receiver;
        QVERIFY(receiver.listen());
        receiver.setExpectedState("s");
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Fills every place, so the connection made after the loop gets in only if one of these is
        // given up.
        for (int i = 0; i < OAuthLoopbackReceiver::kMaxConnections; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
            QVERIFY(idle.back()->waitForConnected(5000));
            // The newest ones have spoken, half a request each; the first is silent.
            if (i > 0) {
                // Cut off in the middle of the request line, so this too is a connection that has
                // not delivered a request.
                idle.back()->write("GET /?state=");
                QVERIFY(idle.back()->waitForBytesWritten(5000));
            }
        }
        // Let the receiver take every one of them in before the callback comes.
        QTest::qWait(0);
        QTcpSocket real;
        real.connectToHost(QStringLiteral("127.0.0.1"), receiver.port());
        QVERIFY(real.waitForConnected(5000));
        real.write("GET /?code=abc&state=s HTTP/1.1\r\n\r\n");
        const auto result = QCoro::waitFor(receiver.waitForRequest(std::chrono::seconds(30)));
        QCOMPARE(result.outcome, OAuthLoopbackReceiver::Outcome::request);
        QCOMPARE(result.query.queryItemValue(QStringLiteral("code")), QStringLiteral("abc"));
        receiver.respond(true);
        QTRY_VERIFY_WITH_TIMEOUT(real.bytesAvailable() > 0, 10000);
        QVERIFY(real.readAll().startsWith("HTTP/1.1 200 OK"));
    }

    void receiverCancelEndsTheWait()
    {
        OAuthLoopbackReceiver receiver;
        QVERIFY(receiver.listen());
        // The wait below turns the event loop, in which this timer fires after 50 ms, long before
        // the 30 s are up. Cancelling has an outcome of its own.
        QTimer::singleShot(50, &receiver, [&receiver] { receiver.cancel(); });
        const auto result = QCoro::waitFor(receiver.waitForRequest(std::chrono::seconds(30)));
        QCOMPARE(result.outcome, OAuthLoopbackReceiver::Outcome::cancelled);
    }

    // ------------------------------------------------------------ the stand-in's Google

    void standInTokenEndpoint_data()
    {
        // The first column names the one thing that is spoiled in an otherwise good exchange;
        // empty means nothing is.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("good exchange") << "" << 200 << "";
        QTest::newRow("used code") << "reuse" << 400 << "invalid_grant";
        QTest::newRow("wrong verifier") << "verifier" << 400 << "invalid_grant";
        QTest::newRow("other redirect") << "redirect" << 400 << "invalid_grant";
        QTest::newRow("unknown code") << "code" << 400 << "invalid_grant";
        QTest::newRow("wrong secret") << "secret" << 401 << "invalid_client";
        QTest::newRow("unknown grant") << "grant" << 400 << "unsupported_grant_type";
        QTest::newRow("unknown refresh token") << "refresh" << 400 << "invalid_grant";
    }

    void standInTokenEndpoint()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, error);
        QNetworkAccessManager nam;
        nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // The challenge is the SHA-256 of the verifier in URL-safe Base64 without padding. The
        // server must work out the same from the verifier sent later.
        const QByteArray verifier(64, 'v');
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // Nothing ever connects to this address: the test only reads it back from the redirect.
        const QString redirect = QStringLiteral("http://127.0.0.1:9");
        QUrl consent = Endpoints::current().googleAuthorize;
        // All values go in through one call of arg(). Chained calls would take the %3A and %2F of
        // the encoded address for placeholders.
        consent.setQuery(QStringLiteral("client_id=%1&response_type=code&redirect_uri=%2&scope=email&code_challenge=%3"
                                        "&code_challenge_method=S256&state=st")
                             .arg(kClientId, QString::fromLatin1(QUrl::toPercentEncoding(redirect)),
                                  QString::fromLatin1(challenge)));
        const Answer page = QCoro::waitFor(fetch(nam, nam.get(QNetworkRequest(consent))));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Allow"));
        QVERIFY(page.body.contains("ann@zarvo.test"));
        // Finds the hidden value of the consent page, as FakeBrowser::run() does, and sends it
        // back with the approval.
        const auto match = QRegularExpression(QStringLiteral("name=\"consent\" value=\"([^\"]+)\"")).match(QString::fromUtf8(page.body));
        QVERIFY(match.hasMatch());
        QNetworkRequest post(consent.resolved(QUrl(QStringLiteral("/o/oauth2/v2/auth/consent"))));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        const Answer approved = QCoro::waitFor(fetch(nam, nam.post(post, "decision=allow&consent=" + match.captured(1).toLatin1())));
        QCOMPARE(approved.status, 302);
        const QUrlQuery back(QUrl::fromEncoded(approved.location));
        // The state must come back unchanged, since the app recognises its own callback by it.
        QCOMPARE(back.queryItemValue(QStringLiteral("state")), QStringLiteral("st"));
        const QString code = back.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        QVERIFY(!code.isEmpty());

        // Uses the function of the app's own client, so the form is encoded just as in a real
        // sign-in.
        const auto exchange = [&](const QList<QPair<QString, QString>> &fields) {
            return QCoro::waitFor(GoogleAuthClient::postForm(&nam, Endpoints::current().googleToken, fields, 10000));
        };
        // Each condition replaces one field for its row and leaves the others right, so the
        // refusal can only come from that field.
        QList<QPair<QString, QString>> fields{
            {"client_id", kClientId},
            {"client_secret", change == "secret" ? QStringLiteral("nope") : kClientSecret},
            {"code", change == "code" ? QStringLiteral("4/unknown") : code},
            {"code_verifier", change == "verifier" ? QString(64, QLatin1Char('w')) : QString::fromLatin1(verifier)},
            {"grant_type", change == "grant" ? QStringLiteral("password") : QStringLiteral("authorization_code")},
            {"redirect_uri", change == "redirect" ? QStringLiteral("http://127.0.0.1:10") : redirect}};
        // A different kind of request, so the whole form is replaced and the code obtained above
        // goes unused.
        if (change == "refresh")
            fields = {{"client_id", kClientId}, {"client_secret", kClientSecret}, {"refresh_token", "1//unknown"},
                      {"grant_type", "refresh_token"}};
        HttpResult result = exchange(fields);
        // The first exchange has to succeed; it is the same code sent a second time that must be
        // refused.
        if (change == "reuse") {
            QCOMPARE(result.status, 200);
            result = exchange(fields);
        }
        QCOMPARE(result.status, status);
        const QJsonObject reply = QJsonDocument::fromJson(result.body).object();
        // A good reply must hold what the app needs to keep a session, the refresh token among
        // them; a refusal names its reason in the error field.
        if (status == 200) {
            QCOMPARE(reply.value(QStringLiteral("token_type")).toString(), QStringLiteral("Bearer"));
            QVERIFY(reply.value(QStringLiteral("expires_in")).isDouble());
            QVERIFY(!reply.value(QStringLiteral("refresh_token")).toString().isEmpty());
        } else {
            QCOMPARE(reply.value(QStringLiteral("error")).toString(), error);
        }
    }

    void standInAcceptsOnlyLiveTokensItIssued()
    {
        auto service = makeService();
        QVERIFY(signIn(*service));
        QNetworkAccessManager nam;
        const QUrl userInfo = Endpoints::current().googleUserInfo;
        const QString token = service->authClient()->accessToken();
        const auto status = [&](const QString &bearer) {
            return QCoro::waitFor(GoogleAuthClient::getWithBearer(&nam, userInfo, bearer, 10000)).status;
        };
        QCOMPARE(status(token), 200);
        // A token the server never issued is refused whatever its form.
        QCOMPARE(status(QStringLiteral("made-up")), 401);
        // Moves only the server's clock. The token that was accepted two lines above is now past
        // its lifetime.
        _serverShiftSecs = 2 * 3600;
        QCOMPARE(status(token), 401);
    }

    void autoApproveSkipsTheConsentPage()
    {
        // Built from scratch and not from _options: without the accounts file the server signs in
        // its built-in account, the one expected below.
        DevServerOptions options;
        options.googleClientId = kClientId;
        options.googleClientSecret = kClientSecret;
        options.googleAutoApprove = true;
        _server = std::make_unique<DevServer>(options);
        QVERIFY(_server->start());
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));
        // A browser that only follows redirects, as a real one would.
        QNetworkAccessManager nam;
        // Takes the place of FakeBrowser for this test. Here the manager must follow redirects, as
        // the authorize address leads straight to the app's callback.
        BrowserOpener::setForTests([&nam](const QUrl &url) {
            nam.get(QNetworkRequest(url));
            return true;
        });
        auto service = makeService();
        QVERIFY(signIn(*service));
        QCOMPARE(service->email(), std::optional<QString>(QStringLiteral("dev@zarvo.test")));
    }

    // ------------------------------------------------------------ account switch

    void startupSignsInSilently()
    {
        // The token file is all that carries over; the provider starts with a preference file of
        // its own.
        signInAs(kAnn);
        auto provider = makeProvider();
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        QVERIFY(provider->session().isGoogleSignedIn());
        QVERIFY(!provider->needsLogin());
        // Without the deferral start-up includes the first sync, so nothing is still running once
        // the provider is initialised.
        QVERIFY(!provider->isSyncingAfterLogin());
        QCOMPARE(provider->userEmail(), std::optional<QString>(kAnn));
        // The account is remembered here as the last one used on this device.
        QCOMPARE(provider->storage().prefs().getString(QStringLiteral("zarvo_last_user")),
                 std::optional<QString>(kAnn));
    }

    // With the window's root the first sync waits for the home screen: the
    // account is signed in and its data loaded, but nothing is pulled until
    // the deferred sync is run; run then, it syncs as start-up did.
    void deferredStartupSyncRunsOnlyWhenCalled()
    {
        signInAs(kAnn);
        auto provider = makeProvider();
        provider->setDeferStartupSync(true);
        capturedLog().clear();
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        QVERIFY(provider->session().isGoogleSignedIn());
        QVERIFY(!provider->needsLogin());
        QCOMPARE(provider->userEmail(), std::optional<QString>(kAnn));
        // While the sync is put off the provider already counts as syncing, though no pull has
        // been sent and the cloud is not set up.
        QVERIFY(provider->startupSyncPending());
        QVERIFY(provider->isSyncingAfterLogin());
        QVERIFY(!provider->sync().isCloudSyncConfigured());
        QVERIFY(capturedLog().filter(QStringLiteral("[DevServer] GET /api/sync/pull")).isEmpty());

        // Not awaited: the pending mark must fall at once, within the call, while the sync itself
        // is polled for below.
        provider->runDeferredStartupSync();
        QVERIFY(!provider->startupSyncPending());
        QTRY_VERIFY(provider->sync().isCloudSyncConfigured());
        QTRY_VERIFY(!provider->isSyncingAfterLogin());
        QTRY_VERIFY(!capturedLog().filter(QStringLiteral("[DevServer] GET /api/sync/pull")).isEmpty());
    }

    // Signed out before the home screen painted: the sync left for later
    // never runs for the account that is gone.
    void signOutDropsTheDeferredStartupSync()
    {
        signInAs(kAnn);
        auto provider = makeProvider();
        provider->setDeferStartupSync(true);
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        QVERIFY(provider->startupSyncPending());
        // Signing out has to clear the pending mark itself, as the screen may still call for the
        // deferred sync later.
        QCoro::waitFor(provider->session().googleSignOut());
        QVERIFY(!provider->startupSyncPending());
        // Drops the lines written so far, so a pull found below could only come from the call that
        // follows.
        capturedLog().clear();
        provider->runDeferredStartupSync(); // returns at once: nothing was left
        QVERIFY(!provider->sync().isCloudSyncConfigured());
        QVERIFY(capturedLog().filter(QStringLiteral("[DevServer] GET /api/sync/pull")).isEmpty());
    }

    // The stored token's account is entered from the disk alone; its check
    // (calendar, then user info) follows when the deferred work runs, and
    // the first sync only after the check said yes.
    void storedAccountShowsBeforeAnyRequest()
    {
        const QString store = _dir->filePath(QStringLiteral("prefs-stored.json"));
        seedStoredAccount(store);
        // The checks inside the helper return only from the helper, so the test has to stop itself
        // when one of them failed.
        QVERIFY(!QTest::currentTestFailed());
        auto provider = startWithStoredAccount(store);
        QVERIFY(!QTest::currentTestFailed());

        // Awaited to the end, so the check of the token is settled on the next line; the sync that
        // follows is polled for.
        QCoro::waitFor(provider->runDeferredStartupSync());
        QVERIFY(!provider->session().startupProbePending());
        QVERIFY(provider->session().isGoogleSignedIn());
        QTRY_VERIFY(provider->sync().isCloudSyncConfigured());
        QTRY_VERIFY(!provider->isSyncingAfterLogin());
        QVERIFY(!provider->needsLogin());
        QCOMPARE(provider->storage().prefs().getString(QString::fromLatin1(PrefKeys::lastUser)),
                 std::optional<QString>(kAnn));

        const qsizetype calendar = firstLine(QStringLiteral("[DevServer] GET /calendar/v3/calendars/primary 200"));
        const qsizetype userInfo = firstLine(QStringLiteral("[DevServer] GET /oauth2/v3/userinfo 200"));
        const qsizetype success = firstLine(QStringLiteral("[GoogleAuth] Desktop auto sign-in success: ") + kAnn);
        const qsizetype pull = firstLine(QStringLiteral("[DevServer] GET /api/sync/pull"));
        // The positions must rise in the order calendar, user info, success, pull. A pull before
        // the success line would mean data was synced for an account not yet checked.
        QVERIFY2(calendar >= 0 && userInfo > calendar && success > userInfo && pull > success,
                 qPrintable(capturedLog().join(QLatin1Char('\n'))));
    }

    // A token refused by its check after the home showed: the same login
    // state as a refusal at start-up, no sync request, and the account's
    // page still on disk for its next sign-in.
    void refusedStoredTokenLeadsToLoginAfterTheHome_data()
    {
        // Both refusals lead to the login screen, but only the one from user info, where the token
        // lacks the email scope, deletes the token file.
        QTest::addColumn<QString>("refusingPath");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("tokenFileKept");
        QTest::newRow("calendar refuses") << "/calendar/v3/calendars/primary"
                                          << "[GoogleAuth] Token expired, need re-auth: " << true;
        QTest::newRow("user info refuses") << "/oauth2/v3/userinfo"
                                           << "[GoogleAuth] Token missing email scope, need re-auth" << false;
    }

    void refusedStoredTokenLeadsToLoginAfterTheHome()
    {
        QFETCH(QString, refusingPath);
        QFETCH(QString, logLine);
        QFETCH(bool, tokenFileKept);
        const QString store = _dir->filePath(QStringLiteral("prefs-stored.json"));
        seedStoredAccount(store);
        QVERIFY(!QTest::currentTestFailed());
        // Five refusals and not one, so that a repeated request cannot slip through to a good
        // answer.
        injectFault(refusingPath, 401, 5);
        auto provider = startWithStoredAccount(store);
        QVERIFY(!QTest::currentTestFailed());

        QCoro::waitFor(provider->runDeferredStartupSync());
        QVERIFY(logged(logLine));
        QVERIFY(provider->needsLogin());
        QVERIFY(!provider->session().isGoogleSignedIn());
        QVERIFY(!provider->session().googleCalendar().authClient());
        QVERIFY(!provider->userEmail());
        QVERIFY(!provider->isSyncingAfterLogin());
        QVERIFY(!provider->startupSyncPending());
        // The page that was on screen a moment ago must be gone from memory.
        QVERIFY(!provider->memo().memoText().contains(kAnnPlan));
        QCOMPARE(QFile::exists(tokenFile()), tokenFileKept);
        QVERIFY(!provider->sync().isCloudSyncConfigured());
        // The refused account may neither fetch nor send anything, so both methods are looked for
        // under /api/.
        QVERIFY2(capturedLog().filter(QStringLiteral("[DevServer] GET /api/")).isEmpty()
                     && capturedLog().filter(QStringLiteral("[DevServer] POST /api/")).isEmpty(),
                 qPrintable(standInLines().join(QLatin1Char('\n'))));
        // Read under the key of Ann's account, not the bare one, to show that the refusal cleared
        // memory only.
        const QString annPages = provider->storage().prefs().getString(
            AccountKey::forAccount(QString::fromLatin1(PrefKeys::pages), kAnn)).value_or(QString());
        QVERIFY(annPages.contains(kAnnPlan));
    }

    // A token file without an identity learns it from the check, so that
    // the account's data never load under the bare keys: it is checked
    // before the home, even when the first sync waits for the first paint.
    void tokenFileWithoutIdentityIsCheckedFirst()
    {
        signInAs(kAnn);
        const auto opened = DataProtection::instance().unprotect(tokenFileBytes());
        QVERIFY(opened);
        // Takes the good token file and blanks only the identity, so the token itself still works.
        QJsonObject json = QJsonDocument::fromJson(*opened).object();
        json.insert(QStringLiteral("email"), QJsonValue::Null);
        json.insert(QStringLiteral("name"), QJsonValue::Null);
        writeTokenFile(seal(json));

        auto provider = makeProvider();
        provider->setDeferStartupSync(true);
        capturedLog().clear();
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        // The request was made before the provider reported itself ready, although the start-up
        // sync is deferred.
        QVERIFY(logged(QStringLiteral("[DevServer] GET /oauth2/v3/userinfo 200")));
        QCOMPARE(provider->userEmail(), std::optional<QString>(kAnn));
        // The check is done already, and the sync alone is left for later.
        QVERIFY(!provider->session().startupProbePending());
        QVERIFY(provider->startupSyncPending());
        QVERIFY(capturedLog().filter(QStringLiteral("[DevServer] GET /api/sync/pull")).isEmpty());
    }

    // A sign-out or another sign-in while the stored token's check is out
    // decides the session; the check's late answer, good or bad, changes
    // nothing (no sign-in again, no dropped client, no deleted file).
    void lateStoredTokenCheckLosesToTheUser_data()
    {
        // Crosses what the user does with how the late check ends, because neither answer may
        // touch the session that the user has chosen meanwhile.
        QTest::addColumn<bool>("signInAsBob");
        QTest::addColumn<int>("lateStatus"); // 0: the route's own answer
        QTest::newRow("sign-out, good answer") << false << 0;
        QTest::newRow("sign-out, refusal") << false << 401;
        QTest::newRow("Bob signs in, good answer") << true << 0;
        QTest::newRow("Bob signs in, refusal") << true << 401;
    }

    void lateStoredTokenCheckLosesToTheUser()
    {
        QFETCH(bool, signInAsBob);
        QFETCH(int, lateStatus);
        const QString store = _dir->filePath(QStringLiteral("prefs-stored.json"));
        seedStoredAccount(store);
        QVERIFY(!QTest::currentTestFailed());
        auto provider = startWithStoredAccount(store);
        QVERIFY(!QTest::currentTestFailed());

        // The check's first call is held back while the user acts.
        _server->http().faults().add(QStringLiteral("/calendar/v3/calendars/primary"), 1,
                                     Fault{.status = lateStatus, .delayMs = 1500, .drop = false});
        bool checkDone = false;
        // Named, so that the captures outlive the coroutine.
        const auto runDeferred = [&]() -> QCoro::Task<> {
            co_await provider->runDeferredStartupSync();
            checkDone = true;
        };
        // The task runs up to its first wait and then returns here, with the held request on its
        // way.
        QCoro::Task<> deferred = runDeferred();
        QVERIFY(!checkDone);
        if (signInAsBob) {
            _browser->account = kBob;
            QVERIFY(QCoro::waitFor(provider->session().googleSignIn()));
        } else {
            QCoro::waitFor(provider->session().googleSignOut());
        }
        // Judging earlier would prove nothing: the late answer must have had its chance to do
        // harm.
        QTRY_VERIFY_WITH_TIMEOUT(checkDone, 30'000);
        // The request must really have reached the calendar route, or the test would pass without
        // any late answer.
        QTRY_VERIFY(!capturedLog().filter(QStringLiteral("[DevServer] GET /calendar/v3/calendars/primary ")).isEmpty());

        // These three lines are the possible ends of a stored token's check. None may appear,
        // since a result that comes too late is dropped.
        QVERIFY(!logged(QStringLiteral("[GoogleAuth] Token expired")));
        QVERIFY(!logged(QStringLiteral("[GoogleAuth] Token missing email scope")));
        QVERIFY(!logged(QStringLiteral("[GoogleAuth] Desktop auto sign-in success")));
        QVERIFY(!provider->session().startupProbePending());
        QVERIFY(!provider->startupSyncPending());
        if (signInAsBob) {
            QCOMPARE(provider->userEmail(), std::optional<QString>(kBob));
            QVERIFY(provider->session().isGoogleSignedIn());
            QCOMPARE(provider->session().googleUserEmail(), std::optional<QString>(kBob));
            QVERIFY(!provider->needsLogin());
            // This is Bob's file by now; a late refusal of Ann's token must not delete it.
            QVERIFY(QFile::exists(tokenFile()));
            QCOMPARE(provider->storage().prefs().getString(QString::fromLatin1(PrefKeys::lastUser)),
                     std::optional<QString>(kBob));
        } else {
            QVERIFY(provider->needsLogin());
            QVERIFY(!provider->session().isGoogleSignedIn());
            QVERIFY(!provider->userEmail());
            // A late good answer must not bring back the file that the sign-out deleted.
            QVERIFY(!QFile::exists(tokenFile()));
            QVERIFY(!provider->memo().memoText().contains(kAnnPlan));
            QVERIFY(!provider->sync().isCloudSyncConfigured());
            QVERIFY(capturedLog().filter(QStringLiteral("[DevServer] GET /api/sync/pull")).isEmpty());
        }
    }

    // Two starts of the app, each with its own start of the stand-in on the
    // same database (as tools/run does): the second start reuses the sealed
    // access token, and the restarted stand-in accepts it on every route.
    void restartedStandInSyncsWithoutA401()
    {
        // The tokens have to outlive the restart, so the database is a file.
        const QString database = _dir->filePath(QStringLiteral("standin.sqlite"));
        startServer(database);
        signInAs(kAnn);
        {
            auto first = makeProvider();
            first->init();
            QTRY_VERIFY(first->isInitialized());
            QTRY_VERIFY(first->sync().isCloudSyncConfigured());
            first->memo().updateMemo(QStringLiteral("from the first start"));
            // Sent at once and awaited, so no push is still under way when the first provider is
            // disposed of.
            QVERIFY(QCoro::waitFor(first->sync()._pushToCloudImmediate()));
            first->dispose();
        }
        // The same port keeps the base address, as for a server that was simply started again.
        startServer(database, _server->port());
        capturedLog().clear();

        auto second = makeProvider();
        second->init();
        QTRY_VERIFY(second->isInitialized());
        QTRY_VERIFY(second->sync().isCloudSyncConfigured());
        QTRY_VERIFY(capturedLog().filter(QStringLiteral("[DevServer] GET /api/sync/pull")).size() > 0);
        // Adds a push to the pull seen above, so the old token is tried for sending as well as for
        // fetching.
        QVERIFY(QCoro::waitFor(second->sync().cloudSync().push(second->sync().buildState())));
        QVERIFY2(refusals().isEmpty(), qPrintable(refusals().join(QLatin1Char('\n'))));
        // Rules out that the app quietly fetched a new token, which would also keep the log free
        // of refusals.
        QCOMPARE(refreshGrants(), 0);
    }

    // The same refusal as in the deferred case, but met during start-up, so the home of the
    // account is never reached.
    void startupWithRejectedTokenShowsLogin()
    {
        signInAs(kAnn);
        injectFault(QStringLiteral("/oauth2/v3/userinfo"), 401);
        auto provider = makeProvider();
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        QVERIFY(provider->needsLogin());
        QVERIFY(!provider->session().isGoogleSignedIn());
        QVERIFY(!provider->userEmail());
        QVERIFY(!QFile::exists(tokenFile()));
    }

    // A denied consent reaches the user as one sentence in the language of the app, not as the
    // technical error.
    void failedSignInReportsCancelled_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << false << "Sign in was cancelled.";
        QTest::newRow("ko") << true << "로그인이 취소되었습니다.";
    }

    void failedSignInReportsCancelled()
    {
        QFETCH(bool, korean);
        QFETCH(QString, text);
        auto provider = makeProvider();
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        if (korean)
            provider->setLocale(AppLocale::ko);
        _browser->mode = FakeBrowser::Mode::deny;
        QVERIFY(!QCoro::waitFor(provider->session().googleSignIn()));
        QCOMPARE(provider->session().signInError(), std::optional<QString>(text));
        // The sign-in must not be left marked as running after it failed.
        QVERIFY(!provider->session().isSigningIn());
        QVERIFY(provider->needsLogin());
    }

    // Takes two accounts through one running provider and looks in every place where the first
    // could leak into the second: memory, the preference keys and the server's copy of the vault.
    void signOutThenAnotherAccountSeesNoneOfTheFirst()
    {
        auto provider = makeProvider();
        provider->init();
        QTRY_VERIFY(provider->isInitialized());
        // Start-up began the vault's one load.
        QTRY_VERIFY(provider->credentials().isLoaded());
        QVERIFY(provider->needsLogin());

        _browser->account = kAnn;
        QVERIFY(QCoro::waitFor(provider->session().googleSignIn()));
        QVERIFY(!provider->needsLogin());
        QCOMPARE(provider->userEmail(), std::optional<QString>(kAnn));
        QVERIFY(provider->hasGoogleClient());
        provider->memo().updateMemo(QStringLiteral("Ann's private plan tomorrow"));
        // Cloud sync gave the vault Ann's token: her login reaches her copy.
        SecureCredentialsService &vault = provider->credentials();
        QVERIFY(vault.isCloudConfigured());
        QCoro::waitFor(vault.add(CredentialEntry::create(QStringLiteral("Ann's bank"), std::nullopt,
                                                         QStringLiteral("ann"), QStringLiteral("pw"), std::nullopt, {})));
        // The copy is sealed with a passphrase the user sets at its first use.
        QTRY_VERIFY(!vault.isPushing());
        QCOMPARE(vault.cloudLock(), SecureCredentialsService::CloudLock::needsNewPassphrase);
        QCOMPARE(QCoro::waitFor(vault.provideCloudPassphrase(QStringLiteral("ann's passphrase"))),
                 SecureCredentialsService::PassphraseResult::ok);
        // Polls, since the copy is pushed in the background; opening it also proves that it was
        // sealed with this very passphrase.
        QTRY_COMPARE_WITH_TIMEOUT(vaultCopyLabels(kAnn, QStringLiteral("ann's passphrase")), QStringList{QStringLiteral("Ann's bank")}, 30'000);
        // No push may be under way when Ann signs out, so that her copy is settled for the
        // comparison at the end.
        QTRY_VERIFY(!vault.isPushing());

        QCoro::waitFor(provider->session().googleSignOut());
        // The token goes, the login stays on the device.
        QVERIFY(!vault.isCloudConfigured());
        // Logins belong to the device and not to the account, which is why the vault needs care
        // when the next account pushes.
        QCOMPARE(vault.entries().size(), 1);
        QVERIFY(provider->needsLogin());
        QVERIFY(!provider->hasGoogleClient());
        QVERIFY(!provider->userEmail());
        QVERIFY(!QFile::exists(tokenFile()));
        QVERIFY(!provider->memo().memoText().contains(QStringLiteral("Ann")));
        QVERIFY(logged(QStringLiteral("[Auth] All user data cleared from memory")));

        _browser->account = kBob;
        QVERIFY(QCoro::waitFor(provider->session().googleSignIn()));
        QCOMPARE(provider->userEmail(), std::optional<QString>(kBob));
        for (const MemoPage &page : provider->memo().pages())
            QVERIFY2(!page.text.contains(QStringLiteral("Ann")), qPrintable(page.text));
        // Writes everything in memory under Bob's keys, so a remnant of Ann's data would turn up
        // there in the check below.
        QCoro::waitFor(provider->saveAll());

        // Bob's logins reach his copy; Ann's, still on the device, never do.
        QVERIFY(vault.isCloudConfigured());
        QCoro::waitFor(vault.add(CredentialEntry::create(QStringLiteral("Bob's shop"), std::nullopt,
                                                         QStringLiteral("bob"), QStringLiteral("pw"), std::nullopt, {})));
        // Bob has his own passphrase: Ann's key is not his.
        QTRY_VERIFY(!vault.isPushing());
        QCOMPARE(vault.cloudLock(), SecureCredentialsService::CloudLock::needsNewPassphrase);
        QCOMPARE(QCoro::waitFor(vault.provideCloudPassphrase(QStringLiteral("bob's passphrase"))),
                 SecureCredentialsService::PassphraseResult::ok);
        QTRY_COMPARE_WITH_TIMEOUT(vaultCopyLabels(kBob, QStringLiteral("bob's passphrase")), QStringList{QStringLiteral("Bob's shop")}, 30'000);
        QTRY_VERIFY(!vault.isPushing());
        // Checked again once no push is running, in case a later one had added Ann's login to
        // Bob's copy.
        QCOMPARE(vaultCopyLabels(kBob, QStringLiteral("bob's passphrase")), QStringList{QStringLiteral("Bob's shop")});
        QCOMPARE(vaultCopyLabels(kAnn, QStringLiteral("ann's passphrase")), QStringList{QStringLiteral("Ann's bank")});
        // Both logins are on the device, although each copy on the server holds only the one of
        // its own account.
        QCOMPARE(vault.entries().size(), 2);

        // Ann's page is under her keys, untouched; Bob's keys never saw it.
        const QString annPages = provider->storage().prefs().getString(
            AccountKey::forAccount(QString::fromLatin1(PrefKeys::pages), kAnn)).value_or(QString());
        const QString bobPages = provider->storage().prefs().getString(
            AccountKey::forAccount(QString::fromLatin1(PrefKeys::pages), kBob)).value_or(QString());
        QVERIFY(annPages.contains(QStringLiteral("Ann's private plan")));
        QVERIFY(!bobPages.contains(QStringLiteral("Ann")));
        QVERIFY(logged(QStringLiteral("[Auth] Signed in as: bob@zarvo.test")));
    }
};

QTEST_GUILESS_MAIN(TestGoogleSession)
#include "test_google_session.moc"
