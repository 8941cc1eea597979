/*
 * Checks that chat tabs survive being written to JSON text and read back, and what is lost on
 * purpose on the way. Small fixtures build tabs in memory, which go through the model's `toJson`
 * or the store's `encode` and `encodeForStore`; the result is inspected as JSON or handed to
 * `decode`. The cases cover the message caps, the size limit, the selected index, and input that
 * is partly or wholly unreadable. Damage inside the tab list is expected to be reported in
 * `problems`, while text without a usable tab list must throw.
 */
#include "models/chat_tab.h"
#include "services/chat/chat_tab_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The text is the message's index padded with zeros, so a test can tell which messages were kept:
// index 50 at length 4 gives "0050". Padding does not truncate, so `textLength` is a minimum.
// Fixed times, one millisecond apart, keep the results repeatable.
ChatTabPtr tabWith(const QString &id, int messages, int textLength = 4)
{
    auto tab = std::make_shared<ChatTab>();
    tab->id = id;
    tab->title = QStringLiteral("Chat ") + id;
    tab->createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    for (int i = 0; i < messages; ++i) {
        auto m = std::make_shared<ChatMessage>();
        m->text = QString::number(i).rightJustified(textLength, QLatin1Char('0'));
        m->isUser = i % 2 == 0;
        m->ts = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i);
        tab->messages.append(m);
    }
    return tab;
}

