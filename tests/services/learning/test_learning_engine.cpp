/*
 * Checks how a learning engine turns recorded user events into a JSON profile and a Markdown
 * playbook, in memory and on disk. The engine tests build an engine over a temporary documents
 * folder, record events and then read either the live profile or the written files. Time comes
 * from a settable clock, so a test moves it by assigning one member before the next record call.
 * The profile reaches the disk after a short delay, so the tests poll for it, flush, or destroy
 * the engine before reading the file. Other tests hand profiles straight to the playbook renderer,
 * without an engine.
 */
#include "services/ai/agent_service.h"
#include "test_paths.h"
#include "services/learning/learning_engine_service.h"
#include "services/learning/learning_playbook.h"
#include "test_helpers.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

namespace {

// The texts used here carry no offset, so Qt reads them as local time. Hour and weekday checks
// therefore hold in whatever time zone the tests run.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// A file that cannot be opened gives the same empty array as an empty file, so callers that must
// tell the two apart check QFile::exists as well.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, because tests plant files before an engine has made its
// directory. QVERIFY leaves the function with a plain return, so this helper has to return void.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Parses the fixture anew on each call, so a test can remove or replace sections in its own copy
// without affecting others.
QJsonObject fixtureProfile()
{
    return QJsonDocument::fromJson(readFile(TestPaths::fixtures() + QStringLiteral("/learning_profile.json"))).object();
}

// A missing section or key reads as 0, so a comparison with 0 does not prove that the key exists.
// The number passes through double, which is exact for integers up to 2^53.
qint64 intAt(const QJsonObject &o, const QString &section, const QString &key)
{
    return qint64(o.value(section).toObject().value(key).toDouble());
}

} // namespace

