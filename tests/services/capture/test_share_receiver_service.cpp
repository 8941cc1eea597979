#include "ai_replies.h"
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "services/ai/zarvo_api_client.h"
#include "services/capture/share_receiver_service.h"
#include "task_outcome.h"
#include "utils/clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kTag = QStringLiteral("share-receiver.image");
// Expected word for word as the summary of a failed analysis, so a change to the text in the
// service has to be made here too.
const QString kFallback = QStringLiteral("Image analysis failed. Image saved for reference.");
// The prompts carry today's date, so the clock is pinned to this moment; the expected text
// "2026-04-08" comes from it.
const QDateTime kNow(QDate(2026, 4, 8), QTime(9, 30));

// Blocks on a coroutine by running an event loop until it ends. capture() turns an error into part
// of the Outcome, so a test can look at a failure as a value instead of having it leave the test
// function.
template<typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

// Reads contents[0].parts, where the prompt text comes first and the image second. A missing level
// yields an undefined value and then an empty array, so a malformed request shows up as a wrong
// size or an empty string in the caller.
QJsonArray partsOf(const RecordedAiRequest &request)
{
    return payloadOf(request).value(QStringLiteral("contents")).toArray().at(0).toObject().value(QStringLiteral("parts")).toArray();
}

} // namespace

