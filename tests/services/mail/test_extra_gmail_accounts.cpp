/*
 * Exercises how extra Gmail accounts are added, sealed to disk, restored, fetched and removed,
 * against a local dev server instead of the real Google endpoints. For each test function and data
 * row, init() builds a fresh data folder, server, scripted browser and calendar service, and
 * cleanup() takes the last three down again. A test then makes the account service itself, drives
 * its coroutines with QCoro::waitFor, and compares what the service reports with the accounts
 * file. The file is the only link between two service instances, so writing it by hand and calling
 * the service's init() plays an application start.
 */
#include "consent_browser.h"
#include "dev_server.h"
#include "mail_routes.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "services/core/endpoints.h"
#include "services/google/google_calendar_service.h"
#include "services/mail/extra_gmail_accounts_service.h"
#include "test_helpers.h"
#include "utils/app_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// The dev server's options, both OAuth client sources and the inserted refresh token rows all use
// this pair. Change it here only, so that they keep agreeing.
const QString kClientId = QStringLiteral("test-client");
const QString kClientSecret = QStringLiteral("test-secret");

QString account(int i)
{
    return QStringLiteral("user%1@zarvo.test").arg(i);
}

} // namespace

// The service under test is not a member, because several tests need two or three instances over
// the same file to play a restart. Such instances share _google, the server and the browser.
class TestExtraGmailAccounts : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<DevServer> _server;
    std::unique_ptr<ConsentBrowser> _browser;
    std::unique_ptr<GoogleCalendarService> _google;

    // The consent lambda holds a bare pointer to the calendar service, so the returned service
    // must not run a consent after cleanup() resets _google. The tests keep it in a local
    // variable, which is gone by then.
    std::unique_ptr<ExtraGmailAccountsService> makeService()
    {
        GoogleCalendarService *google = _google.get();
        return std::make_unique<ExtraGmailAccountsService>(
            [google](QStringList scopes, GoogleCredentials *out, QString *error) {
            return google->runConsent(std::move(scopes), out, error);
        },
            [] { return GoogleOAuthClient{kClientId, kClientSecret}; },
            []() -> DataProtection * { return &DataProtection::instance(); });
    }

    // A missing file and text that does not parse both give an empty array, just like a file
    // holding no entries. A size check of 0 cannot tell these apart.
    QJsonArray fileEntries() const
    {
        QFile file(ExtraGmailAccountsService::accountsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    // The raw text is needed where key order or exact bytes matter, since a parsed QJsonObject no
    // longer keeps the order in which keys were written.
    QByteArray fileBytes() const
    {
        QFile file(ExtraGmailAccountsService::accountsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Call this before the service's init(), which is where the entries are picked up. A failing
    // QVERIFY here returns from this helper only; the calling test goes on, though it is marked as
    // failed.
    void writeFile(const QJsonArray &entries)
    {
        QFile file(ExtraGmailAccountsService::accountsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(entries).toJson());
    }

    // Reverses the stored form: base64 text to sealed bytes, then to UTF-8 plain text. A failed
    // unprotect gives an empty string, so callers must check for empty before they trust a
    // comparison.
    static QString unseal(const QString &stored)
    {
        const auto plain = DataProtection::instance().unprotect(QByteArray::fromBase64(stored.toLatin1()));
        return plain ? QString::fromUtf8(*plain) : QString();
    }

    // The browser must know which account to consent as before the flow opens it, hence the
    // assignment first. waitFor runs an event loop until the task ends, so the test reads as plain
    // sequential code.
    std::optional<QString> add(ExtraGmailAccountsService &service, const QString &email)
    {
        _browser->account = email;
        return QCoro::waitFor(service.addAccount());
    }

    // An entry as the service writes it, with an access token that expired.
    QJsonObject staleEntry(const QString &email, const QString &refreshToken)
    {
        const auto seal = [](const QString &t) {
            return QString::fromLatin1(DataProtection::instance().protect(t.toUtf8()).value().toBase64());
        };
        // The expiry lies in the past, so the access token cannot be used as it is and a restore
        // has to go through the refresh token. An empty refresh token is stored as an empty
        // string, not as sealed empty text, which marks the entry as having none.
        return QJsonObject{{QStringLiteral("email"), email},
                           {QStringLiteral("type"), QStringLiteral("Bearer")},
                           {QStringLiteral("data"), seal(QStringLiteral("expired-token"))},
                           {QStringLiteral("expiry"), QStringLiteral("2020-01-01T00:00:00.000Z")},
                           {QStringLiteral("refreshToken"), refreshToken.isEmpty() ? QString() : seal(refreshToken)}};
    }

    // A refresh token the stand-in honours for this account.
    QString refreshTokenFor(const QString &email)
    {
        // The row ties the token to one address, to kClientId and to the service's own scopes,
        // joined by spaces as OAuth writes them. If the insert fails the result is empty, and
        // staleEntry() then builds an entry without a refresh token.
        const QString token = QStringLiteral("1//test-") + email;
        QSqlQuery q(_server->store().database());
        q.prepare(QStringLiteral("INSERT INTO google_refresh_tokens (token, email, client_id, scope, created_at) VALUES (?, ?, ?, ?, 0)"));
        q.addBindValue(token);
        q.addBindValue(email);
        q.addBindValue(kClientId);
        q.addBindValue(ExtraGmailAccountsService::scopes().join(QLatin1Char(' ')));
        return q.exec() ? token : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before init() first calls ensureReady(), so that the setting is already in the
        // environment when data protection is prepared.
        qputenv("ZARVO_KEYRING", "off");
        startLogCapture();
    }

    void init()
    {
        // The folder is not reset in cleanup(); the one from the previous test lives until this
        // assignment replaces it.
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // The root has to point at the temporary folder before ensureReady() and before any test
        // asks for accountsFile(), or they would work outside it.
        AppPaths::setRootForTests(_dir->path());
        QVERIFY(QCoro::waitFor(DataProtection::instance().ensureReady()));
        capturedLog().clear();

        // Seven accounts are more than the five the service accepts, so a refused sixth is not
        // refused for being unknown to the server.
        QJsonArray seeds;
        for (int i = 1; i <= 7; ++i)
            seeds.append(QJsonObject{{QStringLiteral("email"), account(i)}, {QStringLiteral("name"), account(i)}});
        const QString seedPath = _dir->filePath(QStringLiteral("accounts.json"));
        QFile seedFile(seedPath);
        QVERIFY(seedFile.open(QIODevice::WriteOnly));
        seedFile.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"), seeds}}).toJson());
        // Closing flushes the buffered JSON to disk before the server is given the path.
        seedFile.close();

        DevServerOptions options;
        options.enableControl = true;
        options.googleClientId = kClientId;
        options.googleClientSecret = kClientSecret;
        options.googleAccountsPath = seedPath;
        _server = std::make_unique<DevServer>(options);
        QVERIFY2(_server->start(), qPrintable(_server->errorString()));
        // The base URL is taken from the running server, so this has to follow start().
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));

        _browser = std::make_unique<ConsentBrowser>();
        // The lambda reads _browser through this at each call, so it must be unhooked before
        // _browser is reset, as cleanup() does.
        BrowserOpener::setForTests([this](const QUrl &url) { return _browser->open(url); });
        GoogleCalendarService::consentTimeout() = std::chrono::seconds(60);
        _google = std::make_unique<GoogleCalendarService>();
        _google->setOAuthClientSource([] { return GoogleOAuthClient{kClientId, kClientSecret}; });
        // This setting is shared by all instances and outlives a test. Setting it here each time
        // undoes the 200 ms that slowProbeIsAPassingFailure() leaves behind.
        ExtraGmailAccountsService::probeTimeout() = std::chrono::seconds(60);
    }

    void cleanup()
    {
        // Users go before what they use: first the calendar service, then the opener hook that
        // dereferences _browser, then the browser and the server.
        _google.reset();
        BrowserOpener::setForTests({});
        _browser.reset();
        _server.reset();
        Endpoints::setForTests({});
    }

    void addWritesSealedEntries()
    {
        auto service = makeService();
        QCOMPARE(add(*service, account(2)), std::optional<QString>(account(2)));
        // The consent asked for read-only mail.
        const QUrlQuery consent(_browser->opened.first());
        QCOMPARE(consent.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("email profile https://www.googleapis.com/auth/gmail.readonly"));
        QCOMPARE(service->accountEmails(), QStringList{account(2)});

        const QByteArray raw = fileBytes();
        // Checks the byte layout, with email, type and data in that order and no spaces.
        // QJsonObject sorts its keys, so the parsed entry could not show this.
        QVERIFY2(raw.startsWith("[{\"email\":\"user2@zarvo.test\",\"type\":\"Bearer\",\"data\":\""), raw.constData());
        const QJsonObject entry = fileEntries().first().toObject();
        QVERIFY(raw.indexOf("\"expiry\"") < raw.indexOf("\"refreshToken\""));
        QVERIFY(QDateTime::fromString(entry.value(QStringLiteral("expiry")).toString(), Qt::ISODateWithMs).isValid());
        // Sealed: the stored texts are not the tokens, and open to them.
        const QString access = unseal(entry.value(QStringLiteral("data")).toString());
        const QString refresh = unseal(entry.value(QStringLiteral("refreshToken")).toString());
        // Without this check an unseal that failed would give an empty string, and the contains()
        // checks below would no longer be about real tokens.
        QVERIFY(!access.isEmpty() && !refresh.isEmpty());
        QVERIFY(!raw.contains(access.toUtf8()) && !raw.contains(refresh.toUtf8()));
        // In Qt's permission flags the two low hex digits are group and other, so the mask 0x0077
        // must leave nothing: only the owner may read or write the file.
        QCOMPARE(QFile::permissions(ExtraGmailAccountsService::accountsFile()) & 0x0077, QFileDevice::Permissions());
        for (const QString &line : capturedLog())
            QVERIFY2(!line.contains(access) && !line.contains(refresh), qPrintable(line));

        // The same address again: the address, still one entry.
        QCOMPARE(add(*service, account(2)), std::optional<QString>(account(2)));
        QCOMPARE(fileEntries().size(), 1);
    }

    void sixthGivesNoneAndOpensNoBrowser()
    {
        auto service = makeService();
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(add(*service, account(i)), std::optional<QString>(account(i)));
        QCOMPARE(_browser->opened.size(), 5);
        QCOMPARE(add(*service, account(6)), std::nullopt);
        // Still five opened pages after the sixth attempt shows that the limit is applied before
        // the consent starts, not after the user has gone through it.
        QCOMPARE(_browser->opened.size(), 5);
        QCOMPARE(service->accountEmails().size(), 5);

        // The next start restores all five, in order.
        auto restarted = makeService();
        QCoro::waitFor(restarted->init());
        QCOMPARE(restarted->accountEmails(), service->accountEmails());
    }

    void restoreRenewsExpiredTokens()
    {
        // Three kinds of entry: one that can be renewed, one with no refresh token, and a bare
        // number that is not an object. Only the first is restored, and the other two must not
        // stop it.
        writeFile(QJsonArray{staleEntry(account(1), refreshTokenFor(account(1))), staleEntry(account(2), QString()),
                             QJsonValue(7)});
        auto service = makeService();
        QCoro::waitFor(service->init());
        QCOMPARE(service->accountEmails(), QStringList{account(1)});
        QVERIFY(capturedLog().contains(QStringLiteral("[ExtraGmail] Restored 1 extra accounts")));

        mailStandIn(*_server).addGmail(account(1), MailStandIn::gmailMessage(QStringLiteral("x"), QStringLiteral("S"),
                                                                             QStringLiteral("F"), QString(), QStringLiteral("B")));
        const QList<MailMap> mails = QCoro::waitFor(service->fetchRecentEmails(3));
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().value(QStringLiteral("account")), account(1));

        // The entry without a refresh token goes at the next write.
        QCoro::waitFor(service->removeAccount(QStringLiteral("nobody@zarvo.test")));
        // Removing an unknown address writes nothing, so all three entries are still there. The
        // add that follows does write, and leaves account 1 and account 3: 2 entries.
        QCOMPARE(fileEntries().size(), 3);
        QCOMPARE(add(*service, account(3)), std::optional<QString>(account(3)));
        QCOMPARE(fileEntries().size(), 2);
    }

    void passingFailureKeepsTheAccount_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("token endpoint 503") << "/token" << 503;
        QTest::newRow("user info 503") << "/oauth2/v3/userinfo" << 503;
        // Status 0 stands for no answer at all: the test turns it into a dropped connection
        // through drop = status == 0.
        QTest::newRow("user info unreachable") << "/oauth2/v3/userinfo" << 0;
    }

    void passingFailureKeepsTheAccount()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        const QJsonObject entry = staleEntry(account(1), refreshTokenFor(account(1)));
        writeFile(QJsonArray{entry});
        _server->http().faults().add(path, 3, Fault{.status = status, .delayMs = 0, .drop = status == 0});
        auto service = makeService();
        QCoro::waitFor(service->init());
        // Cleared so that no leftover fault can hit the requests made later in the test.
        _server->http().faults().clear();
        // The account is absent from the live list but still known to the service, which is why
        // removeAccount() below can take it out of the file.
        QVERIFY(service->accountEmails().isEmpty());
        // The user can still remove it.
        QCoro::waitFor(service->removeAccount(account(1)));
        QVERIFY(fileEntries().isEmpty());

        // A write for another reason puts the entry back unchanged.
        writeFile(QJsonArray{entry});
        _server->http().faults().add(path, 3, Fault{.status = status, .delayMs = 0, .drop = status == 0});
        auto again = makeService();
        QCoro::waitFor(again->init());
        _server->http().faults().clear();
        QCOMPARE(add(*again, account(4)), std::optional<QString>(account(4)));
        QCOMPARE(fileEntries().size(), 2);
        // Live accounts are written first and kept ones after them, so the new account 4 is at 0
        // and the old entry at 1. The comparison covers the sealed texts and the past expiry too,
        // so nothing was resealed or renewed.
        QCOMPARE(fileEntries().at(1).toObject(), entry);

        // Once the peer is back, the next start restores it.
        auto healed = makeService();
        QCoro::waitFor(healed->init());
        QCOMPARE(healed->accountEmails(), (QStringList{account(4), account(1)}));
    }

    void revokedGrantDropsTheAccount()
    {
        // This token has no row in the server's table, so the refresh is refused outright. Unlike
        // a 503 or a dropped connection, that is final, and the entry is gone after the next
        // write.
        writeFile(QJsonArray{staleEntry(account(1), QStringLiteral("1//revoked"))});
        auto service = makeService();
        QCoro::waitFor(service->init());
        QVERIFY(service->accountEmails().isEmpty());
        QCOMPARE(add(*service, account(2)), std::optional<QString>(account(2)));
        QCOMPARE(fileEntries().size(), 1);
        QCOMPARE(fileEntries().first().toObject().value(QStringLiteral("email")).toString(), account(2));
    }

    void slowProbeIsAPassingFailure()
    {
        writeFile(QJsonArray{staleEntry(account(1), refreshTokenFor(account(1)))});
        ExtraGmailAccountsService::probeTimeout() = std::chrono::milliseconds(200);
        // The answer is held for 30 seconds while the probe waits 200 ms, so the time limit ends
        // the attempt. The log line must say that the account is kept, as with a failing server.
        _server->http().faults().add(QStringLiteral("/token"), 1, Fault{.status = 0, .delayMs = 30'000, .drop = false});
        auto service = makeService();
        QCoro::waitFor(service->init());
        QVERIFY(service->accountEmails().isEmpty());
        QVERIFY(std::any_of(capturedLog().cbegin(), capturedLog().cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("[ExtraGmail] Restore account error: ")) && l.endsWith(QStringLiteral("(kept for the next start)"));
        }));
    }

    void fetchIsAccountAfterAccount()
    {
        auto service = makeService();
        for (int i : {1, 2}) {
            QCOMPARE(add(*service, account(i)), std::optional<QString>(account(i)));
            for (int m = 1; m <= 4; ++m)
                mailStandIn(*_server).addGmail(account(i), MailStandIn::gmailMessage(QStringLiteral("%1-%2").arg(i).arg(m),
                                                                                     QStringLiteral("S"), QStringLiteral("F"),
                                                                                     QString(), QStringLiteral("B")));
        }
        // The limit counts per account, not in total: with four messages in each of two accounts,
        // 3 gives six mails. Within an account the last added comes first, so 1-1 and 2-1 are left
        // out.
        const QList<MailMap> mails = QCoro::waitFor(service->fetchRecentEmails(3));
        QStringList ids;
        for (const MailMap &m : mails)
            ids << m.value(QStringLiteral("id")) + QLatin1Char('/') + m.value(QStringLiteral("account"));
        QCOMPARE(ids, (QStringList{"1-4/" + account(1), "1-3/" + account(1), "1-2/" + account(1), "2-4/" + account(2),
                                   "2-3/" + account(2), "2-2/" + account(2)}));

        const QByteArray before = fileBytes();
        // Addresses are matched with their case: the upper-case form finds no account, and the
        // file stays the same byte for byte. The exact form below removes it.
        QCoro::waitFor(service->removeAccount(QStringLiteral("USER1@zarvo.test")));
        QCOMPARE(fileBytes(), before);
        QCoro::waitFor(service->removeAccount(account(1)));
        QCOMPARE(service->accountEmails(), QStringList{account(2)});
        QCOMPARE(fileEntries().size(), 1);
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included below, after the class.
QTEST_MAIN(TestExtraGmailAccounts)
#include "test_extra_gmail_accounts.moc"
