/*
 * Checks how chat messages turn into rows, from reading the step marker at the start of a line to
 * merging neighbouring step messages into one group. Each `_data` function fills a table whose
 * columns the slot of the same name reads with QFETCH, so a new case is just a new row. The
 * marker, strip and preview tables each feed one ChatSteps function. The grouping cases build
 * their messages with msg(), pass them through groupChatItems() and compare the result as a short
 * string from shape(), which checks the order, kind, size and live state of the rows at once.
 */
#include "widgets/chat/chat_items.h"

#include <QTest>

// Lets a QVariant hold the list, which is how a data row carries it from grouping_data() to
// grouping().
Q_DECLARE_METATYPE(QList<ChatMessagePtr>)

namespace {
ChatMessagePtr msg(const QString &text, bool user = false, const QString &image = {})
{
    auto m = std::make_shared<ChatMessage>();
    m->text = text;
    m->isUser = user;
    // Without an image argument the field keeps the default it has in ChatMessage, so only
    // messages given an image count as having one.
    if (!image.isEmpty())
        m->imageUrl = image;
    return m;
}

// One letter per row: g<count>[*] for a group (star: live), u for a user
// message, a for any other single message.
QString shape(const QList<ChatItem> &items)
{
    QStringList out;
    for (const ChatItem &it : items) {
        // The message pointer is read only for a row that is not a group; a group is described by
        // its steps. A live group of two gives "g2*".
        if (it.isGroup())
            out << QStringLiteral("g%1%2").arg(it.steps.size()).arg(it.isLive ? QStringLiteral("*") : QString());
        else
            out << (it.message->isUser ? QStringLiteral("u") : QStringLiteral("a"));
    }
    return out.join(QLatin1Char(' '));
}
} // namespace

