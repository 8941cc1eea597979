// The cycle list's rules without I/O: reading the stored list entry by
// entry, the merge with the back end's copy and the run results.

#include "test_helpers.h"

#include "services/cycles/cycle_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A fixed noon takes the place of the real clock, so expected run times do not depend on when the
// tests run.
const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0));

// A valid daily 09:00 cycle. Two calls with the same arguments are meant to describe the same
// cycle, which lets tests use one as the local copy and one as the back end's.
CycleTask local(const QString &id, const QString &name = QStringLiteral("Local"))
{
    CycleTask c = CycleTask::make(id, name, QStringLiteral("prompt ") + id, CycleFrequency::daily, 1,
                                  QStringLiteral("09:00"));
    c.createdAt = kNow.addDays(-3);
    // The first 09:00 after kNow: noon on 4 May is already past that day's run, so the next is on
    // 5 May.
    c.nextRunAt = QDateTime(QDate(2026, 5, 5), QTime(9, 0));
    return c;
}

QString text(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

class TestCycleStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TimeZoneScope> _zone;

private Q_SLOTS:
    // Local times are compared with UTC texts below, so the zone is fixed for the whole class and
    // not taken from the machine.
    void initTestCase() { _zone = std::make_unique<TimeZoneScope>("Asia/Seoul"); }
    void cleanupTestCase() { _zone.reset(); }

    void storedListSkipsOnlyTheBadEntries()
    {
        QJsonObject badDay = local(QStringLiteral("b")).toJson();
        badDay.insert(QStringLiteral("weekDay"), 9);
        // Two of the four entries are bad, one for its week day 9 and one for not being an object.
        // The good ones on either side must survive in their order.
        const QJsonArray stored{local(QStringLiteral("a")).toJson(), badDay, 5, local(QStringLiteral("c")).toJson()};
        const CycleStore::Decoded decoded = CycleStore::decodeStored(text(stored));
        QCOMPARE(decoded.cycles.size(), 2);
        QCOMPARE(decoded.cycles[1].id, QStringLiteral("c"));
        QCOMPARE(decoded.skipped.size(), 2);
        // Skipping works per entry only; a text whose top level is not a list is refused with an
        // exception.
        QVERIFY_THROWS_EXCEPTION(CycleReadError, CycleStore::decodeStored(QStringLiteral("{\"a\":1}")));
    }

    void mergeKeepsDefinitionsAndTakesRunState()
    {
        const QList<CycleTask> mine{local(QStringLiteral("a")), local(QStringLiteral("b"))};
        QJsonObject a = mine[0].toJson();
        a.insert(QStringLiteral("name"), QStringLiteral("Renamed elsewhere"));
        a.insert(QStringLiteral("lastResult"), QStringLiteral("server ran it"));
        a.insert(QStringLiteral("lastSuccess"), true);
        a.insert(QStringLiteral("lastRunAt"), QStringLiteral("2026-05-04T00:00:00.000Z"));
        QJsonObject b = mine[1].toJson();
        // A text that is no date does not cost the record its place: the local next run is kept,
        // as checked below.
        b.insert(QStringLiteral("nextRunAt"), QStringLiteral("whenever"));
        QJsonObject fresh = local(QStringLiteral("n")).toJson();
        QJsonObject broken = local(QStringLiteral("x")).toJson();
        broken.insert(QStringLiteral("frequency"), 9);

        // The result follows the back end's order, b, n, a. The record with frequency 9 is left
        // out and counted as skipped.
        const CycleStore::Merged merged = CycleStore::merge(mine, {b, fresh, a, broken}, kNow);
        QCOMPARE(merged.cycles.size(), 3);
        QCOMPARE(merged.cycles[0].id, QStringLiteral("b"));
        QCOMPARE(merged.cycles[0].nextRunAt, mine[1].nextRunAt);
        QCOMPARE(merged.cycles[1].id, QStringLiteral("n"));
        // The definition stays local, so the other name is ignored, while the run state of the
        // same record is taken over.
        QCOMPARE(merged.cycles[2].name, QStringLiteral("Local"));
        QCOMPARE(merged.cycles[2].lastResult, std::optional<QString>(QStringLiteral("server ran it")));
        QCOMPARE(merged.cycles[2].lastSuccess, std::optional<bool>(true));
        // 00:00 UTC is 09:00 in Seoul.
        QCOMPARE(merged.cycles[2].lastRunAt, std::optional<QDateTime>(QDateTime(QDate(2026, 5, 4), QTime(9, 0))));
        QCOMPARE(merged.skipped.size(), 1);
    }

    void mergeKeepsLocalOnlyCyclesAndSchedulesNewOnes()
    {
        CycleTask unscheduled = local(QStringLiteral("u"));
        unscheduled.nextRunAt.reset();
        QJsonObject server = local(QStringLiteral("s")).toJson();
        server.insert(QStringLiteral("nextRunAt"), QJsonValue::Null);
        const CycleStore::Merged merged = CycleStore::merge({unscheduled}, {server}, kNow);
        QCOMPARE(merged.cycles.size(), 2);
        // A cycle the back end does not know is kept and placed after those it sent.
        QCOMPARE(merged.cycles[1].id, QStringLiteral("u"));
        // Both cycles came without a next run, one locally and one from the back end. Each is
        // scheduled from kNow: 09:00 on 4 May has passed, which gives 5 May.
        for (const CycleTask &c : merged.cycles)
            QCOMPARE(c.nextRunAt, std::optional<QDateTime>(QDateTime(QDate(2026, 5, 5), QTime(9, 0))));
    }

    // A value of the wrong JSON type makes the whole merge throw. That is stricter than for a
    // frequency out of range, which skips one record, or an unreadable date text, which falls back
    // to the local value.
    void mergeRefusesWronglyTypedRecords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("numeric id") << "id" << QJsonValue(7);
        QTest::newRow("lastSuccess as text") << "lastSuccess" << QJsonValue(QStringLiteral("yes"));
        QTest::newRow("nextRunAt as number") << "nextRunAt" << QJsonValue(5);
    }

    void mergeRefusesWronglyTypedRecords()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject a = local(QStringLiteral("a")).toJson();
        a.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(CycleReadError, CycleStore::merge({local(QStringLiteral("a"))}, {a}, kNow));
    }

    void canonicalFormIgnoresOrder()
    {
        const QList<CycleTask> ab{local(QStringLiteral("a")), local(QStringLiteral("b"))};
        const QList<CycleTask> ba{ab[1], ab[0]};
        QCOMPARE(CycleStore::canonicalJson(ab), CycleStore::canonicalJson(ba));
        // Order is ignored but content is not: a list with one cycle fewer must differ.
        QVERIFY(CycleStore::canonicalJson(ab) != CycleStore::canonicalJson({ab[0]}));
        QVERIFY(CycleStore::sameCycles(ab, ba));
        // The merge tells the same as the canonical comparison.
        const QList<QJsonObject> server{ba[0].toJson(), ba[1].toJson()};
        const CycleStore::Merged same = CycleStore::merge(ab, server, kNow);
        // The back end's list is in the opposite order, and that alone must not count as a change.
        QVERIFY(!same.changed);
        QCOMPARE(CycleStore::canonicalJson(same.cycles), CycleStore::canonicalJson(ab));
        QJsonObject ran = ab[0].toJson();
        ran.insert(QStringLiteral("lastSuccess"), false);
        // Only cycle a is sent, with a result that the local copy lacks; that one field is enough
        // to report a change.
        QVERIFY(CycleStore::merge(ab, {ran}, kNow).changed);
        // A record sent twice changes nothing, but a duplicate in the local list, as in the next
        // check, does count as a change.
        QVERIFY(CycleStore::merge(ab, {ab[0].toJson(), ab[0].toJson()}, kNow).changed == false);
        QVERIFY(CycleStore::merge({ab[0], ab[0]}, {ab[0].toJson()}, kNow).changed);
    }

    void freshResults_data()
    {
        QTest::addColumn<QJsonValue>("read");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("true") << QJsonValue(true) << false;
        // Only the boolean true marks a result as read; the text "true" still counts as fresh.
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << true;
        QTest::newRow("false") << QJsonValue(false) << true;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true;
    }

    void freshResults()
    {
        QFETCH(QJsonValue, read);
        QJsonObject result{{QStringLiteral("cycleId"), QStringLiteral("a")}};
        // For the undefined row the key is left out altogether, which tests a result that never
        // had it.
        if (!read.isUndefined())
            result.insert(QStringLiteral("read"), read);
        QTEST(CycleStore::isFresh(result), "fresh");
    }

    void resultTexts()
    {
        // Neither success nor a name is given, so the title shows the failure mark and the
        // fallback name.
        CycleStore::RunResult r = CycleStore::readResult(QJsonObject{{QStringLiteral("result"), QString(100, u'가')}});
        QCOMPARE(CycleStore::notificationTitle(r), QStringLiteral("❌ Zarvo Cycle: 사이클"));
        QCOMPARE(CycleStore::notificationBody(r), QString(100, u'가'));
        // The body limit lies at 100 characters: exactly 100 are shown whole, and the 101st causes
        // a cut to 100 plus three dots.
        r.result.append(u'!');
        r.success = true;
        r.cycleName = QStringLiteral("X");
        QCOMPARE(CycleStore::notificationTitle(r), QStringLiteral("✅ Zarvo Cycle: X"));
        QCOMPARE(CycleStore::notificationBody(r), QString(100, u'가') + QStringLiteral("..."));
        // The number 1 is not accepted as a boolean; reading it throws instead of converting.
        QVERIFY_THROWS_EXCEPTION(CycleReadError, CycleStore::readResult(QJsonObject{{QStringLiteral("success"), 1}}));
    }

    void applyingAResultCutsItsText()
    {
        CycleTask c = local(QStringLiteral("a"));
        c.lastEngine = QStringLiteral("http");
        // The result below carries no run time or engine of its own, so the cycle's earlier values
        // must stay in place.
        c.lastRunAt = kNow.addDays(-1);
        CycleStore::RunResult r;
        r.cycleId = QStringLiteral("a");
        r.result = QString(6000, QLatin1Char('r'));
        r.success = true;
        const CycleTask after = CycleStore::applyResult(c, r);
        // The stored text is cut from 6000 to 5000 characters in all, with nothing added beyond
        // that limit.
        QCOMPARE(after.lastResult->size(), 5000);
        QCOMPARE(after.lastRunAt, c.lastRunAt);
        QCOMPARE(after.lastEngine, c.lastEngine);
        // Applying a result does not reschedule: the next run stays as it was.
        QCOMPARE(after.nextRunAt, c.nextRunAt);
    }
};

QTEST_GUILESS_MAIN(TestCycleStore)
#include "test_cycle_store.moc"