// QtTest calls init() and cleanup() around each data row as well as each plain test, so no
// scripted reply or recorded request carries over from one row to the next.
class TestShareReceiverService : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> _fixture;
    // The service is built on a raw pointer to this client, so the client has to outlive it.
    // Declaring the fixture, the client and the service in this order also gives the right order
    // when the members are destroyed.
    std::unique_ptr<ZarvoApiClient> _client;
    std::unique_ptr<ShareReceiverService> _service;
    // Created once with the test object and not per test. Names such as "a.png" are therefore
    // reused, and the "gone" names must never be written by a test.
    QTemporaryDir _dir;

    // Valid only between init() and cleanup(), because it goes through the current fixture.
    AiStandIn &ai() { return aiStandIn(_fixture->server()); }

    // Writes the file and returns its path. Opening with WriteOnly truncates, so a name left by an
    // earlier test holds just the new bytes. The default content is no real picture, which is
    // enough because these tests look only at the bytes and at the file name.
    QString imageFile(const QString &name, const QByteArray &bytes = QByteArrayLiteral("\x89PNG fake image"))
    {
        const QString path = _dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    // A command of nullopt asks for the single reading, and a string asks for the multi reading
    // with that command in the prompt. If the task itself ends in an error, the message is logged
    // and an empty object comes back, so the checks that follow fail with a readable cause in the
    // log.
    QJsonObject analyze(const QString &path, const std::optional<QString> &command)
    {
        const auto out = run(_service->analyzeSharedImage(path, command));
        if (out.error)
            qWarning() << out.message();
        return out.value.value_or(QJsonObject());
    }

private Q_SLOTS:
    // The clock is set first, then each object that the next one depends on: the server gives the
    // address for the client, and the client is handed to the service.
    void init()
    {
        Clock::setSource([] { return kNow; });
        _fixture = std::make_unique<DevServerFixture>();
        QVERIFY2(_fixture->isRunning(), qPrintable(_fixture->errorString()));
        _client = std::make_unique<ZarvoApiClient>(_fixture->baseUrl());
        _service = std::make_unique<ShareReceiverService>(_client.get());
    }

    // Tears down in the reverse order of init(), so the service never holds a pointer to a deleted
    // client. The empty source takes away the pinned time.
    void cleanup()
    {
        _service.reset();
        _client.reset();
        _fixture.reset();
        Clock::setSource({});
    }

    // The rows fix both the keywords and their precedence. In "노션 말고 캘린더" Notion is named first,
    // yet the result is calendar_all, so the position in the text does not decide. Matching is
    // case-sensitive: "Calendar" finds nothing.
    void agentActionFromTheCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("action");
        QTest::newRow("calendar in Korean") << QStringLiteral("날짜 전부 캘린더에 저장") << QStringLiteral("calendar_all");
        QTest::newRow("no keyword") << QStringLiteral("할일 다 뽑아") << QString();
        QTest::newRow("agent by its first keyword") << QStringLiteral("에이전트로 실행") << QStringLiteral("agent");
        QTest::newRow("capital C is no keyword") << QStringLiteral("Calendar") << QString();
        QTest::newRow("calendar before Notion") << QStringLiteral("노션 말고 캘린더") << QStringLiteral("calendar_all");
        QTest::newRow("google schedule") << QStringLiteral("구글 일정에 넣어") << QStringLiteral("calendar_all");
        QTest::newRow("notion") << QStringLiteral("notion page") << QStringLiteral("notion");
        QTest::newRow("computer use") << QStringLiteral("computer use please") << QStringLiteral("agent");
        QTest::newRow("empty") << QString() << QString();
    }
    void agentActionFromTheCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, action);
        // No action is an empty optional. The table writes it as an empty string, so value_or()
        // maps the one to the other before comparing.
        const std::optional<QString> got = ShareReceiverService::_parseAgentAction(command);
        QCOMPARE(got.value_or(QString()), action);
    }

    // The Base64 text written straight into the body is Qt's, padding and
    // all, for every remainder and every byte value.
    void base64IsWrittenAsQtWritesIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The lengths are given explicitly because some rows hold zero bytes, at which a plain C
        // string would end.
        QTest::newRow("one byte") << QByteArray("\xff", 1);
        QTest::newRow("two bytes") << QByteArray("\x00\x80", 2);
        QTest::newRow("three bytes") << QByteArray("abc");
        QTest::newRow("four bytes") << QByteArray("\xfb\xff\xbf\x00", 4);
        QByteArray all;
        // Makes 769 bytes, which is 3 * 256 + 1, so one byte is left over for padding. Since 7 is
        // odd, i * 7 % 256 runs through all 256 values before it repeats. As 256 leaves remainder
        // 1 when divided by 3, each value also lands in each of the three places of a Base64
        // group.
        for (int i = 0; i < 256 * 3 + 1; ++i)
            all.append(char(i * 7 % 256));
        QTest::newRow("every byte value, remainder one") << all;
    }
    void base64IsWrittenAsQtWritesIt()
    {
        QFETCH(QByteArray, bytes);
        // Starts with text already in the buffer to show that appendBase64() adds to the end and
        // leaves what is there untouched.
        QByteArray out("prefix:");
        ShareReceiverService::appendBase64(out, bytes);
        QCOMPARE(out, QByteArray("prefix:") + bytes.toBase64());
    }

    // The body made in one buffer from the file is the proxy's envelope
    // around the request, byte for byte; an unreadable file gives none.
    void bodyFromTheFileIsTheEnvelopedRequest_data()
    {
        // An empty file is still a readable file, so it must give a body with empty image data and
        // not the "no body" result kept for files that cannot be read.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("bitmap") << QByteArray("BM\x00\x01 pixels \xfe", 13);
    }
    void bodyFromTheFileIsTheEnvelopedRequest()
    {
        QFETCH(QByteArray, bytes);
        const QString path = imageFile(QStringLiteral("clip_9.bmp"), bytes);
        // Quotes, a line feed and Korean text make the JSON escaping matter; a body put together
        // by hand would differ from Qt's output here if it escaped any of them in another way.
        const QString prompt = QStringLiteral("read \"this\"\n한글");
        const std::optional<QByteArray> body = ShareReceiverService::requestBodyForFile(kTag, prompt, path);
        QVERIFY(body);
        // Builds the same request the long way, as a JSON object wrapped by the client. The MIME
        // type is passed in by hand here, while requestBodyForFile() has to derive image/bmp from
        // the file name.
        const QByteArray expected = ZarvoApiClient::proxyRequestBody(
            kTag, ShareReceiverService::requestJson(prompt, QStringLiteral("image/bmp"), bytes));
        QCOMPARE(*body, expected);
        // Parsing the body back shows that it is valid JSON, which equality of two byte strings
        // alone would not.
        const QJsonObject parsed = QJsonDocument::fromJson(*body).object();
        QCOMPARE(parsed.value(QStringLiteral("endpoint")).toString(), kTag);

        // The failure has two signs, an empty optional and a filled error text, and a caller may
        // rely on either.
        QString error;
        QVERIFY(!ShareReceiverService::requestBodyForFile(kTag, prompt, _dir.filePath(QStringLiteral("gone.bmp")), &error));
        QVERIFY(!error.isEmpty());
    }

    // The MIME type follows from the extension alone, whatever its case. A name without a dot and
    // an extension that is not known, such as "a.tiff", both fall back to image/jpeg.
    void singleReadingSendsTheImageWithItsPrompt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("upper-case PNG") << QStringLiteral("shot.PNG") << QStringLiteral("image/png");
        QTest::newRow("no dot") << QStringLiteral("shot") << QStringLiteral("image/jpeg");
        QTest::newRow("clipboard bitmap") << QStringLiteral("clip_1.bmp") << QStringLiteral("image/bmp");
        QTest::newRow("webp") << QStringLiteral("a.webp") << QStringLiteral("image/webp");
        QTest::newRow("unknown") << QStringLiteral("a.tiff") << QStringLiteral("image/jpeg");
    }
    void singleReadingSendsTheImageWithItsPrompt()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        const QByteArray bytes("\x01\x02\x03 image bytes \xff", 18);
        const QString path = imageFile(name, bytes);
        // The line has blanks at both ends, and the reply leaves out priority, category and time.
        // That makes the trimming and the default values visible in the result below.
        ai().script().push(kTag, modelReply(QStringLiteral(R"({"memoLine":" AI 공모전 (5/10 마감) ","deadline":"2026-05-10","summary":"공모전 포스터"})")));
        const QJsonObject result = analyze(path, std::nullopt);

        const QList<RecordedAiRequest> sent = ai().requestsFor(kTag);
        // One capture makes one request, with no second call and no retry after a good reply.
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent[0].body.contains(QStringLiteral("models")));
        const QJsonObject config = payloadOf(sent[0]).value(QStringLiteral("generationConfig")).toObject();
        QCOMPARE(config.value(QStringLiteral("temperature")).toDouble(), 0.1);
        QCOMPARE(config.value(QStringLiteral("responseMimeType")).toString(), QStringLiteral("application/json"));
        const QJsonArray parts = partsOf(sent[0]);
        QCOMPARE(parts.size(), 2);
        const QString prompt = parts.at(0).toObject().value(QStringLiteral("text")).toString();
        // These four checks cover the places where the date is filled in, a line with escaped
        // quotes and non-ASCII text, and the very end of the prompt, so a cut or wrongly escaped
        // template is noticed.
        QVERIFY(prompt.contains(QStringLiteral("\nToday: 2026-04-08\n")));
        QVERIFY(prompt.contains(QStringLiteral("pick the NEAREST UPCOMING one from today (2026-04-08).\n")));
        QVERIFY(prompt.contains(QStringLiteral("- Format example: \"2026 AI 공모전 참가신청 (5/10 마감)\"\n")));
        QVERIFY(prompt.endsWith(QStringLiteral("{\"memoLine\": \"\", \"summary\": \"<what the image is>\", ... all others null}\n")));
        const QJsonObject image = parts.at(1).toObject().value(QStringLiteral("inline_data")).toObject();
        QCOMPARE(image.value(QStringLiteral("mime_type")).toString(), mime);
        // Decoding the sent text has to give back the file's exact bytes, including values that
        // are not valid text.
        QCOMPARE(QByteArray::fromBase64(image.value(QStringLiteral("data")).toString().toLatin1()), bytes);

        const QJsonArray items = result.value(QStringLiteral("items")).toArray();
        // The single reading is returned in the same shape as the multi reading, as a list that
        // here holds one item, so a caller can handle both alike.
        QCOMPARE(items.size(), 1);
        const QJsonObject item = items.first().toObject();
        QCOMPARE(item.value(QStringLiteral("memoLine")).toString(), QStringLiteral("AI 공모전 (5/10 마감)"));
        QCOMPARE(item.value(QStringLiteral("displayText")).toString(), QStringLiteral("AI 공모전 (5/10 마감)"));
        // The reply named neither of these, so "someday" and "general" are the defaults.
        QCOMPARE(item.value(QStringLiteral("priority")).toString(), QStringLiteral("someday"));
        QCOMPARE(item.value(QStringLiteral("category")).toString(), QStringLiteral("general"));
        // isNull() is false for a key that is absent, so this asks for "time" to be present with a
        // JSON null.
        QVERIFY(item.value(QStringLiteral("time")).isNull());
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), QStringLiteral("공모전 포스터"));
        // Without a command there is no action to report, so the key is left out altogether rather
        // than set to null.
        QVERIFY(!result.contains(QStringLiteral("agentAction")));
    }

    // The action is worked out from the command before the request is sent, and it changes two
    // lines of the prompt: the goal and the example value of agentAction. With no action the
    // example holds the word null in quotes.
    void multiReadingNamesTheActionInThePrompt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("goalLine");
        QTest::addColumn<QString>("actionLine");
        QTest::newRow("no action") << QStringLiteral("할일 다 뽑아")
                                   << QStringLiteral("GOAL: Extract ALL actionable tasks/events visible in this image (up to 10).")
                                   << QStringLiteral("  \"agentAction\": \"null\"");
        QTest::newRow("calendar") << QStringLiteral("날짜 전부 캘린더에 저장")
                                  << QStringLiteral("AGENT ACTION: \"calendar_all\" — extract ALL actionable items from the image.")
                                  << QStringLiteral("  \"agentAction\": \"calendar_all\"");
    }
    void multiReadingNamesTheActionInThePrompt()
    {
        QFETCH(QString, command);
        QFETCH(QString, goalLine);
        QFETCH(QString, actionLine);
        ai().script().push(kTag, modelReply(QStringLiteral(R"({"summary":"s","agentAction":null})")));
        const QJsonObject result = analyze(imageFile(QStringLiteral("a.png")), command);
        const QString prompt = partsOf(ai().requestsFor(kTag).first()).at(0).toObject().value(QStringLiteral("text")).toString();
        const QStringList lines = prompt.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 33); // 32 lines and the final line feed
        QCOMPARE(lines.at(1), QStringLiteral("The user shared a screenshot and gave this additional command: \"%1\"").arg(command));
        QCOMPARE(lines.at(3), QStringLiteral("Today: 2026-04-08"));
        QCOMPARE(lines.at(5), goalLine);
        QCOMPARE(lines.at(22), actionLine);
        QCOMPARE(lines.at(31), QStringLiteral("If the image has NO actionable items: {\"items\": [], \"summary\": \"<what the image is>\", \"agentAction\": null}"));
        // A reply without items gives an empty list; a JSON null action gives none.
        QCOMPARE(result.value(QStringLiteral("items")).toArray().size(), 0);
        // In the calendar row the command does name an action, yet the result is null: what counts
        // here is the model's answer, not the action parsed from the command. The key itself must
        // be present, as an absent one would not be null.
        QVERIFY(result.value(QStringLiteral("agentAction")).isNull());
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), QStringLiteral("s"));
    }

    // A line of blanks counts as no line, so no item is made from it. The call has still
    // succeeded, and the summary is the model's own and not the fallback.
    void singleReplyWithoutALineKeepsItsSummary()
    {
        ai().script().push(kTag, modelReply(QStringLiteral(R"({"memoLine":"  ","summary":"풍경 사진"})")));
        const QJsonObject result = analyze(imageFile(QStringLiteral("a.jpg")), std::nullopt);
        QCOMPARE(result.value(QStringLiteral("items")).toArray().size(), 0);
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), QStringLiteral("풍경 사진"));
    }

    // A model that answers with a list instead of one object: each entry
    // with a line is an item, with and without a command, and the run is
    // told to use them all.
    void listAnswerGivesEveryItem_data()
    {
        QTest::addColumn<QString>("command"); // empty: none
        QTest::newRow("no command") << QString();
        QTest::newRow("command") << QStringLiteral("할일 다 뽑아");
    }
    void listAnswerGivesEveryItem()
    {
        QFETCH(QString, command);
        // Four entries go in and two come out: the plain string is no object, and the entry with
        // only blanks has no line. The last one gives no priority and so gets "someday".
        ai().script().push(kTag, modelReply(QStringLiteral(
                                     R"([{"memoLine":" 발표 준비 ","priority":"today","category":"work"},)"
                                     R"( "not an item", {"memoLine":"  "}, {"memoLine":"보고서 제출","deadline":"2026-04-10"}])")));
        // The table cannot tell "no command" from an empty one, so an empty string is turned into
        // nullopt here.
        const QJsonObject result = analyze(imageFile(QStringLiteral("a.png")),
                                           command.isEmpty() ? std::nullopt : std::optional<QString>(command));
        QVERIFY(!result.value(QStringLiteral("failed")).toBool());
        // This flag is how the result says that the model gave a list, so that more than one item
        // is to be used even without a command.
        QVERIFY(result.value(QStringLiteral("itemList")).toBool());
        const QJsonArray items = result.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("memoLine")).toString(), QStringLiteral("발표 준비"));
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("priority")).toString(), QStringLiteral("today"));
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("category")).toString(), QStringLiteral("work"));
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("memoLine")).toString(), QStringLiteral("보고서 제출"));
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("priority")).toString(), QStringLiteral("someday"));
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("deadline")).toString(), QStringLiteral("2026-04-10"));
    }

    // Both shapes of an object answer reach the board with and without a
    // command: one item at the top, or a list under "items" (all of whose
    // items are kept, also for a capture without a command).
    void bothReplyShapesInBothModes_data()
    {
        QTest::addColumn<QString>("command"); // empty: none
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("lines");
        const QString single = QStringLiteral(R"({"memoLine":" 발표 준비 ","deadline":"2026-04-10","summary":"포스터"})");
        const QString list = QStringLiteral(R"({"items":[{"memoLine":"발표 준비","deadline":"2026-04-10","category":"work"},)"
                                            R"({"memoLine":"보고서 제출"}],"summary":"포스터"})");
        // The expected lines depend on the reply alone and not on the command, which is why the
        // same list serves both rows.
        const QStringList both{QStringLiteral("발표 준비"), QStringLiteral("보고서 제출")};
        QTest::newRow("one item, no command") << QString() << single << QStringList{QStringLiteral("발표 준비")};
        QTest::newRow("one item, command") << QStringLiteral("할일 다 뽑아") << single << QStringList{QStringLiteral("발표 준비")};
        QTest::newRow("list, no command") << QString() << list << both;
        QTest::newRow("list, command") << QStringLiteral("할일 다 뽑아") << list << both;
    }
    void bothReplyShapesInBothModes()
    {
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(QStringList, lines);
        ai().script().push(kTag, modelReply(reply));
        const QJsonObject result = analyze(imageFile(QStringLiteral("a.png")),
                                           command.isEmpty() ? std::nullopt : std::optional<QString>(command));
        QVERIFY(!result.value(QStringLiteral("failed")).toBool());
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), QStringLiteral("포스터"));
        const QJsonArray items = result.value(QStringLiteral("items")).toArray();
        QStringList got;
        for (const QJsonValue &item : items)
            got << item.toObject().value(QStringLiteral("memoLine")).toString();
        // Compares the order as well as the content, so items have to stay in the order of the
        // reply.
        QCOMPARE(got, lines);
        QCOMPARE(items.first().toObject().value(QStringLiteral("deadline")).toString(), QStringLiteral("2026-04-10"));
        // Without a command the run uses more than one item only when told so.
        if (command.isEmpty())
            QCOMPARE(result.value(QStringLiteral("itemList")).toBool(), lines.size() > 1);
    }

    // Covers two kinds of failure. In the first three rows the server answers 200 but the content
    // is unusable: text that is no JSON, JSON that is neither object nor list, and no candidate at
    // all. In the other two the HTTP call itself fails. The fallback is the same, and the status
    // keeps them apart.
    void everyFailureGivesTheFallback_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("prose") << QJsonValue(modelReply(QStringLiteral("Here are your tasks: none"))) << 200;
        QTest::newRow("JSON number") << QJsonValue(modelReply(QStringLiteral("42"))) << 200;
        QTest::newRow("no candidates") << QJsonValue(QJsonObject{{QStringLiteral("candidates"), QJsonArray()}}) << 200;
        QTest::newRow("server error") << QJsonValue(QJsonObject{{QStringLiteral("status"), 500}, {QStringLiteral("body"), QStringLiteral("boom")}})
                                      << 500;
        QTest::newRow("no model") << QJsonValue(QJsonObject{{QStringLiteral("status"), 503}, {QStringLiteral("body"), QStringLiteral("no model here")}})
                                  << 503;
    }
    void everyFailureGivesTheFallback()
    {
        QFETCH(QJsonValue, reply);
        ai().script().push(kTag, reply);
        const QJsonObject result = analyze(imageFile(QStringLiteral("a.png")), QStringLiteral("할일 다 뽑아"));
        QCOMPARE(result.value(QStringLiteral("items")).toArray().size(), 0);
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), kFallback);
        // A command was given, yet a failed result carries no agentAction key, unlike a successful
        // one, where the key may be null.
        QVERIFY(!result.contains(QStringLiteral("agentAction")));
        // The caller tells a failed call from an empty picture, and why.
        QFETCH(int, status);
        QVERIFY(result.value(QStringLiteral("failed")).toBool());
        // The default of -1 makes a missing status differ from every expected one.
        QCOMPARE(result.value(QStringLiteral("status")).toInt(-1), status);
    }

    // The file is read before anything is sent, so an unreadable file costs no request. No reply
    // is queued for the same reason.
    void missingFileSendsNothing()
    {
        const QJsonObject result = analyze(_dir.filePath(QStringLiteral("gone.png")), std::nullopt);
        QCOMPARE(result.value(QStringLiteral("summary")).toString(), kFallback);
        QVERIFY(ai().requestsFor(kTag).isEmpty());
    }

    void standInRefusesAPayloadThatIsNoImageRequest()
    {
        ai().script().push(kTag, modelReply(QStringLiteral("{}")));
        QJsonObject payload;
        payload.insert(QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("p")}}}}}});
        const auto out = run(_client->postGeminiProxy(kTag, payload, 5000));
        QVERIFY(out.error);
        QVERIFY2(out.message().contains(QStringLiteral("400")), qPrintable(out.message()));
        // The refusal must not use up the queued reply, so the one pushed above is still waiting.
        QCOMPARE(ai().script().remaining(kTag), 1);
    }
};

// The tests need an event loop but no window system, so the main function makes a core
// application. The moc output is included after it because the class with Q_OBJECT is declared in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestShareReceiverService)
#include "test_share_receiver_service.moc"
