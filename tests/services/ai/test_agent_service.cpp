/*
 * Drives AgentService against a local development server whose AI answers come from a script, so a
 * test decides what the model says. A test queues replies in the order the service will ask for
 * them, runs a turn or a web search to its end, then compares the result, the reported steps and
 * the requests the server recorded. A request with no reply queued for it fails, and several tests
 * use that to play an outage. The later tests call the prompt builders and JSON converters
 * directly and send nothing. The clock is fixed, so dates in prompts and queries are known.
 */
#include "ai_replies.h"
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "models/agent_action.h"
#include "services/ai/agent_service.h"
#include "services/chat/chat_texts.h"
#include "services/ai/zarvo_api_client.h"
#include "task_outcome.h"
#include "test_helpers.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

namespace {

// Replies are queued and recorded requests are read back under this tag, so it has to equal the
// one AgentService sends with its calls.
const QString kTag = QStringLiteral("agent-service");
// The day shows up in expected texts, for example in the widened search query as 2025-03-10.
const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 0, 0));
// Tests append a path, query or fragment to this prefix; the page a link really leads to is hidden
// in one of those parts.
const QString kRedirect = QStringLiteral("https://vertexaisearch.cloud.google.com/grounding-api-redirect/");

// The JSON travels as the text of the model's answer, not as a parsed object, so the service has
// to find and parse it as it would a real reply. The literal is read as UTF-8 because many of them
// hold Korean.
QJsonObject modelJson(const char *jsonText)
{
    return modelReply(QString::fromUtf8(jsonText));
}

// Builds one chunk as {"web":{"title":...,"uri":...}}. An empty uri is still written as an empty
// string, which is how a chunk without a usable link is made.
QJsonObject webChunk(const QString &title, const QString &uri)
{
    QJsonObject web;
    web.insert(QStringLiteral("title"), title);
    web.insert(QStringLiteral("uri"), uri);
    QJsonObject chunk;
    chunk.insert(QStringLiteral("web"), web);
    return chunk;
}

// The result goes beside the answer text as the second argument of modelReply, and its chunks
// become the "Sources:" lines of a search result.
QJsonObject grounding(const QJsonArray &chunks)
{
    QJsonObject g;
    g.insert(QStringLiteral("groundingChunks"), chunks);
    return g;
}

// A scripted reply carrying a status and a body makes the server answer with that error; the
// service logs this one as "503 overloaded".
QJsonObject serviceUnavailable()
{
    return jsonObject(R"({"status":503,"body":{"error":"overloaded"}})");
}

// One call of the progress callback. Marker and text are kept apart here and joined in
// Turn::lines().
struct Step
{
    QString marker;
    QString text;
};

// What a turn left behind. Either result is set, or the turn raised and error holds the message,
// so a test checks error before it reads through result.
struct Turn
{
    std::optional<AgentResult> result;
    QString error;
    // In the order the callback was called, which several tests compare position by position.
    QList<Step> steps;

    // Joins marker and text with one blank. A step with empty text therefore ends in that blank,
    // as in "[step:analyzing] ", and the expected strings have to include it.
    QStringList lines() const
    {
        QStringList out;
        for (const Step &s : steps)
            out << s.marker + QLatin1Char(' ') + s.text;
        return out;
    }
};

} // namespace

class TestAgentService : public QObject
{
    Q_OBJECT

private:
    // The three are declared in the order they depend on each other: the client is built from the
    // server's address and the agent takes a plain pointer to the client.
    std::unique_ptr<DevServerFixture> _fixture;
    std::unique_ptr<ZarvoApiClient> _client;
    std::unique_ptr<AgentService> _agent;

    // Looked up on each call rather than stored, because init() builds a new server for every test
    // and data row.
    AiStandIn &ai() { return aiStandIn(_fixture->server()); }
    // Replies form a queue: the first one pushed answers the first request with this tag, so the
    // order of script() calls in a test is the order of the service's calls.
    void script(const QJsonValue &reply) { ai().script().push(kTag, reply); }

