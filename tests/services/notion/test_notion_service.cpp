/*
 * Checks NotionService at two levels. The pure rules (token mask, titles, paragraph blocks, chunk
 * sizes) are called directly with literal input, while the network calls run against a local
 * server that NotionFixture starts and the helpers seed with a token, items and blocks. Coroutines
 * are driven to their end with QCoro::waitFor, so each test reads as a plain sequence. Within a
 * test the order matters: the server is seeded before the call that reads it, and the token is set
 * before a call that should succeed. Failed calls are expected to come back as false, an empty
 * value or an absent optional, not as exceptions.
 */
#include "notion_fixture.h"

#include "services/notion/notion_service.h"
#include "utils/redaction.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

// The Notion client against the stand-in, and its pure rules.
class TestNotionService : public QObject
{
    Q_OBJECT

    static inline const QString kToken = QStringLiteral("ntn_1234567890abcdef");

private Q_SLOTS:
    // The rows sit on both sides of the length where the mask changes: 11 characters are hidden
    // whole, 12 keep the first six and the last four. A token counts as ready at either length, so
    // readiness depends only on there being something left after trimming.
    void maskAndReadiness_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("masked"); // empty: absent
        QTest::newRow("blanks only") << QStringLiteral("   ") << false << QString();
        QTest::newRow("11 characters") << QStringLiteral("abcdefghijk") << true << QStringLiteral("••••");
        QTest::newRow("12 characters") << QStringLiteral("abcdefghijkl") << true << QStringLiteral("abcdef…ijkl");
        // The blanks must go before the ends are cut. From the 21 characters left, "secret" and
        // "wxyz" are kept; cutting first would put two blanks into each end.
        QTest::newRow("trimmed first") << QStringLiteral("  secret_0123456789wxyz  ") << true
                                       << QStringLiteral("secret…wxyz");
    }
    void maskAndReadiness()
    {
        QFETCH(QString, token);
        QFETCH(bool, ready);
        QFETCH(QString, masked);
        NotionService service;
        service.setToken(token);
        QCOMPARE(service.isReady(), ready);
        QCOMPARE(service.maskedToken().value_or(QString()), masked);
        // value_or above turns an absent mask and an empty one into the same string, so this line
        // tells them apart.
        QCOMPARE(service.maskedToken().has_value(), !masked.isEmpty());
    }

    void titleRule()
    {
        // A database with an empty title list.
        QJsonObject db = notionPage(QStringLiteral("d1"), QString(), QStringLiteral("2026-01-01T00:00:00.000Z"),
                                    QStringLiteral("database"));
        // A database carries its title list at the top level, not under "properties". With no
        // entry in it the parser has no text to use and must fall back.
        db.insert(QStringLiteral("title"), QJsonArray{});
        QCOMPARE(NotionItem::fromJson(db).title, QStringLiteral("(Untitled)"));

        // The first title property blank, the second with text.
        QJsonObject page = notionPage(QStringLiteral("p1"), QString(), QStringLiteral("not a time"));
        // toObject gives a copy, so the changed properties have to be inserted into the page again
        // below, or the parser would never see the second title.
        QJsonObject props = page.value(QStringLiteral("properties")).toObject();
        QJsonObject second;
        second.insert(QStringLiteral("type"), QStringLiteral("title"));
        second.insert(QStringLiteral("title"), QJsonArray{QJsonObject{{QStringLiteral("plain_text"), QStringLiteral(" Plan ")}}});
        // The property is found by its "type", not by its key. A blank title does not end the
        // search: the next property of that type still gets its turn.
        props.insert(QStringLiteral("Title2"), second);
        page.insert(QStringLiteral("properties"), props);
        const NotionItem item = NotionItem::fromJson(page);
        QCOMPARE(item.title, QStringLiteral(" Plan ")); // untrimmed
        // "not a time" cannot be parsed, which leaves the time absent and the rest of the item
        // usable.
        QVERIFY(!item.lastEditedTime);

        // Missing values get their defaults.
        const NotionItem bare = NotionItem::fromJson(QJsonObject{});
        QCOMPARE(bare.object, QStringLiteral("page"));
        // An object without an id still parses. Callers that need an id have to check for the
        // empty string, as recentChanges does further down.
        QCOMPARE(bare.id, QString());
        QCOMPARE(bare.title, QStringLiteral("(Untitled)"));
    }

    // Each list holds one number per expected block, namely the entries in that block's rich_text.
    // {1, 1} is two paragraphs of one chunk, {3} one paragraph of three, and an empty list no
    // block at all.
    void paragraphBlocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("chunksPerBlock");
        QTest::newRow("blank line splits") << QStringLiteral("first\n\nsecond") << QList<int>{1, 1};
        QTest::newRow("single line feed stays") << QStringLiteral("first\nsecond") << QList<int>{1};
        QTest::newRow("CR LF pairs split the same") << QStringLiteral("first\r\n\r\nsecond") << QList<int>{1, 1};
        // Long text stays one paragraph and is split inside it: 1900 + 1900 + 200 makes three
        // chunks.
        QTest::newRow("4000 characters") << QString(4000, QLatin1Char('a')) << QList<int>{3};
        // The blank line gives two pieces of one space each, and neither becomes a block.
        QTest::newRow("blank") << QStringLiteral(" \n\n ") << QList<int>{};
    }
    void paragraphBlocks()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, chunksPerBlock);
        const QJsonArray blocks = NotionService::_textToParagraphBlocks(text);
        // A mismatch ends the test here, which keeps chunksPerBlock.at(i) below within range.
        QCOMPARE(blocks.size(), chunksPerBlock.size());
        for (int i = 0; i < blocks.size(); ++i) {
            const QJsonObject block = blocks.at(i).toObject();
            QCOMPARE(block.value(QStringLiteral("type")).toString(), QStringLiteral("paragraph"));
            QCOMPARE(block.value(QStringLiteral("paragraph")).toObject().value(QStringLiteral("rich_text")).toArray().size(),
                     chunksPerBlock.at(i));
        }
        // The counts alone would also pass if the line feed were turned into a space, so this row
        // looks at the content too.
        if (text == QStringLiteral("first\nsecond"))
            QCOMPARE(blocks.at(0).toObject()["paragraph"].toObject()["rich_text"].toArray().at(0).toObject()["text"]
                         .toObject()["content"].toString(),
                     QStringLiteral("first\nsecond"));
    }

    void chunksKeepSurrogatePairs()
    {
        QCOMPARE(NotionService::_plainTextChunks(QString(4000, QLatin1Char('a'))).size(), 3);
        const QStringList sizes = NotionService::_plainTextChunks(QString(4000, QLatin1Char('a')));
        QCOMPARE(sizes.at(0).size(), 1900);
        QCOMPARE(sizes.at(1).size(), 1900);
        QCOMPARE(sizes.at(2).size(), 200);
        // An emoji across the 1900 boundary goes whole into the next chunk.
        const QString text = QString(1899, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("b");
        // QString counts UTF-16 units and the emoji takes two: 1899 + 2 + 1 = 1902. A cut at
        // exactly 1900 would part its halves at positions 1899 and 1900, and neither half is a
        // character by itself.
        const QStringList chunks = NotionService::_plainTextChunks(text);
        QCOMPARE(chunks.at(0).size(), 1899);
        QCOMPARE(chunks.at(1), QStringLiteral("😀b"));
        // Joining the chunks must give the input back, so moving the cut neither drops nor repeats
        // a unit.
        QCOMPARE(chunks.join(QString()), text);
    }

    void againstTheStandIn()
    {
        NotionFixture f;
        // Checked first because later failures are plain values and would not say that the server
        // never started.
        QVERIFY2(f.server.isRunning(), qPrintable(f.server.errorString()));
        addNotionToken(f.dev(), kToken, QStringLiteral("W"));
        QJsonObject noId = notionPage(QString(), QStringLiteral("Orphan"), QStringLiteral("2026-03-03T00:00:00.000Z"));
        // The item without an id has the latest edit time of the three, so it must come first in
        // the search result below.
        addNotionItem(f.dev(), kToken, noId);
        addNotionItem(f.dev(), kToken, notionPage(QStringLiteral("p1"), QStringLiteral("Old"), QStringLiteral("2026-01-01T00:00:00.000Z")));
        addNotionItem(f.dev(), kToken, notionPage(QStringLiteral("p2"), QStringLiteral("New"), QStringLiteral("2026-02-01T00:00:00.000Z")));

        NotionService service;
        // Not ready: no request at all.
        QVERIFY(!QCoro::waitFor(service.verifyToken()));
        QVERIFY(QCoro::waitFor(service.search(QString())).isEmpty());

        // This token is well formed and makes the service ready, so the refusal has to come from
        // the server's answer.
        service.setToken(QStringLiteral("ntn_wrong_token_value"));
        QVERIFY(!QCoro::waitFor(service.verifyToken()));
        service.setToken(kToken);
        QVERIFY(QCoro::waitFor(service.verifyToken()));

        // A hit without "id" stays in search and is dropped by recentChanges; newest first.
        const QList<NotionItem> all = QCoro::waitFor(service.search(QString()));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).id, QString());
        QCOMPARE(all.at(1).title, QStringLiteral("New"));
        const QList<NotionItem> recent = QCoro::waitFor(service.recentChanges(15));
        QCOMPARE(recent.size(), 2);
        QCOMPARE(recent.at(0).id, QStringLiteral("p2"));

        // 70 blocks: the first 60 are read; a ticked to-do reads "[x] ".
        QJsonArray blocks;
        blocks.append(notionBlock(QStringLiteral("to_do"), QStringLiteral("done"), true));
        blocks.append(notionBlock(QStringLiteral("to_do"), QStringLiteral("open")));
        blocks.append(notionBlock(QStringLiteral("heading_2"), QStringLiteral("H")));
        blocks.append(notionBlock(QStringLiteral("code"), QStringLiteral("x = 1")));
        blocks.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("divider")}, {QStringLiteral("divider"), QJsonObject{}}});
        for (int i = 5; i < 70; ++i)
            blocks.append(notionBlock(QStringLiteral("paragraph"), QStringLiteral("line %1").arg(i)));
        addNotionBlocks(f.dev(), QStringLiteral("p1"), blocks);
        const QString text = QCoro::waitFor(service.readPageText(QStringLiteral("p1")));
        QVERIFY(text.startsWith(QStringLiteral("[x] done\n[ ] open\n## H\n```\nx = 1\n```\nline 5\n")));
        QVERIFY(text.endsWith(QStringLiteral("line 59")));

        // 100 paragraphs: 80 are sent.
        QStringList paragraphs;
        for (int i = 0; i < 100; ++i)
            paragraphs << QStringLiteral("para %1").arg(i);
        // The blank line between them makes each paragraph its own block. The call still answers
        // true although the last 20 are left out, so true does not mean that the whole text
        // arrived.
        QVERIFY(QCoro::waitFor(service.appendTextToPage(QStringLiteral("p2"), paragraphs.join(QStringLiteral("\n\n")))));
        QCOMPARE(notionBlocks(f.dev(), QStringLiteral("p2")).size(), 80);

        // An id that is not Notion's shape never reaches a request path.
        QVERIFY(!QCoro::waitFor(service.appendTextToPage(QStringLiteral("../../search"), QStringLiteral("x"))));
        // Both pages hold blocks by now, so a path that resolved to p2 would return text and fail
        // this compare.
        QCOMPARE(QCoro::waitFor(service.readPageText(QStringLiteral("p1/../p2"))), QString());
    }

    void failuresAreValues()
    {
        NotionFixture f;
        addNotionToken(f.dev(), kToken, QStringLiteral("W"));
        NotionService service;
        service.setToken(kToken);
        // The fault lasts for two requests, one for each of the two calls below.
        f.server.injectFault(QStringLiteral("/notion/v1/search"), 2, 500);
        QString error;
        // This call keeps failure and "nothing changed" apart: an absent list plus an error text.
        // search folds the same failure into an empty list, which looks like no hits.
        QVERIFY(!QCoro::waitFor(service.recentChangesOrFailure(20, &error)));
        QCOMPARE(error, QStringLiteral("HTTP 500"));
        QVERIFY(QCoro::waitFor(service.search(QStringLiteral("x"))).isEmpty());
    }

    void tokenOnlyOverHttpsOrLoopback()
    {
        NotionFixture f;
        addNotionToken(f.dev(), kToken, QStringLiteral("W"));
        Endpoints plain = Endpoints::forDevServer(f.server.baseUrl());
        // Only the Notion address differs from the working setup. The token is valid and set, so
        // what stops both calls is plain http to a host that is not loopback.
        plain.notionApi = QUrl(QStringLiteral("http://notion.example.com/v1"));
        Endpoints::setForTests(plain);
        NotionService service;
        service.setToken(kToken);
        QVERIFY(!QCoro::waitFor(service.verifyToken()));
        QVERIFY(!QCoro::waitFor(service.recentChangesOrFailure(5)));
    }

    void tokenIsMaskedInLogs()
    {
        NotionService service;
        service.setToken(kToken);
        QCOMPARE(Redaction::apply(QStringLiteral("t=") + kToken), QStringLiteral("t=••••"));
        // Clearing the token also takes it out of the redaction. The same text then passes
        // unchanged, which shows that masking follows the token that was set and not its "ntn_"
        // look. This state is shared by the process, not held by one service.
        service.setToken(std::nullopt);
        QCOMPARE(Redaction::apply(kToken), kToken);
    }
};

// A core application without a GUI is enough here: waitFor only needs an event loop. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNotionService)
#include "test_notion_service.moc"
