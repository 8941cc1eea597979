#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "platform/freedesktop_notifier.h"
#include "private_session_bus.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/sync/sync_controller.h"
#include "recording_notifier.h"
#include "services/ai/zarvo_api_client.h"
#include "services/calendar/notification_service.h"
#include "services/files/file_storage_service.h"
#include "utils/app_paths.h"
#include "services/sync/cloud_sync_service.h"
#include "workspace_fixture.h"

#include <QJsonArray>
#include <QFile>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QTest>

namespace {

const QString kChatPath = QStringLiteral("/api/ai/chat");

// Raw and displayed text start equal, so a task's memo line and its shown name can be compared
// with the same string. The line index is left out here and set by Road::setTasks, which knows the
// task's position.
TaskItem task(const QString &id, const QString &text, TaskPriority priority = TaskPriority::unclear)
{
    TaskItem t;
    t.id = id;
    t.rawText = text;
    t.displayText = text;
    t.priority = priority;
    return t;
}

// With the default action "none" and empty data, the reply is a plain answer that asks for no
// change to the memo or the calendar.
QJsonObject reply(const QString &response, const QString &action = QStringLiteral("none"), const QJsonObject &data = {})
{
    return QJsonObject{{QStringLiteral("response"), response}, {QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
}

// A Gemini answer of one text part, as the proxy passes it on.
QJsonObject modelReplyBody(const QString &text)
{
    const QJsonObject part{{QStringLiteral("text"), text}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
    return QJsonObject{{QStringLiteral("candidates"), QJsonArray{QJsonObject{{QStringLiteral("content"), content}}}}};
}

// Takes the tab as an argument so that a test can read one that is no longer current. The list
// holds questions, step lines, notices and answers alike, in the order of the tab.
QStringList textsOf(const ChatTabPtr &tab)
{
    QStringList out;
    for (const ChatMessagePtr &m : tab->messages)
        out << m->text;
    return out;
}

} // namespace

// A signed-in account whose back-end is the stand-in, with the chat's
// timers shortened and the desktop replaced by a recorder.
struct Road
{
    // Declared before the workspace, so it is built first and destroyed last: the controllers
    // inside the workspace are gone before the server they were pointed at.
    DevServerFixture server;
    WorkspaceFixture f;
    // Held by shared pointer because the notification service gets the same object; the test reads
    // its record here while the service writes to it.
    std::shared_ptr<RecordingNotifier> desktop = std::make_shared<RecordingNotifier>();
    std::shared_ptr<RecordingNotifier> tray = std::make_shared<RecordingNotifier>();
    // Counts the calls of the token refresh callback, which shows how often a rejected token was
    // renewed.
    int refreshes = 0;
    // Counts analyzer runs since the last setTasks, so a test can tell an edit that starts a new
    // analysis from one that changes the tasks directly.
    int analyses = 0;

    explicit Road(const QString &memo = QString())
        : f({memo})
    {
        CloudSyncService &cloud = f.p().sync().cloudSync();
        cloud.setBaseUrl(server.baseUrl());
        // The token comes from the same server that will check it, and for the workspace's own
        // account, so requests are accepted until a test injects a fault.
        cloud.configure(issueToken(server.server(), WorkspaceFixture::kEmail));
        cloud.timings().debounceMs = 600'000; // the pushes of these tests never need to leave
        // The callback captures this, so a Road has to stay where it was built. It hands out
        // another token for the same account, and a repeated request then passes.
        cloud.onTokenRefresh = [this]() -> QCoro::Task<std::optional<QString>> {
            ++refreshes;
            co_return issueToken(server.server(), WorkspaceFixture::kEmail);
        };
        // Long answers are still typed in frames, but without a wait between them, so the tests
        // don't spend time on the effect.
        chat().timings().typewriterStepMs = 0;
        NotificationService::instance().setNotifier(desktop);
        NotificationService::instance().setFallback(tray);
    }

    // The singleton outlives this object. Without the reset it would keep this test's recorders,
    // and a later notice could land in them.
    ~Road()
    {
        NotificationService::instance().setNotifier(nullptr);
        NotificationService::instance().setFallback(nullptr);
    }

    ZarvoProvider &p() { return f.p(); }
    ChatController &chat() { return f.p().chat(); }
    MemoController &memo() { return f.memo(); }
    // Replies queue up: two pushes before two requests answer them in that order. A body made of
    // "status" and "body" sets the HTTP status too, which the failure tests push directly.
    void script(const QJsonObject &body) { aiStandIn(server.server()).script().push(kChatPath, body); }

    // The cast is there because the fixture hands out its server through a non-const accessor;
    // nothing is changed by it. Requests on other paths, such as the file analysis, are skipped,
    // so an empty list means that the chat route was not reached.
    QList<QJsonObject> sentBodies() const
    {
        QList<QJsonObject> out;
        for (const RecordedAiRequest &r : aiStandIn(const_cast<DevServerFixture &>(server).server()).requests()) {
            if (r.path == kChatPath)
                out << r.body;
        }
        return out;
    }

    // The memo becomes one line per task and every analysis answers these tasks.
    void setTasks(QList<TaskItem> tasks)
    {
        QStringList lines;
        for (int i = 0; i < tasks.size(); ++i) {
            // The index ties a task to its line in the memo joined below. It is set before the
            // lambda copies the list, so the analyzer's answer carries it as well.
            tasks[i].lineIndex = i;
            lines << tasks[i].rawText;
        }
        // The text to analyze is ignored and the captured list returned, even after the memo has
        // changed. A task that disappears or changes without a further analysis was therefore
        // edited by the action itself.
        memo().setAiAnalyzer([this, tasks](QString) -> QCoro::Task<QList<TaskItem>> {
            ++analyses;
            co_return tasks;
        });
        memo().updateMemo(lines.join(QLatin1Char('\n')));
        // With the debounce timer stopped, the direct call below is the one analysis of this
        // setup. A delayed second run would raise the counter after it has been reset.
        memo().analysisDebounce()->stop();
        memo()._analyzeWithGemini();
        // The analysis runs asynchronously, so these checks spin the event loop until they hold or
        // time out. A failure leaves this helper only; the calling test goes on, though it is
        // marked as failed.
        QTRY_VERIFY(!memo().isAnalyzing());
        QTRY_COMPARE(memo().rawTasks().size(), tasks.size());
        // Setup runs don't count: from here on the number belongs to what the test does.
        analyses = 0;
    }

    // Blocks in an event loop until the turn's coroutine ends, then checks that the busy flags and
    // the progress line are cleared. As tests send through here, those checks also cover turns
    // that end in an error, a notice or a handover.
    void send(const QString &text, std::optional<QString> selected = std::nullopt)
    {
        QCoro::waitFor(chat().sendChatMessage(text, selected));
        QVERIFY(!chat().isChatLoading());
        QVERIFY(!chat().isAgentWorking());
        QCOMPARE(chat().agentProgressLine(), QString());
    }

    // Looks up the current tab at each call, so after a tab change it reads the new one; textsOf
    // with a kept pointer reads the old one.
    QStringList texts() { return textsOf(chat().currentChatTab()); }
};

class TestChatSendRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }
    void cleanupTestCase() { stopLogCapture(); }

    void theTurnTheBackEndSees_data()
    {
        QTest::addColumn<std::optional<QString>>("selected");
        // An undefined value is what QJsonObject::value returns for a key that is absent. The rows
        // using it therefore expect no "selectedText" key at all, rather than an empty string.
        QTest::addColumn<QJsonValue>("sentSelection");
        QTest::newRow("nothing selected") << std::optional<QString>() << QJsonValue(QJsonValue::Undefined);
        // White space counts as no selection, while the next row shows that a real selection is
        // sent trimmed.
        QTest::newRow("blank selection") << std::optional<QString>(QStringLiteral("  \n")) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("selection") << std::optional<QString>(QStringLiteral(" 보고서 ")) << QJsonValue(QStringLiteral("보고서"));
    }

    // Checks one complete turn: the fields of the request body, then the answer in the tab and its
    // desktop notice.
    void theTurnTheBackEndSees()
    {
        QFETCH(std::optional<QString>, selected);
        QFETCH(QJsonValue, sentSelection);
        Road road;
        road.p().setLocale(AppLocale::ko);
        TaskItem report = task(QStringLiteral("t1"), QStringLiteral("보고서 제출"), TaskPriority::unclear);
        report.deadline = QDateTime(QDate(2024, 3, 8), QTime(18, 0));
        road.setTasks({report, task(QStringLiteral("t2"), QStringLiteral("장보기"), TaskPriority::urgent)});
        const ChatTabPtr tab = road.chat().currentChatTab();
        // Eight rounds leave sixteen messages, every second one a step line. The new question
        // makes seventeen, so if step lines counted toward a history of ten, it would start at
        // index 7, "step 3", and "earlier 0" would be lost. With steps left out first, eight
        // earlier messages and the question give nine lines.
        for (int i = 0; i < 8; ++i) {
            ChatMessage m;
            m.text = QStringLiteral("earlier %1").arg(i);
            m.isUser = i % 2 == 0;
            road.chat().appendMessage(tab, m);
            road.chat().postAssistant(tab, QStringLiteral("[step:analyzing] step %1").arg(i));
        }
        road.script(reply(QStringLiteral("네, 알겠어요. 정리해 둘게요.")));
        road.send(QStringLiteral("안녕"), selected);

        const QList<QJsonObject> bodies = road.sentBodies();
        QCOMPARE(bodies.size(), 1);
        const QJsonObject body = bodies[0];
        QCOMPARE(body.value(QStringLiteral("userMessage")).toString(), QStringLiteral("안녕"));
        QCOMPARE(body.value(QStringLiteral("memoText")).toString(), QStringLiteral("보고서 제출\n장보기"));
        QJsonArray tasks = body.value(QStringLiteral("tasks")).toArray();
        QCOMPARE(tasks.size(), 2);
        // The board's order puts urgent tasks first.
        if (tasks[0].toObject().value(QStringLiteral("displayText")).toString() != QStringLiteral("보고서 제출"))
            tasks = QJsonArray{tasks[1], tasks[0]};
        // The two priorities travel as Korean words: unclear as the first, urgent as the second
        // one checked below.
        QCOMPARE(tasks[0].toObject().value(QStringLiteral("priority")).toString(), QStringLiteral("확인필요"));
        QCOMPARE(tasks[0].toObject().value(QStringLiteral("displayText")).toString(), QStringLiteral("보고서 제출"));
        QCOMPARE(tasks[0].toObject().value(QStringLiteral("lineIndex")).toInt(), 0);
        // Compares down to the minute and leaves open how the rest of the timestamp is written.
        QVERIFY(tasks[0].toObject().value(QStringLiteral("deadline")).toString().startsWith(QStringLiteral("2024-03-08T18:00")));
        QCOMPARE(tasks[1].toObject().value(QStringLiteral("priority")).toString(), QStringLiteral("긴급"));
        // isNull is false for an absent key, so this demands an explicit null for a task without a
        // deadline.
        QVERIFY(tasks[1].toObject().value(QStringLiteral("deadline")).isNull());
        // The history is one string with a message per line. Splitting at line breaks counts
        // messages here because none of the texts contains a break.
        const QStringList history = body.value(QStringLiteral("chatHistory")).toString().split(QLatin1Char('\n'));
        QCOMPARE(history.size(), 9);
        QCOMPARE(history.last(), QStringLiteral("User: 안녕"));
        QCOMPARE(history.first(), QStringLiteral("User: earlier 0"));
        QVERIFY(history.filter(QStringLiteral("[step:")).isEmpty());
        // Holds for the undefined rows too, since an absent key and the expected undefined value
        // compare equal.
        QCOMPARE(body.value(QStringLiteral("selectedText")), sentSelection);

        QCOMPARE(road.texts().last(), QStringLiteral("네, 알겠어요. 정리해 둘게요."));
        // The streaming mark has to be off once the turn has ended, or the finished answer would
        // still look as if it were being typed.
        QVERIFY(!road.chat().currentChatTab()->messages.last()->isStreaming);
        QCOMPARE(road.desktop->shown.size(), 1);
        QCOMPARE(road.desktop->shown[0].title, QStringLiteral("Zarvo AI 완료"));
        QCOMPARE(road.desktop->shown[0].appId, QStringLiteral("Zarvo"));
        QCOMPARE(road.desktop->shown[0].body, QStringLiteral("네, 알겠어요. 정리해 둘게요."));
    }

    void historyKeepsTheLastTen()
    {
        Road road;
        const ChatTabPtr tab = road.chat().currentChatTab();
        // Together with the question there are sixteen messages, a0 to a14 and "now". The last ten
        // start at index 6, which gives a6 to a14 and the question: the request itself takes one
        // of the ten places.
        for (int i = 0; i < 15; ++i)
            road.chat().postAssistant(tab, QStringLiteral("a%1").arg(i));
        road.script(reply(QStringLiteral("ok")));
        road.send(QStringLiteral("now"));
        const QStringList history =
            road.sentBodies()[0].value(QStringLiteral("chatHistory")).toString().split(QLatin1Char('\n'));
        QCOMPARE(history.size(), 10);
        QCOMPARE(history.first(), QStringLiteral("AI: a6"));
        QCOMPARE(history.last(), QStringLiteral("User: now"));
    }

    void aRejectedTokenIsRenewedOnce()
    {
        Road road;
        // One fault rejects the first attempt. The scripted reply is not used up by it and answers
        // the attempt made with the new token.
        road.server.injectFault(kChatPath, 1, 401);
        road.script(reply(QStringLiteral("renewed")));
        road.send(QStringLiteral("hi"));
        QCOMPARE(road.refreshes, 1);
        QCOMPARE(road.sentBodies().size(), 1); // the rejected one never reached the route
        QCOMPARE(road.texts().last(), QStringLiteral("renewed"));

        // Two faults reject both the first attempt and the repeated one. The counter goes from 1
        // to 2, so a second rejection ends the turn instead of starting another renewal; no reply
        // is queued because none would be fetched.
        road.server.injectFault(kChatPath, 2, 401);
        road.send(QStringLiteral("again"));
        QCOMPARE(road.refreshes, 2);
        // Said as what it means for the user, with Retry once signed in again.
        QVERIFY2(road.texts().last().contains(QStringLiteral("sign-in has expired")), qPrintable(road.texts().last()));
        QVERIFY(!road.texts().last().contains(QStringLiteral("injected fault")));
        QCOMPARE(road.chat().currentChatTab()->messages.last()->retryRequest, std::optional<QString>(QStringLiteral("again")));
    }

    // Server steps become step lines in the request's tab; the answer is
    // typed two code points at a time while the chat is busy.
    void stepsThenTheTypedAnswer()
    {
        Road road;
        QJsonObject body = reply(QStringLiteral("abcdefg"));
        // Four entries give two lines. The first joins step and detail with a space, the second is
        // blank in both parts and dropped, the number 5 is no object and is dropped too, and the
        // last has no detail and shows its step alone.
        body.insert(QStringLiteral("steps"),
                    QJsonArray{QJsonObject{{QStringLiteral("step"), QStringLiteral("[step:thinking]")},
                                           {QStringLiteral("detail"), QStringLiteral("생각 중")}},
                               QJsonObject{{QStringLiteral("step"), QString()}, {QStringLiteral("detail"), QStringLiteral("  ")}},
                               5, QJsonObject{{QStringLiteral("step"), QStringLiteral("메일 확인")}}});
        road.script(body);
        QStringList frames;
        // Combined with "and" over the frames, so a single frame in the wrong state turns it false
        // for good.
        bool busyWhileTyping = true;
        // Called after each typed frame in place of the pause, so the last message holds exactly
        // what the user would see at that moment. The locals are captured by reference, which
        // works because send returns only after the turn has ended.
        road.chat().typewriterPause() = [&](int) -> QCoro::Task<> {
            frames << road.chat().currentChatTab()->messages.last()->text;
            busyWhileTyping = busyWhileTyping && road.chat().isChatLoading() && road.chat().isAgentWorking()
                              && road.chat().agentProgressLine() == QStringLiteral("메일 확인")
                              && road.chat().currentChatTab()->messages.last()->isStreaming;
            co_return;
        };
        road.send(QStringLiteral("메일 봐줘"));
        QCOMPARE(road.texts(), (QStringList{QStringLiteral("메일 봐줘"), QStringLiteral("[step:thinking] 생각 중"),
                                            QStringLiteral("메일 확인"), QStringLiteral("abcdefg")}));
        // Seven letters at two per frame make three full frames and a last one with the single
        // letter left, after which the hook runs once more.
        QCOMPARE(frames, (QStringList{QStringLiteral("ab"), QStringLiteral("abcd"), QStringLiteral("abcdef"), QStringLiteral("abcdefg")}));
        QVERIFY(busyWhileTyping);

        // The hook stays installed, so the list is emptied to show that the next answer adds
        // nothing to it.
        frames.clear();
        // Six letters appear at once without a frame, whereas seven were typed above: the limit
        // for typing lies between these two lengths.
        road.script(reply(QStringLiteral("abcdef")));
        road.send(QStringLiteral("short"));
        QVERIFY(frames.isEmpty());
        QCOMPARE(road.texts().last(), QStringLiteral("abcdef"));
    }

    // Messages of one request stay in its tab while the user moves on.
    void theRequestsTabKeepsItsMessages()
    {
        Road road;
        // The pointer is taken before the send, because the current tab will be a different one
        // when the turn ends.
        const ChatTabPtr first = road.chat().currentChatTab();
        road.script(reply(QStringLiteral("the long answer")));
        // Used as a moment in the middle of the turn, when the answer is partly typed. The hook
        // runs once per frame, so the size check keeps it from opening a further tab each time.
        road.chat().typewriterPause() = [&](int) -> QCoro::Task<> {
            if (road.chat().chatTabs().size() == 1)
                road.chat().addChatTab();
            co_return;
        };
        road.send(QStringLiteral("question"));
        QCOMPARE(textsOf(first), (QStringList{QStringLiteral("question"), QStringLiteral("the long answer")}));
        // The new tab is current but got neither the rest of the answer nor a copy of it.
        QVERIFY(road.chat().currentChatTab()->messages.isEmpty());
    }

    void longAnswersAreCutForTheDesktop()
    {
        Road road;
        // 102 characters, two more than the notice keeps. The body becomes the first 100 and three
        // dots, while the tab shows the full text.
        const QString answer = QString(100, QLatin1Char('x')) + QStringLiteral("yz");
        road.script(reply(answer));
        road.send(QStringLiteral("q"));
        QCOMPARE(road.texts().last(), answer);
        QCOMPARE(road.desktop->shown[0].body, QString(100, QLatin1Char('x')) + QStringLiteral("..."));
    }

    // A failed call reads in the user's language with what to do and a
    // Retry; the server's own words only in developer mode. An answer the
    // AI gave about its failure is an answer, typed as it is.
    void errorRepliesAreTypedWithoutNotification_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<AppLocale>("locale");
        // Compared as a prefix, so a row can give just the beginning when the rest of the sentence
        // is not its subject.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("developer");
        QTest::newRow("server error") << 500 << QJsonObject{{QStringLiteral("error"), QStringLiteral("boom")}, {QStringLiteral("hint"), QStringLiteral("later")}}
                                      << AppLocale::en
                                      << QStringLiteral("❌ Couldn't get an answer. The AI service isn't available right now. Please try again later.")
                                      << false;
        QTest::newRow("no model, korean") << 503 << QJsonObject{{QStringLiteral("error"), QStringLiteral("no model here: the stand-in has no scripted reply")}}
                                          << AppLocale::ko
                                          << QStringLiteral("❌ 답변을 받지 못했습니다. ") << false;
        QTest::newRow("server error, developer") << 500 << QJsonObject{{QStringLiteral("error"), QStringLiteral("boom")}}
                                                 << AppLocale::en << QStringLiteral("❌ Couldn't get an answer.") << true;
        // Status 200 makes this an answer even though its words report a failure, so it is
        // expected without Retry. It still raises no desktop notice, as the test checks for its
        // rows alike.
        QTest::newRow("could not handle") << 200 << reply(QStringLiteral("요청을 처리하지 못했어요."))
                                          << AppLocale::ko << QStringLiteral("요청을 처리하지 못했어요.") << false;
    }