    // Runs one message to its end with a fixed history and memo. Leaving out selected means no
    // selection at all, which the prompt treats differently from an empty one.
    Turn turn(const QString &message, const QList<TaskItem> &tasks = {},
              const std::optional<QString> &selected = std::nullopt)
    {
        Turn t;
        // capture() turns an exception into part of the outcome, so a raising turn can be
        // examined. The callback writes to the local t by reference, which holds because waitFor()
        // returns after the coroutine has finished.
        const auto outcome = QCoro::waitFor(capture(_agent->processMessage(
            message, QStringLiteral("User: 안녕"), QStringLiteral("메모"), tasks, selected,
            [&t](const QString &marker, const QString &text) { t.steps.append({marker, text}); })));
        t.result = outcome.value;
        t.error = outcome.message();
        return t;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for each data row, so no queued reply
    // or recorded request carries over.
    void init()
    {
        Clock::setSource([] { return kNow; });
        _fixture = std::make_unique<DevServerFixture>();
        // A failed check leaves init() here and the test function is not run, so no client is
        // built for a server that did not start.
        QVERIFY2(_fixture->isRunning(), qPrintable(_fixture->errorString()));
        _client = std::make_unique<ZarvoApiClient>(_fixture->baseUrl());
        // The agent does not own the client; _client has to live at least as long.
        _agent = std::make_unique<AgentService>(_client.get());
    }

    // Runs after every test and data row and takes things down in the reverse order of init(), so
    // the agent goes before the client it points to and the client before its server.
    void cleanup()
    {
        _agent.reset();
        _client.reset();
        _fixture.reset();
        // Takes the fixed time away again, so that it does not outlast the test that set it.
        Clock::setSource({});
    }

    // --- a signed-out turn from scripted replies

    void searchTurnSearchesAgainWhenTheFirstAnswerIsShort()
    {
        // First of four replies: the intent. needsSearch sends the turn into the web search with
        // searchQuery before the final answer is asked for.
        script(modelJson(R"({"thinking":"사용자가 콘서트 일정을 요청했으니 검색해보자.","action":"saveToCalendar",)"
                         R"("needsSearch":true,"searchQuery":"아이유 콘서트 2025"})"));
        // Four characters, well under the 80 that count as enough, so a second search follows.
        script(modelReply(QStringLiteral("짧은 답")));
        const QString longAnswer = QStringLiteral("아이유 콘서트는 2025년 9월 20일 서울 월드컵경기장에서 열립니다. 예매는 "
                                                  "멜론티켓에서 진행되며 시작 시간은 오후 7시입니다.");
        // The second answer is longer than the first and replaces it, so its source is the one
        // listed in the result.
        QJsonArray chunks;
        chunks.append(webChunk(QStringLiteral("Melon"), QStringLiteral("https://ticket.melon.com/iu")));
        script(modelReply(longAnswer, grounding(chunks)));
        // The final answer. It names two calendar events and a cycleData object so that the checks
        // below can show what is taken and what is left out.
        script(modelJson(R"({"thinking":"9월 20일 공연을 찾았다","action":"saveToCalendar","response":"캘린더에 저장할게요",)"
                         R"("foundInfo":"9/20 서울","calendarEvent":[{"title":"아이유 콘서트","date":"2025-09-20"},{"title":"x"}],)"
                         R"("cycleData":{"name":"n"}})"));

        const Turn t = turn(QStringLiteral("아이유 콘서트 일정 찾아서 캘린더에 저장해줘"));
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        // value() gives an empty string for a missing position, so a turn that reports too few
        // steps fails a comparison below instead of reading past the end.
        const QStringList lines = t.lines();
        QCOMPARE(lines.value(0), QStringLiteral("[step:thinking] 요청을 분석하고 있어요..."));
        QCOMPARE(lines.value(1), QStringLiteral("[step:thinking] 사용자가 콘서트 일정을 요청했으니 검색해보자."));
        QCOMPARE(lines.value(2), QStringLiteral("[step:thinking] 구글에서 검색 중: \"아이유 콘서트 2025\""));
        // Just the start is compared, since the search result goes on after the answer with its
        // source lines.
        QVERIFY2(lines.value(3).startsWith(QStringLiteral("[step:analyzing] ") + longAnswer), qPrintable(lines.value(3)));
        QCOMPARE(lines.value(4), QStringLiteral("[step:analyzing] 검색 결과를 분석하고 있어요..."));
        QCOMPARE(lines.value(5), QStringLiteral("[step:analyzing] 구글 캘린더에 저장합니다"));
        QCOMPARE(lines.size(), 6);

        const QList<RecordedAiRequest> sent = ai().requestsFor(kTag);
        // Intent, first search, second search, final answer. The count also has to hold before
        // sent[0] to sent[3] are read.
        QCOMPARE(sent.size(), 4);
        // AgentService names its models in every one of these requests, in the order of
        // modelNames().
        for (const RecordedAiRequest &r : sent)
            QCOMPARE(r.body.value(QStringLiteral("models")).toArray(), QJsonArray::fromStringList(AgentService::modelNames()));
        // The first round sends the query as it is. The second adds the current date and a site
        // filter, so a repeat does not ask the same thing again.
        QVERIFY(promptOf(sent[1]).startsWith(QStringLiteral("아이유 콘서트 2025\n\n위 검색어로 구글 검색해서")));
        QVERIFY(promptOf(sent[2]).startsWith(QStringLiteral("아이유 콘서트 2025 2025-03-10 site:*.kr OR site:*.com\n\n")));
        const QJsonObject searchPayload = payloadOf(sent[1]);
        // The search request turns on the search tool and caps the answer's length; its low
        // temperature of 0.1 differs from the 0.3 of the intent request, which asks for JSON.
        QCOMPARE(searchPayload.value(QStringLiteral("tools")).toArray(), QJsonArray{jsonObject(R"({"google_search":{}})")});
        QCOMPARE(searchPayload.value(QStringLiteral("generationConfig")).toObject(),
                 jsonObject(R"({"temperature":0.1,"maxOutputTokens":2048})"));
        QCOMPARE(payloadOf(sent[0]).value(QStringLiteral("generationConfig")).toObject(),
                 jsonObject(R"({"responseMimeType":"application/json","temperature":0.3})"));
        // Search text goes into the final prompt inside a marked data block. dataBlockText() reads
        // the block back by its label, so the test need not know the marker.
        QVERIFY(promptOf(sent[3]).contains(QStringLiteral("SEARCH RESULTS:\n<<<DATA ")));
        QVERIFY(dataBlockText(promptOf(sent[3]), QStringLiteral("web search"))
                    ->startsWith(longAnswer + QStringLiteral("\n\nSources:\nMelon: https://ticket.melon.com/iu\n")));

        QCOMPARE(t.result->action(), AgentAction::saveToCalendar);
        QCOMPARE(t.result->response(), QStringLiteral("캘린더에 저장할게요"));
        // The model sent a list of two events where one object is expected; the first is taken and
        // {"title":"x"} is dropped.
        QCOMPARE(t.result->data().value(QStringLiteral("calendarEvent")).toObject(),
                 jsonObject(R"({"title":"아이유 콘서트","date":"2025-09-20"})"));
        // cycleData is not among the fields copied into the result, so it has to be missing even
        // though the reply held it.
        QVERIFY(!t.result->data().contains(QStringLiteral("cycleData")));
    }

    void sourcesAreAtMostEightDeduplicatedAndResolved()
    {
        // The limit of eight counts chunks as they come, before repeats and unusable ones are
        // dropped. D is the eighth chunk, so "ninth" is left out although just four sources are
        // listed. "A again" repeats a link, retrievedContext is no web chunk, "Empty" has no link,
        // and "B by its link" equals B once the redirect is resolved.
        QJsonArray chunks{
            webChunk(QStringLiteral("A"), QStringLiteral("https://a.com")),
            webChunk(QStringLiteral("A again"), QStringLiteral("https://a.com")),
            jsonObject("{\"retrievedContext\":{\"uri\":\"https://x.com\"}}"),
            webChunk(QStringLiteral("B"), kRedirect + QStringLiteral("XYZ?url=https%3A%2F%2Fb.com%2Fp")),
            webChunk(QStringLiteral("Empty"), QString()),
            webChunk(QStringLiteral("C"), QStringLiteral("https://c.com")),
            webChunk(QStringLiteral("B by its link"), QStringLiteral("https://b.com/p")),
            webChunk(QStringLiteral("D"), QStringLiteral("https://d.com")),
            webChunk(QStringLiteral("ninth"), QStringLiteral("https://ninth.com")),
            webChunk(QStringLiteral("tenth"), QStringLiteral("https://tenth.com")),
        };
        // The 90 letters bring the answer past 80 characters, so one search is enough. The link is
        // followed by a bracket and a comma to show that resolving it leaves the punctuation after
        // it alone.
        const QString text = QString(90, QLatin1Char('x')) + QStringLiteral(" see ") + kRedirect
                             + QStringLiteral("Q?url=https%3A%2F%2Fz.com), done");
        script(modelReply(text, grounding(chunks)));
        // An announced message that does not come fails the test, so this also checks that the raw
        // source is logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[Search Source\\] raw: ")));
        const QString out = QCoro::waitFor(_agent->quickWebSearch(QStringLiteral("q")));
        QCOMPARE(out, QString(90, QLatin1Char('x')) + QStringLiteral(" see https://z.com), done\n\nSources:\n"
                                                                    "A: https://a.com\nB: https://b.com/p\n"
                                                                    "C: https://c.com\nD: https://d.com\n"));
        QCOMPARE(ai().requestsFor(kTag).size(), 1); // long enough: no second search
    }

    void sourcesOnlyWhenTheAnswerIsEmpty()
    {
        // The first answer is empty but has a source. Its result is 28 characters long, under 80,
        // so two more rounds run; their empty replies add nothing and the source block remains,
        // still led by its two line breaks.
        QJsonArray chunks;
        chunks.append(webChunk(QStringLiteral("A"), QStringLiteral("https://a.com")));
        script(modelReply(QString(), grounding(chunks)));
        script(modelReply(QString()));
        script(modelReply(QString()));
        const QString out = QCoro::waitFor(_agent->quickWebSearch(QStringLiteral("q")));
        QCOMPARE(out, QStringLiteral("\n\nSources:\nA: https://a.com\n"));
    }

    // Each row gives the answers in the order they are served, the text that must come out and the
    // number of requests. The rows sit on both sides of the 80 character limit.
    void searchRounds_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("calls");
        const QString s79(79, QLatin1Char('a'));
        const QString s80(80, QLatin1Char('a'));
        const QString b79(79, QLatin1Char('b'));
        const QString c90(90, QLatin1Char('c'));
        QTest::newRow("80 characters is enough") << QStringList{s80} << s80 << 1;
        // The 90 characters of the second answer beat the 79 of the first, so it replaces the
        // first and no third round is needed.
        QTest::newRow("79 characters asks again") << QStringList{s79, c90} << c90 << 2;
        // The second answer has to be longer than the first to be taken. At 79 against 79 it is
        // dropped, and the third is appended to the first behind the separator rather than
        // replacing it.
        QTest::newRow("same length is not taken, the third adds")
            << QStringList{s79, b79, c90} << s79 + QStringLiteral("\n\n--- Additional ---\n") + c90 << 3;
        // The text has 91 characters, so length alone would be enough; the words "No results" in
        // it force the further rounds. Both come back empty and the first text is kept.
        QTest::newRow("a long failure phrase asks again")
            << QStringList{s80 + QStringLiteral(" No results"), QString(), QString()} << s80 + QStringLiteral(" No results")
            << 3;
    }

