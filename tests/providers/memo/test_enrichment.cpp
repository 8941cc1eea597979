/*
 * Drives EnrichmentController against a local development server with scripted AI answers, and
 * checks which tasks leave, what is written back and how long an attempt blocks the next one. A
 * test loads a list with applySyncedTasks(), queues an answer, runs the coroutine to its end and
 * then reads the tasks back by id and the requests from the server's record. The answer has to be
 * queued before the request starts. Time comes from _now through the Clock source, so a test moves
 * the clock by assigning that field. Provider, server and controller are made anew for each test
 * or data row, so nothing sent earlier counts in the next one.
 */
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/zarvo_api_client.h"
#include "services/sync/cloud_sync_service.h"
#include "ai_replies.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "test_helpers.h"
#include "utils/clock.h"
#include "utils/idle_slices.h"
#include "utils/text_cut.h"
#include "models/text_space.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <qcoro/qcorotask.h>

namespace {

// Used both for signing the provider in and for issuing the server's token, so the two sides agree
// on the account.
const QString kEmail = QStringLiteral("kim@example.com");
// Keys the scripted answers and injected faults, and filters the recorded requests. Batches and
// single requests both use it, so sentBatches() counts either kind.
const QString kPath = QStringLiteral("/api/ai/enrich-tasks");

// Raw and display text start out equal. The fingerprint is taken from the display text, so a test
// can work out the expected fingerprint from the text it passes here.
TaskItem task(const QString &id, const QString &text)
{
    TaskItem t;
    t.id = id;
    t.rawText = text;
    t.displayText = text;
    return t;
}

// Keeps the order of the array, so comparing the result also checks the order in which tasks were
// sent. An id that isn't a string comes out as an empty one.
QStringList idsOf(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &v : items)
        out << v.toObject().value(QStringLiteral("id")).toString();
    return out;
}

} // namespace