    void errorRepliesAreTypedWithoutNotification()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(AppLocale, locale);
        QFETCH(QString, answer);
        QFETCH(bool, developer);
        Road road;
        road.p().setLocale(locale);
        road.p().setDeveloperMode(developer);
        // Pushes status and body as a pair, so that a failing HTTP status can be scripted;
        // Road::script is for bodies that are the reply themselves.
        aiStandIn(road.server.server()).script().push(
            kChatPath, QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("body"), body}});
        road.send(QStringLiteral("q"));
        QVERIFY(road.desktop->shown.isEmpty());
        const QStringList texts = road.texts();
        const QList<ChatMessagePtr> &messages = road.chat().currentChatTab()->messages;
        const bool failed = status != 200;
        const QString serverText = body.value(QStringLiteral("error")).toString();
        // In developer mode two raw JSON messages follow the answer, so it is no longer the last
        // one. It stands at index 1, right after the question.
        const QString shown = developer ? texts[1] : texts.last();
        QVERIFY2(shown.startsWith(answer), qPrintable(shown));
        // The failure carries Retry for the request; an answer does not.
        const ChatMessagePtr &message = developer ? messages[1] : messages.last();
        QCOMPARE(message->retryRequest, failed ? std::optional<QString>(QStringLiteral("q")) : std::nullopt);
        // The successful row has no "error" text. Its empty string would be contained in any
        // message and break the comparison, so the check is limited to failures.
        if (failed)
            QCOMPARE(shown.contains(serverText), developer);
        if (!developer)
            return;
        // Question, failure, raw reply and action data. The raw reply starts with the action
        // "none" although the scripted error body has no such key: a failed call is turned into
        // the form of a reply before it is shown.
        QCOMPARE(texts.size(), 4);
        QVERIFY(texts[2].startsWith(QStringLiteral("🔧 [DEV] /api/ai/chat JSON:\n{\n  \"action\": \"none\",")));
        QCOMPARE(texts[3], QStringLiteral("🔧 [DEV] AgentResult.data:\n{\n}"));
    }

    // Retry sends the failed request again: the failure goes, the request is
    // not repeated when it stands right above, and a second failure offers
    // Retry again.
    void retrySendsTheFailedRequestAgain()
    {
        Road road;
        road.p().setLocale(AppLocale::en);
        aiStandIn(road.server.server()).script().push(
            kChatPath, QJsonObject{{QStringLiteral("status"), 503}, {QStringLiteral("body"), QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}}});
        road.send(QStringLiteral("summarise my day"));
        // The shared pointer keeps the message alive after the retry has taken it out of the tab,
        // so the same object can be offered again below.
        ChatMessagePtr failed = road.chat().currentChatTab()->messages.last();
        QVERIFY(failed->retryRequest);
        road.script(reply(QStringLiteral("Here is your day.")));
        QCoro::waitFor(road.chat().retryFailedRequest(failed));
        QCOMPARE(road.texts(), (QStringList{QStringLiteral("summarise my day"), QStringLiteral("Here is your day.")}));
        // A request answered with 503 did reach the route and is recorded, so the failed attempt
        // and its retry make two.
        QCOMPARE(road.sentBodies().size(), 2);
        QCOMPARE(road.sentBodies().last().value(QStringLiteral("userMessage")).toString(), QStringLiteral("summarise my day"));
        // A message without Retry, or one already retried, sends nothing.
        QCoro::waitFor(road.chat().retryFailedRequest(failed));
        // Covers the second case, an ordinary answer that carries no request to repeat.
        QCoro::waitFor(road.chat().retryFailedRequest(road.chat().currentChatTab()->messages.last()));
        QCOMPARE(road.sentBodies().size(), 2);

        // Said something since: the retried request comes again at the end.
        aiStandIn(road.server.server()).script().push(
            kChatPath, QJsonObject{{QStringLiteral("status"), 500}, {QStringLiteral("body"), QJsonObject{{QStringLiteral("error"), QStringLiteral("x")}}}});
        road.send(QStringLiteral("first"));
        failed = road.chat().currentChatTab()->messages.last();
        road.script(reply(QStringLiteral("second answer")));
        road.send(QStringLiteral("second"));
        road.script(reply(QStringLiteral("first answer")));
        QCoro::waitFor(road.chat().retryFailedRequest(failed));
        // Skips the two messages left by the first half. The failure that stood between "first"
        // and "second" is gone, its question stays in place, and the retry adds the question again
        // because other messages now stand below the old one.
        QCOMPARE(road.texts().mid(2), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second answer"),
                                                  QStringLiteral("first"), QStringLiteral("first answer")}));
    }

    // A chat whose only turn failed keeps its question with Retry across a
    // restart, reads in the language the user has then, and is removed with
    // the same undo notice as any other chat.
    void aChatWhoseOnlyTurnFailedKeepsItsQuestion_data()
    {
        QTest::addColumn<AppLocale>("reopenedIn");
        // Chooses how the removal ends: taken back by the user, or made final when the undo time
        // runs out.
        QTest::addColumn<bool>("undo");
        QTest::addColumn<QString>("failure");
        QTest::newRow("english, undone") << AppLocale::en << true << QStringLiteral("❌ Couldn't get an answer. ");
        QTest::newRow("korean, undone") << AppLocale::ko << true << QStringLiteral("❌ 답변을 받지 못했습니다. ");
        QTest::newRow("notice goes") << AppLocale::en << false << QStringLiteral("❌ Couldn't get an answer. ");
    }

    void aChatWhoseOnlyTurnFailedKeepsItsQuestion()
    {
        QFETCH(AppLocale, reopenedIn);
        QFETCH(bool, undo);
        QFETCH(QString, failure);
        Road road;
        road.p().setLocale(AppLocale::en);
        ChatController &chat = road.chat();
        // Ten minutes, so the removal can't become final by itself while the test looks at the
        // pending state. The row without undo shortens the wait explicitly.
        chat.timings().undoTabRemovalMs = 600'000;
        // The tab that exists from the start is left alone, which lets the test show later that
        // removing one chat keeps the other.
        const QString firstId = chat.currentChatTab()->id;
        // The new tab becomes the current one, so the send below puts its question and failure
        // there.
        const QString talkId = chat.addChatTab(QStringLiteral("week"))->id;
        aiStandIn(road.server.server()).script().push(
            kChatPath, QJsonObject{{QStringLiteral("status"), 503}, {QStringLiteral("body"), QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}}}});
        road.send(QStringLiteral("plan my week"));

        // A restart: what the store holds is read back.
        chat.clearAccountData();
        // The language is switched before loading, so the failure has to be worded in it on
        // reading; a sentence stored as finished text would come back in English.
        road.p().setLocale(reopenedIn);
        chat._loadChatTabs();
        // Loading builds new tab objects, so the tab is found again by its id rather than by an
        // old pointer.
        ChatTabPtr talk = chat._chatTabById(talkId);
        QVERIFY(talk);
        QCOMPARE(talk->messages.size(), 2);
        QCOMPARE(talk->messages[0]->text, QStringLiteral("plan my week"));
        QVERIFY(talk->messages[0]->isUser);
        ChatMessagePtr failed = talk->messages[1];
        QVERIFY2(failed->text.startsWith(failure), qPrintable(failed->text));
        QCOMPARE(failed->retryRequest, std::optional<QString>(QStringLiteral("plan my week")));
        // The language changed since: the failure follows it.
        road.p().setLocale(AppLocale::en);
        // The same message object is read again without a reload. In the Korean row its text has
        // changed from Korean to English, so the wording follows the locale as it is now.
        QVERIFY2(failed->text.startsWith(QStringLiteral("❌ Couldn't get an answer. ")), qPrintable(failed->text));

        chat.removeChatTabId(talkId);
        QVERIFY(chat.pendingChatTabRemoval());
        // The tab is already out of reach by id while the removal is still pending, and undo can
        // bring it back from that state.
        QVERIFY(!chat._chatTabById(talkId));
        if (!undo) {
            // With zero delay the timer fires on the next pass of the event loop, which the check
            // below spins.
            chat.chatTabRemovalTimer()->start(0);
            QTRY_VERIFY(!chat.pendingChatTabRemoval());
            // Clearing and loading once more shows that the final removal reached the store: a tab
            // removed from memory alone would come back here.
            chat.clearAccountData();
            chat._loadChatTabs();
            QVERIFY(chat._chatTabById(firstId));
            QVERIFY(!chat._chatTabById(talkId));
            return;
        }
        QVERIFY(chat.undoChatTabRemoval());
        talk = chat._chatTabById(talkId);
        QVERIFY(talk);
        QCOMPARE(talk->messages.size(), 2);
        // Undo has to bring back the stored request as well as the text, since the retry below
        // works from it.
        QVERIFY(talk->messages[1]->retryRequest);

        // Retry sends the question as it stands, not a second copy of it.
        road.script(reply(QStringLiteral("Here is your week.")));
        QCoro::waitFor(chat.retryFailedRequest(talk->messages[1]));
        QCOMPARE(textsOf(talk), (QStringList{QStringLiteral("plan my week"), QStringLiteral("Here is your week.")}));
        // The count covers the attempt that failed before the simulated restart and the retry
        // after it.
        QCOMPARE(road.sentBodies().size(), 2);
        QCOMPARE(road.sentBodies().last().value(QStringLiteral("userMessage")).toString(), QStringLiteral("plan my week"));
    }

    void developerJsonIsRedactedAndNotStored()
    {
        Road road;
        road.p().setDeveloperMode(true);
        // Credentials sit in two forms here: one as the value of a telling key, the other inside
        // free text after the word Bearer. Both have to be masked in the developer's JSON, and
        // masking by key name alone would miss the second.
        const QJsonObject body{{QStringLiteral("error"), QStringLiteral("boom")},
                               {QStringLiteral("access_token"), QStringLiteral("ya29.SECRET")},
                               {QStringLiteral("debug"), QStringLiteral("sent Bearer abcdef123456")}};
        aiStandIn(road.server.server()).script().push(
            kChatPath, QJsonObject{{QStringLiteral("status"), 500}, {QStringLiteral("body"), body}});
        road.send(QStringLiteral("q"));
        const QStringList texts = road.texts();
        QCOMPARE(texts.size(), 4);
        QVERIFY(texts[2].startsWith(QStringLiteral("🔧 [DEV] /api/ai/chat JSON:")));
        // Joins the messages first, so a value that slipped into the failure text or the action
        // data would be found just like one in the raw reply.
        QVERIFY(!texts.join(QLatin1Char('\n')).contains(QStringLiteral("ya29.SECRET")));
        QVERIFY(!texts.join(QLatin1Char('\n')).contains(QStringLiteral("abcdef123456")));
        // What a restart reads back: the question and the answer, no raw JSON.
        const QJsonArray stored = road.p().chat().currentChatTab()->toJson().value(QStringLiteral("messages")).toArray();
        // Four messages are on screen but two are written out, because the developer messages are
        // left out when the tab is turned into JSON.
        QCOMPARE(stored.size(), 2);
        for (const QJsonValue &m : stored)
            QVERIFY(!m.toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("[DEV]")));
    }

    void thrownErrorsEndTheRoad_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("english") << AppLocale::en << false
                                 << QStringLiteral("❌ Couldn't handle the request. Something went wrong. Please try again.");
        QTest::newRow("korean") << AppLocale::ko << false << QStringLiteral("❌ 요청을 처리하지 못했어요. 문제가 발생했어요.");
        QTest::newRow("developer") << AppLocale::en << true << QStringLiteral("❌ Couldn't handle the request.");
    }

    // The turn ends through an exception here, not through a failed HTTP call. send still checks
    // that the busy state is cleared, so the error path has to tidy up like the normal one.
    void thrownErrorsEndTheRoad()
    {
        QFETCH(AppLocale, locale);
        QFETCH(bool, developer);
        QFETCH(QString, prefix);
        Road road;
        road.p().setLocale(locale);
        road.p().setDeveloperMode(developer);
        // The call succeeds, but "response" is a number where text is expected. The reply is
        // refused as malformed, and the error names the field, which the checks below look for.
        road.script(QJsonObject{{QStringLiteral("response"), 5}});
        road.send(QStringLiteral("q"));
        const QString last = road.texts().last();
        QVERIFY2(last.startsWith(prefix), qPrintable(last));
        // The technical text is for developers only.
        QCOMPARE(last.contains(QStringLiteral("response")), developer);
        // The exception's type name follows the catch marker in developer mode and is absent for
        // other users.
        QCOMPARE(last.contains(QStringLiteral("--- catch ---\nAgentReplyFormatError")), developer);
        QVERIFY(road.desktop->shown.isEmpty());
    }

    void deleteTaskRemovesTheLineAtOnce()
    {
        Road road;
        // The task to be deleted stands in the middle, so the lines on both sides have to close up
        // without a blank one between them.
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("보고서 제출")), task(QStringLiteral("t2"), QStringLiteral("장보기")),
                       task(QStringLiteral("t3"), QStringLiteral("회의 준비"))});
        const int revision = road.memo().memoRevision();
        // The target is longer than the task's own text, "장보기 목록" against "장보기", so the match
        // can't rest on the two being equal.
        road.script(reply(QStringLiteral("삭제했어요."), QStringLiteral("deleteTask"),
                          QJsonObject{{QStringLiteral("targetTaskText"), QStringLiteral("장보기 목록")}}));
        road.send(QStringLiteral("장보기 지워줘"));
        QCOMPARE(road.memo().memoText(), QStringLiteral("보고서 제출\n회의 준비"));
        // The scripted analyzer would still return three tasks. Finding two means that the action
        // removed the entry itself and did not wait for an analysis.
        QCOMPARE(rawTexts(road.memo().rawTasks()), (QStringList{QStringLiteral("보고서 제출"), QStringLiteral("회의 준비")}));
        QVERIFY(road.memo().memoRevision() > revision);
        QVERIFY(road.p().sync().dirtyPageIds().contains(QStringLiteral("1")));
        // The push may still wait in the controller or have been handed to the cloud service
        // already; either counts as scheduled. The long debounce set in Road keeps it from leaving
        // before this check.
        QVERIFY(road.p().sync().cloudPushPending() || road.p().sync().cloudSync().hasPendingPush());
        QCOMPARE(road.texts().last(), QStringLiteral("삭제했어요."));
    }

    // An empty target would match the first task; a target that matches
    // nothing changes nothing. Both say so.
    void unmatchedTargetsChangeNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("notice");
        // A valid change, so in the update rows the target alone is the reason why nothing
        // happens.
        const QJsonObject update{{QStringLiteral("displayText"), QStringLiteral("바뀐 글")}};
        QTest::newRow("delete, empty") << QStringLiteral("deleteTask") << QJsonObject{{QStringLiteral("targetTaskText"), QString()}}
                                       << QStringLiteral("❓ 삭제할 할 일이 지정되지 않아");
        QTest::newRow("delete, missing") << QStringLiteral("deleteTask") << QJsonObject{} << QStringLiteral("❓ 삭제할 할 일이 지정되지 않아");
        QTest::newRow("delete, no match") << QStringLiteral("deleteTask")
                                          << QJsonObject{{QStringLiteral("targetTaskText"), QStringLiteral("없는 일")}}
                                          << QStringLiteral("🔎 \"없는 일\" 와(과) 일치하는 할 일을 찾지 못해");
        QTest::newRow("update, blank") << QStringLiteral("updateTask")
                                       << QJsonObject{{QStringLiteral("targetTaskText"), QStringLiteral(" ")}, {QStringLiteral("updateData"), update}}
                                       << QStringLiteral("❓ 바꿀 할 일이 지정되지 않아");
        QTest::newRow("update, no match") << QStringLiteral("updateTask")
                                          << QJsonObject{{QStringLiteral("targetTaskText"), QStringLiteral("없는 일")}, {QStringLiteral("updateData"), update}}
                                          << QStringLiteral("🔎 \"없는 일\" 와(과) 일치하는 할 일을 찾지 못해");
    }

    void unmatchedTargetsChangeNothing()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, data);
        QFETCH(QString, notice);
        Road road;
        road.p().setLocale(AppLocale::ko);
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("보고서 제출")), task(QStringLiteral("t2"), QStringLiteral("장보기"))});
        const int revision = road.memo().memoRevision();
        road.script(reply(QStringLiteral("처리했어요."), action, data));
        road.send(QStringLiteral("q"));
        QCOMPARE(road.memo().memoText(), QStringLiteral("보고서 제출\n장보기"));
        QCOMPARE(rawTexts(road.memo().rawTasks()), (QStringList{QStringLiteral("보고서 제출"), QStringLiteral("장보기")}));
        // An unchanged revision is stricter than equal text: writing the same memo again would
        // also count as an edit.
        QCOMPARE(road.memo().memoRevision(), revision);
        const QStringList texts = road.texts();
        // The notice is posted before the reply's own answer, which makes it the second message
        // from the end.
        QVERIFY2(texts.at(texts.size() - 2).startsWith(notice), qPrintable(texts.at(texts.size() - 2)));
    }

    // Covers an update that names a deadline without giving one: the text "null" must neither
    // clear the old deadline nor be read as a date.
    void updateTaskKeepsADeadlineOfNull()
    {
        Road road;
        TaskItem report = task(QStringLiteral("t1"), QStringLiteral("보고서 제출"));
        report.deadline = QDateTime(QDate(2030, 3, 10), QTime(0, 0));
        road.setTasks({report, task(QStringLiteral("t2"), QStringLiteral("장보기"))});
        // The changes come as an array here, and its first object is the one applied; the empty
        // second object has no effect. The target "보고서" is just a part of the task's text and is
        // still found.
        road.script(reply(QStringLiteral("바꿨어요."), QStringLiteral("updateTask"),
                          QJsonObject{{QStringLiteral("targetTaskText"), QStringLiteral("보고서")},
                                      {QStringLiteral("updateData"), QJsonArray{QJsonObject{{QStringLiteral("deadline"), QStringLiteral("null")},
                                                                                            {QStringLiteral("displayText"), QStringLiteral("최종 보고서 제출")}},
                                                                                QJsonObject{}}}}));
        road.send(QStringLiteral("보고서 이름 바꿔줘"));
        const TaskItem updated = road.memo().rawTasks().first();
        QCOMPARE(updated.displayText, QStringLiteral("최종 보고서 제출"));
        QCOMPARE(updated.deadline, report.deadline);
        // The new display text replaces the task's line in the memo too, so memo and task list
        // stay in step.
        QCOMPARE(road.memo().memoText(), QStringLiteral("최종 보고서 제출\n장보기"));
        // The change was made directly to the task, with no analysis run by the time the send
        // ended.
        QCOMPARE(road.analyses, 0);
    }

    void researchAndMemoLinesTakeTheTypingRoad_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("appended");
        // Both research actions write their finding as a comment line with the same prefix, while
        // addMemo adds its text bare.
        QTest::newRow("searchWeb") << QStringLiteral("searchWeb")
                                   << QJsonObject{{QStringLiteral("foundInfo"), QStringLiteral("접수는 3월 10일까지")}}
                                   << QStringLiteral("\n// AI 조사결과: 접수는 3월 10일까지");
        QTest::newRow("findDate") << QStringLiteral("findDate") << QJsonObject{{QStringLiteral("foundInfo"), QStringLiteral("3/10")}}
                                  << QStringLiteral("\n// AI 조사결과: 3/10");
        QTest::newRow("addMemo") << QStringLiteral("addMemo") << QJsonObject{{QStringLiteral("addText"), QStringLiteral("우유 사기")}}
                                 << QStringLiteral("\n우유 사기");
    }

    void researchAndMemoLinesTakeTheTypingRoad()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, data);
        QFETCH(QString, appended);
        Road road;
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("공모전 신청"))});
        const int revision = road.memo().memoRevision();
        road.script(reply(QStringLiteral("찾아봤어요."), action, data));
        road.send(QStringLiteral("알아봐줘"));
        QCOMPARE(road.memo().memoText(), QStringLiteral("공모전 신청") + appended);
        // Exactly one edit: the line goes in as a single change, not as several steps that would
        // each raise the revision.
        QCOMPARE(road.memo().memoRevision(), revision + 1);
        QVERIFY(road.p().sync().dirtyPageIds().contains(QStringLiteral("1")));
        // The analysis follows after the debounce, so the check waits for it. Unlike a deletion or
        // an update, an added line has to be read by the analyzer to become a task.
        QTRY_COMPARE(road.analyses, 1);
        // Writes the pages out now, so the stored copy can be compared without waiting for a
        // delayed save.
        road.memo().savePagesNow();
        QVERIFY(road.f.storedPages().first().text.endsWith(appended));
    }

    // The chat's memo line follows quick add's rule: trimmed, after the
    // page's last non-blank line, with no blank line left between.
    void addMemoLeavesNoBlankLine()
    {
        Road road;
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("공모전 신청"))});
        // Two trailing breaks leave a blank line at the end. Plain appending after another break
        // would keep that gap, whereas the expected result has the new line directly under the old
        // one.
        road.memo().updateMemo(QStringLiteral("공모전 신청\n\n"));
        road.script(reply(QStringLiteral("적었어요."), QStringLiteral("addMemo"),
                          QJsonObject{{QStringLiteral("addText"), QStringLiteral("  우유 사기 ")}}));
        road.send(QStringLiteral("우유 사기 적어줘"));
        QCOMPARE(road.memo().memoText(), QStringLiteral("공모전 신청\n우유 사기"));
        QCOMPARE(MemoController::withLineAppended(road.memo().memoText(), QStringLiteral("x")),
                 QStringLiteral("공모전 신청\n우유 사기\nx"));
        // A page of white space alone counts as empty, so the line stands by itself with no break
        // before it.
        QCOMPARE(MemoController::withLineAppended(QStringLiteral(" \n\t"), QStringLiteral("x")), QStringLiteral("x"));
    }

    void searchWithNeitherKeyDoesNothing()
    {
        Road road;
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("공모전 신청"))});
        const int revision = road.memo().memoRevision();
        // The action comes with empty data, so there is no finding to write. The memo and its
        // revision stay as they were, and the answer is still shown.
        road.script(reply(QStringLiteral("없어요."), QStringLiteral("searchWeb")));
        road.send(QStringLiteral("q"));
        QCOMPARE(road.memo().memoText(), QStringLiteral("공모전 신청"));
        QCOMPARE(road.memo().memoRevision(), revision);
        QCOMPARE(road.texts().last(), QStringLiteral("없어요."));
    }

    void calendarFollowUp_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("syncs");
        // Calendar and save words in the request lead to one sync even though the reply asks for
        // no action. The next row adds a word for cancelling, which stops it.
        QTest::newRow("save") << QStringLiteral("캘린더에 저장해줘") << QStringLiteral("none") << true << 1;
        QTest::newRow("save, then cancel") << QStringLiteral("캘린더에 저장한 거 취소") << QStringLiteral("none") << true << 0;
        QTest::newRow("signed out") << QStringLiteral("캘린더에 저장해줘") << QStringLiteral("none") << false << 0;
        // Here the reply's own action deals with the calendar, so the follow-up stays out and
        // nothing is saved twice.
        QTest::newRow("calendar action") << QStringLiteral("캘린더에 저장해줘") << QStringLiteral("saveToCalendar") << true << 0;
        // The words are recognised in English and with a capital letter, and another action such
        // as addMemo does not prevent the sync.
        QTest::newRow("english") << QStringLiteral("save my deadlines to Calendar") << QStringLiteral("addMemo") << true << 1;
    }

    void calendarFollowUp()
    {
        QFETCH(QString, request);
        QFETCH(QString, action);
        QFETCH(bool, signedIn);
        QFETCH(int, syncs);
        Road road;
        int calls = 0;
        // The hook reads the row's value at call time; the counter in the next hook is the only
        // trace of a sync, since no Google service is involved.
        road.chat().hooks().isGoogleCalendarSignedIn = [&] { return signedIn; };
        road.chat().hooks().syncAllTasksToGoogleCalendar = [&]() -> QCoro::Task<> {
            ++calls;
            co_return;
        };
        road.script(reply(QString(), action));
        road.send(request);
        QCOMPARE(calls, syncs);
    }

    void saveToCalendarWithoutGoogle()
    {
        Road road;
        road.p().setLocale(AppLocale::ko);
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("발표"))});
        road.chat().hooks().isGoogleCalendarSignedIn = [] { return false; };
        road.script(reply(QStringLiteral("저장할게요."), QStringLiteral("saveToCalendar"),
                          QJsonObject{{QStringLiteral("calendarEvent"), QJsonObject{{QStringLiteral("title"), QStringLiteral("발표")}}},
                                      {QStringLiteral("foundInfo"), QStringLiteral("장소: 본관")}}));
        road.send(QStringLiteral("발표 일정 저장"));
        // Looks anywhere in the tab, so the hint's position relative to the answer is left open.
        QVERIFY(road.texts().contains(QStringLiteral("구글 캘린더가 연결되어 있지 않습니다. 설정에서 Google 로그인을 해주세요.")));
        QCOMPARE(road.memo().memoText(), QStringLiteral("발표\n// AI 조사결과: 장소: 본관"));
    }

    void saveToCalendarStartsAtTheGivenTime_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QString>("shown");
        QTest::newRow("14:30") << QStringLiteral("14:30") << QTime(14, 30) << QStringLiteral("2025-03-01 14:30");
        // Without a colon the time is not taken as an hour: the event starts at midnight, while
        // the message repeats the "9" as given.
        QTest::newRow("no colon") << QStringLiteral("9") << QTime(0, 0) << QStringLiteral("2025-03-01 9");
        // Hour and minute are read separately. The unreadable minute becomes 0 and the hour 7 is
        // kept.
        QTest::newRow("letters") << QStringLiteral("7:ab") << QTime(7, 0) << QStringLiteral("2025-03-01 7:ab");
    }

    void saveToCalendarStartsAtTheGivenTime()
    {
        QFETCH(QString, time);
        QFETCH(QTime, start);
        QFETCH(QString, shown);
        Road road;
        road.p().setLocale(AppLocale::ko);
        QList<QDateTime> starts;
        road.chat().hooks().isGoogleCalendarSignedIn = [] { return true; };
        // Records the start time and reports success, which leads to the confirmation message
        // checked at the end.
        road.chat().hooks().addEventWithDescription = [&](QString, QDateTime when, QString, std::optional<QString>) -> QCoro::Task<bool> {
            starts << when;
            co_return true;
        };
        road.chat().hooks().fetchGoogleEvents = []() -> QCoro::Task<> { co_return; };
        // Two events are offered and the first alone is saved: the recorded list has one entry,
        // and the confirmation names just that title.
        const QJsonArray events{QJsonObject{{QStringLiteral("title"), QStringLiteral("회의")}, {QStringLiteral("date"), QStringLiteral("2025-03-01")},
                                            {QStringLiteral("time"), time}},
                                QJsonObject{{QStringLiteral("title"), QStringLiteral("둘째")}, {QStringLiteral("date"), QStringLiteral("2025-03-02")}}};
        road.script(reply(QString(), QStringLiteral("saveToCalendar"), QJsonObject{{QStringLiteral("calendarEvent"), events}}));
        road.send(QStringLiteral("회의 저장"));
        QCOMPARE(starts, (QList<QDateTime>{QDateTime(QDate(2025, 3, 1), start)}));
        QCOMPARE(road.texts().last(), QStringLiteral("✅ 📅 구글 캘린더에 저장 완료!\n• 제목: 회의\n• 날짜: ") + shown);
    }

    // A browser failure hides the answer of its own reply only; the next
    // request is answered again.
    void aBrowserErrorHidesOnlyItsOwnReply()
    {
        // The first turn has to end with the browser error in place of the reply's answer, and the
        // second has to show its answer although the error flag was set when it began.
        Road road;
        road.script(reply(QStringLiteral("브라우저로 할게요"), QStringLiteral("browserAgent"),
                          QJsonObject{{QStringLiteral("browserAgentError"), QStringLiteral("key expired")},
                                      {QStringLiteral("browserTask"), QStringLiteral("open the site")}}));
        road.send(QStringLiteral("사이트 열어줘"));
        QCOMPARE(road.texts().last(), QStringLiteral("❌ Browser agent server error: key expired\n"
                                                     "The service may be temporarily down or awaiting a key rotation."));
        QVERIFY(road.chat().browserAgentErrorShown());

        road.script(reply(QStringLiteral("다음 답변이에요")));
        road.send(QStringLiteral("다른 질문"));
        QCOMPARE(road.texts().last(), QStringLiteral("다음 답변이에요"));
    }

    // Through the desktop's notification service on a bus of the test's own;
    // with no service there the tray takes the notification and the send ends.
    void notificationsReachTheDesktopService()
    {
        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        FakeNotificationService service;
        // The service is on the bus before the first send, so that notice finds a receiver and has
        // no reason to go to the tray.
        QVERIFY(service.registerOn(bus.connect(QStringLiteral("service"))));
        Road road;
        road.p().setLocale(AppLocale::ko);
        // Replaces the recorder that the Road installed, so it has to come after the Road is
        // built. The tray recorder stays in place as the fallback.
        NotificationService::instance().setNotifier(std::make_shared<FreedesktopNotifier>(bus.connect(QStringLiteral("app")), 60'000));
        road.script(reply(QStringLiteral("끝났어요. \"따옴표\" & $HOME `id`")));
        road.send(QStringLiteral("q"));
        QCOMPARE(service.sent.size(), 1);
        QCOMPARE(service.sent[0].summary, QStringLiteral("Zarvo AI 완료"));
        QCOMPARE(service.sent[0].appName, QStringLiteral("Zarvo"));
        // The answer's words arrive as they are; only its Markdown (the code
        // span's backticks) is gone, since a notice shows no formatting.
        QCOMPARE(service.sent[0].body, QStringLiteral("끝났어요. \"따옴표\" & $HOME id"));
        QVERIFY(road.tray->shown.isEmpty());

        // A second bus on which no notification service is registered, so delivery through it
        // fails and the fallback has to step in.
        PrivateSessionBus empty;
        QVERIFY2(empty.isRunning(), qPrintable(empty.errorString()));
        NotificationService::instance().setNotifier(std::make_shared<FreedesktopNotifier>(empty.connect(QStringLiteral("app2")), 60'000));
        road.script(reply(QStringLiteral("두 번째")));
        road.send(QStringLiteral("q2"));
        // One notice in total, the one from the second send: the first was delivered by the
        // service and not shown a second time.
        QCOMPARE(road.tray->shown.size(), 1);
        QCOMPARE(road.tray->shown[0].title, QStringLiteral("Zarvo AI 완료"));
        QCOMPARE(road.tray->shown[0].body, QStringLiteral("두 번째"));
        QCOMPARE(road.texts().last(), QStringLiteral("두 번째"));
    }

    // Files go to the file analysis whatever the text says, and leave the
    // pending list as the send starts.
    void attachmentsTakeTheFileRoad()
    {
        QTemporaryDir folders;
        AppPaths::setRootForTests(folders.path());
        // Declared before the Road and after the folder, so at the end the Road goes first, then
        // the path is restored, then the folder is deleted. As a guard it also runs when a check
        // returns early.
        auto restore = qScopeGuard([] { AppPaths::setRootForTests(QString()); });
        Road road;
        road.p().fileStorage().init();
        ZarvoApiClient::instance().setBaseUrl(road.server.baseUrl());
        const QString path = road.f.dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("meeting at 3");
        file.close();
        // The size given is that of the bytes just written: "meeting at 3" has 12 characters.
        road.chat().addPendingAttachment(ChatAttachment{path, QStringLiteral("notes.txt"), QStringLiteral("text/plain"), 12});
        // The model call is scripted under its own key, so a reply queued for the chat route would
        // not answer it.
        aiStandIn(road.server.server()).script().push(QStringLiteral("gemini-service.multimodal"), modelReplyBody(QStringLiteral("3시 회의 메모예요.")));
        int slashChecks = 0;
        // Would claim any text as a command, and counts how often it is asked. A count of zero
        // shows that attachments are dealt with before the slash command is even looked at.
        road.chat().hooks().isCursorSlashCommand = [&](const QString &) { return ++slashChecks > 0; };
        road.send(QStringLiteral("/cursor 이거 봐줘"));
        QVERIFY(road.chat().pendingAttachments().isEmpty());
        QCOMPARE(slashChecks, 0);
        QVERIFY(road.sentBodies().isEmpty());
        const ChatTabPtr tab = road.chat().currentChatTab();
        // The file moves from the pending list to the user's message, which keeps a record of what
        // was sent with it.
        QCOMPARE(tab->messages.first()->attachments.size(), 1);
        QCOMPARE(road.texts().mid(road.texts().size() - 2),
                 (QStringList{QStringLiteral("Analyzing the files..."), QStringLiteral("✅ 3시 회의 메모예요.")}));
        QCOMPARE(road.p().savedFiles().size(), 1);

        // The first send emptied the pending list, so the file has to be attached again for the
        // failing case.
        road.chat().addPendingAttachment(ChatAttachment{path, QStringLiteral("notes.txt"), QStringLiteral("text/plain"), 12});
        aiStandIn(road.server.server()).script().pushRaw(QStringLiteral("gemini-service.multimodal"), 500, "{\"error\":\"down\"}");
        road.send(QStringLiteral("again"));
        // A failed model call says what happened and what to do, without the
        // server's own words.
        QCOMPARE(road.texts().last(), QStringLiteral("❌ Couldn't analyze the file. The AI service isn't available right "
                                                     "now. Please try again later."));
    }

    // The local agent's action hands the request over and shows no answer;
    // the short clean-up keeps the investigated task's mark.
    void localAgentTakesTheRequest()
    {
        Road road;
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("파일 정리"))});
        QStringList requests;
        road.chat().hooks().executeLocalAgent = [&](QString request) -> QCoro::Task<> {
            requests << request;
            co_return;
        };
        road.chat().hooks().isGoogleCalendarSignedIn = [] { return true; };
        int syncs = 0;
        road.chat().hooks().syncAllTasksToGoogleCalendar = [&]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        };
        road.script(reply(QStringLiteral("로컬에서 할게요"), QStringLiteral("localAgent"),
                          QJsonObject{{QStringLiteral("localTask"), QStringLiteral("다운로드 폴더 정리")}}));
        // No "localTask" this time, so the agent gets the user's own words. The replies are used
        // in order: this one answers the send, the one above the investigation.
        road.script(reply(QStringLiteral("로컬에서 할게요"), QStringLiteral("localAgent")));
        QCoro::waitFor(road.chat().investigateText(QStringLiteral("파일 정리")));
        // The text asks for a calendar save and the account counts as signed in, which would
        // normally start a sync. The local agent's action ends the turn before that follow-up, so
        // the count stays 0.
        road.send(QStringLiteral("캘린더에 저장하고 바탕화면 정리"));
        QCOMPARE(requests, (QStringList{QStringLiteral("다운로드 폴더 정리"), QStringLiteral("캘린더에 저장하고 바탕화면 정리")}));
        QVERIFY(road.texts().filter(QStringLiteral("로컬에서 할게요")).isEmpty());
        QCOMPARE(syncs, 0);
        // The mark set by the investigation is still there after both turns, whereas an
        // investigation answered in the chat clears it.
        QVERIFY(road.chat().isTaskInvestigating(QStringLiteral("t1")));
    }

    void mailRequestWithoutGmailOnlyHints()
    {
        Road road;
        road.p().setLocale(AppLocale::ko);
        // Recognises the request as one about recent mail. No reply is scripted, because the hint
        // is given without asking the back-end.
        road.chat().hooks().isRecentGmailInboxIntent = [](const QString &text) { return text.contains(QStringLiteral("메일")); };
        road.send(QStringLiteral("최근 메일 보여줘"));
        QVERIFY(road.sentBodies().isEmpty());
        QCOMPARE(road.texts(), (QStringList{QStringLiteral("최근 메일 보여줘"),
                                            QStringLiteral("최근 메일을 보려면 설정에서 Google 계정을 연동하고 Gmail 권한을 허용해 주세요.")}));
    }

    void investigateWithoutTasksRetitlesTheEmptyTab()
    {
        Road road;
        road.p().setLocale(AppLocale::ko);
        road.script(reply(QStringLiteral("조사 결과예요.")));
        const QString text = QStringLiteral("가나다라마바사아자차카타파하 ABCDEFGHIJ");
        // Fourteen Korean syllables, a space and ten letters. The title keeps the first 18, down
        // to "ABC", and adds two dots; the request carries the text uncut.
        QCOMPARE(text.size(), 25);
        QCoro::waitFor(road.chat().investigateText(text));
        // The current tab has no messages, so it is given the new title and used, and no second
        // one is opened.
        QCOMPARE(road.chat().chatTabs().size(), 1);
        QCOMPARE(road.chat().currentChatTab()->title, text.left(18) + QStringLiteral(".."));
        // With no tasks in the memo there is nothing to link the tab to, and no task is marked as
        // under investigation.
        QVERIFY(!road.chat().currentChatTab()->linkedTaskId);
        QVERIFY(!road.chat().investigatingTaskId());
        const QJsonObject body = road.sentBodies().first();
        QCOMPARE(body.value(QStringLiteral("userMessage")).toString(), QStringLiteral("\"") + text + QStringLiteral("\" 에 대해 더 자세히 조사해줘"));
        QCOMPARE(body.value(QStringLiteral("selectedText")).toString(), text);
    }

    // The task card's enrichment hands a task the back-end cannot enrich to
    // the agent: the task glows, its own tab opens and the request goes out.
    void enrichmentFallsBackToTheAgent()
    {
        Road road;
        road.setTasks({task(QStringLiteral("t1"), QStringLiteral("보고서 제출")), task(QStringLiteral("t2"), QStringLiteral("식당 예약하기"))});
        // Gives the current tab a message, so it can't be reused as an empty one and the
        // investigation has to open its own.
        road.chat().postToCurrentTab(QStringLiteral("an earlier chat"));
        road.script(reply(QStringLiteral("예약 사이트를 찾았어요.")));
        bool glowed = false;
        // The mark is cleared when the turn ends, so it has to be observed while the answer is
        // being typed. Once seen it stays recorded.
        road.chat().typewriterPause() = [&](int) -> QCoro::Task<> {
            glowed = glowed || road.chat().isTaskInvestigating(QStringLiteral("t2"));
            co_return;
        };
        QCoro::waitFor(road.p().enrichment().runSmartTaskEnrichment(QStringLiteral("t2")));
        QVERIFY(glowed);
        QVERIFY(!road.chat().investigatingTaskId());
        QCOMPARE(road.chat().chatTabs().size(), 2);
        QCOMPARE(road.chat().currentChatTab()->title, QStringLiteral("🔍 식당 예약하기"));
        // The link to the task's id is stored on the tab next to the title.
        QCOMPARE(road.chat().currentChatTab()->linkedTaskId, std::optional<QString>(QStringLiteral("t2")));
        const QJsonObject body = road.sentBodies().first();
        QCOMPARE(body.value(QStringLiteral("userMessage")).toString(), QStringLiteral("Investigate \"식당 예약하기\" in more detail"));
        QCOMPARE(road.texts().last(), QStringLiteral("예약 사이트를 찾았어요."));
    }
};

// Runs on a core application without a GUI, so no display is needed. The moc output included below
// has to follow the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestChatSendRoad)
#include "test_chat_send_road.moc"