// Malformed text gives an empty object here, not an error, so a caller notices it only through a
// later check on the contents.
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class TestChatTabStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageJsonRoundTrip()
    {
        ChatMessage m;
        m.text = QStringLiteral("첨부 😀");
        m.isUser = true;
        m.ts = QDateTime::fromMSecsSinceEpoch(1'712'345'678'901);
        m.imageUrl = QStringLiteral("https://example.org/shot.png");
        m.attachments.append(ChatAttachment{QStringLiteral("/tmp/a.pdf"), QStringLiteral("a.pdf"),
                                            QStringLiteral("application/pdf"), 1234});
        m.isStreaming = true;
        const QJsonObject json = m.toJson();
        // The five are text, isUser, ts, imageUrl and attachments. A new key in the format has to
        // be counted here.
        QCOMPARE(json.keys().size(), 5); // no savedFilePath, no streaming flag
        QCOMPARE(json.value(QStringLiteral("ts")).toInteger(), 1'712'345'678'901);
        // `keys()` returns names sorted, so the expected list is alphabetical and says nothing
        // about the order of writing.
        QCOMPARE(json.value(QStringLiteral("attachments")).toArray().at(0).toObject().keys(),
                 (QStringList{QStringLiteral("fileName"), QStringLiteral("filePath"), QStringLiteral("fileSize"),
                              QStringLiteral("mimeType")}));

        const auto back = ChatMessage::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->text, m.text);
        QVERIFY(back->isUser);
        QCOMPARE(back->ts, m.ts);
        // Equal QDateTime values may differ in time spec, because comparison looks at the instant;
        // local time needs its own check.
        QCOMPARE(back->ts.timeSpec(), Qt::LocalTime);
        QCOMPARE(back->imageUrl, m.imageUrl);
        QVERIFY(!back->savedFilePath);
        QCOMPARE(back->attachments.size(), 1);
        QCOMPARE(back->attachments[0].fileSize, 1234);
        QVERIFY(!back->isStreaming);

        // Missing fields fall back to defaults: without `ts` the message is dated at the epoch,
        // and without `isUser` it is not the user's.
        const auto bare = ChatMessage::fromJson(QJsonObject{{QStringLiteral("text"), QStringLiteral("hi")}});
        QCOMPARE(bare->ts, QDateTime::fromMSecsSinceEpoch(0));
        QVERIFY(!bare->isUser);
        // A fractional size is cut, not rounded: 12.9 becomes 12.
        const ChatAttachment defaults = ChatAttachment::fromJson(QJsonObject{{QStringLiteral("fileSize"), 12.9}});
        QCOMPARE(defaults.mimeType, QStringLiteral("application/octet-stream"));
        QCOMPARE(defaults.fileSize, 12);
    }

    void tabWritesItsLastMessages()
    {
        // With 350 messages and a default cap of 300, indexes 0 to 49 are dropped and the first
        // one written is "0050".
        const ChatTabPtr tab = tabWith(QStringLiteral("1"), 350);
        tab->linkedTaskId = QStringLiteral("task-7");
        const QJsonObject json = tab->toJson();
        QCOMPARE(json.value(QStringLiteral("messages")).toArray().size(), 300);
        QCOMPARE(json.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("0050"));
        QVERIFY(!json.contains(QStringLiteral("workspaceId")));
        QCOMPARE(tab->messages.size(), 350); // memory keeps them all
        QCOMPARE(tab->toJson(80).value(QStringLiteral("messages")).toArray().size(), 80);
    }

    // The store writes its text directly; it must say what the model's JSON says.
    void storeTextIsTheModelsJson()
    {
        const ChatTabPtr tab = tabWith(QStringLiteral("1"), 3);
        tab->linkedTaskId = QStringLiteral("task \"7\"");
        tab->workspaceId = QStringLiteral("__all__");
        auto m = std::make_shared<ChatMessage>();
        // Mixes characters JSON must escape (quote, backslash, control characters) with ones that
        // may stand as they are, including an emoji that takes two UTF-16 units.
        m->text = QStringLiteral("quote \" back \\ line\n tab\t cr\r bell\x01 del\x7f 😀 </script> 한글");
        // A time before the epoch makes the number negative, so the sign must survive too.
        m->ts = QDateTime::fromMSecsSinceEpoch(-5);
        m->imageUrl = QStringLiteral("data:image/png;base64,AAA=");
        m->savedFilePath = QStringLiteral("C:\\files\\a b.png");
        m->attachments = {ChatAttachment{QStringLiteral("/tmp/\"a\".txt"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), 5},
                          ChatAttachment{}};
        tab->messages.append(m);
        // A failure with Retry keeps both, so that a restart can offer Retry
        // again and say the failure in the language chosen then.
        auto failed = std::make_shared<ChatMessage>();
        failed->text = QStringLiteral("❌ Couldn't get an answer.");
        failed->ts = QDateTime::fromMSecsSinceEpoch(7);
        failed->retryRequest = QStringLiteral("plan \"my\" week\n");
        failed->failureNote = ChatMessage::FailureNote{QStringLiteral("answer"), QStringLiteral("offline")};
        tab->messages.append(failed);
        const auto back = ChatMessage::fromJson(failed->toJson());
        QVERIFY(back);
        QCOMPARE(back->retryRequest, failed->retryRequest);
        QCOMPARE(back->failureNote, failed->failureNote);
        // The tab holds five messages by now: 300 keeps them all, 2 keeps just the two special
        // ones added last, and 0 tests the edge, where both writers must agree on the outcome.
        for (int max : {300, 2, 0}) {
            const QJsonObject expected{{QStringLiteral("idx"), 3}, {QStringLiteral("tabs"), QJsonArray{tab->toJson(max)}}};
            QJsonParseError error{};
            const QJsonDocument written = QJsonDocument::fromJson(ChatTabStore::encode({tab}, 3, max).toUtf8(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            // Comparing parsed objects leaves key order and the spelling of escapes free; only the
            // meaning has to match.
            QCOMPARE(written.object(), expected);
        }
    }

    void storeFormatAndReload()
    {
        const QList<ChatTabPtr> tabs{tabWith(QStringLiteral("1"), 350), tabWith(QStringLiteral("2"), 3)};
        const QString text = ChatTabStore::encodeForStore(tabs, 1);
        // Pins the exact opening of the text, compact and with `idx` first, which a comparison of
        // parsed objects would not notice.
        QVERIFY(text.startsWith(QStringLiteral("{\"idx\":1,\"tabs\":[")));
        const ChatTabStore::Decoded back = ChatTabStore::decode(text);
        QVERIFY(back.problems.isEmpty());
        QCOMPARE(back.index, 1);
        QCOMPARE(back.tabs.size(), 2);
        QCOMPARE(back.tabs[0]->messages.size(), 300);
        QCOMPARE(back.tabs[0]->messages.last()->text, QStringLiteral("0349"));
        QCOMPARE(back.tabs[1]->title, QStringLiteral("Chat 2"));
    }

    // Past 1,500,000 characters every tab is written with its last 80
    // messages, and that text is stored even when it is still too long.
    void oversizedStoreKeepsEightyPerTab_data()
    {
        QTest::addColumn<int>("textLength");
        QTest::addColumn<bool>("stillTooLong");
        // Text alone comes to 80 × 5,000 = 400,000 characters after the reduction, well under the
        // limit. In the next row 80 × 20,000 = 1,600,000 is still over it.
        QTest::newRow("fits after reduction") << 5'000 << false;
        QTest::newRow("too long even then") << 20'000 << true;
    }

    void oversizedStoreKeepsEightyPerTab()
    {
        QFETCH(int, textLength);
        QFETCH(bool, stillTooLong);
        const QList<ChatTabPtr> tabs{tabWith(QStringLiteral("1"), 320, textLength)};
        // Makes sure the first attempt really is too long. In the smaller row the texts add up to
        // exactly 300 × 5,000 = 1,500,000, and it is the JSON around them that passes the limit.
        QVERIFY(ChatTabStore::encode(tabs, 0, 300).size() > ChatTabStore::kMaxStoredChars);
        const QString text = ChatTabStore::encodeForStore(tabs, 0);
        QCOMPARE(text.size() > ChatTabStore::kMaxStoredChars, stillTooLong);
        const QJsonArray messages =
            parse(text).value(QStringLiteral("tabs")).toArray().at(0).toObject().value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 80);
        QCOMPARE(ChatTabStore::decode(text).tabs[0]->messages.size(), 80);
    }

    void selectedIndexIsClamped_data()
    {
        // The column holds a QJsonValue so that one row can stand for a missing key, which an int
        // could not express.
        QTest::addColumn<QJsonValue>("idx");
        QTest::addColumn<int>("expected");
        QTest::newRow("7 of 3") << QJsonValue(7) << 2;
        QTest::newRow("-1") << QJsonValue(-1) << 0;
        QTest::newRow("1") << QJsonValue(1) << 1;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }

    void selectedIndexIsClamped()
    {
        QFETCH(QJsonValue, idx);
        QFETCH(int, expected);
        QJsonObject root{{QStringLiteral("tabs"), QJsonArray{tabWith(QStringLiteral("1"), 1)->toJson(),
                                                              tabWith(QStringLiteral("2"), 1)->toJson(),
                                                              tabWith(QStringLiteral("3"), 1)->toJson()}}};
        if (!idx.isUndefined())
            root.insert(QStringLiteral("idx"), idx);
        const auto back = ChatTabStore::decode(QString::fromUtf8(QJsonDocument(root).toJson()));
        QCOMPARE(back.index, expected);
        // An index out of range or missing is corrected quietly; it does not count as a problem.
        QVERIFY(back.problems.isEmpty());
    }

    // One unreadable value costs that value (or that message), never the
    // history around it; each one is reported so the raw text can be kept.
    void unreadableValuesAreSkippedOneByOne()
    {
        QJsonObject good = tabWith(QStringLiteral("1"), 2)->toJson();
        QJsonObject badTitle = tabWith(QStringLiteral("2"), 2)->toJson();
        badTitle.insert(QStringLiteral("title"), 42);
        QJsonArray messages = badTitle.value(QStringLiteral("messages")).toArray();
        messages.append(QJsonObject{{QStringLiteral("text"), QJsonArray{}}}); // unreadable message
        messages.append(QStringLiteral("not an object"));
        messages.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("late")}, {QStringLiteral("isUser"), QStringLiteral("yes")},
                                    {QStringLiteral("ts"), 1e300}});
        badTitle.insert(QStringLiteral("messages"), messages);
        const QJsonObject root{{QStringLiteral("idx"), 1},
                               {QStringLiteral("tabs"), QJsonArray{good, 17, badTitle}}};
        const auto back = ChatTabStore::decode(QString::fromUtf8(QJsonDocument(root).toJson()));
        // The 17 is dropped, so the tab with the bad title moves up to position 1.
        QCOMPARE(back.tabs.size(), 2);
        QCOMPARE(back.tabs[1]->title, QStringLiteral("Chat"));
        // Two original messages plus "late", which stays because its text is readable, with its
        // bad `isUser` and `ts` replaced by defaults.
        QCOMPARE(back.tabs[1]->messages.size(), 3);
        QCOMPARE(back.tabs[1]->messages[2]->text, QStringLiteral("late"));
        QVERIFY(!back.tabs[1]->messages[2]->isUser);
        QCOMPARE(back.tabs[1]->messages[2]->ts, QDateTime::fromMSecsSinceEpoch(0));
        // One each for the tab 17, the title 42, the message whose text is a list, the message
        // that is a string, `isUser` "yes" and the time 1e300.
        QCOMPARE(back.problems.size(), 6);
    }

    void unusableTextsThrow_data()
    {
        QTest::addColumn<QString>("text");
        // The rows fail at successive depths: text that does not parse, valid JSON whose root is
        // not an object, and an object whose `tabs` is not a list.
        QTest::newRow("malformed") << QStringLiteral("{\"idx\":0,\"tabs\":[");
        QTest::newRow("a list") << QStringLiteral("[]");
        QTest::newRow("tabs not a list") << QStringLiteral("{\"tabs\":{}}");
    }

    void unusableTextsThrow()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ChatTabStore::decode(text));
    }
};

// Runs with a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestChatTabStore)
#include "test_chat_tab_store.moc"