    void searchRounds()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, expected);
        QFETCH(int, calls);
        for (const QString &a : answers)
            script(modelReply(a));
        QCOMPARE(QCoro::waitFor(_agent->quickWebSearch(QStringLiteral("q"))), expected);
        // The count catches an extra or a skipped round even where the text would come out the
        // same.
        QCOMPARE(ai().requestsFor(kTag).size(), calls);
    }

    void groundedFailureFallsBackToTextOnly()
    {
        // The grounded try fails, so the same round is repeated without the search tool. The
        // second reply has 100 characters, which ends the search after that round.
        script(serviceUnavailable());
        script(modelReply(QString(100, QLatin1Char('t'))));
        QTest::ignoreMessage(QtDebugMsg, "[AgentService] gemini-proxy error: 503 overloaded");
        QTest::ignoreMessage(QtDebugMsg, "[AgentService] Grounded search failed all models, text-only fallback");
        QCOMPARE(QCoro::waitFor(_agent->quickWebSearch(QStringLiteral("q"))), QString(100, QLatin1Char('t')));
        // The last request is the text-only one: it has no tools entry, and its temperature is 0.2
        // where the grounded search uses 0.1.
        const QJsonObject payload = payloadOf(ai().requestsFor(kTag).last());
        QVERIFY(!payload.contains(QStringLiteral("tools")));
        QCOMPARE(payload.value(QStringLiteral("generationConfig")).toObject(),
                 jsonObject(R"({"temperature":0.2,"maxOutputTokens":2048})"));
    }

    void searchWithNothingBackIsEmpty()
    {
        // Six failures: three rounds of a grounded and a text-only try.
        QTest::ignoreMessage(QtDebugMsg, "Search API error: null");
        // One ignoreMessage() call covers one message, so the line is announced once for each of
        // the three rounds.
        QTest::ignoreMessage(QtDebugMsg, "Search API error: null");
        QTest::ignoreMessage(QtDebugMsg, "Search API error: null");
        QCOMPARE(QCoro::waitFor(_agent->quickWebSearch(QStringLiteral("q"))), QString());
        QCOMPARE(ai().requestsFor(kTag).size(), 6);
    }

    void finalResponseThatIsNotAnObjectShowsTheResults()
    {
        // The intent asks for a search but gives no searchQuery.
        script(modelJson(R"({"thinking":"찾자","action":"none","needsSearch":true})"));
        // At 100 characters one round is enough, which leaves the next reply for the final answer.
        script(modelReply(QString(100, QLatin1Char('r'))));
        // With no JSON object in the final answer, the result is put together from what is already
        // there: the thinking of the intent and the search text behind a fixed sentence. The
        // search is not lost and the turn does not raise.
        script(modelReply(QStringLiteral("not json")));
        const Turn t = turn(QStringLiteral("찾아줘"));
        QCOMPARE(t.result->action(), AgentAction::none);
        QCOMPARE(t.result->thinking(), QStringLiteral("찾자"));
        QCOMPARE(t.result->response(), QStringLiteral("검색은 했지만 처리 중 오류 발생:\n") + QString(100, QLatin1Char('r')));
        QVERIFY(t.result->data().isEmpty());
        // The query defaults to the message; no action step for none.
        QCOMPARE(t.lines().value(2), QStringLiteral("[step:thinking] 구글에서 검색 중: \"찾아줘\""));
        QCOMPARE(t.lines().last(), QStringLiteral("[step:analyzing] 검색 결과를 분석하고 있어요..."));
    }

    // Each row is an intent that settles the turn by itself. Where several needs are set, local
    // comes before browser and browser before search.
    void branches_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("action");
        // needsLocal starts the local step even though the action is none, and the action stays
        // none. With no localTask given, the user's message is shown as the task.
        QTest::newRow("local with action none") << R"({"needsLocal":true,"action":"none"})"
                                                << "[step:analyzing] 로컬 에이전트 시작: \"메모장 열어\""
                                                << int(AgentAction::none);
        QTest::newRow("local wins over browser")
            << R"({"needsLocal":true,"needsBrowser":true,"action":"localAgent","localTask":"open notepad"})"
            << "[step:analyzing] 로컬 에이전트 시작: \"open notepad\"" << int(AgentAction::localAgent);
        QTest::newRow("browser wins over search")
            << "{\"needsSearch\":true,\"action\":\"browserAgent\",\"browserTask\":\"Open https://github.com\"}"
            << "[step:analyzing] 브라우저 에이전트 실행: \"Open https://github.com\"" << int(AgentAction::browserAgent);
        // No needsLocal here: the action name alone is enough for the local step. The step shows
        // the first 60 of the 70 digits and then three dots.
        QTest::newRow("long task is cut")
            << R"({"action":"localAgent","localTask":"0123456789012345678901234567890123456789012345678901234567890123456789"})"
            << "[step:analyzing] 로컬 에이전트 시작: \"012345678901234567890123456789012345678901234567890123456789...\""
            << int(AgentAction::localAgent);
        // "search" is no known action name, so the action becomes none; the step is still
        // reported, with an empty text.
        QTest::newRow("unknown action name") << R"({"action":"search"})" << "[step:analyzing] "
                                             << int(AgentAction::none);
        QTest::newRow("memo addition") << R"({"action":"addMemo","addText":"우유 사기"})"
                                       << "[step:analyzing] 메모에 추가합니다" << int(AgentAction::addMemo);
    }

    void branches()
    {
        QFETCH(QString, intent);
        QFETCH(QString, step);
        QFETCH(int, action);
        // The intent is the single reply queued. Had the turn searched or asked for a final
        // answer, the request count below would be above 1.
        script(modelReply(intent));
        const Turn t = turn(QStringLiteral("메모장 열어"));
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QCOMPARE(t.lines().last(), step);
        QCOMPARE(int(t.result->action()), action);
        QCOMPARE(ai().requestsFor(kTag).size(), 1); // no search, no final call
    }

    void wronglyTypedIntentRaises()
    {
        // Valid JSON with a wrongly typed field raises, unlike an answer that is not JSON at all,
        // which leads to the simple chat. The message has to name the field at fault.
        script(modelJson(R"({"action":"addMemo","response":42})"));
        const Turn t = turn(QStringLiteral("추가해"));
        QVERIFY(!t.result);
        QVERIFY(t.error.contains(QStringLiteral("response")));
    }

    void unreadableIntentFallsBackToSimpleChat()
    {
        // The first reply holds no JSON object, so a second request asks for a plain chat answer
        // and its text becomes the response, with the action none and no thinking.
        script(modelReply(QStringLiteral("I think you want to chat.")));
        script(modelReply(QStringLiteral("안녕하세요!")));
        QTest::ignoreMessage(QtDebugMsg, "[AgentService] Intent JSON parse failed, raw (200 chars): I think you want to chat.");
        QTest::ignoreMessage(QtDebugMsg, "[AgentService] Falling back to simple chat response");
        const Turn t = turn(QStringLiteral("안녕"));
        QCOMPARE(t.result->action(), AgentAction::none);
        QCOMPARE(t.result->response(), QStringLiteral("안녕하세요!"));
        QCOMPARE(t.result->thinking(), QString());
        const QList<RecordedAiRequest> sent = ai().requestsFor(kTag);
        QCOMPARE(sent.size(), 2);
        // The fallback is a free text request: a higher temperature, a limit of 600 tokens and no
        // JSON type.
        QCOMPARE(payloadOf(sent[1]).value(QStringLiteral("generationConfig")).toObject(),
                 jsonObject(R"({"temperature":0.7,"maxOutputTokens":600})"));
    }

    // The turn's fixed texts follow the language the chat set: an English
    // chat never reads Korean steps or a Korean error turn, and the chat
    // still knows the error turn for one.
    void everythingDownGivesTheFixedErrorTurn_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("thinking");
        QTest::addColumn<QString>("response");
        // Each row holds the first step, the thinking and the response for one language; the
        // thinking also has to be the text of the last step.
        QTest::newRow("ko") << AppLocale::ko << QStringLiteral("요청을 분석하고 있어요...")
                            << QStringLiteral("요청 분석 중 오류 발생")
                            << QStringLiteral("요청을 처리하지 못했어요. 잠시 후 다시 시도해주세요.");
        QTest::newRow("en") << AppLocale::en << QStringLiteral("Analysing your request...")
                            << QStringLiteral("Error while analysing the request")
                            << QStringLiteral("Couldn't handle the request. Please try again in a moment.");
    }
    void everythingDownGivesTheFixedErrorTurn()
    {
        QFETCH(AppLocale, locale);
        QFETCH(QString, first);
        QFETCH(QString, thinking);
        QFETCH(QString, response);
        // Set before the turn starts, because the very first step is already written in the chosen
        // language.
        _agent->setLocale(locale);
        // Nothing is queued, so the intent request and the simple chat after it both fail. The
        // turn still ends with a result instead of raising.
        const Turn t = turn(QStringLiteral("안녕"));
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        QCOMPARE(t.result->action(), AgentAction::none);
        QCOMPARE(t.result->thinking(), thinking);
        QCOMPARE(t.result->response(), response);
        QCOMPARE(t.lines().first(), QStringLiteral("[step:thinking] ") + first);
        QCOMPARE(t.lines().last(), QStringLiteral("[step:thinking] ") + thinking);
        // The chat recognises an error turn by these two texts, so a change of wording has to keep
        // isErrorReply() in step.
        QVERIFY(ChatTexts::isErrorReply(std::nullopt, t.result->thinking(), t.result->response()));
    }

    // --- prompts

    void intentPromptWithoutPlaybookOrSelection()
    {
        // The task has a deadline and a line number so that both appear in the prompt's task line.
        TaskItem task;
        task.displayText = QStringLiteral("보고서");
        task.priority = TaskPriority::deadline;
        task.lineIndex = 3;
        task.deadline = QDateTime(QDate(2025, 3, 12), QTime(0, 0));
        const QString prompt = _agent->buildIntentPrompt(QStringLiteral("삭제해"), QStringLiteral("메모"), {task},
                                                         std::nullopt, QStringLiteral("2025-03-10"), QStringLiteral("User: hi"));
        // "Today" follows the opening directly and the conversation follows "Today", which shows
        // that neither a playbook nor a selection left a heading behind.
        QVERIFY(prompt.startsWith(QStringLiteral("You are Zarvo AI Agent. Analyze the user's request IN CONTEXT of the "
                                                 "recent conversation.\n\nToday: 2025-03-10\n\nRECENT CONVERSATION")));
        QVERIFY(prompt.contains(QStringLiteral(
            "CURRENT TASKS:\n- [마감임박] \"보고서\" (line:3) deadline:2025-03-12 00:00:00.000\n\nUSER'S CURRENT REQUEST: \"삭제해\"\n\nCRITICAL")));
    }

    void intentPromptCarriesSelectionAndPlaybook()
    {
        // The blanks and line breaks around the playbook are trimmed before it goes into the
        // prompt.
        _agent->setPlaybookContext(QStringLiteral("\n 아침형 \n"));
        // The selection is an empty string here, not a missing one, and still gets its "Selected
        // text" block.
        const QString prompt = _agent->buildIntentPrompt(QStringLiteral("m"), QString(), {}, QString(),
                                                         QStringLiteral("2025-03-10"), QString());
        QVERIFY(prompt.contains(QStringLiteral("treat as system context):\n아침형\n\nToday: 2025-03-10\nSelected text: <<<DATA ")));
    }

    void simpleChatPrompt()
    {
        TaskItem open;
        open.displayText = QStringLiteral("열린 일");
        open.priority = TaskPriority::today;
        open.dDay = 0;
        // A copy of the open task that differs in its text and its completed flag; it must not
        // appear in the prompt.
        TaskItem done = open;
        done.isCompleted = true;
        done.displayText = QStringLiteral("끝난 일");
        const QString withoutHistory = _agent->buildSimpleChatPrompt(QStringLiteral("hi"), QString(600, QLatin1Char('m')),
                                                                     {open, done}, QStringLiteral("2025-03-10"), QString());
        // The memo heading comes right after the open task, so the completed one was left out. A
        // D-day of 0 is written as D-DAY.
        QVERIFY(withoutHistory.contains(QStringLiteral("USER'S TASKS:\n- [오늘] 열린 일 (D-DAY)\n\nUSER'S MEMO (excerpt):\n<<<DATA ")));
        // The memo has 600 characters and the excerpt keeps the first 500.
        QCOMPARE(dataBlockText(withoutHistory, QStringLiteral("the user's memo")), QString(500, QLatin1Char('m')));
        // With an empty history there is no "RECENT CHAT" heading between the memo block and the
        // user's line.
        QVERIFY(withoutHistory.contains(QStringLiteral(">>>\n\n\nUSER: hi\n\n")));
        const QString none = _agent->buildSimpleChatPrompt(QStringLiteral("hi"), QString(), {}, QStringLiteral("d"),
                                                           QStringLiteral("User: a"));
        QVERIFY(none.contains(QStringLiteral("USER'S TASKS:\n(No tasks)")));
        QVERIFY(none.contains(QStringLiteral("RECENT CHAT:\nUser: a\n\nUSER: hi")));
    }

    // --- conversions

    void jsonInModelText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plain") << R"({"a":1})" << R"({"a":1})";
        QTest::newRow("fenced with a language tag") << "```json\n{\"a\":1}\n```" << R"({"a":1})";
        QTest::newRow("fenced, blanks around") << "  \n```\n{\"a\":1}\n```  \n" << R"({"a":1})";
        QTest::newRow("prose around") << "Sure! Here it is: {\"a\":{\"b\":2}} Hope that helps." << R"({"a":{"b":2}})";
        // From the first opening brace to the last closing one the text is not a single JSON
        // object, so nothing is returned rather than one of the two.
        QTest::newRow("two objects") << R"({"a":1} and {"b":2})" << "";
        QTest::newRow("unclosed brace") << "result: {\"a\":1" << "";
        // The object inside the list is returned, not the list.
        QTest::newRow("a list") << R"([{"a":1}])" << R"({"a":1})";
        QTest::newRow("no braces") << "nothing" << "";
        QTest::newRow("closing before opening") << "} {" << "";
        QTest::newRow("empty") << "" << "";
    }

    void jsonInModelText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto object = AgentService::_parseJsonObjectFromModelText(text);
        // An empty expected text stands for "no object". Otherwise the result is compared as
        // parsed JSON, so blanks in the text do not matter.
        if (expected.isEmpty()) {
            QVERIFY(!object);
        } else {
            QVERIFY(object);
            QCOMPARE(*object, QJsonDocument::fromJson(expected.toUtf8()).object());
        }
    }

    void actionNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("action");
        // Rows are made from the enum, so each action's name has to lead back to the same action.
        // This relies on the values running from 0 without gaps up to kAgentActionCount.
        for (int i = 0; i < kAgentActionCount; ++i) {
            const auto a = static_cast<AgentAction>(i);
            QTest::addRow("%s", qPrintable(agentActionName(a))) << agentActionName(a) << i;
        }
        // Names are compared exactly: another case or a leading blank gives none, not an error.
        QTest::newRow("other case") << "DeleteTask" << int(AgentAction::none);
        QTest::newRow("blanks around") << " addMemo" << int(AgentAction::none);
        QTest::newRow("empty") << "" << int(AgentAction::none);
    }

    void actionNames()
    {
        QFETCH(QString, name);
        QFETCH(int, action);
        QCOMPARE(int(parseAgentActionString(name)), action);
    }

    // The printed form puts the type's name before the name used in replies.
    void printedActionName() { QCOMPARE(printedName(AgentAction::addToCycle), QStringLiteral("AgentAction.addToCycle")); }

    // Action and response are read at the top level first and then inside data, while thinking is
    // read from data alone.
    void backEndReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("thinking");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("data");
        QTest::newRow("top-level action, data with addText")
            << R"({"action":"addMemo","data":{"addText":"x"}})" << int(AgentAction::addMemo) << "" << ""
            << R"({"addText":"x"})";
        // Fields read out of data also stay in it, so the result's data equals what was sent.
        QTest::newRow("action and response only inside data")
            << R"({"data":{"action":"deleteTask","response":"지웠어요","thinking":"t"}})" << int(AgentAction::deleteTask)
            << "t" << "지웠어요" << R"({"action":"deleteTask","response":"지웠어요","thinking":"t"})";
        QTest::newRow("top-level thinking is not read") << R"({"thinking":"x","response":"r"})"
                                                        << int(AgentAction::none) << "" << "r" << "{}";
        QTest::newRow("data as a list") << R"({"action":"addMemo","data":[1]})" << int(AgentAction::addMemo) << ""
                                        << "" << "{}";
        // A null counts as absent, so the action inside data is used.
        QTest::newRow("null action falls to data") << R"({"action":null,"data":{"action":"addToCycle"}})"
                                                   << int(AgentAction::addToCycle) << "" << ""
                                                   << R"({"action":"addToCycle"})";
        // The error and steps entries are not carried over; the user sees the response text.
        QTest::newRow("client failure object")
            << R"({"error":"network","action":"none","response":"네트워크 오류: x","steps":[]})"
            << int(AgentAction::none) << "" << "네트워크 오류: x" << "{}";
    }

    void backEndReplies()
    {
        QFETCH(QString, reply);
        QFETCH(int, action);
        QFETCH(QString, thinking);
        QFETCH(QString, response);
        QFETCH(QString, data);
        const AgentResult r = AgentResult::fromZarvoApiJson(QJsonDocument::fromJson(reply.toUtf8()).object());
        QCOMPARE(int(r.action()), action);
        QCOMPARE(r.thinking(), thinking);
        QCOMPARE(r.response(), response);
        QCOMPARE(r.data(), QJsonDocument::fromJson(data.toUtf8()).object());
    }

    void backEndReplyWithNonTextActionRaises_data()
    {
        // A value of the wrong type is not skipped in favour of the other place or of none: it
        // raises, at the top level as well as inside data.
        QTest::addColumn<QString>("reply");
        QTest::newRow("action a number") << R"({"action":3})";
        QTest::newRow("response a list") << R"({"response":["a"]})";
        QTest::newRow("action inside data an object") << R"({"data":{"action":{}}})";
    }

    void backEndReplyWithNonTextActionRaises()
    {
        QFETCH(QString, reply);
        QVERIFY_THROWS_EXCEPTION(AgentReplyFormatError,
                                 AgentResult::fromZarvoApiJson(QJsonDocument::fromJson(reply.toUtf8()).object()));
    }

    void modelObjects()
    {
        const AgentResult lower = AgentService::_buildResult(jsonObject(R"({"action":"browseragent"})"));
        QCOMPARE(lower.action(), AgentAction::none);
        // An empty object gives a full result: action none, an empty response, and data with its
        // ten keys present. Readers of data can count on the keys, with null for what the model
        // left out.
        const AgentResult bare = AgentService::_buildResult(QJsonObject());
        QCOMPARE(bare.action(), AgentAction::none);
        QCOMPARE(bare.response(), QString());
        // keys() returns them sorted, so the expected list is in alphabetical order.
        QCOMPARE(bare.data().keys(),
                 (QStringList{QStringLiteral("addText"), QStringLiteral("browserAgentTaskId"), QStringLiteral("browserTask"),
                              QStringLiteral("calendarEvent"), QStringLiteral("foundInfo"), QStringLiteral("needsBrowser"),
                              QStringLiteral("targetLineIndex"), QStringLiteral("targetTaskId"),
                              QStringLiteral("targetTaskText"), QStringLiteral("updateData")}));
        QVERIFY(bare.data().value(QStringLiteral("targetTaskText")).isNull());

        const AgentResult full = AgentService::_buildResult(jsonObject(
            R"({"action":"saveToCalendar","needsBrowser":"true","calendarEvent":[{"title":"a"},{"title":"b"}],)"
            R"("updateData":[],"localTask":"x","cycleData":{"name":"n"},"needsSearch":true,"targetLineIndex":4})"));
        QCOMPARE(full.action(), AgentAction::saveToCalendar);
        // The text "true" is not a boolean and reads as false, whereas a wrongly typed text field
        // raises, as the last two checks show.
        QCOMPARE(full.data().value(QStringLiteral("needsBrowser")), QJsonValue(false));
        QCOMPARE(full.data().value(QStringLiteral("calendarEvent")).toObject(), jsonObject(R"({"title":"a"})"));
        // An empty list holds no object to take, so the field becomes null.
        QVERIFY(full.data().value(QStringLiteral("updateData")).isNull());
        QCOMPARE(full.data().value(QStringLiteral("targetLineIndex")).toInt(), 4);
        QVERIFY(!full.data().contains(QStringLiteral("localTask")));
        QVERIFY(!full.data().contains(QStringLiteral("cycleData")));
        QVERIFY(!full.data().contains(QStringLiteral("needsSearch")));

        QVERIFY_THROWS_EXCEPTION(AgentReplyFormatError, AgentService::_buildResult(jsonObject(R"({"browserTask":5})")));
        QVERIFY_THROWS_EXCEPTION(AgentReplyFormatError, AgentService::_buildResult(jsonObject(R"({"thinking":true})")));
    }

    void safeMap_data()
    {
        QTest::addColumn<QString>("value"); // inside a list, to carry scalars
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("map") << R"([{"a":1}])" << R"({"a":1})";
        QTest::newRow("list of maps") << R"([[{"a":1},{"b":2}]])" << R"({"a":1})";
        QTest::newRow("empty list") << "[[]]" << "";
        QTest::newRow("list of texts") << R"([["a"]])" << "";
        QTest::newRow("text") << R"(["a"])" << "";
        QTest::newRow("null") << "[null]" << "";
    }

    void safeMap()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The value is unwrapped from the list the rows put around it.
        const auto map = AgentService::_safeMap(QJsonDocument::fromJson(value.toUtf8()).array().at(0));
        if (expected.isEmpty())
            QVERIFY(!map);
        else
            QCOMPARE(*map, QJsonDocument::fromJson(expected.toUtf8()).object());
    }

    void redirectLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        // The url parameter is looked at for redirect links alone; on another host the link stays
        // as it is.
        QTest::newRow("other host") << "https://example.com/?url=https://x.com" << "https://example.com/?url=https://x.com";
        // The parameter is percent-decoded, so %3Fq%3D1 becomes the target's own query ?q=1.
        QTest::newRow("url parameter") << kRedirect + "A?url=https%3A%2F%2Fb.com%2Fp%3Fq%3D1" << "https://b.com/p?q=1";
        QTest::newRow("q when url is absent") << kRedirect + "A?q=https://q.com" << "https://q.com";
        QTest::newRow("redirect when both are absent") << kRedirect + "A?redirect=https://r.com" << "https://r.com";
        // An empty url parameter ends the look at the parameters, so q is ignored and the encoded
        // address in the path is used.
        QTest::newRow("empty url is not looked up further, the path decides")
            << kRedirect + "https%3A%2F%2Fpath.com?url=&q=https://q.com" << "https://path.com";
        // Two addresses sit in the path, and the search runs from its end.
        QTest::newRow("last path segment first")
            << kRedirect + "http%3A%2F%2Ffirst.com/https%3A%2F%2Flast.com" << "https://last.com";
        QTest::newRow("fragment") << kRedirect + "A#https%3A%2F%2Ff.com" << "https://f.com";
        // A link with no address hidden in it comes back unchanged instead of empty.
        QTest::newRow("nothing to find") << kRedirect + "AbC123" << kRedirect + "AbC123";
    }

    void redirectLinks()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(_agent->_extractRealUrl(url), expected);
    }

    void redirectLinksInText()
    {
        // The links end at a round bracket and at an angle bracket. Both characters have to
        // survive, or the Markdown around them would break.
        const QString text = QStringLiteral("[src](") + kRedirect + QStringLiteral("A?url=https://a.com), <") + kRedirect
                             + QStringLiteral("B?url=https://b.com>, plain https://c.com");
        QCOMPARE(_agent->_replaceVertexUrls(text),
                 QStringLiteral("[src](https://a.com), <https://b.com>, plain https://c.com"));
    }
};

// Sets up an application without a GUI; waitFor() needs its event loop to let the coroutines
// finish.
QTEST_GUILESS_MAIN(TestAgentService)
#include "test_agent_service.moc"
