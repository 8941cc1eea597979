#include "dev_server.h"
#include "dev_server_fixture.h"
#include "mail_routes.h"
#include "services/core/endpoints.h"
#include "services/google/google_auth_client.h"
#include "l10n/strings.h"
#include "services/mail/gmail_service.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

const QString kMe = QStringLiteral("kim@example.com");

// Gmail carries body data in the URL-safe base64 alphabet without padding. The bytes of
// "ok\xff\xfe" become "b2v__g" here, where plain base64 would give "b2v//g==".
QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonObject header(const QString &name, const QString &value)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

// Empty data stands for a container part: its body then holds only a size of 0 and no data key at
// all. The parts key is likewise left out when there are none, so the extraction code meets
// missing keys and not empty ones.
QJsonObject part(const QString &mime, const QByteArray &data, const QJsonArray &parts = {})
{
    QJsonObject p{{QStringLiteral("mimeType"), mime},
                  {QStringLiteral("body"), QJsonObject{{QStringLiteral("data"), b64(data)}}}};
    // insert replaces the value already stored under the key, so the body with an empty data
    // string is gone afterwards.
    if (data.isEmpty())
        p.insert(QStringLiteral("body"), QJsonObject{{QStringLiteral("size"), 0}});
    if (!parts.isEmpty())
        p.insert(QStringLiteral("parts"), parts);
    return p;
}

// The default snippet "snip" matters: it is the text the nested-parts row expects when no body is
// found and the snippet is used instead.
QJsonObject message(const QString &id, const QJsonObject &payload, const QString &snippet = QStringLiteral("snip"))
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("snippet"), snippet}, {QStringLiteral("payload"), payload}};
}

