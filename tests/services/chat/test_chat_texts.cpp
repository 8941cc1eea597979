#include "services/chat/chat_texts.h"

#include <QRegularExpression>
#include <QTest>

namespace {

ChatMessagePtr message(const QString &text, bool isUser)
{
    auto m = std::make_shared<ChatMessage>();
    m->text = text;
    m->isUser = isUser;
    return m;
}

TaskItem task(const QString &id, const QString &text)
{
    TaskItem t;
    t.id = id;
    t.rawText = text;
    t.displayText = text;
    return t;
}

// The prefixes the typewriter shows, step by step.
QStringList typewriterFrames(const QString &text)
{
    QStringList frames;
    for (qsizetype shown = 0; shown < text.size();) {
        shown = ChatTexts::advanceCodePoints(text, shown, 2);
        frames << text.left(shown);
    }
    return frames;
}

} // namespace

class TestChatTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typewriterStepsTwoCodePoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("codePoints");
        QTest::newRow("seven") << QStringLiteral("abcdefg") << QList<int>{2, 4, 6, 7};
        QTest::newRow("eight") << QStringLiteral("안녕하세요 반가") << QList<int>{2, 4, 6, 8};
        // Emoji are surrogate pairs: a step never ends between the halves.
        QTest::newRow("pairs") << QStringLiteral("😀a😀b😀c😀") << QList<int>{2, 4, 6, 7};
    }

    void typewriterStepsTwoCodePoints()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, codePoints);
        QVERIFY(ChatTexts::codePointCount(text) > ChatTexts::kInstantAnswerCodePoints);
        const QStringList frames = typewriterFrames(text);
        QList<int> counts;
        for (const QString &frame : frames) {
            counts << int(ChatTexts::codePointCount(frame));
            QVERIFY(!frame.back().isHighSurrogate());
        }
        QCOMPARE(counts, codePoints);
        QCOMPARE(frames.last(), text);
    }

    void shortAnswersNeedNoTypewriter()
    {
        QCOMPARE(ChatTexts::codePointCount(QStringLiteral("abcdef")), 6);
        QCOMPARE(ChatTexts::codePointCount(QStringLiteral("😀😀😀😀😀😀")), 6); // twelve UTF-16 units
    }

    void notificationBody_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("body");
        const QString hundred(100, QLatin1Char('x'));
        QTest::newRow("100") << hundred << hundred;
        QTest::newRow("101") << hundred + QLatin1Char('y') << hundred + QStringLiteral("...");
        QTest::newRow("pair at the cut") << QString(99, QLatin1Char('x')) + QStringLiteral("😀tail")
                                         << QString(99, QLatin1Char('x')) + QStringLiteral("...");
        QTest::newRow("short") << QStringLiteral("끝") << QStringLiteral("끝");
        // A notice shows no formatting: the answer's Markdown becomes its words.
        QTest::newRow("markdown")
            << QStringLiteral("## Your week\n\n**Send the invoice** by *Friday* (`inv-7`).\n\n| Task | Due |\n|---|---|\n"
                              "| Invoice | Fri |\n\n- one\n- [the form](https://example.com/f)\n\n---\n\n> ~~old~~ new")
            << QStringLiteral("Your week\nSend the invoice by Friday (inv-7).\nTask · Due\nInvoice · Fri\n• one\n• the form\nold new");
        QTest::newRow("cut after the markup is gone") << QStringLiteral("**") + QString(120, u'가') + QStringLiteral("**")
                                                      << QString(100, u'가') + QStringLiteral("...");
        QTest::newRow("a note over an answer") << QStringLiteral("⚠️ 2 steps failed: A failed, B failed\n\n# Done")
                                               << QStringLiteral("⚠️ 2 steps failed: A failed, B failed\nDone");
    }

    void notificationBody()
    {
        QFETCH(QString, answer);
        QFETCH(QString, body);
        QCOMPARE(ChatTexts::notificationBody(answer), body);
    }

    void historyLeavesOutStepsAndKeepsTen()
    {
        QList<ChatMessagePtr> messages;
        for (int i = 0; i < 12; ++i) {
            messages << message(QStringLiteral("q%1").arg(i), true);
            messages << message(QStringLiteral("[step:thinking] 생각 중 %1").arg(i), false);
            messages << message(QStringLiteral("[step:custom] other step"), false);
        }
        messages << message(QStringLiteral("a11"), false) << message(QStringLiteral("now"), true);
        const QStringList lines = ChatTexts::chatHistory(messages).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.last(), QStringLiteral("User: now"));
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("AI: a11"));
        QCOMPARE(lines.first(), QStringLiteral("User: q4"));
        for (const QString &line : lines)
            QVERIFY(!line.contains(QStringLiteral("[step:")));
    }

    void calendarFollowUpWords_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("asks");
        QTest::newRow("korean save") << QStringLiteral("캘린더에 저장해줘") << true;
        QTest::newRow("with cancel") << QStringLiteral("캘린더에 저장한 거 취소해줘") << false;
        QTest::newRow("english") << QStringLiteral("Please SAVE these to my Calendar") << true;
        QTest::newRow("calendar alone") << QStringLiteral("what is on my calendar") << false;
        QTest::newRow("register") << QStringLiteral("캘린더 등록") << true;
        QTest::newRow("delete") << QStringLiteral("calendar: add, then delete") << false;
        QTest::newRow("no calendar") << QStringLiteral("저장해줘") << false;
    }

    void calendarFollowUpWords()
    {
        QFETCH(QString, request);
        QFETCH(bool, asks);
        QCOMPARE(ChatTexts::asksToSaveToCalendar(request), asks);
    }

    void errorReplies()
    {
        QVERIFY(ChatTexts::isErrorReply(QStringLiteral("network"), QString(), QStringLiteral("ok")));
        QVERIFY(ChatTexts::isErrorReply(std::nullopt, QStringLiteral("파싱 오류"), QStringLiteral("ok")));
        QVERIFY(ChatTexts::isErrorReply(std::nullopt, QString(), QStringLiteral("요청을 처리하지 못했어요")));
        QVERIFY(!ChatTexts::isErrorReply(std::nullopt, QString(), QStringLiteral("완료")));
    }

    void taskMatching()
    {
        const QList<TaskItem> tasks{task(QStringLiteral("a"), QString()), task(QStringLiteral("b"), QStringLiteral("보고서 제출")),
                                    task(QStringLiteral("c"), QStringLiteral("보고서 검토"))};
        QCOMPARE(ChatTexts::findTask(tasks, QStringLiteral("보고서"))->id, QStringLiteral("b"));
        QCOMPARE(ChatTexts::findTask(tasks, QStringLiteral("내일까지 보고서 검토 끝내기"))->id, QStringLiteral("c"));
        QVERIFY(!ChatTexts::findTask(tasks, QString()));
        QVERIFY(!ChatTexts::findTask(tasks, QStringLiteral("  ")));
        QVERIFY(!ChatTexts::findTask(tasks, QStringLiteral("Report")));
    }

    void taskTabTitles()
    {
        QCOMPARE(ChatTexts::shortTitle(QString(20, QLatin1Char('a'))), QString(20, QLatin1Char('a')));
        QCOMPARE(ChatTexts::shortTitle(QString(21, QLatin1Char('a'))), QString(18, QLatin1Char('a')) + QStringLiteral(".."));
        QCOMPARE(ChatTexts::shortTitle(QString(17, QLatin1Char('a')) + QStringLiteral("😀😀")),
                 QString(17, QLatin1Char('a')) + QStringLiteral(".."));
    }

    void slashCommandsMatchWhatIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("slash alone") << "/" << QStringList{"/cursor", "/code"};
        QTest::newRow("prefix, any case") << "/CU" << QStringList{"/cursor"};
        QTest::newRow("whole word") << "/code" << QStringList{"/code"};
        QTest::newRow("arguments begun") << "/cursor fix" << QStringList{};
        QTest::newRow("no slash") << "cursor" << QStringList{};
        QTest::newRow("unknown") << "/x" << QStringList{};
    }

    void slashCommandsMatchWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QStringList got;
        for (const ChatTexts::SlashCommand &c : ChatTexts::matchingSlashCommands(typed)) {
            got << c.name;
            QVERIFY(!c.ko.isEmpty() && !c.en.isEmpty() && !c.en.contains(QLatin1Char('\n')));
        }
        QCOMPARE(got, names);
    }

    // The list under the input shows one language: English without Hangul,
    // Korean as it always read.
    void slashCommandDescriptionsFollowTheLanguage()
    {
        static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
        const QList<ChatTexts::SlashCommand> &commands = ChatTexts::slashCommands();
        QCOMPARE(commands.size(), 2);
        for (const ChatTexts::SlashCommand &c : commands) {
            QVERIFY2(!c.description(S::of(false)).contains(hangul), qPrintable(c.description(S::of(false))));
            QCOMPARE(c.description(S::of(false)), c.en);
            QCOMPARE(c.description(S::of(true)), c.ko);
        }
        QCOMPARE(commands[0].ko, QStringLiteral("Cursor IDE에 코딩 작업 보내기 (--ask: 질문만, --noenter: 입력만)"));
        QCOMPARE(commands[1].ko, QStringLiteral("/cursor와 같아요"));
    }
};

QTEST_GUILESS_MAIN(TestChatTexts)
#include "test_chat_texts.moc"