// Qt Test calls a "_data" slot first and then init(), the test and cleanup() once per row. Data
// slots therefore can't use _now, _server or _enrich, which belong to a running test.
class TestEnrichment : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run; the tests are kept apart by file name, not by directory.
    QTemporaryDir _dir;
    // Declared before _provider, which is built with it, so it is destroyed after the provider.
    NoProtection _protection;
    std::unique_ptr<DevServerFixture> _server;
    std::unique_ptr<ZarvoProvider> _provider;
    EnrichmentController *_enrich = nullptr;
    // The Clock source reads this field at the moment of the call, so an assignment in the middle
    // of a test takes effect at once.
    QDateTime _now;
    // Incremented before use, so the files are p1.json, p2.json and so on. Data rows get their own
    // too, because init() runs once per row.
    int _serial = 0;

    MemoController &memo() { return _provider->memo(); }
    ReplyScript &script() { return aiStandIn(_server->server()).script(); }

    // Built afresh from the server's record on each call, oldest request first. A list taken
    // before a run does not grow with it, so tests call this again after running.
    QList<QJsonArray> sentBatches() const
    {
        QList<QJsonArray> out;
        for (const RecordedAiRequest &r : aiStandIn(_server->server()).requests()) {
            if (r.path == kPath)
                out << r.body.value(QStringLiteral("tasks")).toArray();
        }
        return out;
    }

    // Queues one answer in the shape the controller reads, an object with an "enriched" array. An
    // empty array is still an answer, which the controller treats differently from a failed
    // request.
    void reply(const QJsonArray &enriched)
    {
        script().push(kPath, QJsonObject{{QStringLiteral("enriched"), enriched}});
    }

    // Runs the event loop until the coroutine has finished, so the checks that follow see the
    // final state. It also returns when nothing was eligible or sent.
    void runBatch() { QCoro::waitFor(_enrich->_enrichTasksIfNeeded()); }

    // Gives a copy, so a later change to the list does not show in it and the task has to be
    // fetched again. An id that is not in the list yields a default TaskItem.
    TaskItem current(const QString &id)
    {
        for (const TaskItem &t : memo().rawTasks()) {
            if (t.id == id)
                return t;
        }
        return TaskItem{};
    }

    // Seven tasks worth enriching and one that is not, in board order.
    QList<TaskItem> board()
    {
        // Only t2, the shopping entry, is not eligible. With a batch limit of five, t1, t3, t4, t5
        // and t6 go first and t7 and t8 are left for the next run.
        QList<TaskItem> tasks{task(QStringLiteral("t1"), QStringLiteral("공모전 신청 5/30")),
                              task(QStringLiteral("t2"), QStringLiteral("장보기")),
                              task(QStringLiteral("t3"), QStringLiteral("인턴 지원서")),
                              task(QStringLiteral("t4"), QStringLiteral("해커톤 등록")),
                              task(QStringLiteral("t5"), QStringLiteral("Apply for grant")),
                              task(QStringLiteral("t6"), QStringLiteral("read paper")),
                              task(QStringLiteral("t7"), QStringLiteral("펀딩 모집")),
                              task(QStringLiteral("t8"), QStringLiteral("call mom"))};
        // Ten days after 2024-03-05 10:00, which the batch test expects to find in the request as
        // "2024-03-15T10:00:00.000".
        tasks[0].deadline = _now.addDays(10);
        tasks[0].category = TaskCategory::startup;
        // This is t6, and tasks[7] below is t8. They get the link and the deadline that
        // eligibility_data() lists as sufficient without an enrichment word.
        tasks[5].url = QStringLiteral("https://example.org/paper");
        tasks[7].deadline = _now.addDays(1);
        return tasks;
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }
    void cleanupTestCase() { stopLogCapture(); }

    void init()
    {
        // Set before the Clock source and the provider, so whatever reads the time during setup
        // already gets the fixed one.
        _now = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        Clock::setSource([this] { return _now; });
        _server = std::make_unique<DevServerFixture>();
        // A failed check leaves init() early, and Qt Test then skips the test function instead of
        // running it without a server.
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        _provider = signedInProvider(_dir.filePath(QStringLiteral("p%1.json").arg(++_serial)), _protection, kEmail);
        CloudSyncService &cloud = _provider->sync().cloudSync();
        // The server is a new one for each test, so both the address and the token have to come
        // from the current instance. Tests of the signed-out state undo this with disconnect().
        cloud.setBaseUrl(_server->baseUrl());
        cloud.configure(issueToken(_server->server(), kEmail));
        cloud.timings().debounceMs = 60'000; // the pushes of these tests never need to leave
        _enrich = new EnrichmentController(*_provider);
        // The fallback to the agent types its answer out; no need to watch it.
        _provider->chat().timings().typewriterStepMs = 0;
        capturedLog().clear();
    }

    void cleanup()
    {
        // The provider goes before the server its cloud service is pointed at. The Clock source is
        // put back last, since tearing down the provider may still ask for the time.
        _provider.reset();
        _server.reset();
        Clock::setSource({});
    }

    void eligibility_data()
    {
        QTest::addColumn<TaskItem>("item");
        QTest::addColumn<bool>("eligible");
        // Repeats the time init() sets, because this slot runs before init() and _now is not valid
        // for the coming test yet. The two must stay equal, or the hour and day distances below
        // shift.
        const QDateTime now(QDate(2024, 3, 5), QTime(10, 0));
        TaskItem contest = task(QStringLiteral("a"), QStringLiteral("공모전 신청 5/30"));
        contest.deadline = now.addDays(20);
        QTest::newRow("enrichment words and a deadline") << contest << true;
        QTest::newRow("shopping") << task(QStringLiteral("b"), QStringLiteral("장보기")) << false;
        TaskItem link = task(QStringLiteral("c"), QStringLiteral("read this"));
        link.url = QStringLiteral("https://example.org");
        QTest::newRow("a link") << link << true;
        TaskItem dated = task(QStringLiteral("d"), QStringLiteral("dentist"));
        dated.deadline = now.addDays(2);
        QTest::newRow("a deadline") << dated << true;
        QTest::newRow("english word") << task(QStringLiteral("e"), QStringLiteral("SUBMIT the form")) << true;
        // Copied from the eligible contest task, as are the next four, so a row differs from an
        // accepted task in one property and its result can be put down to that property.
        TaskItem done = contest;
        done.isCompleted = true;
        QTest::newRow("completed") << done << false;
        TaskItem enriched = contest;
        enriched.enrichedInfo = QStringLiteral("info");
        QTest::newRow("already enriched") << enriched << false;
        TaskItem busy = contest;
        busy.isEnriching = true;
        QTest::newRow("being enriched") << busy << false;
        TaskItem recent = contest;
        // One hour is inside the 24-hour window, while the two days of the row below are outside
        // it, so there the old time no longer blocks.
        recent.enrichedAt = now.addSecs(-3600);
        QTest::newRow("enriched an hour ago") << recent << false;
        TaskItem old = contest;
        old.enrichedAt = now.addDays(-2);
        QTest::newRow("enriched two days ago") << old << true;
    }

    void eligibility()
    {
        QFETCH(TaskItem, item);
        QFETCH(bool, eligible);
        QCOMPARE(_enrich->_needsEnrichment(item), eligible);
        // Only the row enriched an hour ago gets here. The attempt must be stored under the task's
        // fingerprint with the time of that enrichment, 09:00, not the current 10:00, or the block
        // would last longer than a day from the real attempt.
        if (item.enrichedAt && !eligible) // a recent enrichment counts as the attempt
            QCOMPARE(_enrich->enrichAttempts().value(EnrichmentController::_enrichFingerprint(item)), *item.enrichedAt);
    }

    // A fingerprint is the lowercased link, or the text if the link is blank, with runs of blanks
    // made one space, the leading bullets removed, the ends trimmed and the rest cut to 160
    // characters.
    void fingerprint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bullet, runs, case") << QStringLiteral("• Apply   for GRANT") << QString() << QStringLiteral("apply for grant");
        QTest::newRow("plain") << QStringLiteral("apply for grant") << QString() << QStringLiteral("apply for grant");
        QTest::newRow("a run of bullets") << QStringLiteral("  -*·report") << QString() << QStringLiteral("report");
        // The first run, "- ", is removed together with its blank. The second bullet stays because
        // the removal is tied to the start of the text and happens once.
        QTest::newRow("only the first run") << QStringLiteral("- · report") << QString() << QStringLiteral("· report");
        QTest::newRow("ideographic space") << QStringLiteral("보고서\u3000\u3000제출") << QString() << QStringLiteral("보고서 제출");
        QTest::newRow("link first") << QStringLiteral("read") << QStringLiteral(" HTTPS://Example.org/A ")
                                    << QStringLiteral("https://example.org/a");
        // A link of blanks counts as no link, so the text is used. It differs from QString() in
        // the other rows, which leaves the link unset.
        QTest::newRow("blank link") << QStringLiteral("Read") << QStringLiteral("   ") << QStringLiteral("read");
        QTest::newRow("cut at 160") << QString(200, QLatin1Char('x')) << QString() << QString(160, QLatin1Char('x'));
        QTest::newRow("empty") << QStringLiteral(" • ") << QString() << QString();
    }

    void fingerprint()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        TaskItem t = task(QStringLiteral("x"), text);
        // Tests for null and not for empty, so that the "blank link" row really sets a link while
        // rows with QString() leave the optional without a value.
        if (!url.isNull())
            t.url = url;
        QCOMPARE(EnrichmentController::_enrichFingerprint(t), expected);
    }

    // The fingerprint as both patterns make it, for every text: random
    // texts of the characters that make a difference (every blank, bullets,
    // letters that change case, surrogates) and plain ones.
    void fingerprintIsThePatternsAnswerForAnyText()
    {
        // Anchored at the start, so one run of bullets at most is removed. U+FEFF is named beside
        // \s because Unicode's white space property does not include it, and the option makes \s
        // cover the other Unicode blanks.
        const QRegularExpression bullets(QStringLiteral("^[\\s\\x{FEFF}]*[•·\\-\\*]+[\\s\\x{FEFF}]*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
        // The slow reference the controller's result is compared with. Traced on "• Apply   for
        // GRANT": lowercasing gives "• apply   for grant", joining blanks "• apply for grant", and
        // removing the bullet "apply for grant". The order matters, because the cut to 160 counts
        // what is left after the removals.
        const auto expected = [&](const TaskItem &t) {
            const QString url = t.url.value_or(QString());
            QString fp = (url.trimmed().isEmpty() ? t.displayText : url).toLower();
            fp.replace(TextSpace::whiteSpaceRun(), QStringLiteral(" "));
            fp.replace(bullets, QString());
            return leftWhole(fp.trimmed(), 160);
        };
        // The space is listed twice to be drawn twice as often, which makes runs of blanks more
        // likely. The halves of surrogate pairs are drawn one at a time, so texts hold both whole
        // pairs and lone halves. 0x130 is there because its full lower case is longer than the
        // letter itself.
        const QList<char16_t> alphabet{u' ', u' ', u'\t', u'\n', u'\r', 0x0B, 0x0C, 0x85, 0xA0, 0x1680, 0x180E, 0x2000,
                                       0x2007, 0x200A, 0x200B, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF,
                                       u'-', u'*', 0x2022, 0xB7, u'A', u'Z', u'a', u'z', u'0', u'/', u':', u'.',
                                       0xC4, 0x130, 0x3A3, 0x1E9E, 0xAC00, 0xD55C, 0x3001, 0x7F, 0x01,
                                       0xD83D, 0xDE00, 0xDC00};
        // The fixed seed gives the same texts in each run, so a failing text can be reproduced.
        QRandomGenerator random(110);
        for (int i = 0; i < 20'000; ++i) {
            QString text;
            // The upper bound is exclusive: every tenth text has up to 199 characters and can pass
            // the cut at 160, the others have up to 11. Length 0 occurs too and tests the empty
            // text.
            const int length = random.bounded(0, i % 10 == 0 ? 200 : 12);
            for (int k = 0; k < length; ++k)
                text.append(QChar(alphabet.at(random.bounded(qsizetype(alphabet.size())))));
            TaskItem t = task(QStringLiteral("r"), text);
            // Sends a third of the texts through the link branch, including blank ones that must
            // fall back to the display text.
            if (i % 3 == 0)
                t.url = text;
            QCOMPARE(EnrichmentController::_enrichFingerprint(t), expected(t));
        }
    }

    void sevenEligibleTasksGoAsOneBatchOfFiveThenTheRest()
    {
        memo().applySyncedTasks(board());
        // Three kinds of entry: t1 with information, t3 with subtasks only, one of them with an
        // empty title, and an id that is not on the board. The tasks t4, t5 and t6 are sent but
        // get no entry.
        reply(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")},
                                     {QStringLiteral("enrichedInfo"), QStringLiteral("마감 5/30, 온라인 접수")},
                                     {QStringLiteral("sourceUrl"), QStringLiteral("https://contest.example")}},
                         QJsonObject{{QStringLiteral("id"), QStringLiteral("t3")},
                                     {QStringLiteral("subtasks"),
                                      QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("이력서 작성")}},
                                                 QJsonObject{{QStringLiteral("id"), QStringLiteral("s2")},
                                                             {QStringLiteral("title"), QString()}}}}},
                         QJsonObject{{QStringLiteral("id"), QStringLiteral("gone")},
                                     {QStringLiteral("enrichedInfo"), QStringLiteral("x")}}});
        runBatch();

        QCOMPARE(sentBatches().size(), 1);
        const QJsonArray sent = sentBatches().first();
        // t2 is passed over without using up a place, so the batch reaches t6. The ids stand in
        // board order.
        QCOMPARE(idsOf(sent), (QStringList{QStringLiteral("t1"), QStringLiteral("t3"), QStringLiteral("t4"),
                                           QStringLiteral("t5"), QStringLiteral("t6")}));
        const QJsonObject first = sent.first().toObject();
        QCOMPARE(first.value(QStringLiteral("category")).toString(), QStringLiteral("startup"));
        QCOMPARE(first.value(QStringLiteral("deadline")).toString(), QStringLiteral("2024-03-15T10:00:00.000"));
        // A missing key would read as undefined, for which isNull() is false. The request
        // therefore has to carry "url" with an explicit null.
        QVERIFY(first.value(QStringLiteral("url")).isNull());
        QVERIFY(capturedLog().contains(QStringLiteral("[Enrich] Sending 5 tasks for enrichment")));
        // Two, for t1 and t3: the entry for the unknown id is not counted, nor are the tasks that
        // were sent but not answered.
        QVERIFY(capturedLog().contains(QStringLiteral("[Enrich] 2 tasks enriched (no chat toast — see task cards)")));

        const TaskItem t1 = current(QStringLiteral("t1"));
        QCOMPARE(t1.enrichedInfo, std::optional<QString>(QStringLiteral("마감 5/30, 온라인 접수")));
        QCOMPARE(t1.sourceUrl, std::optional<QString>(QStringLiteral("https://contest.example")));
        QCOMPARE(t1.enrichedAt, std::optional<QDateTime>(_now));
        QVERIFY(t1.hasEnrichment());
        const TaskItem t3 = current(QStringLiteral("t3"));
        // The information is set but empty, not missing, because the entry for t3 had none.
        // hasEnrichment() still holds, through the one subtask that was kept.
        QCOMPARE(t3.enrichedInfo, std::optional<QString>(QString()));
        QCOMPARE(t3.subtasks->size(), 1);
        // The subtask came without an id and gets one made of the clock's milliseconds, which is
        // predictable here because the clock stands still. The subtask with the empty title was
        // dropped.
        QCOMPARE(t3.subtasks->first().id, QStringLiteral("sub_") + QString::number(_now.toMSecsSinceEpoch()));
        QVERIFY(t3.hasEnrichment());
        const TaskItem t4 = current(QStringLiteral("t4"));
        QVERIFY(!t4.hasEnrichment());
        QCOMPARE(t4.enrichedAt, std::optional<QDateTime>(_now)); // answered without content: tried
        for (const TaskItem &t : memo().rawTasks())
            QVERIFY(!_enrich->isEnriching(t.id));
        QVERIFY(_enrich->enrichingNow().isEmpty());
        QVERIFY(!_enrich->enrichRunning());
        // Unlike enrichingNow(), this set keeps the five ids after the batch has ended. It records
        // what was sent and answered, not what is still out.
        QCOMPARE(_enrich->enrichingIds().size(), 5);
        // Writing the answer into the list must also schedule it for the cloud. The push may be
        // waiting at either of two places, so one of them is enough.
        QVERIFY(_provider->sync().cloudPushPending() || _provider->sync().cloudSync().hasPendingPush());

        // The next analysis asks again: the two that waited go now.
        reply(QJsonArray{});
        // The clock has not moved, so the first five are still inside their attempt window,
        // including those answered without content. That leaves t7 and t8.
        runBatch();
        QCOMPARE(sentBatches().size(), 2);
        QCOMPARE(idsOf(sentBatches().last()), (QStringList{QStringLiteral("t7"), QStringLiteral("t8")}));
    }

    void aListChangedBetweenSearchSlicesSendsTheNewestListOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("sent");
        const QStringList all{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"), QStringLiteral("e4")};
        QTest::newRow("nothing") << QString() << all;
        // Every id new and an eligible task before the slices passed: a
        // search that went on where it was would miss it and send old ids.
        QTest::newRow("a new analysis")
            << QStringLiteral("analysis")
            << QStringList{QStringLiteral("n-head"), QStringLiteral("n-e1"), QStringLiteral("n-e2"),
                           QStringLiteral("n-e3"), QStringLiteral("n-e4")};
        // Taking e1 off the list leaves e2, e3 and e4. It was already picked when the change
        // comes, so the pick has to be checked again before sending.
        QTest::newRow("a picked task completed") << QStringLiteral("completed") << all.mid(1);
        QTest::newRow("a picked task taken on request") << QStringLiteral("marked") << all.mid(1);
        QTest::newRow("signed out") << QStringLiteral("signedOut") << QStringList();
    }

    // A long page is searched in slices of its own turns; whatever the page
    // holds by the last one is what goes, each task once.
    void aListChangedBetweenSearchSlicesSendsTheNewestListOnce()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, sent);
        // Builds 200 tasks with eligible ones at indexes 30, 90, 150 and 199. The last one sits at
        // the very end, so a search that stops a slice early misses it. With a head there are 201
        // tasks and the eligible ones move down by one.
        const auto page = [](const QString &prefix, bool head) {
            QList<TaskItem> tasks;
            if (head)
                tasks << task(prefix + QStringLiteral("head"), QStringLiteral("인턴 지원"));
            for (int i = 0; i < 200; ++i) {
                const bool eligible = i == 30 || i == 90 || i == 150 || i == 199;
                const int n = i == 30 ? 1 : i == 90 ? 2 : i == 150 ? 3 : 4;
                tasks << (eligible ? task(prefix + QStringLiteral("e%1").arg(n), QStringLiteral("해커톤 등록 %1").arg(n))
                                   : task(prefix + QStringLiteral("p%1").arg(i), QStringLiteral("note %1").arg(i)));
            }
            return tasks;
        };
        memo().applySyncedTasks(page(QString(), false));
        // Small enough for 200 tasks to need ten slices, so the list can be changed while the
        // search is under way.
        _enrich->timings().searchSliceTasks = 20;
        int slices = 0;
        bool ownTurns = true;
        _enrich->betweenSearchSlices = [&] {
            // The slice took this turn's one slice.
            ownTurns = ownTurns && !IdleSlices::claim();
            // Three slices of 20 cover indexes 0 to 59, which includes e1 at 30 but not e2 at 90.
            // Calls before and after the third change nothing, so the change happens exactly once.
            if (++slices != 3) // e1 picked, e2 not reached
                return;
            if (change == QStringLiteral("analysis")) {
                memo().applySyncedTasks(page(QStringLiteral("n-"), true));
            } else if (change == QStringLiteral("completed")) {
                QList<TaskItem> tasks = memo().rawTasks();
                tasks[30].isCompleted = true;
                memo().applySyncedTasks(tasks);
            } else if (change == QStringLiteral("marked")) {
                // Marks e1 as out on a request of its own, without touching the task list. The
                // batch must leave it out by looking at the marks again.
                _enrich->setEnriching({QStringLiteral("e1")}, true);
            } else if (change == QStringLiteral("signedOut")) {
                _provider->sync().cloudSync().disconnect();
            }
        };
        // value(0) gives an empty string for the signed-out row, where first() on an empty list
        // would not be allowed. In that row the answer stays queued until the search after signing
        // in again.
        reply(QJsonArray{QJsonObject{{QStringLiteral("id"), sent.value(0)},
                                     {QStringLiteral("enrichedInfo"), QStringLiteral("info")}}});
        runBatch();
        // Also shows that the change took place, since it is made at the third call.
        QVERIFY2(slices >= 3, "the search took turns of its own");
        QVERIFY(ownTurns);
        if (sent.isEmpty()) {
            QVERIFY(sentBatches().isEmpty());
            // Nothing is left half done: signed in again, the next search goes.
            _provider->sync().cloudSync().configure(issueToken(_server->server(), kEmail));
            // The hook holds references to locals of this test, so it is cleared once the searches
            // it observes are over.
            _enrich->betweenSearchSlices = {};
            runBatch();
            QCOMPARE(sentBatches().size(), 1);
            // All four go, so the search that was cut short by signing out left neither marks nor
            // attempts behind.
            QCOMPARE(idsOf(sentBatches().first()), (QStringList{QStringLiteral("e1"), QStringLiteral("e2"),
                                                                QStringLiteral("e3"), QStringLiteral("e4")}));
            return;
        }
        QCOMPARE(sentBatches().size(), 1);
        QCOMPARE(idsOf(sentBatches().first()), sent);
        // The answer went into the page's list as it is now, not the one
        // the search started on.
        const QList<TaskItem> &now = memo().rawTasks();
        QCOMPARE(now.size(), change == QStringLiteral("analysis") ? 201 : 200);
        QCOMPARE(now.first().id, change == QStringLiteral("analysis") ? QStringLiteral("n-head") : QStringLiteral("p0"));
        // The answer was written for the first id actually sent, which is e2 in the rows that drop
        // e1 and n-head after a new analysis.
        QCOMPARE(current(sent.first()).enrichedInfo, std::optional<QString>(QStringLiteral("info")));
        if (change == QStringLiteral("completed"))
            QVERIFY(current(QStringLiteral("e1")).isCompleted);
        // Each went once: asked again, none of them goes a second time.
        _enrich->betweenSearchSlices = {};
        reply(QJsonArray{});
        runBatch();
        // Batch 0 is the one already checked, so the loop starts after it. It does not run at all
        // if the second call found nothing left to send.
        for (qsizetype b = 1; b < sentBatches().size(); ++b) {
            for (const QString &id : idsOf(sentBatches().at(b)))
                QVERIFY2(!sent.contains(id), qPrintable(id));
        }
    }

    void attemptWindow_data()
    {
        // The two rows stand on either side of the limit: after 23 hours the attempt still blocks,
        // and at exactly 24 hours it no longer does.
        QTest::addColumn<int>("hoursLater");
        QTest::addColumn<bool>("sentAgain");
        QTest::newRow("23 hours") << 23 << false;
        QTest::newRow("24 hours") << 24 << true;
    }

    void attemptWindow()
    {
        QFETCH(int, hoursLater);
        QFETCH(bool, sentAgain);
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("• Apply   for GRANT"))});
        reply(QJsonArray{});
        runBatch();
        QCOMPARE(sentBatches().size(), 1);
        // A re-analysis without the earlier task list: new id, same fingerprint.
        _now = _now.addSecs(3600 * hoursLater);
        // The new task has neither the old id nor an enrichment time, so only the stored attempt
        // can block it. Both texts reduce to "apply for grant".
        memo().applySyncedTasks({task(QStringLiteral("a2"), QStringLiteral("apply for grant"))});
        reply(QJsonArray{});
        runBatch();
        // In the 23-hour row the second answer stays unused and the count remains 1.
        QCOMPARE(sentBatches().size(), sentAgain ? 2 : 1);
    }

    void transientFailureDoesNotBlockForADay_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("503") << 503;
        QTest::newRow("500") << 500;
    }

    void transientFailureDoesNotBlockForADay()
    {
        QFETCH(int, status);
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장학금 신청"))});
        // The fault meets one request only, so the later retry reaches the scripted answer.
        _server->injectFault(kPath, 1, status);
        runBatch();
        // The starting count is read instead of assumed, and the checks below look only at what is
        // added to it.
        const qsizetype recorded = sentBatches().size();
        TaskItem t = current(QStringLiteral("a1"));
        QVERIFY(!_enrich->isEnriching(t.id));
        QVERIFY(!t.enrichedAt);
        QVERIFY(!_enrich->enrichingIds().contains(QStringLiteral("a1")));
        // A failed request must leave no attempt under the fingerprint. Had it been left in, the
        // task would be blocked for 24 hours, like one that was answered.
        QVERIFY(!_enrich->_isRecentEnrichAttempt(QStringLiteral("장학금 신청")));
        QVERIFY(!_enrich->enrichRunning());

        // Not at once (a failing server is not hammered), but long before a day.
        runBatch();
        QCOMPARE(sentBatches().size(), recorded);
        // Moves the clock by exactly the retry delay, which has to be enough. The delay is
        // separate from the 24-hour window for answered requests.
        _now = _now.addMSecs(_enrich->timings().transientRetryMs);
        reply(QJsonArray{});
        runBatch();
        QCOMPARE(sentBatches().size(), recorded + 1);
        QVERIFY(current(QStringLiteral("a1")).enrichedAt);
    }

    void answeredRequestBlocksForADayAndTheTimeIsCarriedOver()
    {
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장학금 신청"))});
        reply(QJsonArray{});
        runBatch();
        const QList<TaskItem> previous = memo().rawTasks();
        // Stands for a new analysis that finds the same text under another id. The old task has no
        // content to hand over, only the time of its attempt, and that alone must be carried.
        const QList<TaskItem> next =
            _enrich->_carryOverRecentEnrichment({task(QStringLiteral("b1"), QStringLiteral("장학금 신청"))}, previous);
        QCOMPARE(next.first().enrichedAt, std::optional<QDateTime>(_now));
        memo().applySyncedTasks(next);
        _now = _now.addSecs(3600);
        runBatch();
        // An hour after the answer the carried task is still blocked, so the only request is the
        // first one.
        QCOMPARE(sentBatches().size(), 1);
    }

    void malformedAnswerLeavesTheBatchAttempted()
    {
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장학금 신청")),
                                 task(QStringLiteral("a2"), QStringLiteral("인턴 지원"))});
        // The second entry has a number where an id string belongs. That makes the whole answer
        // unusable, so the well-formed entry for a1 is not applied either.
        reply(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")},
                                     {QStringLiteral("enrichedInfo"), QStringLiteral("ok")}},
                         QJsonObject{{QStringLiteral("id"), 7}}});
        runBatch();
        QVERIFY(std::any_of(capturedLog().cbegin(), capturedLog().cend(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("[Enrich] Error: ")); }));
        for (const TaskItem &t : memo().rawTasks()) {
            QVERIFY(!_enrich->isEnriching(t.id));
            QVERIFY(!t.hasEnrichment());
        }
        // The server did answer, so the attempt stands and blocks for the full window, unlike a
        // 500 or 503, which is retried after the short delay.
        QVERIFY(_enrich->_isRecentEnrichAttempt(QStringLiteral("인턴 지원")));
        QVERIFY(!_enrich->enrichRunning());
    }

    void answersForReplacedTasksAreDropped()
    {
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장학금 신청"))});
        // Status 0 with a delay lets the normal answer through 300 ms late, which leaves time to
        // replace the list while the request is out.
        _server->injectFault(kPath, 1, 0, 300);
        reply(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")},
                                     {QStringLiteral("enrichedInfo"), QStringLiteral("late")}}});
        // The coroutine runs up to its first wait before it returns, so the running flag and the
        // mark for a1 can be checked on the next lines.
        auto running = _enrich->_enrichTasksIfNeeded();
        QVERIFY(_enrich->enrichRunning());
        QVERIFY(_enrich->isEnriching(QStringLiteral("a1")));
        // One batch at a time: a second request while one runs is dropped.
        QCoro::waitFor(_enrich->_enrichTasksIfNeeded());
        memo().applySyncedTasks({task(QStringLiteral("b1"), QStringLiteral("장학금 신청"))});
        QCoro::waitFor(std::move(running));
        QCOMPARE(sentBatches().size(), 1);
        // The new task has the same text as the one that was sent, but answers are matched by id,
        // so the late information for a1 does not land on b1.
        QVERIFY(!memo().rawTasks().first().hasEnrichment());
        QVERIFY(_enrich->enrichingNow().isEmpty());
        // The attempt is kept by fingerprint and so also covers b1, although its answer was
        // dropped.
        QVERIFY(_enrich->_isRecentEnrichAttempt(QStringLiteral("장학금 신청")));
    }

    void theMarkIsKeptBesideTheTaskList_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonArray>("answer");
        // Says whether the request ends with something written into the list. Marking, failing and
        // unmarking must not change it by themselves.
        QTest::addColumn<bool>("listChanges");
        const QJsonObject info{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("enrichedInfo"), QStringLiteral("ok")}};
        QTest::newRow("batch answered") << false << 0 << QJsonArray{info} << true;
        QTest::newRow("batch, server error") << false << 503 << QJsonArray{} << false;
        // The entry for t1 is usable by itself, but the malformed one beside it rejects the
        // answer, so the list stays as it was.
        QTest::newRow("batch, malformed answer")
            << false << 0 << QJsonArray{info, QJsonObject{{QStringLiteral("id"), 7}}} << false;
        QTest::newRow("single answered") << true << 0 << QJsonArray{info} << true;
        QTest::newRow("single, nothing usable") << true << 0 << QJsonArray{} << false;
    }

    // Marking a few tasks of a long page copies none of it: the marks stand
    // beside the list while the request is out, and go with the reply.
    void theMarkIsKeptBesideTheTaskList()
    {
        QFETCH(bool, single);
        QFETCH(int, status);
        QFETCH(QJsonArray, answer);
        QFETCH(bool, listChanges);
        memo().applySyncedTasks(board());
        // Shares its data with the provider's list until one of them is modified. isSharedWith()
        // can therefore tell whether the list was written to, even if its values came out the
        // same.
        const QList<TaskItem> before = memo().rawTasks();
        // The reply waits, so the state while the request is out can be read.
        _server->injectFault(kPath, 1, status, 300);
        reply(answer);
        const QSet<QString> marked = single ? QSet<QString>{QStringLiteral("t1")}
                                            : QSet<QString>{QStringLiteral("t1"), QStringLiteral("t3"), QStringLiteral("t4"),
                                                            QStringLiteral("t5"), QStringLiteral("t6")};
        // The two calls return different task types and only one is started, so they are held as
        // optionals and begin with emplace(). Both must live until they are awaited below.
        std::optional<QCoro::Task<bool>> onRequest;
        std::optional<QCoro::Task<>> batch;
        if (single)
            onRequest.emplace(_enrich->enrichSingleTask(QStringLiteral("t1")));
        else
            batch.emplace(_enrich->_enrichTasksIfNeeded());
        QCOMPARE(_enrich->enrichingNow(), marked);
        // The five marks are set by now, yet the list has not been copied, which proves that they
        // are stored outside it.
        QVERIFY(memo().rawTasks().isSharedWith(before));
        // A task being enriched is neither taken into a batch nor sent on request again.
        QVERIFY(!_enrich->_needsEnrichment(current(QStringLiteral("t1"))));
        // Returns false without waiting for the first request, because t1 is already marked. No
        // second request goes out.
        QVERIFY(!QCoro::waitFor(_enrich->enrichSingleTask(QStringLiteral("t1"))));
        if (single)
            QCOMPARE(QCoro::waitFor(std::move(*onRequest)), listChanges);
        else
            QCoro::waitFor(std::move(*batch));
        if (status == 0) // a request met by a fault is not recorded
            QCOMPARE(sentBatches().size(), 1);
        QVERIFY(_enrich->enrichingNow().isEmpty());
        // The data is separated from the earlier copy exactly when an answer was applied. A
        // failed, malformed or empty answer leaves the list shared.
        QCOMPARE(!memo().rawTasks().isSharedWith(before), listChanges);
        QCOMPARE(current(QStringLiteral("t1")).hasEnrichment(), listChanges);
        for (const TaskItem &t : memo().rawTasks())
            QVERIFY(!t.isEnriching);
    }

    void withoutTokenNothingIsSent()
    {
        _provider->sync().cloudSync().disconnect();
        memo().applySyncedTasks(board());
        runBatch();
        // Looks at the requests of every AI route, not only the enrichment path, so a detour over
        // another route would fail here too.
        QVERIFY(aiStandIn(_server->server()).requests().isEmpty());
        QVERIFY(!capturedLog().contains(QStringLiteral("[Enrich] Sending 5 tasks for enrichment")));
        QVERIFY(_enrich->enrichingNow().isEmpty());
    }

    void carryOver()
    {
        // Shares the fingerprint "apply for grant" with the next task but has no enrichment time.
        // When two earlier tasks match, the later one has to win.
        TaskItem older = task(QStringLiteral("p1"), QStringLiteral("• Apply for grant"));
        older.enrichedInfo = QStringLiteral("older");
        TaskItem later = task(QStringLiteral("p2"), QStringLiteral("apply   for GRANT"));
        later.enrichedInfo = QStringLiteral("later");
        later.sourceUrl = QStringLiteral("https://grant.example");
        later.enrichedAt = _now.addSecs(-7200);
        // Set to show that the busy state is not carried over: the new task has no request out,
        // and a copied flag would keep it from being enriched.
        later.isEnriching = true;
        TaskItem stale = task(QStringLiteral("p3"), QStringLiteral("old news"));
        stale.enrichedAt = _now.addDays(-3); // nothing to carry and no longer recent
        TaskItem next1 = task(QStringLiteral("n1"), QStringLiteral("Apply for grant"));
        // The new task's own link is replaced by the carried one, so information and source stay
        // together.
        next1.sourceUrl = QStringLiteral("https://own.example");
        const QList<TaskItem> next{task(QStringLiteral("n0"), QStringLiteral("unrelated")), next1,
                                   task(QStringLiteral("n2"), QStringLiteral("old news"))};
        const QList<TaskItem> out = _enrich->_carryOverRecentEnrichment(next, {older, later, stale});
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].id, QStringLiteral("n0"));
        QVERIFY(!out[0].hasEnrichment());
        QCOMPARE(out[1].id, QStringLiteral("n1"));
        QCOMPARE(out[1].enrichedInfo, std::optional<QString>(QStringLiteral("later")));
        QCOMPARE(out[1].sourceUrl, std::optional<QString>(QStringLiteral("https://grant.example")));
        QCOMPARE(out[1].enrichedAt, later.enrichedAt);
        QVERIFY(!out[1].isEnriching);
        QVERIFY(!out[2].enrichedAt);
        // Carrying over also stores the attempt, with the original time of 08:00 and not the
        // current 10:00, so the window is not extended by a new analysis.
        QCOMPARE(_enrich->enrichAttempts().value(QStringLiteral("apply for grant")), *later.enrichedAt);
    }

    void enrichSingleTask_data()
    {
        QTest::addColumn<QJsonArray>("answer");
        QTest::addColumn<bool>("usable");
        // These answers carry no id. A single request has one task to apply the answer to, so the
        // entry is accepted without it.
        QTest::newRow("source link only")
            << QJsonArray{QJsonObject{{QStringLiteral("sourceUrl"), QStringLiteral("https://s.example")}}} << true;
        QTest::newRow("blank info") << QJsonArray{QJsonObject{{QStringLiteral("enrichedInfo"), QStringLiteral("  ")}}}
                                    << false;
        QTest::newRow("empty list") << QJsonArray{} << false;
    }

    void enrichSingleTask()
    {
        QFETCH(QJsonArray, answer);
        QFETCH(bool, usable);
        // Shopping is turned down for batches by eligibility_data(), but a request made for one
        // task does not depend on that check.
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장보기"))});
        reply(answer);
        QCOMPARE(QCoro::waitFor(_enrich->enrichSingleTask(QStringLiteral("a1"))), usable);
        const TaskItem t = current(QStringLiteral("a1"));
        QVERIFY(!_enrich->isEnriching(t.id));
        // Without a usable result there is no time, no kept id and no attempt, so the user can ask
        // again at once. A batch differs: there an empty answer counts as an attempt.
        QCOMPARE(t.enrichedAt.has_value(), usable);
        QCOMPARE(_enrich->enrichingIds().contains(QStringLiteral("a1")), usable);
        QCOMPARE(_enrich->_isRecentEnrichAttempt(QStringLiteral("장보기")), usable);
    }

    void enrichSingleTaskWithoutToken()
    {
        _provider->sync().cloudSync().disconnect();
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장학금 신청"))});
        // The missing token is noticed before anything is marked or sent, and the caller gets
        // false as it does for an unusable answer.
        QVERIFY(!QCoro::waitFor(_enrich->enrichSingleTask(QStringLiteral("a1"))));
        QVERIFY(capturedLog().contains(QStringLiteral("[Enrich] Manual enrichment skipped: cloud sync not configured")));
    }

    void smartEnrichment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("requests");
        QTest::newRow("reservation goes to the agent") << QStringLiteral("식당 예약하기") << QString() << 0;
        QTest::newRow("Submit matches submit") << QStringLiteral("Submit report") << QString() << 0;
        // The length limit for a task with a link lies at 40 characters: at 40 it goes straight to
        // the agent, at 39 an enrichment request is tried first.
        QTest::newRow("link and 40 characters") << QString(40, QLatin1Char('r')) << QStringLiteral("https://x.example") << 0;
        QTest::newRow("link and 39 characters") << QString(39, QLatin1Char('r')) << QStringLiteral("https://x.example") << 1;
    }

    void smartEnrichment()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(int, requests);
        TaskItem t = task(QStringLiteral("a1"), text);
        if (!url.isEmpty())
            t.url = url;
        memo().applySyncedTasks({t});
        // An empty answer is not usable, so the row that does send a request ends with the agent
        // as well, and the log line below tells the two ways apart.
        reply(QJsonArray{});
        QCoro::waitFor(_enrich->runSmartTaskEnrichment(QStringLiteral("a1")));
        QCOMPARE(sentBatches().size(), requests);
        if (requests > 0)
            QVERIFY(capturedLog().contains(QStringLiteral(
                "[Enrich] Manual enrichment returned no usable result; falling back to agent investigation")));
    }

    void subtasksWithoutIdsAreTickedOneByOne()
    {
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("장보기"))});
        const QJsonObject noId1{{QStringLiteral("title"), QStringLiteral("one")}};
        const QJsonObject noId2{{QStringLiteral("title"), QStringLiteral("two")}};
        const QJsonObject blank{{QStringLiteral("title"), QString()}};
        const QJsonObject server{{QStringLiteral("id"), QStringLiteral("s9")}, {QStringLiteral("title"), QStringLiteral("three")}};
        // Two subtasks without ids, one with an empty title and one with an id from the server.
        // Three are kept.
        reply(QJsonArray{QJsonObject{{QStringLiteral("subtasks"), QJsonArray{noId1, noId2, blank, server}}}});
        QVERIFY(QCoro::waitFor(_enrich->enrichSingleTask(QStringLiteral("a1"))));
        const QList<SubTask> subs = *current(QStringLiteral("a1")).subtasks;
        QCOMPARE(subs.size(), 3);
        const QString stamp = QStringLiteral("sub_") + QString::number(_now.toMSecsSinceEpoch());
        QCOMPARE(subs[0].id, stamp);
        // Both ids are made in the same millisecond, so the second gets a suffix. With equal ids,
        // toggleSubtask() could not tell the two apart.
        QCOMPARE(subs[1].id, stamp + QStringLiteral("_2"));
        QCOMPARE(subs[2].id, QStringLiteral("s9"));

        const auto ticks = [&] {
            QList<bool> out;
            // The task is held in a local because the loop below refers into it. Looping over the
            // temporary directly would leave the reference without an object.
            const TaskItem task = current(QStringLiteral("a1"));
            for (const SubTask &s : *task.subtasks)
                out << s.isCompleted;
            return out;
        };
        _enrich->toggleSubtask(QStringLiteral("a1"), subs[1].id);
        QCOMPARE(ticks(), (QList<bool>{false, true, false}));
        // A second call undoes the first, so this is a switch and not a one-way mark.
        _enrich->toggleSubtask(QStringLiteral("a1"), subs[1].id);
        QCOMPARE(ticks(), (QList<bool>{false, false, false}));
        // Unknown task or subtask: nothing changes.
        _enrich->toggleSubtask(QStringLiteral("gone"), subs[0].id);
        _enrich->toggleSubtask(QStringLiteral("a1"), QStringLiteral("nope"));
        QCOMPARE(ticks(), (QList<bool>{false, false, false}));
    }

    void linkAnalysis_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("deadline");
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("urlInfo");
        // Stands for "the value from before the analysis" in the rows. The columns are plain
        // integers so that they can hold it beside the enum values.
        const int keep = -1;
        QTest::newRow("everything")
            << QJsonValue(modelReply(QStringLiteral(
                   R"({"summary":"과제 안내","deadline":"2024-03-20","category":"classwork","priority":"urgent","additionalInfo":"PDF 제출","correctedText":"알고리즘 과제 제출"})")))
            << QStringLiteral("알고리즘 과제 제출") << QDate(2024, 3, 20) << int(TaskPriority::urgent)
            << int(TaskCategory::classwork) << QStringLiteral("과제 안내\nPDF 제출");
        // The string "null", an unknown category and an unclear priority all mean no change, and
        // so does an empty corrected text. With no additional information the link info is the
        // summary alone, without a line break after it.
        QTest::newRow("unclear priority, null deadline, unknown category")
            << QJsonValue(modelReply(QStringLiteral(
                   R"({"summary":"s","deadline":"null","category":"hobby","priority":"unclear","additionalInfo":"","correctedText":""})")))
            << QStringLiteral("과제 링크") << QDate() << keep << keep << QStringLiteral("s");
        QTest::newRow("a failed reading keeps all but the link info")
            << QJsonValue(modelReply(QString())) << QStringLiteral("과제 링크") << QDate() << keep << keep
            << QStringLiteral("URL 분석에 실패했습니다.");
    }

    void linkAnalysis()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, text);
        QFETCH(QDate, deadline);
        QFETCH(int, priority);
        QFETCH(int, category);
        QFETCH(QString, urlInfo);
        // This client is a single instance shared by the whole run and has its own base URL, while
        // the server is new for each test, so the address has to be set again here.
        ZarvoApiClient::instance().setBaseUrl(_server->baseUrl());
        TaskItem t = task(QStringLiteral("a1"), QStringLiteral("과제 링크"));
        // Starting values that the full answer replaces with others, so both a changed and an
        // unchanged field can be recognised.
        t.priority = TaskPriority::someday;
        t.category = TaskCategory::personal;
        memo().applySyncedTasks({t});
        // Analysis answers are queued under their own key, apart from the enrichment path.
        script().push(QStringLiteral("gemini-service.analyzeUrl"), answer);
        const QString link = QStringLiteral("https://lms.example/a/1");
        const QMap<QString, QString> out = QCoro::waitFor(_enrich->analyzeTaskUrl(QStringLiteral("a1"), link));
        QVERIFY(!_enrich->analyzingUrl());
        // The result has a summary entry even if the reading failed, so a caller can look it up in
        // either case.
        QVERIFY(out.contains(QStringLiteral("summary")));
        const TaskItem after = current(QStringLiteral("a1"));
        QCOMPARE(after.displayText, text);
        // Compares the day only; a task without a deadline is represented by a null date.
        QCOMPARE(after.deadline ? after.deadline->date() : QDate(), deadline);
        QCOMPARE(int(after.priority), priority < 0 ? int(TaskPriority::someday) : priority);
        QCOMPARE(int(after.category), category < 0 ? int(TaskCategory::personal) : category);
        // The link is stored on the task even when the analysis failed, together with the failure
        // text as its info.
        QCOMPARE(after.url.value_or(QString()), link);
        QCOMPARE(after.urlInfo.value_or(QString()), urlInfo);
    }

    void linkAnalysisOfAGoneTaskChangesNothing()
    {
        ZarvoApiClient::instance().setBaseUrl(_server->baseUrl());
        memo().applySyncedTasks({task(QStringLiteral("a1"), QStringLiteral("과제"))});
        script().push(QStringLiteral("gemini-service.analyzeUrl"),
                      QJsonValue(modelReply(QStringLiteral(R"({"summary":"s","correctedText":"new"})"))));
        const QMap<QString, QString> out =
            QCoro::waitFor(_enrich->analyzeTaskUrl(QStringLiteral("gone"), QStringLiteral("https://x.example")));
        // The caller still gets the reading when the task is not in the list. Only the writing
        // back is left out, so a1 keeps its text and gets no link.
        QCOMPARE(out.value(QStringLiteral("summary")), QStringLiteral("s"));
        QCOMPARE(current(QStringLiteral("a1")).displayText, QStringLiteral("과제"));
        QVERIFY(!current(QStringLiteral("a1")).url);
    }
};

// Runs the tests with an event loop but without a GUI, which the awaited network requests need.
// The generated file is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestEnrichment)
#include "test_enrichment.moc"