// Matches anywhere in a line. Since init empties the log, a hit can only come from the current
// test.
bool logged(const QString &part)
{
    for (const QString &line : capturedLog()) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace

class TestGmailService : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> _server;
    // Declared before _client, which holds a plain pointer to it; members are destroyed in reverse
    // order, so the client goes first.
    std::unique_ptr<QNetworkAccessManager> _nam;
    // Owned here because the service is handed only a plain pointer, which has to stay valid while
    // the test uses the service.
    std::unique_ptr<GoogleAuthClient> _client;

    MailStandIn &mail() { return mailStandIn(_server->server()); }

    // Needs the server and network manager made by init. Calling it again destroys the previous
    // client, so bind one service per test. The expiry lies an hour ahead so that the issued token
    // counts as current.
    void bind(GmailService &gmail)
    {
        GoogleCredentials credentials;
        credentials.accessToken = issueToken(_server->server(), kMe);
        credentials.expiryUtc = QDateTime::currentDateTimeUtc().addSecs(3600);
        _client = std::make_unique<GoogleAuthClient>(credentials, GoogleOAuthClient{}, _nam.get());
        gmail.initWithClient(_client.get());
    }

    void seed(int count)
    {
        for (int i = 1; i <= count; ++i)
            mail().addGmail(kMe, MailStandIn::gmailMessage(QStringLiteral("m%1").arg(i), QStringLiteral("Subject %1").arg(i),
                                                           QStringLiteral("Sender %1 <s%1@x.test>").arg(i),
                                                           QStringLiteral("Mon, %1 Dec 2026 10:00:00 +0000").arg(i),
                                                           QStringLiteral("Body %1").arg(i)));
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    // The server must be up before Endpoints can take its base URL. If the check fails, Qt Test
    // skips the test function, so no test runs against a dead address. Clearing the log comes last
    // to drop lines written during this setup.
    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));
        _nam = std::make_unique<QNetworkAccessManager>();
        capturedLog().clear();
    }

    // The client goes before the server it talks to. Resetting Endpoints keeps the closed server's
    // address from leaking into whatever runs next.
    void cleanup()
    {
        _client.reset();
        _server.reset();
        Endpoints::setForTests({});
    }

    // ---------------------------------------------------------------- cleaning
    void cleaning_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        // Style and script blocks are removed with their content, across line breaks and in any
        // letter case, and each leaves one blank so that the neighbouring words do not join.
        QTest::newRow("style and script go whole")
            << "a<STYLE type=x>p{}\n</style>b<script>\nx()</SCRIPT>c" << "a b c";
        // The match must stop at the nearest closing tag; a greedy one would swallow the 2 and
        // give "1 3".
        QTest::newRow("shortest style block") << "1<style>x</style>2<style>y</style>3" << "1 2 3";
        // Without a closing tag the block rule does not apply, so only the general tag rule acts
        // and the text after the tag survives.
        QTest::newRow("unclosed style: only its tag goes") << "a<style>b" << "a b";
        QTest::newRow("tags become blanks") << "<p>Hello</p><br/>world" << "Hello world";
        QTest::newRow("empty brackets stay") << "a <> b" << "a <> b";
        // An address in angle brackets looks like a tag to the cleaner. It becomes a blank, and
        // the run of blanks around it folds to one.
        QTest::newRow("plain text loses bracketed words") << "write to <kim@x.test> now" << "write to now";
        // Decoding &amp; first turns "&amp;lt;b" into "&lt;b" and then into "<b". Tags are
        // stripped before entities are decoded, otherwise the resulting <b> would vanish. An
        // entity outside the known set, such as &copy;, stays as written.
        QTest::newRow("entities, ampersand first") << "&amp;lt;b&amp;gt; &quot;q&quot; &#39;s&#39; x&nbsp;y &copy;"
                                                   << "<b> \"q\" 's' x y &copy;";
        QTest::newRow("blank runs fold") << "a \t  b" << "a b";
        // A line holding only blanks counts as empty. Runs of empty lines shrink to one, and a
        // single empty line is left alone.
        QTest::newRow("empty lines fold to one") << "a\n \n\n\nb\n\nc" << "a\n\nb\n\nc";
        QTest::newRow("ideographic space on an empty line") << QStringLiteral("a\n\u3000\nb") << "a\n\nb";
        // The fold starts at the first LF, so the CR before it stays, while the CRs between the
        // folded lines go with them.
        QTest::newRow("CR LF lines") << "a\r\n\r\n\r\nb" << "a\r\n\nb";
        QTest::newRow("trimmed") << "  \n x \n " << "x";
    }

    void cleaning()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(GmailService::_cleanBodyForDisplay(input), expected);
    }

    // The limit applies to the text alone: 4000 characters pass untouched, 4001 are cut to 4000,
    // and the notice is added after that, making the result longer than 4000. Without a language
    // argument the notice is Korean.
    void cleaningCutsAt4000()
    {
        const QString exact(4000, QLatin1Char('x'));
        QCOMPARE(GmailService::_cleanBodyForDisplay(exact), exact);
        const QString longer(4001, QLatin1Char('y'));
        QCOMPARE(GmailService::_cleanBodyForDisplay(longer),
                 QString(4000, QLatin1Char('y')) + QStringLiteral("\n… (이메일 본문 일부 생략)"));
        QCOMPARE(GmailService::_cleanBodyForDisplay(longer, S::of(false)),
                 QString(4000, QLatin1Char('y')) + QStringLiteral("\n… (part of the mail body left out)"));
    }

    void unclosedStylesStayLinear()
    {
        // Each unclosed tag must not rescan the rest of the text.
        QString body;
        // Six characters ten thousand times make 60000 with no '>' among them, so no rule removes
        // anything and the result is the first 4000 characters plus the notice. Scanning to the
        // end from each tag would take some 300 million steps and show up as a long run.
        for (int i = 0; i < 10000; ++i)
            body += QStringLiteral("<style");
        QCOMPARE(GmailService::_cleanBodyForDisplay(body), body.left(4000) + QStringLiteral("\n… (이메일 본문 일부 생략)"));
    }

    // ---------------------------------------------------------------- mapping
    void mapping()
    {
        // Header names are matched by exact case, so "subject" does not count as Subject and the
        // placeholder appears. A missing Date gives an empty string instead.
        const QJsonObject none = message(QStringLiteral("a"), QJsonObject{{QStringLiteral("headers"),
                                                                         QJsonArray{header(QStringLiteral("subject"), QStringLiteral("lower")),
                                                                                    header(QStringLiteral("From"), QStringLiteral("F"))}}});
        MailMap mail = GmailService::mailOf(QStringLiteral("a"), none);
        // The order is compared as well as the names, so the map has to keep its keys in the order
        // they were inserted.
        QCOMPARE(mail.keys(), (QStringList{"id", "subject", "from", "date", "snippet"}));
        QCOMPARE(mail.value(QStringLiteral("subject")), QStringLiteral("(No subject)"));
        QCOMPARE(mail.value(QStringLiteral("from")), QStringLiteral("F"));
        QCOMPARE(mail.value(QStringLiteral("date")), QString());

        // A Subject that is present but empty is kept empty and gets no placeholder. Of two
        // headers with the same name the first one wins.
        const QJsonObject empty = message(QStringLiteral("b"), QJsonObject{{QStringLiteral("headers"),
                                                                          QJsonArray{header(QStringLiteral("Subject"), QString()),
                                                                                     header(QStringLiteral("Subject"), QStringLiteral("second"))}}});
        QCOMPARE(GmailService::mailOf(QStringLiteral("b"), empty).value(QStringLiteral("subject")), QString());
    }

    void bodyExtraction_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("expected"); // "<none>": the mail drops out
        // HTML is listed first on purpose: picking "plain" then proves a choice by type and not by
        // position.
        const QJsonArray both{part(QStringLiteral("text/html"), "<b>html</b>"), part(QStringLiteral("text/plain"), "plain")};
        QTest::newRow("own data first") << part(QStringLiteral("text/plain"), "own", both) << "own";
        QTest::newRow("plain part before html") << part(QStringLiteral("multipart/alternative"), {}, both) << "plain";
        QTest::newRow("html when no plain")
            << part(QStringLiteral("multipart/alternative"), {}, QJsonArray{part(QStringLiteral("text/html"), "<b>h</b>")}) << "<b>h</b>";
        // Only direct children of the payload are examined. The texts here sit two levels down, so
        // the result falls back to the snippet.
        QTest::newRow("nested parts are not searched")
            << part(QStringLiteral("multipart/mixed"), {}, QJsonArray{part(QStringLiteral("multipart/alternative"), {}, both)})
            << "snip";
        QTest::newRow("Korean") << part(QStringLiteral("text/plain"), QStringLiteral("안녕").toUtf8()) << "안녕";
        // 0xff can never occur in UTF-8. Decoding failure yields no value at all, which is
        // distinct from an empty body and makes the listing drop the mail.
        QTest::newRow("invalid UTF-8") << part(QStringLiteral("text/plain"), QByteArray("ok\xff\xfe")) << "<none>";
    }

    void bodyExtraction()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, expected);
        const std::optional<QString> body = GmailService::_extractBody(message(QStringLiteral("x"), payload));
        QCOMPARE(body.value_or(QStringLiteral("<none>")), expected);
    }

    // ---------------------------------------------------------------- sending form
    void rawEmail()
    {
        // The Korean subject has to travel as an encoded word: its six UTF-8 bytes become eight
        // base64 characters between the charset marker and the closing "?=". Lines end in a bare
        // LF, and an empty line separates headers from body.
        const GmailService::RawEmail raw = GmailService::_buildRawEmail(QStringLiteral("a@example.com"), QStringLiteral("제목"),
                                                                        QStringLiteral("body"));
        QCOMPARE(raw.refusal, QString());
        QCOMPARE(raw.text, QByteArray("To: a@example.com\nSubject: =?UTF-8?B?7KCc66qp?=\n"
                                      "Content-Type: text/plain; charset=utf-8\n\nbody\n"));
        // A pure ASCII subject is written as it is, without encoding.
        QVERIFY(GmailService::_buildRawEmail(QStringLiteral("a@example.com"), QStringLiteral("Plain"), QString())
                    .text.contains("\nSubject: Plain\n"));
        // A long subject becomes several encoded words, none over 75 characters.
        const QByteArray longSubject =
            GmailService::_buildRawEmail(QStringLiteral("a@example.com"), QString(60, QChar(0xD55C)), QString()).text;
        const QByteArray line = longSubject.split('\n').at(1).mid(9);
        for (const QByteArray &word : line.split(' '))
            QVERIFY2(word.size() <= 75 && word.startsWith("=?UTF-8?B?"), word.constData());
    }

    // The recipient must be one bare address, with no display name, list or surrounding blank; a
    // leading blank is refused and not trimmed. A line break in either value would begin a new
    // header line, such as Bcc.
    void refusedSends_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::newRow("CR LF and a header in the subject") << "a@example.com" << "hi\r\nBcc: x@evil.test";
        QTest::newRow("LF in the subject") << "a@example.com" << "hi\nBcc: x";
        QTest::newRow("LF in the recipient") << "a@example.com\nBcc: x@evil.test" << "hi";
        QTest::newRow("two recipients") << "a@example.com, b@example.com" << "hi";
        QTest::newRow("display name") << "Kim <a@example.com>" << "hi";
        QTest::newRow("no domain") << "a@" << "hi";
        QTest::newRow("no local part") << "@example.com" << "hi";
        QTest::newRow("blank") << " a@example.com" << "hi";
        QTest::newRow("empty") << "" << "hi";
    }

    // Checks the refusal at both levels: the builder gives a reason, and sendEmail returns false
    // before any request. The service is bound first, so the missing request comes from the
    // refusal and not from an unready service.
    void refusedSends()
    {
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QVERIFY(!GmailService::_buildRawEmail(to, subject, QStringLiteral("b")).refusal.isEmpty());
        GmailService gmail;
        bind(gmail);
        QVERIFY(!QCoro::waitFor(gmail.sendEmail(to, subject, QStringLiteral("b"))));
        QVERIFY(logged(QStringLiteral("Gmail send error: ")));
        QCOMPARE(mail().requests().size(), 0);
        QCOMPARE(mail().sentRaw(kMe).size(), 0);
    }

    // ---------------------------------------------------------------- against the stand-in
    void notReadyMakesNoRequest()
    {
        // Never bound, so there is no client; both calls must still finish, with an empty list and
        // false.
        GmailService gmail;
        QVERIFY(!gmail.isReady());
        QVERIFY(QCoro::waitFor(gmail.getRecentEmails(5)).isEmpty());
        QVERIFY(!QCoro::waitFor(gmail.sendEmail(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("b"))));
        QCOMPARE(mail().requests().size(), 0);
    }

    // Seven mails at five a page: the first call returns m7 to m3 and leaves a token, the second
    // returns m2 and m1 and clears it.
    void listingWithMetadataThenPages()
    {
        seed(7);
        GmailService gmail;
        bind(gmail);
        const QList<MailMap> first = QCoro::waitFor(gmail.getRecentEmails(5));
        QCOMPARE(first.size(), 5);
        QCOMPARE(first.first().value(QStringLiteral("id")), QStringLiteral("m7"));
        QCOMPARE(first.first().value(QStringLiteral("subject")), QStringLiteral("Subject 7"));
        QCOMPARE(first.first().value(QStringLiteral("from")), QStringLiteral("Sender 7 <s7@x.test>"));
        QVERIFY(!first.first().contains(QStringLiteral("body")));
        const QList<MailRequest> requests = mail().requests();
        // One listing plus one metadata fetch for each of the five ids, with the listing recorded
        // first.
        QCOMPARE(requests.size(), 6);
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("labelIds")), QStringLiteral("INBOX"));
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("maxResults")), QStringLiteral("5"));
        for (int i = 1; i < 6; ++i) {
            QCOMPARE(requests.at(i).query.queryItemValue(QStringLiteral("format")), QStringLiteral("metadata"));
            // metadataHeaders is a repeated query parameter, so all its values are read, in order.
            QCOMPARE(requests.at(i).query.allQueryItemValues(QStringLiteral("metadataHeaders")),
                     (QStringList{"Subject", "From", "Date"}));
        }
        QVERIFY(gmail.nextPageToken());

        const QList<MailMap> second = QCoro::waitFor(gmail.getRecentEmails(5, false, gmail.nextPageToken()));
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.last().value(QStringLiteral("id")), QStringLiteral("m1"));
        QVERIFY(!gmail.nextPageToken());
    }

    void bodiesAndABrokenMail()
    {
        seed(2);
        QJsonObject broken = MailStandIn::gmailMessage(QStringLiteral("bad"), QStringLiteral("Bad"), QStringLiteral("x"),
                                                       QString(), QString());
        QJsonObject payload = broken.value(QStringLiteral("payload")).toObject();
        // 0xc3 opens a two-byte sequence and 0x28 cannot continue it, so this body fails to
        // decode. The whole mail must disappear while its neighbours stay.
        payload.insert(QStringLiteral("parts"), QJsonArray{part(QStringLiteral("text/plain"), QByteArray("\xc3\x28"))});
        broken.insert(QStringLiteral("payload"), payload);
        mail().addGmail(kMe, broken);
        mail().addGmail(kMe, MailStandIn::gmailMessage(QStringLiteral("html"), QStringLiteral("H"), QStringLiteral("x"), QString(),
                                                       QStringLiteral("<p>Hi&nbsp;there</p>")));
        GmailService gmail;
        bind(gmail);
        const QList<MailMap> mails = QCoro::waitFor(gmail.getRecentEmails(5, true));
        QStringList ids;
        for (const MailMap &m : mails)
            ids << m.value(QStringLiteral("id"));
        QCOMPARE(ids, (QStringList{"html", "m2", "m1"}));
        // Bodies in a listing pass through the display cleaning: the tags go and &nbsp; becomes a
        // plain blank.
        QCOMPARE(mails.first().value(QStringLiteral("body")), QStringLiteral("Hi there"));
        QCOMPARE(mails.last().keys().last(), QStringLiteral("body"));
        for (const MailRequest &r : mail().requestsFor(QStringLiteral("/gmail/v1/users/me/messages/")))
            QCOMPARE(r.query.queryItemValue(QStringLiteral("format")), QStringLiteral("full"));
    }

    void emptyInboxAndAFailingListing()
    {
        GmailService gmail;
        bind(gmail);
        QVERIFY(QCoro::waitFor(gmail.getRecentEmails(5)).isEmpty());
        QVERIFY(!gmail.nextPageToken());

        seed(3);
        // Three mails with a page of two leave one over, which guarantees a token for the failure
        // below to preserve.
        QCoro::waitFor(gmail.getRecentEmails(2));
        const std::optional<QString> token = gmail.nextPageToken();
        QVERIFY(token);
        _server->injectFault(QStringLiteral("/gmail/v1/users/me/messages"), 1, 500);
        QVERIFY(QCoro::waitFor(gmail.getRecentEmails(2)).isEmpty());
        // A failed listing leaves the earlier page token alone, so the same page can be asked for
        // again.
        QCOMPARE(gmail.nextPageToken(), token);
        QVERIFY(logged(QStringLiteral("Gmail list error: HTTP 500")));
    }

    void oneFailingFetchLeavesTheRest()
    {
        seed(3);
        // Only the fetch of m2 fails. The listing still returns m3 and m1 in their order, without
        // a gap or an empty entry.
        _server->injectFault(QStringLiteral("/gmail/v1/users/me/messages/m2"), 1, 500);
        GmailService gmail;
        bind(gmail);
        const QList<MailMap> mails = QCoro::waitFor(gmail.getRecentEmails(3));
        QCOMPARE(mails.size(), 2);
        QCOMPARE(mails.last().value(QStringLiteral("id")), QStringLiteral("m1"));
    }

    void sending()
    {
        GmailService gmail;
        bind(gmail);
        QVERIFY(QCoro::waitFor(gmail.sendEmail(QStringLiteral("a@example.com"), QStringLiteral("제목"), QStringLiteral("body"))));
        QCOMPARE(mail().sentRaw(kMe), (QList<QByteArray>{"To: a@example.com\nSubject: =?UTF-8?B?7KCc66qp?=\n"
                                                          "Content-Type: text/plain; charset=utf-8\n\nbody\n"}));
        _server->injectFault(QStringLiteral("/gmail/v1/users/me/messages/send"), 1, 500);
        QVERIFY(!QCoro::waitFor(gmail.sendEmail(QStringLiteral("a@example.com"), QStringLiteral("s"), QStringLiteral("b"))));
        QVERIFY(logged(QStringLiteral("Gmail send error: HTTP 500")));
    }

    void noTokenInTheLog()
    {
        seed(1);
        GmailService gmail;
        bind(gmail);
        // A 401 takes the listing through an authorization failure, where request details could
        // easily reach the log.
        _server->injectFault(QStringLiteral("/gmail/v1/users/me/messages"), 1, 401);
        QCoro::waitFor(gmail.getRecentEmails(1));
        for (const QString &line : capturedLog())
            QVERIFY2(!line.contains(_client->accessToken()), qPrintable(line));
    }
};

QTEST_MAIN(TestGmailService)
#include "test_gmail_service.moc"