// Qt Test runs each private slot as a test, except the init and cleanup hooks and the slots ending
// in _data, which supply the rows for the test of the same name. A test with rows runs once per
// row, with init and cleanup around each.
class TestLearningEngine : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary folder of the current test; replacing or destroying it deletes the folder
    // with its files.
    std::unique_ptr<QTemporaryDir> _root;
    // The time that the engine sees. The clock source reads it on each call, so an assignment
    // takes effect at once, even for an engine that is already running.
    QDateTime _now;

    // Built on each call rather than stored, because the documents root changes with every test
    // and also inside the batch comparison.
    QString learningDir() const { return AppPaths::documentsDir() + QStringLiteral("/Zarvo/learning"); }
    QString profilePath() const { return learningDir() + QStringLiteral("/zarvo_profile.json"); }
    QString playbookPath() const { return learningDir() + QStringLiteral("/zarvo_playbook.md"); }

    // The flush delay is cut to 40 ms before init so that polling checks finish quickly. It is
    // still long enough for a test to see that the profile is not written within the recording
    // call itself.
    std::unique_ptr<LearningEngineService> makeEngine()
    {
        auto engine = std::make_unique<LearningEngineService>();
        engine->timings().flushMs = 40;
        engine->init();
        return engine;
    }

    // Gives an empty object when the file is missing or is not a JSON object, so counters read
    // from it through intAt come out as 0.
    QJsonObject profileOnDisk() const { return QJsonDocument::fromJson(readFile(profilePath())).object(); }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }
    void cleanupTestCase() { stopLogCapture(); }

    // Gives each test and each data row a fresh folder, the same start time and an empty log.
    // Expected values across the tests depend on this start time, a Tuesday at 10:00.
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        AppPaths::setRootForTests(_root->path());
        _now = at(QStringLiteral("2024-03-05T10:00:00"));
        Clock::setSource([this] { return _now; });
        // Capture runs for the whole test case, so without this a log check could match a line
        // from an earlier test.
        capturedLog().clear();
    }

    // Runs after the test function has returned, so an engine held in a local variable is already
    // gone and its last write went to the temporary root, not to the restored one.
    void cleanup()
    {
        Clock::setSource({});
        AppPaths::setRootForTests(QString());
    }

    void newInstallWritesThePlaybookAtOnceAndTheProfileAfterTheFirstEvent()
    {
        auto engine = makeEngine();
        // The playbook is written on another thread, so its arrival has to be polled for.
        QTRY_VERIFY(QFile::exists(playbookPath()));
        QVERIFY(!QFile::exists(profilePath()));
        QVERIFY(engine->playbook().contains(QStringLiteral("- 아직 충분한 데이터가 없습니다. (수집 중)")));
        QVERIFY(capturedLog().contains(QStringLiteral("[LearningEngine] ready — events=0, dir=") + learningDir()));

        engine->recordSessionFocused();
        QVERIFY(engine->flushPending());
        // Recording only schedules the profile write. Checked before control returns to the event
        // loop, the file must still be absent; the next line then waits for the delayed write.
        QVERIFY(!QFile::exists(profilePath()));
        QTRY_VERIFY(QFile::exists(profilePath()));

        const QJsonObject p = profileOnDisk();
        QCOMPARE(p.value(QStringLiteral("schemaVersion")).toString(), QStringLiteral("v1.0.0"));
        QCOMPARE(intAt(p, QStringLiteral("totals"), QStringLiteral("todosCreated")), 0);
        const QJsonObject patterns = p.value(QStringLiteral("patterns")).toObject();
        QCOMPARE(patterns.value(QStringLiteral("hourly")).toArray().size(), 24);
        QCOMPARE(patterns.value(QStringLiteral("weekday")).toArray().size(), 7);
        // A focus event enters the recent list although it raises none of the task counters, so
        // one entry beside zero created tasks is right.
        QCOMPARE(p.value(QStringLiteral("recentEvents")).toArray().size(), 1);
        // Written with two-space indentation, the known keys in their order.
        const QByteArray text = readFile(profilePath());
        // Compares raw bytes, because QJsonObject sorts its keys and a parsed copy would lose the
        // order in the file. A plain QJsonDocument dump would put appVersion before schemaVersion.
        QVERIFY(text.startsWith("{\n  \"schemaVersion\": \"v1.0.0\",\n  \"appVersion\": \"4.0.2\",\n  \"createdAt\""));
        QVERIFY(text.indexOf("\"totals\"") < text.indexOf("\"patterns\""));
        QVERIFY(text.indexOf("\"rewards\"") < text.indexOf("\"recentEvents\""));
    }

    // Both files hold what the user typed or did, so group and others must have neither read nor
    // write permission. flushNow returns after both writes, so permissions can be read without
    // polling.
    void filesAreReadableByTheUserOnly()
    {
        auto engine = makeEngine();
        engine->recordChatSent(QStringLiteral("hello there"));
        engine->flushNow();
        for (const QString &path : {profilePath(), playbookPath()}) {
            const auto perms = QFile::permissions(path);
            QVERIFY2(perms & QFileDevice::ReadOwner, qPrintable(path));
            QVERIFY2(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                | QFileDevice::WriteOther)),
                     qPrintable(path));
        }
    }

    // The logged column tells a parse error from a wrong shape: "[1, 2]" is valid JSON, so no
    // parse failure is logged, yet it is not an object and is set aside like the others.
    void unusableProfileIsKeptAsideAndReset_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("logged");
        QTest::newRow("broken JSON") << QByteArray("{\"totals\": {") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("a JSON list") << QByteArray("[1, 2]") << false;
    }

    void unusableProfileIsKeptAsideAndReset()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, logged);
        writeFile(profilePath(), content);
        auto engine = makeEngine();
        QCOMPARE(engine->totalEventCount(), 0);
        QCOMPARE(engine->profile()->value(QStringLiteral("schemaVersion")).toString(), QStringLiteral("v1.0.0"));
        // The middle of the line is the parser's own message, so only its fixed start and end are
        // compared.
        const bool parseLine = std::any_of(capturedLog().cbegin(), capturedLog().cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("[LearningEngine] profile parse failed: "))
                   && line.endsWith(QStringLiteral(" — resetting"));
        });
        QCOMPARE(parseLine, logged);
        // The name of the copy ends in a varying suffix, hence the wildcard. There must be exactly
        // one copy, holding the original bytes unchanged, so that nothing the user had is lost by
        // the reset.
        const QStringList aside = QDir(learningDir()).entryList({QStringLiteral("zarvo_profile.json.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(learningDir() + QLatin1Char('/') + aside.first()), content);
    }

    // Loading adds a missing object section but does not fill in a missing schemaVersion. The
    // total of 33 events carried by the fixture has to survive the migration.
    void migrationAddsMissingSectionsOnly()
    {
        QJsonObject old = fixtureProfile();
        old.remove(QStringLiteral("keywordWeights"));
        old.remove(QStringLiteral("schemaVersion"));
        writeFile(profilePath(), QJsonDocument(old).toJson());
        auto engine = makeEngine();
        QVERIFY(engine->profile()->value(QStringLiteral("keywordWeights")).isObject());
        QVERIFY(!engine->profile()->contains(QStringLiteral("schemaVersion")));
        QCOMPARE(engine->profile()->value(QStringLiteral("appVersion")).toString(), QStringLiteral("4.0.2"));
        QCOMPARE(engine->totalEventCount(), 33);
    }

    // Init keeps a playbook found on disk, even one that was not rendered by the engine. The first
    // recorded event renders a new text, which replaces the old one in memory at once and on disk
    // a little later.
    void existingPlaybookIsTakenUnchangedThenReplacedByTheFirstEvent()
    {
        writeFile(playbookPath(), QByteArrayLiteral("my own notes\n"));
        auto engine = makeEngine();
        QCOMPARE(engine->playbook(), QStringLiteral("my own notes\n"));
        engine->recordSessionFocused();
        QVERIFY(engine->playbook().startsWith(QStringLiteral("# Zarvo AI 사용자 맞춤 플레이북\n")));
        QTRY_COMPARE(QString::fromUtf8(readFile(playbookPath())), engine->playbook());
    }

    // The files are written on a thread of their own: an event is recorded
    // while the disk has not yet taken the last write, the writes land in
    // the order they were asked for, and a flush or the engine's end waits
    // for every one of them.
    void aSlowDiskHoldsNeitherTheEventsNorTheOrder_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the disk answers") << QStringLiteral("answers");
        QTest::newRow("flushed meanwhile") << QStringLiteral("flush");
        QTest::newRow("the engine goes meanwhile") << QStringLiteral("goes");
    }

    void aSlowDiskHoldsNeitherTheEventsNorTheOrder()
    {
        QFETCH(QString, end);
        auto engine = makeEngine();
        // Waits until the playbook write started by init is done, so that the replacement writer
        // installed below sees only writes caused by the recorded events.
        QTRY_VERIFY(!engine->flushPending());
        // Starts with no permits, so each write blocks in acquire until the test releases some.
        // That stands in for a disk that does not answer.
        QSemaphore disk;
        // Counts writes blocked on the semaphore. It is atomic because the writer thread changes
        // it while the test thread polls it.
        std::atomic<int> waiting{0};
        std::mutex mutex;
        QList<QPair<QString, QByteArray>> written; // guarded by mutex
        // The replacement writer reports failure by returning the error text and success by
        // returning an empty string.
        engine->setFileWriteForTests([&](const QString &path, const QByteArray &bytes) {
            ++waiting;
            disk.acquire();
            --waiting;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return file.errorString();
            // The entry is added after the bytes are in the file, so the list shows the order in
            // which writes landed rather than the order of the requests.
            std::lock_guard lock(mutex);
            written.append({path, bytes});
            return QString();
        });

        // The first event redistills the playbook at once: its write waits
        // for the disk while the next events are recorded.
        engine->recordChatSent(QStringLiteral("first"));
        // Makes sure a write is really stuck before more events come. If recording waited for the
        // disk, the next calls would never return, since the permits are released further down on
        // this same thread.
        QTRY_COMPARE(waiting.load(), 1);
        engine->recordChatSent(QStringLiteral("second"));
        engine->recordChatSent(QStringLiteral("third"));
        QCOMPARE(intAt(*engine->profile(), QStringLiteral("totals"), QStringLiteral("chatMessages")), 3);

        // One hundred permits are far more than the few writes of this test need, so none of them
        // blocks from here on.
        disk.release(100);
        if (end == QLatin1String("answers")) {
            QTRY_VERIFY(!engine->flushPending());
        } else if (end == QLatin1String("flush")) {
            engine->flushNow();
            QVERIFY(!engine->flushPending());
        } else {
            // Destroying the engine must finish the outstanding writes before it returns, because
            // the file is read directly afterwards without polling.
            engine.reset();
        }
        QCOMPARE(intAt(profileOnDisk(), QStringLiteral("totals"), QStringLiteral("chatMessages")), 3);
        std::lock_guard lock(mutex);
        QVERIFY(!written.isEmpty());
        // The first event renders the playbook at once while the profile waits for its flush
        // delay, so the playbook is the write that met the stalled disk.
        QCOMPARE(written.first().first, playbookPath());
        // Starting at -1 lets any first count pass. Repeated counts are allowed, but 3 followed by
        // 1 would fail, and the final comparison with 3 also fails when no profile was written at
        // all.
        qint64 last = -1;
        for (const auto &[path, bytes] : std::as_const(written)) {
            if (path != profilePath())
                continue;
            const qint64 count = intAt(QJsonDocument::fromJson(bytes).object(), QStringLiteral("totals"),
                                       QStringLiteral("chatMessages"));
            QVERIFY2(count >= last, "an older profile landed after a newer one");
            last = count;
        }
        QCOMPARE(last, 3);
    }

    // With 81 events and room for 80, "message 0" is dropped from the front, so the list is oldest
    // first and begins with "message 1".
    void recentEventsAreCappedAtEighty()
    {
        auto engine = makeEngine();
        for (int i = 0; i < 81; ++i)
            engine->recordChatSent(QStringLiteral("message %1").arg(i));
        const QJsonArray events = engine->profile()->value(QStringLiteral("recentEvents")).toArray();
        QCOMPARE(events.size(), 80);
        QCOMPARE(events.first().toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("message 1"));
    }

    // Weekday slots run from Monday at 0 to Sunday at 6, and hour slots from 0 to 23. Sunday at
    // 23:30 fills the last of both, where an index off by one would show.
    void eventOnSundayNightFillsTheLastSlots()
    {
        auto engine = makeEngine();
        _now = at(QStringLiteral("2024-03-10T23:30:00")); // a Sunday
        engine->recordVoiceTurn();
        const QJsonObject patterns = engine->profile()->value(QStringLiteral("patterns")).toObject();
        QCOMPARE(patterns.value(QStringLiteral("hourly")).toArray().at(23).toInt(), 1);
        QCOMPARE(patterns.value(QStringLiteral("weekday")).toArray().at(6).toInt(), 1);
    }

    // Whole minutes are counted and the rest is cut off: 25:59 gives 25, not 26. A period of 50
    // seconds gives 0 minutes and is not counted as a session either.
    void focusedTime_data()
    {
        QTest::addColumn<QString>("blurAt");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("sessions");
        QTest::newRow("50 seconds") << QStringLiteral("2024-03-05T10:00:50") << 0 << 0;
        QTest::newRow("25 minutes 59") << QStringLiteral("2024-03-05T10:25:59") << 25 << 1;
    }

    void focusedTime()
    {
        QFETCH(QString, blurAt);
        QFETCH(int, minutes);
        QFETCH(int, sessions);
        auto engine = makeEngine(); // init starts the focused period at 10:00:00
        engine->recordSessionFocused();
        // Moving the clock between focus and blur sets the length of the period. With a single
        // period, the longest streak equals the total.
        _now = at(blurAt);
        engine->recordSessionBlurred();
        const QJsonObject p = *engine->profile();
        QCOMPARE(intAt(p, QStringLiteral("session"), QStringLiteral("totalActiveMinutes")), minutes);
        QCOMPARE(intAt(p, QStringLiteral("session"), QStringLiteral("totalSessions")), sessions);
        QCOMPARE(intAt(p, QStringLiteral("session"), QStringLiteral("longestStreakMinutes")), minutes);
    }

    // The entries column is the size of the whole table, so it catches words that should have been
    // dropped. In the second row x, y and the 17-character word are ignored and only the
    // 16-character one counts. In the third, "report" and the Korean noun remain, which makes two.
    void keywords_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("entries");
        QTest::newRow("cases and separators") << QStringLiteral("Zarvo, ZARVO; zarvo!") << QStringLiteral("zarvo") << 3 << 1;
        QTest::newRow("single letters and 17 characters")
            << QStringLiteral("x y abcdefghijklmnopq abcdefghijklmnop") << QStringLiteral("abcdefghijklmnop") << 1 << 1;
        QTest::newRow("stop words") << QStringLiteral("the report and 그리고 보고서") << QStringLiteral("보고서") << 1 << 2;
        QTest::newRow("typographic quotes and ideographic space")
            << QStringLiteral("\u201Cgrant\u201D\u3000(grant)") << QStringLiteral("grant") << 2 << 1;
    }

    void keywords()
    {
        QFETCH(QString, message);
        QFETCH(QString, word);
        QFETCH(int, count);
        QFETCH(int, entries);
        auto engine = makeEngine();
        engine->recordChatSent(message);
        const QJsonObject weights = engine->profile()->value(QStringLiteral("keywordWeights")).toObject();
        QCOMPARE(weights.value(word).toInt(), count);
        QCOMPARE(weights.size(), entries);
    }

    // The numbers are padded to two digits and all words differ, so the table size equals the
    // number of words taken: word00 to word19 of the 30.
    void onlyTheFirstTwentyKeywordsOfAMessageCount()
    {
        auto engine = makeEngine();
        QStringList words;
        for (int i = 0; i < 30; ++i)
            words << QStringLiteral("word%1").arg(i, 2, 10, QLatin1Char('0'));
        engine->recordChatSent(words.join(QLatin1Char(' ')));
        const QJsonObject weights = engine->profile()->value(QStringLiteral("keywordWeights")).toObject();
        QCOMPARE(weights.size(), 20);
        QVERIFY(weights.contains(QStringLiteral("word19")));
        QVERIFY(!weights.contains(QStringLiteral("word20")));
    }

    // The table may hold 400 words; the 401st triggers pruning down to the 300 heaviest. The new
    // word has weight 1, below the 2 and 5 of the others, so it is dropped in the same call that
    // added it.
    void keywordTableIsPrunedFromOverFourHundredToThreeHundred()
    {
        QJsonObject profile = fixtureProfile();
        QJsonObject weights;
        // Exactly 300 words weigh 5, so the cut falls between kw299 and kw300 and does not depend
        // on how equal weights are ordered.
        for (int i = 0; i < 400; ++i)
            weights.insert(QStringLiteral("kw%1").arg(i, 3, 10, QLatin1Char('0')), i < 300 ? 5 : 2);
        profile.insert(QStringLiteral("keywordWeights"), weights);
        writeFile(profilePath(), QJsonDocument(profile).toJson());
        auto engine = makeEngine();
        engine->recordChatSent(QStringLiteral("brandnew"));
        weights = engine->profile()->value(QStringLiteral("keywordWeights")).toObject();
        QCOMPARE(weights.size(), 300);
        QVERIFY(!weights.contains(QStringLiteral("brandnew")));
        QVERIFY(weights.contains(QStringLiteral("kw299")));
        QVERIFY(!weights.contains(QStringLiteral("kw300")));
    }

    // The rows sit on both sides of each limit. Up to 60 minutes late still earns 1.0, from 61
    // minutes 0.3, and at 48 hours the reward turns to -0.3. Without a deadline the reward is 0.5.
    // Only the negative case counts as late.
    void completionRewards_data()
    {
        QTest::addColumn<QString>("completedAt");
        QTest::addColumn<bool>("hasDeadline");
        QTest::addColumn<double>("reward");
        QTest::addColumn<int>("onTime");
        QTest::addColumn<int>("late");
        const QString deadline = QStringLiteral("2024-03-05T09:00:00");
        QTest::newRow("before the deadline") << QStringLiteral("2024-03-05T08:00:00") << true << 1.0 << 1 << 0;
        QTest::newRow("60 minutes late") << QStringLiteral("2024-03-05T10:00:00") << true << 1.0 << 1 << 0;
        QTest::newRow("61 minutes late") << QStringLiteral("2024-03-05T10:01:00") << true << 0.3 << 1 << 0;
        QTest::newRow("47 hours late") << QStringLiteral("2024-03-07T08:00:00") << true << 0.3 << 1 << 0;
        QTest::newRow("two days late") << QStringLiteral("2024-03-07T09:00:00") << true << -0.3 << 0 << 1;
        QTest::newRow("no deadline") << QStringLiteral("2024-03-07T09:00:00") << false << 0.5 << 1 << 0;
    }

    void completionRewards()
    {
        QFETCH(QString, completedAt);
        QFETCH(bool, hasDeadline);
        QFETCH(double, reward);
        QFETCH(int, onTime);
        QFETCH(int, late);
        auto engine = makeEngine();
        // The completion time is not a parameter of the record call; the engine takes it from the
        // clock, so the clock must be set first.
        _now = at(completedAt);
        std::optional<QDateTime> deadline;
        if (hasDeadline)
            deadline = at(QStringLiteral("2024-03-05T09:00:00"));
        engine->recordTodoCompleted(QStringLiteral("보고서 제출"), QStringLiteral("긴급"), QStringLiteral("classwork"), deadline);
        const QJsonObject p = *engine->profile();
        const QJsonObject event = p.value(QStringLiteral("recentEvents")).toArray().last().toObject();
        QCOMPARE(event.value(QStringLiteral("reward")).toDouble(), reward);
        // The onTime flag follows the sign of the reward, so a task finished 47 hours late with a
        // reward of 0.3 is still marked as on time.
        QCOMPARE(event.value(QStringLiteral("data")).toObject().value(QStringLiteral("onTime")).toBool(), reward > 0);
        QCOMPARE(intAt(p, QStringLiteral("rewards"), QStringLiteral("completedOnTime")), onTime);
        QCOMPARE(intAt(p, QStringLiteral("rewards"), QStringLiteral("completedLate")), late);
        QCOMPARE(p.value(QStringLiteral("patterns")).toObject().value(QStringLiteral("completionByPriority")).toObject()
                     .value(QStringLiteral("긴급")).toInt(),
                 1);
    }

    // After 25 ok results in a row the weight of the action is exactly 1.0, its upper limit.
    void actionWeightStopsAtOne()
    {
        auto engine = makeEngine();
        for (int i = 0; i < 25; ++i)
            engine->recordAgentAction(QStringLiteral("addMemo"), QStringLiteral("ok"));
        QCOMPARE(engine->profile()->value(QStringLiteral("actionWeights")).toObject().value(QStringLiteral("addMemo")).toDouble(),
                 1.0);
    }

    // The ellipsis comes on top of the limit, so a cut text of 60 has 61 characters. Runs of white
    // space become one space and the ends are trimmed.
    void shortText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        const QString sixty(60, QLatin1Char('a'));
        QTest::newRow("61 characters") << sixty + QLatin1Char('b') << 60 << sixty + QChar(0x2026);
        QTest::newRow("60 characters") << sixty << 60 << sixty;
        QTest::newRow("line breaks") << QStringLiteral("  one\r\n two\t\tthree \n") << 60 << QStringLiteral("one two three");
        // The emoji takes two UTF-16 units, so a cut at 4 would leave half of it behind. That half
        // is dropped as well, leaving "abc" and the ellipsis.
        QTest::newRow("surrogate pair at the cut")
            << QStringLiteral("abc") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z") << 4
            << QStringLiteral("abc") + QChar(0x2026);
    }

    void shortText()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(LearningEngineService::_short(text, max), expected);
    }

    // Each browser run records two events, first browserAgent and then connectorUsed. The use
    // counter adds up over the runs, while lastDetail keeps the text of the latest one.
    void browserRunsCountAsConnectorUse()
    {
        auto engine = makeEngine();
        engine->recordBrowserAgent(QStringLiteral("open the grant site"));
        engine->recordBrowserAgent(QStringLiteral("check the inbox"));
        const QJsonObject p = *engine->profile();
        QCOMPARE(intAt(p, QStringLiteral("totals"), QStringLiteral("browserAgentRuns")), 2);
        const QJsonObject browser =
            p.value(QStringLiteral("connectors")).toObject().value(QStringLiteral("browser")).toObject();
        QCOMPARE(browser.value(QStringLiteral("uses")).toInt(), 2);
        QCOMPARE(browser.value(QStringLiteral("lastDetail")).toString(), QStringLiteral("check the inbox"));
        QStringList types;
        for (const QJsonValue &e : p.value(QStringLiteral("recentEvents")).toArray())
            types << e.toObject().value(QStringLiteral("type")).toString();
        QCOMPARE(types, (QStringList{QStringLiteral("browserAgent"), QStringLiteral("connectorUsed"),
                                     QStringLiteral("browserAgent"), QStringLiteral("connectorUsed")}));
    }

    // A focus event triggers the first rendering without raising the event total, hence "events:
    // 0". The next 24 voice turns leave the text alone and the 25th renders again. The 26th
    // changes nothing; after a full hour the 27th renders although only two events have come
    // since.
    void playbookIsRenderedEveryTwentyFiveEventsOrHour()
    {
        auto engine = makeEngine();
        engine->recordSessionFocused(); // the first event after start renders
        const QString first = engine->playbook();
        QVERIFY(first.contains(QStringLiteral(" · events: 0 -->")));
        for (int i = 0; i < 24; ++i)
            engine->recordVoiceTurn();
        QCOMPARE(engine->playbook(), first);
        engine->recordVoiceTurn();
        QVERIFY(engine->playbook().contains(QStringLiteral(" · events: 25 -->")));
        engine->recordVoiceTurn();
        QVERIFY(engine->playbook().contains(QStringLiteral(" · events: 25 -->")));
        _now = _now.addSecs(3600);
        engine->recordVoiceTurn();
        QVERIFY(engine->playbook().contains(QStringLiteral(" · events: 27 -->")));
    }

    // Recorded one at a time, 60 tasks would render at 25 and 50 and leave the playbook saying 50.
    // The batch renders once at its end, so it says 60 and no event remains pending.
    void aBatchOfNewTasksRedistilsOnceAtItsEnd()
    {
        auto engine = makeEngine();
        // Uses up the rendering that the first event after start brings, so the batch begins with
        // a fresh count.
        engine->recordSessionFocused();
        QList<TaskItem> tasks;
        for (int i = 0; i < 60; ++i) {
            TaskItem t;
            t.id = QString::number(i);
            t.rawText = t.displayText = QStringLiteral("task %1").arg(i);
            tasks << t;
        }
        engine->recordTodosCreated(tasks);
        // One rendering after the whole batch: it counts every event of it.
        QVERIFY2(engine->playbook().contains(QStringLiteral(" · events: 60 -->")), qPrintable(engine->playbook()));
        QCOMPARE(engine->pendingEvents(), 0);
        const QJsonObject totals = engine->profile()->value(QStringLiteral("totals")).toObject();
        QCOMPARE(totals.value(QStringLiteral("todosCreated")).toInt(), 60);
        const QJsonArray events = engine->profile()->value(QStringLiteral("recentEvents")).toArray();
        QCOMPARE(events.last().toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("task 59"));
    }

    // A pasted page brings thousands of new tasks in one batch: the batch
    // leaves the profile exactly as one record per task would.
    void aBatchLeavesTheSameProfileAsOneRecordPerTask_data()
    {
        // The rows vary how much of the 80-entry event list the batch replaces. With 70 earlier
        // events and 30 tasks, the 20 oldest go and 50 earlier ones stay ahead of the tasks; from
        // 80 tasks on, no earlier event remains.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("before"); // events already in the profile
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("fewer than kept, onto earlier events") << 30 << 70;
        QTest::newRow("exactly the events kept") << 80 << 0;
        QTest::newRow("one more than kept") << 81 << 5;
        QTest::newRow("a pasted page") << 2500 << 80;
    }

    void aBatchLeavesTheSameProfileAsOneRecordPerTask()
    {
        QFETCH(int, count);
        QFETCH(int, before);
        QList<TaskItem> tasks;
        for (int i = 0; i < count; ++i) {
            TaskItem t;
            t.id = QString::number(i);
            // The double spaces and the tab make sure the batch path shortens the text in the same
            // way as the single path; the last check expects them collapsed to single spaces.
            t.rawText = t.displayText = QStringLiteral("task  %1\twith   spaces").arg(i);
            // Cycles through all categories and priorities and gives every third task a deadline,
            // so each counter that a new task can touch is compared between the two paths.
            t.category = TaskCategory(i % kTaskCategoryCount);
            t.priority = TaskPriority(i % kTaskPriorityCount);
            if (i % 3 == 0)
                t.deadline = _now.addDays(i % 7);
            tasks << t;
        }
        // Runs the same events through a new engine in a folder of its own. The clock stands still
        // between both runs, so the timestamps agree and the two profiles can be compared as a
        // whole.
        const auto recordedBy = [&](bool batch) {
            QTemporaryDir root;
            AppPaths::setRootForTests(root.path());
            auto engine = makeEngine();
            for (int i = 0; i < before; ++i)
                engine->recordChatSent(QStringLiteral("earlier %1").arg(i));
            if (batch) {
                engine->recordTodosCreated(tasks);
            } else {
                for (const TaskItem &t : std::as_const(tasks))
                    engine->recordTodoCreated(t);
            }
            // Copies the profile, since the pointer belongs to the engine that is destroyed on the
            // next line.
            const QJsonObject profile = *engine->profile();
            // The engine has to go while its own root is still set and its folder still exists,
            // because its destructor writes the pending files.
            engine.reset();
            AppPaths::setRootForTests(_root->path());
            return profile;
        };
        const QJsonObject one = recordedBy(false);
        const QJsonObject batch = recordedBy(true);
        QCOMPARE(batch, one);
        QCOMPARE(intAt(batch, QStringLiteral("totals"), QStringLiteral("todosCreated")), qint64(count));
        const QJsonArray events = batch.value(QStringLiteral("recentEvents")).toArray();
        QCOMPARE(events.size(), qMin(80, count + before));
        QCOMPARE(events.last().toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("task %1 with spaces").arg(count - 1));
    }

    // The time and the event count are passed in, so the text depends on fixed inputs alone. A
    // change to the start time in init, to the fixture or to the wording can require a new golden
    // file.
    void goldenPlaybookFromFixtureProfile()
    {
        const QString rendered = LearningPlaybook::render(fixtureProfile(), _now, 33);
        const QString golden = QString::fromUtf8(readFile(TestPaths::fixtures() + QStringLiteral("/learning_playbook_golden.md")));
        QCOMPARE(rendered, golden);
    }

    // Without data the rate is 0%, with no division by the zero tasks created. Some sections keep
    // their heading and show a placeholder line, while the peak weekday and the keyword heading
    // are left out.
    void newProfileRendering()
    {
        const QString text = LearningPlaybook::render(LearningEngineService::_emptyProfile(_now), _now, 0);
        QVERIFY(text.contains(QStringLiteral("- 총 할 일 생성: 0건 · 완료: 0건 · 완료율: 0%\n")));
        QVERIFY(text.contains(QStringLiteral("\n- 아직 충분한 데이터가 없습니다. (수집 중)\n")));
        QVERIFY(!text.contains(QStringLiteral("활동 피크 요일")));
        QVERIFY(!text.contains(QStringLiteral("### 자주 쓰는 키워드")));
        QVERIFY(text.contains(QStringLiteral("\n- 학습된 카테고리 없음 (자유 메모 위주로 수집 중)\n")));
        QVERIFY(text.contains(QStringLiteral("\n- 아직 학습된 액션 패턴 없음\n")));
        QVERIFY(text.contains(QStringLiteral("\n- 아직 커넥터 사용 기록 없음\n")));
        QVERIFY(text.contains(QStringLiteral("\n- (가이드라인이 충분히 학습되면 자동으로 채워집니다)\n")));
        QVERIFY(text.endsWith(QStringLiteral("외부로 자동 전송되지 않습니다.\n")));
    }

    // 2 of 3 is 66.7 and becomes 67; 1 of 8 is 12.5 and becomes 13. 5 done of 2 created would be
    // 250, so the rate is capped at 100.
    void completionRate_data()
    {
        QTest::addColumn<int>("created");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("rate");
        QTest::newRow("2 of 3") << 3 << 2 << QStringLiteral("67%");
        QTest::newRow("1 of 8 rounds half up") << 8 << 1 << QStringLiteral("13%");
        QTest::newRow("more done than made") << 2 << 5 << QStringLiteral("100%");
    }

    void completionRate()
    {
        QFETCH(int, created);
        QFETCH(int, done);
        QFETCH(QString, rate);
        QJsonObject profile = LearningEngineService::_emptyProfile(_now);
        QJsonObject totals = profile.value(QStringLiteral("totals")).toObject();
        totals.insert(QStringLiteral("todosCreated"), created);
        totals.insert(QStringLiteral("todosCompleted"), done);
        profile.insert(QStringLiteral("totals"), totals);
        // The label before the rate and the line break after it pin the whole number, so a longer
        // number containing the same digits would not match.
        QVERIFY(LearningPlaybook::render(profile, _now, 0).contains(QStringLiteral("완료율: ") + rate + QLatin1Char('\n')));
    }

    // Five on time with two deleted brings the praise, four on time does not. Three Korean chats
    // of four set the language line, two of four do not. The third row also has three Korean
    // chats, so its absent list leaves the language line out.
    void rewardAndLanguageGuidelines_data()
    {
        QTest::addColumn<int>("onTime");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("koreanChats");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QStringList>("absent");
        const QString good = QStringLiteral("잘 완수하는 편");
        const QString memo = QStringLiteral("\"임시 메모\"");
        const QString korean = QStringLiteral("기본 응답 언어는 한국어");
        QTest::newRow("5 on time, 2 deleted") << 5 << 2 << 0 << good << QStringList{memo, korean};
        QTest::newRow("4 on time, none deleted") << 4 << 0 << 2 << QString() << QStringList{good, memo, korean};
        QTest::newRow("more deleted than done") << 1 << 3 << 3 << memo << QStringList{good};
        QTest::newRow("3 of 4 chats in Korean") << 0 << 0 << 3 << korean << QStringList{good, memo};
    }

    void rewardAndLanguageGuidelines()
    {
        QFETCH(int, onTime);
        QFETCH(int, deleted);
        QFETCH(int, koreanChats);
        QFETCH(QString, present);
        QFETCH(QStringList, absent);
        QJsonObject profile = LearningEngineService::_emptyProfile(_now);
        // Replaces the whole rewards section with just these two keys, so the renderer also has to
        // cope with the missing others.
        profile.insert(QStringLiteral("rewards"), QJsonObject{{QStringLiteral("completedOnTime"), onTime},
                                                              {QStringLiteral("deletedWithoutComplete"), deleted}});
        QJsonArray events;
        for (int i = 0; i < 4; ++i) {
            const QString text = i < koreanChats ? QStringLiteral("보고서 %1").arg(i) : QStringLiteral("report %1").arg(i);
            events.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("chatSent")},
                                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("text"), text}}}});
        }
        profile.insert(QStringLiteral("recentEvents"), events);
        const QString text = LearningPlaybook::render(profile, _now, 0);
        // A row with no expected guideline checks only that the listed ones are absent.
        if (!present.isEmpty())
            QVERIFY2(text.contains(present), qPrintable(text));
        for (const QString &a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a));
    }

    // Covers the ranking and date helpers. Equal values rank by lower index: in 3, 5, 0, 5, 1 the
    // two fives at 1 and 3 come first, then the 3 at 0. Zeros are left out, so an all-zero list
    // has no peak. A text that is not a date comes back unchanged.
    void rankingSteps()
    {
        QCOMPARE(LearningPlaybook::peakIndices({3, 5, 0, 5, 1}, 3), (QList<int>{1, 3, 0}));
        QVERIFY(LearningPlaybook::peakIndices({0, 0, 0}, 3).isEmpty());
        QCOMPARE(LearningPlaybook::shortIso(QStringLiteral("2024-03-04T09:05:59.123")), QStringLiteral("2024-03-04 09:05"));
        QCOMPARE(LearningPlaybook::shortIso(QStringLiteral("soon")), QStringLiteral("soon"));
        // A connector the events never record still gets its guideline from a profile that holds it.
        QJsonObject profile = LearningEngineService::_emptyProfile(_now);
        profile.insert(QStringLiteral("connectors"),
                       QJsonObject{{QStringLiteral("gcal"), QJsonObject{{QStringLiteral("uses"), 2}}},
                                   {QStringLiteral("idle"), QJsonObject{{QStringLiteral("uses"), 0}}}});
        const QString text = LearningPlaybook::render(profile, _now, 0);
        QVERIFY(text.contains(QStringLiteral("- gcal — 2회\n")));
        QVERIFY(!text.contains(QStringLiteral("idle")));
        QVERIFY(text.contains(QStringLiteral("구글 캘린더에 자동 저장 제안")));
    }

    // The limit is inclusive: 4000 characters pass whole and 4001 are cut and marked as truncated.
    void playbookReachesThePromptsWholeUpToFourThousandCharacters_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("cut");
        QTest::newRow("4000") << 4000 << false;
        QTest::newRow("4001") << 4001 << true;
    }

    void playbookReachesThePromptsWholeUpToFourThousandCharacters()
    {
        QFETCH(int, length);
        QFETCH(bool, cut);
        // The last character differs from the rest, so losing just that one is noticed. No event
        // is recorded, so the engine hands on the planted text as it is.
        const QString body = QString(length - 1, QLatin1Char('p')) + QLatin1Char('q');
        writeFile(playbookPath(), body.toUtf8());
        auto engine = makeEngine();
        AgentService agent(nullptr);
        agent.setPlaybookContext(engine->playbook());
        const QString block = agent._personalizationBlock();
        QCOMPARE(block.contains(body), !cut);
        QCOMPARE(block.contains(QStringLiteral("\n…(truncated)")), cut);
        QVERIFY(block.contains(body.left(4000)));
    }

    void writeFailureIsLoggedAndTheTextStays()
    {
        auto engine = makeEngine();
        // The folder is made after init, so loading is not affected and only the later write
        // fails. The failure must not cost the recorded event in memory, nor stop the playbook
        // from being written.
        QVERIFY(QDir().mkpath(profilePath())); // a folder where the file should go
        engine->recordChatSent(QStringLiteral("still here"));
        engine->flushNow();
        QVERIFY(std::any_of(capturedLog().cbegin(), capturedLog().cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("[LearningEngine] profile write failed: "));
        }));
        QCOMPARE(intAt(*engine->profile(), QStringLiteral("totals"), QStringLiteral("chatMessages")), 1);
        QVERIFY(QFile::exists(playbookPath()));
    }

    void pendingFlushIsWrittenWhenTheEngineGoes()
    {
        auto engine = makeEngine();
        // With a delay of one minute the timer cannot fire during the test, so the file found at
        // the end must come from the engine's destructor.
        engine->timings().flushMs = 60'000;
        engine->recordChatSent(QStringLiteral("last words"));
        QVERIFY(!QFile::exists(profilePath()));
        engine.reset();
        QCOMPARE(intAt(profileOnDisk(), QStringLiteral("totals"), QStringLiteral("chatMessages")), 1);
    }

    void recordingBeforeInitDoesNothing()
    {
        // Built directly, because makeEngine would call init. Until init there is no profile, and
        // record calls must neither create one nor schedule a write.
        LearningEngineService engine;
        engine.recordChatSent(QStringLiteral("early"));
        engine.recordTodoCompleted(QStringLiteral("x"), QStringLiteral("긴급"), QStringLiteral("general"), std::nullopt);
        QVERIFY(!engine.profile());
        QCOMPARE(engine.totalEventCount(), 0);
        QVERIFY(!engine.flushPending());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, while the polling checks still
// have an event loop that lets timers fire.
QTEST_GUILESS_MAIN(TestLearningEngine)
#include "test_learning_engine.moc"
