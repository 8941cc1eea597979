/*
 * Runs the mail features end to end against a local server that plays both Gmail and the AI proxy.
 * A test signs in, seeds mails per account and may add extra accounts, then calls the mail
 * controller directly or sends a chat message. The outcome is read from three sides: the messages
 * posted to the chat tab, the requests the server recorded, and the prompt sent to the model.
 * Replies of the model must be queued before the call that uses them; with none queued the proxy
 * answers 503, which the failure test relies on.
 */
#include "ai_replies.h"
#include "backend_fixture.h"
#include "mail_routes.h"
#include "providers/mail/mail_controller.h"
#include "services/ai/model_text.h"
#include "services/ai/zarvo_api_client.h"
#include "services/mail/extra_gmail_accounts_service.h"
#include "services/mail/gmail_service.h"
#include "test_helpers.h"

#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Scripted replies are queued under this tag and the recorded AI requests are looked up by it.
const QString kChatTag = QStringLiteral("gemini-service.chat");
const QString kMe = WorkspaceFixture::kEmail;
const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@example.com");

// Gives only the messages not written by the user, so the counts in the tests don't include the
// question that was sent.
QStringList texts(const ChatTabPtr &tab)
{
    QStringList out;
    for (const ChatMessagePtr &m : tab->messages) {
        if (!m->isUser)
            out << m->text;
    }
    return out;
}

} // namespace

