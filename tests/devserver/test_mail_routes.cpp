// The stand-in's mail peers: Gmail per account behind Google's bearer, the
// seeded inbox, and Microsoft's public-client sign-in whose tokens alone
// open Graph.

#include "dev_server.h"
#include "dev_server_fixture.h"
#include "mail_routes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

struct Answer
{
    // Stays 0 when no HTTP response came, for example after a timeout, so a status comparison then
    // fails.
    int status = 0;
    QJsonObject json;
    QByteArray location;
};

// Turns the asynchronous request into a plain call by running an event loop until the reply
// finishes or 15 seconds pass. An empty token sends no Authorization header, and an empty form
// sets no content type. The answer is copied out of the reply before deleteLater, since nothing
// may touch the reply afterwards.
Answer call(const QUrl &base, const QByteArray &method, const QString &pathAndQuery, const QString &token = {},
            const QByteArray &form = {})
{
    static QNetworkAccessManager nam;
    // Redirects stay unfollowed so that the consent's 302 and its Location can be read; following
    // one would lead to the redirect_uri on localhost:5555, where these tests run nothing.
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(base.resolved(QUrl(pathAndQuery)));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (!form.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = nam.sendCustomRequest(request, method, form);
    // A reply that had already finished would never signal this spy, hence the isFinished check;
    // without it the wait would last the full 15 seconds.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(15000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             QJsonDocument::fromJson(reply->readAll()).object(), reply->rawHeader("Location")};
    reply->deleteLater();
    return a;
}

Answer call(DevServerFixture &server, const QByteArray &method, const QString &pathAndQuery, const QString &token = {},
            const QByteArray &form = {})
{
    return call(server.baseUrl(), method, pathAndQuery, token, form);
}

// The S256 challenge of PKCE: the SHA-256 digest in URL-safe base64 without padding. The 32 digest
// bytes give 44 base64 characters, the last of them a =, so the result has 43. With padding or the
// plain alphabet it would no longer match what S256 derives from the verifier.
QString challengeOf(const QByteArray &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A Graph token through the consent and the code exchange.
QString outlookToken(const QUrl &base)
{
    const QByteArray verifier(64, 'v');
    const Answer consent = call(base, "GET",
                                QStringLiteral("/microsoft/common/oauth2/v2.0/authorize?client_id=app&response_type=code"
                                               "&redirect_uri=http%3A%2F%2Flocalhost%3A5555&scope=Mail.Read&state=s1"
                                               "&code_challenge=%1&code_challenge_method=S256")
                                    .arg(challengeOf(verifier)));
    // The code is decoded fully and then encoded again as a form value, so that a + or = in it
    // survives; a raw + in a form body reads as a space.
    const QByteArray code = QUrl::toPercentEncoding(
        QUrlQuery(QUrl::fromEncoded(consent.location)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
    // No bearer goes with the exchange; the verifier shows that the caller made the challenge. An
    // answer without access_token gives an empty string, which the caller has to check for.
    return call(base, "POST", QStringLiteral("/microsoft/common/oauth2/v2.0/token"), {},
                "client_id=app&grant_type=authorization_code&redirect_uri=http%3A%2F%2Flocalhost%3A5555&code=" + code
                    + "&code_verifier=" + verifier)
        .json.value(QStringLiteral("access_token"))
        .toString();
}

} // namespace

class TestMailRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gmailIsPerAccountAndSeeded()
    {
        DevServerFixture server;
        QVERIFY(server.isRunning());
        const QString dev = issueToken(server.server(), QStringLiteral("dev@zarvo.test"));
        const QString other = issueToken(server.server(), QStringLiteral("other@zarvo.test"));
        QCOMPARE(call(server, "GET", QStringLiteral("/gmail/v1/users/me/messages")).status, 401);
        // Two messages together with a nextPageToken show that maxResults cut the list and that
        // the seeded inbox holds more.
        const Answer seeded = call(server, "GET", QStringLiteral("/gmail/v1/users/me/messages?labelIds=INBOX&maxResults=2"), dev);
        QCOMPARE(seeded.status, 200);
        QCOMPARE(seeded.json.value(QStringLiteral("messages")).toArray().size(), 2);
        QVERIFY(seeded.json.contains(QStringLiteral("nextPageToken")));
        const QString id = seeded.json.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("id")).toString();
        // metadataHeaders=Subject narrows the headers to that one, hence the size of 1 below, and
        // the metadata format leaves out the body parts.
        const Answer meta = call(server, "GET", QStringLiteral("/gmail/v1/users/me/messages/%1?format=metadata&metadataHeaders=Subject").arg(id), dev);
        const QJsonObject payload = meta.json.value(QStringLiteral("payload")).toObject();
        QCOMPARE(payload.value(QStringLiteral("headers")).toArray().size(), 1);
        QVERIFY(!payload.contains(QStringLiteral("parts")));
        // Another account neither lists nor reads it.
        QVERIFY(!call(server, "GET", QStringLiteral("/gmail/v1/users/me/messages"), other).json.contains(QStringLiteral("messages")));
        // The id is a real one from dev's list, so the 404 comes from asking with the wrong
        // account, not from a bad id.
        QCOMPARE(call(server, "GET", QStringLiteral("/gmail/v1/users/me/messages/") + id, other).status, 404);
    }

    // The stand-in program seeds the Outlook mailbox as it seeds Gmail; the
    // library's tests fill it themselves.
    void outlookMailboxIsSeededOnce_data()
    {
        QTest::addColumn<bool>("seed");
        QTest::newRow("stand-in program") << true;
        QTest::newRow("tests") << false;
    }
    void outlookMailboxIsSeededOnce()
    {
        QFETCH(bool, seed);
        // The server is built directly here because seedOutlookInbox has to be in the options it
        // is constructed with.
        DevServerOptions options;
        options.seedOutlookInbox = seed;
        DevServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const QString token = outlookToken(server.baseUrl());
        QVERIFY(!token.isEmpty());
        // If listing the inbox seeded it again, the second round would count 6 mails instead of 3.
        for (int round = 0; round < 2; ++round) {
            const Answer inbox = call(server.baseUrl(), "GET", QStringLiteral("/graph/v1.0/me/mailFolders/inbox/messages?$top=10"), token);
            QCOMPARE(inbox.status, 200);
            const QJsonArray mails = inbox.json.value(QStringLiteral("value")).toArray();
            // The page limit of 10 is above 3, so this counts the whole inbox and not a cut page.
            QCOMPARE(mails.size(), seed ? 3 : 0);
            // first() needs a filled array; a failed QCOMPARE returns from the test, so this is
            // reached only with 3 mails.
            if (seed)
                QCOMPARE(mails.first().toObject().value(QStringLiteral("subject")).toString(), QStringLiteral("다음 주 워크숍 장소 안내"));
        }
    }

    void microsoftIsAPublicClientWithPkce()
    {
        DevServerFixture server;
        QVERIFY(server.isRunning());
        const QByteArray verifier(64, 'v');
        const Answer consent = call(server, "GET",
                                    QStringLiteral("/microsoft/common/oauth2/v2.0/authorize?client_id=app&response_type=code"
                                                   "&redirect_uri=http%3A%2F%2Flocalhost%3A5555&scope=Mail.Read&state=s1"
                                                   "&code_challenge=%1&code_challenge_method=S256")
                                        .arg(challengeOf(verifier)));
        QCOMPARE(consent.status, 302);
        const QUrlQuery back(QUrl::fromEncoded(consent.location));
        QCOMPARE(back.queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
        const QByteArray code = QUrl::toPercentEncoding(back.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
        // Holds what both failing exchanges share; they differ only in the verifier and the secret
        // added to it.
        const QByteArray base = "client_id=app&grant_type=authorization_code&redirect_uri=http%3A%2F%2Flocalhost%3A5555&code=" + code;

        // The verifier is the right one here, and the added client_secret is what has to be turned
        // down: a public client has none.
        QCOMPARE(call(server, "POST", QStringLiteral("/microsoft/common/oauth2/v2.0/token"), {},
                      base + "&code_verifier=" + verifier + "&client_secret=s")
                     .status,
                 401);
        // Sixty-four w characters do not hash to the challenge that was made from the v
        // characters.
        QCOMPARE(call(server, "POST", QStringLiteral("/microsoft/common/oauth2/v2.0/token"), {},
                      base + "&code_verifier=" + QByteArray(64, 'w'))
                     .json.value(QStringLiteral("error")),
                 QStringLiteral("invalid_grant"));

        // A code is good for one attempt: the next consent's code, right verifier.
        const Answer again = call(server, "GET",
                                  QStringLiteral("/microsoft/common/oauth2/v2.0/authorize?client_id=app&response_type=code"
                                                 "&redirect_uri=http%3A%2F%2Flocalhost%3A5555&state=s2"
                                                 "&code_challenge=%1&code_challenge_method=S256")
                                      .arg(challengeOf(verifier)));
        const QByteArray code2 = QUrl::toPercentEncoding(QUrlQuery(QUrl::fromEncoded(again.location)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
        const Answer tokens = call(server, "POST", QStringLiteral("/microsoft/common/oauth2/v2.0/token"), {},
                                   "client_id=app&grant_type=authorization_code&redirect_uri=http%3A%2F%2Flocalhost%3A5555&code="
                                       + code2 + "&code_verifier=" + verifier);
        QCOMPARE(tokens.status, 200);
        const QString access = tokens.json.value(QStringLiteral("access_token")).toString();
        // The bearer opens the profile of the Outlook mailbox. The check after it uses a token for
        // the same address, so its 401 turns on where the token came from and not on the account.
        QCOMPARE(call(server, "GET", QStringLiteral("/graph/v1.0/me"), access).json.value(QStringLiteral("mail")),
                 QStringLiteral("outlook@zarvo.test"));
        // A Google token does not open Graph.
        QCOMPARE(call(server, "GET", QStringLiteral("/graph/v1.0/me"), issueToken(server.server(), QStringLiteral("outlook@zarvo.test"))).status, 401);
    }
};

QTEST_MAIN(TestMailRoutes)
#include "test_mail_routes.moc"