// Step-line grammar and the grouping of a tab's messages into rows.
class TestChatItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // -1: not a step line
        // A kind is recognised with a blank and text after the marker, with nothing after it, or
        // with text right against it.
        QTest::newRow("thinking") << "[step:thinking] 요청을 분석하고 있어요..." << int(AuraKind::thinking);
        QTest::newRow("capturing") << "[step:capturing]" << int(AuraKind::capturing);
        QTest::newRow("analyzing") << "[step:analyzing]x" << int(AuraKind::analyzing);
        // The match is case-sensitive, must start at the first character and accepts known kinds
        // only, so these rows come back as no step at all.
        QTest::newRow("capital T") << "[step:Thinking] plan" << -1;
        QTest::newRow("leading blank") << " [step:thinking] plan" << -1;
        QTest::newRow("planning") << "[step:planning] plan" << -1;
        QTest::newRow("plain") << "hello" << -1;
    }
    void stepKind()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        const std::optional<AuraKind> parsed = ChatSteps::parseStepKind(text);
        QCOMPARE(parsed ? int(*parsed) : -1, kind);
    }

    void strip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("blank") << "[step:thinking] Reading" << "Reading";
        // Tab, CR, LF and the ideographic space all count as blanks after the marker, but the line
        // break further inside the text stays.
        QTest::newRow("tabs, CR LF and U+3000") << QString("[step:analyzing]\t\r\n\u3000Page · detail\nhttps://x")
                                                 << "Page · detail\nhttps://x";
        QTest::newRow("marker only") << "[step:capturing]   " << "";
        // Leading blanks are removed only behind a marker.
        QTest::newRow("no marker untouched") << "  plain " << "  plain ";
        QTest::newRow("trailing blanks kept") << "[step:thinking] a  " << "a  ";
    }
    void strip()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(ChatSteps::stripStepMarker(text), stripped);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        QTest::newRow("first line only") << "[step:thinking]  Title · detail\nsecond line" << "Title · detail";
        // 90 characters is the longest preview shown whole; one more and it drops to 88 plus an
        // ellipsis, 89 in all.
        QTest::newRow("90 whole") << "[step:thinking] " + QString(90, QLatin1Char('x')) << QString(90, QLatin1Char('x'));
        QTest::newRow("91 cut to 88") << "[step:thinking] " + QString(91, QLatin1Char('x'))
                                      << QString(88, QLatin1Char('x')) + QChar(0x2026);
        QTest::newRow("marker and blanks only") << "[step:analyzing] \n  " << "";
        // Cutting at 88 must not split the emoji standing at 88..89.
        QTest::newRow("surrogate pair kept whole")
            << "[step:thinking] " + QString(87, QLatin1Char('x')) + QString::fromUtf8("😀") + QString(10, QLatin1Char('y'))
            << QString(87, QLatin1Char('x')) + QChar(0x2026);
    }
    void preview()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(ChatSteps::latestDetailPreview(text), preview);
    }

    void grouping_data()
    {
        QTest::addColumn<QList<ChatMessagePtr>>("messages");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("shape");
        const QString shot = QStringLiteral("data:image/png;base64,AAAA");
        // The live flag alone does not make a group live: here the answer follows it, so the
        // expected "g3" has no star.
        QTest::newRow("three steps then the answer")
            << QList<ChatMessagePtr>{msg("q", true), msg("[step:thinking] a"), msg("[step:analyzing] b"),
                                     msg("[step:thinking] c"), msg("answer")}
            << true << "u g3 a";
        QTest::newRow("steps that end the list are live")
            << QList<ChatMessagePtr>{msg("q", true), msg("[step:thinking] a"), msg("[step:thinking] b")} << true
            << "u g2*";
        QTest::newRow("not live when idle")
            << QList<ChatMessagePtr>{msg("[step:thinking] a"), msg("[step:thinking] b")} << false << "g2";
        // The step with an image becomes a single row although it has a marker, and of the two
        // groups around it only the last is live.
        QTest::newRow("a step with an image splits the group")
            << QList<ChatMessagePtr>{msg("[step:thinking] a"), msg("[step:capturing] shot", false, shot),
                                     msg("[step:thinking] b")}
            << true << "g1 a g1*";
        QTest::newRow("a user step line is a user message and closes the group")
            << QList<ChatMessagePtr>{msg("[step:thinking] a"), msg("[step:thinking] mine", true), msg("[step:thinking] b")}
            << false << "g1 u g1";
        QTest::newRow("capital T is ordinary text")
            << QList<ChatMessagePtr>{msg("[step:thinking] a"), msg("[step:Thinking] b")} << true << "g1 a";
        QTest::newRow("planning is ordinary text") << QList<ChatMessagePtr>{msg("[step:planning] b")} << true << "a";
    }
    void grouping()
    {
        QFETCH(QList<ChatMessagePtr>, messages);
        QFETCH(bool, live);
        QFETCH(QString, shape);
        // The fetched local variable hides the helper of the same name, hence the leading `::`.
        QCOMPARE(::shape(groupChatItems(messages, live)), shape);
    }

    void groupKeyNamesTheFirstIndexAndTheCount()
    {
        const QList<ChatItem> items =
            groupChatItems({msg("q", true), msg("[step:thinking] a"), msg("[step:thinking] b"), msg("[step:thinking] c")},
                           false);
        // A failed QCOMPARE leaves the test function, so the at() calls below never run on a list
        // of the wrong size.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1).startIndex, 1);
        // The user message has index 0 and the steps 1 to 3, so the key holds first index 1 and
        // count 3. A row that is not a group has startIndex -1.
        QCOMPARE(items.at(1).groupKey(), QStringLiteral("step-group-1-3"));
        QCOMPARE(items.at(0).startIndex, -1);
        QVERIFY(!items.at(0).isLive);
    }

    // A block's header follows the run: the latest step while it goes on,
    // "Ended" after it.
    void groupHeaderSaysEndedAfterTheRun()
    {
        // The second argument decides between the step's name and the ended text; the last one
        // switches between the English and Korean wording.
        QCOMPARE(ChatSteps::groupLabel(AuraKind::analyzing, true, S::of(false)), QStringLiteral("Analyzing"));
        QCOMPARE(ChatSteps::groupLabel(AuraKind::analyzing, false, S::of(false)), QStringLiteral("Ended"));
        QCOMPARE(ChatSteps::groupLabel(AuraKind::analyzing, true, S::of(true)), QStringLiteral("분석 중"));
        QCOMPARE(ChatSteps::groupLabel(AuraKind::analyzing, false, S::of(true)), QStringLiteral("종료됨"));
        const QList<ChatItem> ended = groupChatItems({msg("[step:analyzing] a"), msg("[step:analyzing] b")}, false);
        QCOMPARE(ended.size(), 1);
        QVERIFY(!ended.first().isLive);
    }
};

QTEST_GUILESS_MAIN(TestChatItems)
#include "test_chat_items.moc"