class TestMailController : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _b;

    // Looked up on each call because init() replaces the whole fixture, and its server with it.
    MailStandIn &mail() { return mailStandIn(_b->server.server()); }
    MailController &mc() { return _b->p().mail(); }

    // Adds mails numbered from 1 to count, with the number in the id, subject, body and snippet.
    // Number 1 has no date, to cover undated mails; the others are dated by their number, so 6 is
    // from 6 December and leads the list. Body and snippet differ so that a test can tell which of
    // them was used.
    void seed(const QString &account, int count, const QString &prefix)
    {
        for (int i = 1; i <= count; ++i)
            mail().addGmail(account, MailStandIn::gmailMessage(prefix + QString::number(i), prefix + QStringLiteral(" subject %1").arg(i),
                                                               prefix + QStringLiteral(" sender"),
                                                               i == 1 ? QString() : QStringLiteral("Tue, %1 Dec 2026 09:00:00 +0900").arg(i),
                                                               prefix + QStringLiteral(" body %1").arg(i),
                                                               prefix + QStringLiteral(" snippet %1").arg(i)));
    }

    void signIn()
    {
        // The sign-in comes first, because the Gmail service is bound to the auth client of the
        // signed-in account.
        _b->signInGoogle();
        mc().bindGmail(_b->google().authClient());
    }

    void addExtra(const QString &email)
    {
        mc().extraGmail().addAccountForTests(email, issueToken(_b->server.server(), email));
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    void init()
    {
        _b = std::make_unique<BackendFixture>();
        QVERIFY2(_b->server.isRunning(), qPrintable(_b->server.errorString()));
        // The API client is a single instance for the whole process, so it must be pointed at the
        // server of each new fixture.
        ZarvoApiClient::instance().setBaseUrl(_b->server.baseUrl());
        // The log capture is started once for all tests; clearing it here keeps lines of an
        // earlier test from satisfying a check.
        capturedLog().clear();
    }

    void cleanup() { _b.reset(); }

    void intent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::newRow("최근 메일 알려줘") << "최근 메일 알려줘" << true;
        QTest::newRow("GMAIL 확인") << "GMAIL 확인" << true;
        QTest::newRow("reopen inbox") << "please reopen inbox" << true;
        QTest::newRow("my inbox") << "what is in my inbox?" << true;
        QTest::newRow("받은편지함 alone") << "받은편지함" << true;
        QTest::newRow("메일 목록 with a request") << "메일 목록 보여줘" << true;
        QTest::newRow("check email, mixed case") << "  Check Email please " << true;
        QTest::newRow("gmail alone") << "gmail" << false;
        QTest::newRow("inbox alone") << "inbox" << false;
        QTest::newRow("unrelated") << "오늘 할 일 정리해줘" << false;
    }

    // Case and surrounding blanks don't matter. The bare words "gmail" and "inbox" are not enough,
    // while "GMAIL 확인" and "my inbox" are, and 받은편지함 is enough on its own.
    void intent()
    {
        QFETCH(QString, text);
        QFETCH(bool, holds);
        QCOMPARE(MailController::_isRecentGmailInboxIntent(text), holds);
    }

    void inboxWithTwoExtraAccountsThroughTheChat()
    {
        signIn();
        seed(kMe, 6, QStringLiteral("Own"));
        seed(kAnn, 4, QStringLiteral("Ann"));
        seed(kBob, 4, QStringLiteral("Bob"));
        addExtra(kAnn);
        addExtra(kBob);
        // The blanks around the reply are there to show that the summary is trimmed before it is
        // posted.
        _b->ai().script().push(kChatTag, modelReply(QStringLiteral("  각 메일 요약입니다.  ")));
        _b->p().setLocale(AppLocale::ko);

        QCoro::waitFor(_b->p().chat().sendChatMessage(QStringLiteral("최근 메일 알려줘")));
        const QStringList posted = texts(_b->p().chat().currentChatTab());
        // Three posts in order: the progress note, the list of mails and the summary.
        QCOMPARE(posted.size(), 3);
        QCOMPARE(posted.at(0), QStringLiteral("📧 이메일 본문을 읽고 요약 중이에요…"));
        // The total of 11 is 5 of the 6 own mails plus 3 of the 4 from each extra account. The
        // check stops at the month because 09:00 +0900 is midnight UTC, so a day shown in local
        // time would depend on the machine's time zone.
        QVERIFY2(posted.at(1).startsWith(QStringLiteral("**최근 이메일 11통:**\n\n1. **Own subject 6**\n   보낸 사람: Own sender\n   2026년 12월 ")),
                 qPrintable(posted.at(1)));
        // Number 11 is the last of Bob's three, subjects 4, 3 and 2, so the extra accounts follow
        // in the order they were added.
        QVERIFY(posted.at(1).contains(QStringLiteral("\n11. **Bob subject 2**\n")));
        QVERIFY(!posted.at(1).endsWith(QLatin1Char('\n')));
        QCOMPARE(posted.at(2), QStringLiteral("**요약**\n각 메일 요약입니다."));

        // One listing and five full fetches for the own account; metadata for the others.
        int ownLists = 0, ownFull = 0, extraMeta = 0, extraFull = 0;
        // Sorts the recorded requests by account and kind; a comparison adds 1 when it holds and 0
        // otherwise. Listings of the extra accounts are not counted.
        for (const MailRequest &r : mail().requests()) {
            const bool list = r.path == QLatin1String("/gmail/v1/users/me/messages");
            const QString format = r.query.queryItemValue(QStringLiteral("format"));
            if (r.account == kMe) {
                ownLists += list;
                ownFull += !list && format == QLatin1String("full");
            } else if (!list) {
                extraFull += format == QLatin1String("full");
                extraMeta += format == QLatin1String("metadata")
                             && r.query.allQueryItemValues(QStringLiteral("metadataHeaders")) == QStringList{"Subject", "From", "Date"};
            }
        }
        QCOMPARE(ownLists, 1);
        QCOMPARE(ownFull, 5);
        // Two extra accounts with three mails each.
        QCOMPARE(extraMeta, 6);
        QCOMPARE(extraFull, 0);

        const QString prompt = promptOf(_b->ai().requestsFor(kChatTag).first());
        // The mails go in as one data block: a mail cannot pose as an
        // instruction.
        const std::optional<QString> mails = dataBlockText(prompt, QStringLiteral("mail"));
        // Must hold before the next lines, which dereference the optional.
        QVERIFY(mails);
        QVERIFY(mails->startsWith(QStringLiteral("Email 1:")));
        QVERIFY(mails->contains((QStringLiteral("Email 1:\nFrom: Own sender\nSubject: Own subject 6\nDate: Tue, 6 Dec 2026 09:00:00 +0900\nBody:\nOwn body 6\n---\n"))));
        // Extra mails send their snippets; the undated one has no Date line.
        QVERIFY(mails->contains((QStringLiteral("Email 11:\nFrom: Bob sender\nSubject: Bob subject 2\nDate: Tue, 2 Dec 2026 09:00:00 +0900\nBody:\nBob snippet 2\n---"))));
        QVERIFY(!_b->p().chat().isChatLoading());
    }

    void failingAndBlankSummaries()
    {
        signIn();
        seed(kMe, 1, QStringLiteral("Own"));
        // No scripted reply: the proxy answers 503.
        QCoro::waitFor(mc()._checkGmail());
        QStringList posted = texts(_b->p().chat().currentChatTab());
        QCOMPARE(posted.size(), 3);
        // The only mail is number 1, which has no date, so its entry ends after the sender.
        QCOMPARE(posted.at(1), QStringLiteral("**1 recent emails:**\n\n1. **Own subject 1**\n   From: Own sender"));
        // When the summary fails the list stays, and a note takes the place of the summary.
        QCOMPARE(posted.at(2), QStringLiteral("_(Could not summarise bodies; showing subjects only)_"));
        QVERIFY(std::any_of(capturedLog().cbegin(), capturedLog().cend(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("[Gmail Summary] error: ")); }));

        _b->p().setLocale(AppLocale::ko);
        QCoro::waitFor(mc()._checkGmail());
        // The posts of this run are added to the same tab, hence the look at the last one only.
        posted = texts(_b->p().chat().currentChatTab());
        QCOMPARE(posted.last(), QStringLiteral("_(본문 요약 중 오류가 발생해 제목만 표시했어요)_"));

        const int before = int(posted.size());
        _b->ai().script().push(kChatTag, modelReply(QStringLiteral("   ")));
        QCoro::waitFor(mc()._checkGmail());
        // A blank reply is not a failure: the run adds two posts instead of three, with neither a
        // summary nor the error note.
        QCOMPARE(texts(_b->p().chat().currentChatTab()).size(), before + 2);
    }

    void emptyInboxAndNotReady()
    {
        // Before sign-in each of these calls ends quietly: nothing is posted, sending returns
        // false and the page is empty.
        QCoro::waitFor(mc()._checkGmail());
        QVERIFY(texts(_b->p().chat().currentChatTab()).isEmpty());
        QVERIFY(!QCoro::waitFor(mc().sendGmail(QStringLiteral("b"), QStringLiteral("s"), QStringLiteral("a@example.com"))));
        QVERIFY(texts(_b->p().chat().currentChatTab()).isEmpty());
        QVERIFY(QCoro::waitFor(mc().loadGmailLatest(20)).emails.isEmpty());

        signIn();
        QCoro::waitFor(mc()._checkGmail());
        // Once signed in, having no mail is worth a message, unlike not being connected.
        QCOMPARE(texts(_b->p().chat().currentChatTab()).last(), QStringLiteral("Your inbox is empty."));
    }

    void sending_data()
    {
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("failed");
        QTest::newRow("en") << int(AppLocale::en) << QStringLiteral("📧 Email sent: \"제목\" → a@example.com")
                            << QStringLiteral("❌ Couldn't send the email");
        QTest::newRow("ko") << int(AppLocale::ko) << QStringLiteral("📧 이메일 전송 완료: \"제목\" → a@example.com")
                            << QStringLiteral("❌ 이메일 전송 실패");
    }

    void sending()
    {
        QFETCH(int, locale);
        QFETCH(QString, sent);
        QFETCH(QString, failed);
        _b->p().setLocale(AppLocale(locale));
        signIn();
        QVERIFY(QCoro::waitFor(mc().sendGmail(QStringLiteral("body"), QStringLiteral("제목"), QStringLiteral("a@example.com"))));
        QCOMPARE(texts(_b->p().chat().currentChatTab()).last(), sent);
        // Header lines must be ASCII, so the Korean subject goes out as an encoded word, Base64
        // over its UTF-8 bytes, while the body is declared as UTF-8.
        QCOMPARE(mail().sentRaw(kMe), (QList<QByteArray>{"To: a@example.com\nSubject: =?UTF-8?B?7KCc66qp?=\n"
                                                          "Content-Type: text/plain; charset=utf-8\n\nbody\n"}));

        // The line break in the subject would begin a second header and add a hidden recipient.
        // The send has to fail, and the count of one below shows that nothing more reached the
        // server.
        QVERIFY(!QCoro::waitFor(mc().sendGmail(QStringLiteral("body"), QStringLiteral("hi\r\nBcc: x@evil.test"),
                                               QStringLiteral("a@example.com"))));
        QCOMPARE(texts(_b->p().chat().currentChatTab()).last(), failed);
        QCOMPARE(mail().sentRaw(kMe).size(), 1);
    }

    void gmailPages()
    {
        signIn();
        seed(kMe, 25, QStringLiteral("Own"));
        seed(kAnn, 8, QStringLiteral("Ann"));
        const MailPage alone = QCoro::waitFor(mc().loadGmailLatest(20));
        QCOMPARE(alone.emails.size(), 20);
        // With a single account the mails carry no account field; it appears once there is an
        // extra account to tell apart.
        QVERIFY(!alone.emails.first().contains(QStringLiteral("account")));

        addExtra(kAnn);
        const MailPage first = QCoro::waitFor(mc().loadGmailLatest(20));
        // The page size of 20 applies to the own account; Ann adds 6 of her 8 mails after those,
        // at index 20 and up.
        QCOMPARE(first.emails.size(), 26);
        QCOMPARE(first.emails.at(0).value(QStringLiteral("account")), kMe);
        QCOMPARE(first.emails.at(19).value(QStringLiteral("account")), kMe);
        QCOMPARE(first.emails.at(20).value(QStringLiteral("account")), kAnn);
        // The account is added behind the fields of the mail itself, so their order stays as it
        // was.
        QCOMPARE(first.emails.at(20).keys().last(), QStringLiteral("account"));
        QVERIFY(first.nextPageToken);

        const MailPage second = QCoro::waitFor(mc().loadGmailLatest(20, first.nextPageToken));
        // The 5 left of the 25 own mails. Extra accounts join the first page only, so Ann's mails
        // are not repeated here.
        QCOMPARE(second.emails.size(), 5);
        for (const MailMap &m : second.emails)
            QCOMPARE(m.value(QStringLiteral("account")), kMe);
        QVERIFY(!second.nextPageToken);
    }

    void outlookPageWithoutTokensIsEmpty()
    {
        QVERIFY(!mc().isOutlookReady());
        QVERIFY(QCoro::waitFor(mc().loadOutlookLatest()).emails.isEmpty());
        // The empty page comes from the missing tokens alone, without asking the server.
        QVERIFY(mail().requests().isEmpty());
    }

    void notReadyChatHint()
    {
        // Asked through the chat, the user gets a hint on how to connect, whereas calling
        // _checkGmail() directly in that state posts nothing.
        QCoro::waitFor(_b->p().chat().sendChatMessage(QStringLiteral("check my inbox")));
        QCOMPARE(texts(_b->p().chat().currentChatTab()),
                 QStringList{QStringLiteral("Connect Google and allow Gmail in Settings to read recent mail.")});
    }
};

QTEST_MAIN(TestMailController)
#include "test_mail_controller.moc"
