/*
 * Runs the mail row's text helpers over tables of inputs, drives real rows through opening,
 * sending and cancelling their AI box, and ends with the time and account labels of the
 * latest-items sheet. The helpers are called without a provider or a widget. The row tests first
 * build a Fixture and hand its provider to the row, so the fixture is declared before the row and
 * outlives it. A slot whose name ends in _data fills the table, and Qt Test then runs the slot of
 * the same name once per table row.
 */
#include "workspace_fixture.h"

#include "models/chat_tab.h"
#include "providers/chat/chat_controller.h"
#include "widgets/connectors/gmail_row.h"
#include "widgets/connectors/platform_latest_sheet.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

namespace {
// The base class is complete before this constructor body runs, so its store path and protection
// can be used to build the provider that p() then gives to the tests.
struct Fixture : ProviderFixture
{
    Fixture() { provider = providerOnStore(storePath(), protection); }
};
} // namespace

class TestGmailRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortFrom_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("shown");
        // The name is what stands before the bracket, without its quotes and outer blanks: "\"Kim
        // Ann\" " becomes "Kim Ann".
        QTest::newRow("quoted name before address") << "\"Kim Ann\" <k@x.io>" << "Kim Ann";
        QTest::newRow("no angle bracket") << "k@x.io" << "k@x.io";
        QTest::newRow("empty") << "" << "";
        // The limit is on the name alone, not the address. 19 letters lose the last one and gain
        // an ellipsis, while the 18 of the next row stay as they are.
        QTest::newRow("19 characters cut to 18") << "Abcdefghijklmnopqrs <a@b.c>" << "Abcdefghijklmnopqr…";
        QTest::newRow("18 characters whole") << "Abcdefghijklmnopqr <a@b.c>" << "Abcdefghijklmnopqr";
        // U+3000 is a blank outside ASCII, so trimming has to follow Unicode. Cutting only ASCII
        // spaces would leave "Lee" with a wide blank behind it.
        QTest::newRow("ideographic space before bracket") << QString::fromUtf8("Lee\u3000<l@x.io>") << "Lee";
    }
    void shortFrom()
    {
        QFETCH(QString, from);
        QFETCH(QString, shown);
        QCOMPARE(GmailRow::shortFrom(from), shown);
    }

    void rowValues()
    {
        // Blanks count as no subject, but a subject with text comes back with its own outer
        // spaces: " Hi " is not trimmed.
        QCOMPARE(GmailRow::subjectOf(MailMap{{"subject", "   "}}), QStringLiteral("(No subject)"));
        QCOMPARE(GmailRow::subjectOf(MailMap{{"subject", " Hi "}}), QStringLiteral(" Hi "));
        // Without a webLink the address is built from the id. A webLink wins over the id and is
        // trimmed, and a mail with neither gives an empty string instead of a link that ends in
        // nothing.
        QCOMPARE(GmailRow::openHref(MailMap{{"id", "m1"}}), QStringLiteral("https://mail.google.com/mail/u/0/#inbox/m1"));
        QCOMPARE(GmailRow::openHref(MailMap{{"id", "m1"}, {"webLink", " https://outlook.live.com/x "}}),
                 QStringLiteral("https://outlook.live.com/x"));
        QCOMPARE(GmailRow::openHref(MailMap{{"subject", "x"}}), QString());
        // 18 letters and the 12 characters of "@example.com" make 30, the longest account shown
        // whole. One more letter makes 31, which is cut to 28 and an ellipsis, 29 characters in
        // all.
        const QString a30 = QString(18, QLatin1Char('a')) + QStringLiteral("@example.com");
        QCOMPARE(a30.size(), 30);
        QCOMPARE(GmailRow::accountBadgeText(a30), a30);
        const QString a31 = QStringLiteral("b") + a30;
        QCOMPARE(GmailRow::accountBadgeText(a31), a31.left(28) + QStringLiteral("…"));
    }

    void contextText_data()
    {
        QTest::addColumn<MailMap>("mail");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("text");
        // An instruction of two blanks counts as empty, so the text ends in the question and has
        // no instruction line. The sender is in its short form and the snippet is trimmed.
        QTest::newRow("empty instruction asks what to do")
            << MailMap{{"subject", "Invoice"}, {"from", "\"Kim Ann\" <k@x.io>"}, {"snippet", " Due Friday "}} << "  "
            << QStringLiteral("📧 이메일 컨텍스트\n제목: Invoice\n발신: Kim Ann\n내용 미리보기: Due Friday\n\n이 이메일에 대해 어떻게 처리할까요?");
        // A missing sender or snippet takes its whole line away, label included, while a blank
        // subject keeps its line and shows the placeholder.
        QTest::newRow("instruction, no sender or snippet")
            << MailMap{{"subject", " "}} << " 답장 써줘 "
            << QStringLiteral("📧 이메일 컨텍스트\n제목: (No subject)\n\n📌 지시사항: 답장 써줘");
    }
    void contextText()
    {
        QFETCH(MailMap, mail);
        QFETCH(QString, instruction);
        QFETCH(QString, text);
        QCOMPARE(GmailRow::contextText(mail, instruction), text);
    }

    void sendFillsTheChatInputAndClosesTheSheet()
    {
        Fixture f;
        // The window is the row's parent and both live on the stack, so it is declared first: the
        // row is then destroyed before it and leaves the parent's child list. The other way round,
        // the window would delete an object it does not own.
        QWidget window;
        GmailRow row(f.p(), MailMap{{"id", "m1"}, {"subject", "Invoice"}, {"from", "k@x.io"}}, Qt::red, true, &window);
        int closed = 0;
        row.onSentToChat = [&] { ++closed; };
        QVERIFY(!row.accountBadge()); // showAccount without "account": no badge
        row.toggleAi();
        QVERIFY(row.aiOpen());
        // Return sends even with nothing typed, which gives the form of the text that ends in a
        // question.
        QTest::keyClick(row.instructionField(), Qt::Key_Return);
        QCOMPARE(f.p().chat().chatPrefill(),
                 std::optional<QString>(QStringLiteral("📧 이메일 컨텍스트\n제목: Invoice\n발신: k@x.io\n\n이 이메일에 대해 어떻게 처리할까요?")));
        QCOMPARE(closed, 1);
        // Nothing is sent: no message in any tab.
        for (const ChatTabPtr &tab : f.p().chat().chatTabs())
            QVERIFY(tab->messages.isEmpty());
    }

    // A subject or sender in HTML is shown as written: no italics, colour or
    // link of the sender's making.
    void outsideTextIsShownAsWritten()
    {
        Fixture f;
        const QString html = QStringLiteral("<i>ital</i> <font color=red>RED</font> <a href=\"https://evil.example\">link</a>");
        GmailRow row(f.p(), MailMap{{"id", "m1"}, {"subject", html}, {"from", QStringLiteral("<b>Boss</b> <b@x.io>")}},
                     Qt::red, true);
        row.toggleAi();
        for (QLabel *label : {row.subjectLabel(), row.fromLabel(), row.boxHeader()}) {
            QVERIFY(label);
            // With Qt's default AutoText a label guesses from its content and would render these
            // tags. Only a fixed plain format rules that out.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->openExternalLinks());
        }
        // Cut to its width, but with its tags as characters.
        QVERIFY2(row.subjectLabel()->text().startsWith(QStringLiteral("<i>")), qPrintable(row.subjectLabel()->text()));
        // Its tooltip too: Qt would draw one that looks like HTML as rich text.
        QTextDocument shown;
        // Reading the tooltip as HTML and back gives the source only if its tags were escaped. An
        // unescaped "<i>ital</i>" would come back as "ital".
        shown.setHtml(row.subjectLabel()->toolTip());
        QCOMPARE(shown.toPlainText(), html);
    }

    void cancelEmptiesTheField()
    {
        Fixture f;
        GmailRow row(f.p(), MailMap{{"id", "m1"}, {"account", "x@y.z"}}, Qt::red, true);
        // The badge needs both the flag and an account in the mail. The send test has the flag
        // alone and expects none.
        QVERIFY(row.accountBadge());
        row.toggleAi();
        QTest::keyClicks(row.instructionField(), QStringLiteral("draft"));
        row.cancelAi();
        QVERIFY(!row.aiOpen());
        // The field is read after opening the box again, as that is where a leftover "draft" would
        // show.
        row.toggleAi();
        QCOMPARE(row.instructionField()->toPlainText(), QString());
        QCOMPARE(row.boxHeader()->toolTip(), QStringLiteral("✦ Tell the AI what to do with \"(No subject)\""));
        // The locale is switched before the second row is built, so this covers the texts a new
        // row picks, not whether the row above follows the switch.
        f.p().setLocale(AppLocale::ko);
        GmailRow ko(f.p(), MailMap{{"id", "m2"}}, Qt::red, false);
        ko.toggleAi();
        QCOMPARE(ko.boxHeader()->toolTip(), QStringLiteral("✦ \"(No subject)\" 이메일에 대해 AI에게 지시하세요"));
        QCOMPARE(ko.instructionField()->placeholderText(), QStringLiteral("예: 이 메일에 정중히 답장 초안 작성해줘"));
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("label");
        QTest::newRow("59 s") << qint64(59) << "just now";
        // A negative age puts the current time before the message: 12:00 is compared with 11:55,
        // and the label stays "just now" with no negative count.
        QTest::newRow("future") << qint64(-300) << "just now";
        QTest::newRow("59 min") << qint64(59 * 60) << "59m ago";
        QTest::newRow("60 min") << qint64(3600) << "1h ago";
        // Units round down: 86,340 seconds are 23.98 hours and show as 23h.
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23h ago";
        QTest::newRow("7 days") << qint64(7 * 86400) << "1w ago";
        // 34 days are 4.86 weeks and show as 4w. At 35 days the label becomes a date, that of the
        // message (1 January) and not of the current time (5 February).
        QTest::newRow("34 days") << qint64(34 * 86400) << "4w ago";
        QTest::newRow("35 days") << qint64(35 * 86400) << "2026-01-01";
    }
    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, label);
        // Both times are passed in, so the result does not depend on the clock.
        const QDateTime time(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(PlatformLatestSheet::relativeTime(time, time.addSecs(secondsAgo)), label);
    }

    void chipCut()
    {
        // The sheet's chip has a tighter limit than the row's badge: 17 + 12 = 29 characters are
        // already cut, to 26 and an ellipsis, and the 28 left by mid(1) stay whole.
        const QString a29 = QString(17, QLatin1Char('a')) + QStringLiteral("@example.com");
        QCOMPARE(a29.size(), 29);
        QCOMPARE(PlatformLatestSheet::chipText(a29), a29.left(26) + QStringLiteral("…"));
        QCOMPARE(PlatformLatestSheet::chipText(a29.mid(1)), a29.mid(1));
    }
};

QTEST_MAIN(TestGmailRow)
#include "test_gmail_row.moc"
