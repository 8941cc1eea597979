/*
 * Checks how tasks, memo pages, calendar events and bookmarks are read from JSON and written back,
 * and the small values worked out from them, with the clock held at kNow. The data rows feed one
 * field or text at a time to a reader, and many tests then go through the writer and back. The
 * records differ in strictness: a bad task is skipped in its list, a bad event fails the whole
 * list, a memo page falls back to defaults, and a bookmark needs a text id. Each test gets a fresh
 * clock source, so one may move the clock freely.
 */
#include "models/bookmark.h"
#include "models/calendar_event.h"
#include "models/memo_page.h"
#include "models/model_json.h"
#include "models/task_item.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <vector>

// Failure messages name the enum values.
char *toString(TaskPriority priority)
{
    // QTest releases the returned text with delete[], which matches the new[] inside qstrdup().
    // The copy is also needed because qPrintable() points into a temporary.
    return qstrdup(qPrintable(printedName(priority)));
}

// Stands outside the unnamed namespace, like the overload above, so that QCOMPARE finds it by
// argument-dependent lookup.
char *toString(TaskCategory category)
{
    return qstrdup(qPrintable(printedName(category)));
}

namespace {

// In builds with assertions a mistake in the test's own JSON stops here. Otherwise it would give
// an empty object, which the task reader accepts as a default task.
QJsonObject parseObject(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    Q_ASSERT(doc.isObject());
    return doc.object();
}

// A local time with 250 milliseconds, so that a writer or reader that lost the fraction would be
// noticed.
const QDateTime kNow(QDate(2024, 12, 13), QTime(9, 30, 15, 250));

// The keys of a stored task. Together with the size check in emptyTaskReadsDefaults() they fix the
// exact set, so a new stored field has to be added here and counted there.
const QStringList kTaskKeys = {
    QStringLiteral("id"),           QStringLiteral("rawText"),   QStringLiteral("displayText"),
    QStringLiteral("details"),      QStringLiteral("priority"),  QStringLiteral("category"),
    QStringLiteral("deadline"),     QStringLiteral("dDay"),      QStringLiteral("needsClarification"),
    QStringLiteral("clarificationHint"), QStringLiteral("isCompleted"), QStringLiteral("lineIndex"),
    QStringLiteral("url"),          QStringLiteral("urlInfo"),   QStringLiteral("alarmDateTime"),
    QStringLiteral("subtasks"),     QStringLiteral("enrichedInfo"), QStringLiteral("sourceUrl"),
    QStringLiteral("enrichedAt"),   QStringLiteral("imagePath"),
};

// Sets each stored field to something other than its default, so a field lost on the way shows up
// in a comparison. isEnriching stays false because it is not stored.
TaskItem fullTask()
{
    TaskItem task;
    task.id = QStringLiteral("task-1");
    task.rawText = QStringLiteral("- 발표 준비 D-3");
    task.displayText = QStringLiteral("발표 준비 D-3");
    task.details = QStringLiteral("슬라이드 10장");
    task.priority = TaskPriority::deadline;
    task.category = TaskCategory::classwork;
    task.deadline = QDateTime(QDate(2024, 12, 16), QTime(0, 0));
    // Stored as given: the readers and writers tested here do not work it out again from the
    // deadline.
    task.dDay = 3;
    task.needsClarification = true;
    task.clarificationHint = QStringLiteral("확인이 필요한 항목이에요");
    task.isCompleted = true;
    task.lineIndex = 7;
    task.url = QStringLiteral("https://example.org/a");
    task.urlInfo = QStringLiteral("summary");
    // Five milliseconds must be padded to ".005" in the written form.
    task.alarmDateTime = QDateTime(QDate(2024, 12, 15), QTime(14, 30, 0, 5));
    task.subtasks = QList<SubTask>{{QStringLiteral("s1"), QStringLiteral("outline"), true},
                                   {QStringLiteral("s2"), QStringLiteral("draft"), false}};
    task.enrichedInfo = QStringLiteral("info");
    task.sourceUrl = QStringLiteral("https://example.org/src");
    // The one UTC time in the record. The deadline and the alarm are local, so a single task
    // covers both written date forms.
    task.enrichedAt = QDateTime(QDate(2024, 12, 13), QTime(8, 0), Qt::UTC);
    task.imagePath = QStringLiteral("/tmp/img.png");
    return task;
}

} // namespace

class TestTaskModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() and cleanup() around each test function and data row. The lambda needs no
    // capture because kNow has static storage.
    void init() { Clock::setSource([] { return kNow; }); }
    void cleanup() { Clock::setSource({}); }

    void enumNames();

    void emptyTaskReadsDefaults();
    void taskRoundTrip();
    void taskRejects_data();
    void taskRejects();
    void taskNullsAreDefaults();
    void textFieldsTakeTextForm_data();
    void textFieldsTakeTextForm();
    void dateTimeReading_data();
    void dateTimeReading();
    void dateTimeWriting_data();
    void dateTimeWriting();
    void dateTimeRangeEnds_data();
    void dateTimeRangeEnds();
    void badSubtasksAreDropped();
    void subTaskJson();
    void isEnrichingIsNeverStored();
    void sameStoredFieldsAgreesWithTheStoredForm();
    void appendedJsonIsTheStoredFormAsWritten();
    void appendedStringIsAsQtWritesIt();
    void taskListSkipsRejectedItems();

    void dDayText_data();
    void dDayText();
    void cleanDisplayText_data();
    void cleanDisplayText();
    void copyWithSetsButNeverClears();
    void enrichmentGetters_data();
    void enrichmentGetters();

    void emptyPageIsDefaultPage();
    void pageRoundTrip();
    void pageColorValue_data();
    void pageColorValue();
    void pageTouchWritesTime();

    void calendarEventDefaultsToNow();
    void calendarEventRoundTrip();
    void calendarListFailsWhole_data();
    void calendarListFailsWhole();
    void calendarEmptyList();

    void bookmarkReading_data();
    void bookmarkReading();
    void bookmarkJson();
    void bookmarkDefaults();
};

// One function gives the bare value name, the other puts the type in front. The toString()
// overloads above use the longer form in failure messages.
void TestTaskModels::enumNames()
{
    QCOMPARE(taskPriorityName(TaskPriority::urgent), QStringLiteral("urgent"));
    QCOMPARE(taskCategoryName(TaskCategory::investment), QStringLiteral("investment"));
    QCOMPARE(printedName(TaskPriority::someday), QStringLiteral("TaskPriority.someday"));
    QCOMPARE(printedName(TaskCategory::general), QStringLiteral("TaskCategory.general"));
}

void TestTaskModels::emptyTaskReadsDefaults()
{
    // No key is required, not even the id, so an empty object is a valid task and not a rejected
    // one.
    const std::optional<TaskItem> task = TaskItem::fromJson(QJsonObject());
    QVERIFY(task);
    QCOMPARE(task->id, QString());
    QCOMPARE(task->rawText, QString());
    QCOMPARE(task->displayText, QString());
    QCOMPARE(task->priority, TaskPriority::unclear);
    QCOMPARE(task->category, TaskCategory::general);
    QCOMPARE(task->lineIndex, 0);
    QVERIFY(!task->needsClarification);
    QVERIFY(!task->isCompleted);
    QVERIFY(!task->details && !task->deadline && !task->dDay && !task->clarificationHint);
    QVERIFY(!task->url && !task->urlInfo && !task->alarmDateTime && !task->subtasks);
    QVERIFY(!task->enrichedInfo && !task->sourceUrl && !task->enrichedAt && !task->imagePath);

    // Absent fields are still written, as null. A memo page, by contrast, leaves its empty fields
    // out.
    const QJsonObject json = task->toJson();
    QCOMPARE(json.size(), 20);
    for (const QString &key : kTaskKeys)
        QVERIFY2(json.contains(key), qPrintable(key));
    // isNull() is false for the Undefined that a missing key gives, so this loop also proves that
    // the keys are there.
    for (const char *key : {"details", "deadline", "dDay", "clarificationHint", "url", "urlInfo",
                            "alarmDateTime", "subtasks", "enrichedInfo", "sourceUrl", "enrichedAt",
                            "imagePath"})
        QVERIFY2(json.value(QLatin1String(key)).isNull(), key);
    // The defaults are the last values of their enums: taskRejects_data() has 6 refused as a
    // priority and 5 as a category.
    QCOMPARE(json.value(QLatin1String("priority")).toInt(), 5);
    QCOMPARE(json.value(QLatin1String("category")).toInt(), 4);
}

void TestTaskModels::taskRoundTrip()
{
    const TaskItem task = fullTask();
    const QJsonObject json = task.toJson();
    QCOMPARE(json.value(QLatin1String("priority")).toInt(), 1);
    QCOMPARE(json.value(QLatin1String("category")).toInt(), 0);
    // A local time is written without a zone mark, while the UTC time two lines below ends in Z.
    // The reader relies on that mark to restore the kind of time.
    QCOMPARE(json.value(QLatin1String("deadline")).toString(), QStringLiteral("2024-12-16T00:00:00.000"));
    QCOMPARE(json.value(QLatin1String("alarmDateTime")).toString(), QStringLiteral("2024-12-15T14:30:00.005"));
    QCOMPARE(json.value(QLatin1String("enrichedAt")).toString(), QStringLiteral("2024-12-13T08:00:00.000Z"));
    QCOMPARE(json.value(QLatin1String("subtasks")).toArray().size(), 2);

    // Through text, as the cloud and the loopback API carry it.
    const QByteArray wire = QJsonDocument(json).toJson();
    const std::optional<TaskItem> back = TaskItem::fromJson(QJsonDocument::fromJson(wire).object());
    QVERIFY(back);
    // Comparing the JSON covers all the stored fields at once. The date checks after it compare
    // the values themselves, which a fault shared by reader and writer could hide.
    QCOMPARE(back->toJson(), json);
    QCOMPARE(*back->deadline, *task.deadline);
    QCOMPARE(*back->alarmDateTime, *task.alarmDateTime);
    QCOMPARE(*back->enrichedAt, *task.enrichedAt);
    // QDateTime equality compares instants only, so a time that came back as local would still
    // pass the line above.
    QCOMPARE(back->enrichedAt->timeSpec(), Qt::UTC);
    QCOMPARE(back->subtasks->at(0).title, QStringLiteral("outline"));
    QVERIFY(back->subtasks->at(0).isCompleted);
}

// A single bad field refuses the whole task. Enum numbers must be whole and in range, and numbers
// and flags are not converted from text or from each other.
void TestTaskModels::taskRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("priority 6") << QByteArray(R"({"priority": 6})");
    QTest::newRow("priority -1") << QByteArray(R"({"priority": -1})");
    QTest::newRow("priority as text") << QByteArray(R"({"priority": "2"})");
    QTest::newRow("priority fraction") << QByteArray(R"({"priority": 1.5})");
    QTest::newRow("category 5") << QByteArray(R"({"category": 5})");
    QTest::newRow("category as bool") << QByteArray(R"({"category": true})");
    QTest::newRow("dDay as text") << QByteArray(R"({"dDay": "3"})");
    QTest::newRow("dDay fraction") << QByteArray(R"({"dDay": 2.5})");
    // A whole number, but far outside a 64-bit integer, so it cannot be converted.
    QTest::newRow("dDay past 64 bits") << QByteArray(R"({"dDay": 1e30})");
    QTest::newRow("needsClarification as text") << QByteArray(R"({"needsClarification": "true"})");
    QTest::newRow("isCompleted as number") << QByteArray(R"({"isCompleted": 1})");
    QTest::newRow("lineIndex as text") << QByteArray(R"({"lineIndex": "0"})");
    // This is 2 to the power of 32. Cut to 32 bits it would become 0 and look like a valid line
    // index, so the range has to be checked before narrowing.
    QTest::newRow("lineIndex past int") << QByteArray(R"({"lineIndex": 4294967296})");
    // A subtask field that is present must be a list. Bad elements inside a list are milder:
    // badSubtasksAreDropped() shows that they do not cost the task.
    QTest::newRow("subtasks as object") << QByteArray(R"({"subtasks": {"id": "a"}})");
    QTest::newRow("subtasks as text") << QByteArray(R"({"subtasks": "[]"})");
}

void TestTaskModels::taskRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY(!TaskItem::fromJson(QJsonDocument::fromJson(json).object()));
}

// Null has the same effect as a missing key, which matters because the writer stores absent fields
// as null.
void TestTaskModels::taskNullsAreDefaults()
{
    const std::optional<TaskItem> task = TaskItem::fromJson(parseObject(
        R"({"priority": null, "category": null, "dDay": null, "needsClarification": null,
            "isCompleted": null, "lineIndex": null, "subtasks": null, "deadline": null, "details": null})"));
    QVERIFY(task);
    QCOMPARE(task->priority, TaskPriority::unclear);
    QCOMPARE(task->category, TaskCategory::general);
    QVERIFY(!task->dDay && !task->subtasks && !task->deadline && !task->details);
    QCOMPARE(task->lineIndex, 0);

    // The accepted ends of the enum ranges, 0 for the priority and 4 for the category, and a
    // negative day count for a date already past.
    const std::optional<TaskItem> ranged = TaskItem::fromJson(
        parseObject(R"({"priority": 0, "category": 4, "dDay": -2, "lineIndex": 12})"));
    QVERIFY(ranged);
    QCOMPARE(ranged->priority, TaskPriority::urgent);
    QCOMPARE(ranged->category, TaskCategory::general);
    QCOMPARE(*ranged->dDay, -2);
    QCOMPARE(ranged->lineIndex, 12);
}

// Text fields accept any JSON kind and take its text form; objects and lists become compact JSON.
// Only the conversion changes anything: text that is already text keeps its outer blanks.
void TestTaskModels::textFieldsTakeTextForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number id") << QByteArray(R"({"id": 42})") << "id" << "42";
    QTest::newRow("bool rawText") << QByteArray(R"({"rawText": true})") << "rawText" << "true";
    QTest::newRow("fraction displayText") << QByteArray(R"({"displayText": 1.5})") << "displayText" << "1.5";
    QTest::newRow("object details") << QByteArray(R"({"details": {"a": 1}})") << "details" << R"({"a":1})";
    QTest::newRow("list url") << QByteArray(R"({"url": [1, "b"]})") << "url" << R"([1,"b"])";
    QTest::newRow("text stays") << QByteArray(R"({"imagePath": " /x "})") << "imagePath" << " /x ";
}

void TestTaskModels::textFieldsTakeTextForm()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const std::optional<TaskItem> task = TaskItem::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(task);
    // Reads the field back through toJson() by its key, so one test body serves fields that have
    // different names in the struct.
    QCOMPARE(task->toJson().value(key).toString(), expected);
}

// An expected time that is invalid means the deadline must be absent. The task itself is still
// accepted, since a bad date is no reason to refuse it.
void TestTaskModels::dateTimeReading_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QDateTime>("expected");  // invalid: absent

    const QDate day(2024, 3, 5);
    QTest::newRow("date alone") << QJsonValue("2024-03-05") << QDateTime(day, QTime(0, 0));
    QTest::newRow("written form") << QJsonValue("2024-03-05T14:30:00.000") << QDateTime(day, QTime(14, 30));
    QTest::newRow("microseconds") << QJsonValue("2024-03-05T14:30:00.123456") << QDateTime(day, QTime(14, 30, 0, 123));
    // The fraction is a decimal part of a second, so ".5" is 500 milliseconds and not 5.
    QTest::newRow("one fraction digit") << QJsonValue("2024-03-05T14:30:01.5") << QDateTime(day, QTime(14, 30, 1, 500));
    QTest::newRow("blank separator") << QJsonValue("2024-03-05 14:30") << QDateTime(day, QTime(14, 30));
    QTest::newRow("utc") << QJsonValue("2024-03-05T14:30:00.000Z") << QDateTime(day, QTime(14, 30), Qt::UTC);
    // 23:30 at nine hours ahead is 14:30 UTC. The result must also be of the UTC kind, so the
    // original offset is not kept.
    QTest::newRow("offset") << QJsonValue("2024-03-05T23:30:00+09:00") << QDateTime(day, QTime(14, 30), Qt::UTC);
    // The number is first taken as the text "20240305" and then read as a date without separators.
    QTest::newRow("compact number") << QJsonValue(20240305) << QDateTime(day, QTime(0, 0));
    QTest::newRow("no date") << QJsonValue("next friday") << QDateTime();
    // A day that does not exist is refused and not carried over to 1 March. The hour 25 in the
    // next row is treated the same way.
    QTest::newRow("30 February") << QJsonValue("2024-02-30") << QDateTime();
    QTest::newRow("hour 25") << QJsonValue("2024-03-05T25:00:00") << QDateTime();
    // The whole text has to match, and even a line break at the end makes it unreadable.
    QTest::newRow("trailing newline") << QJsonValue("2024-03-05\n") << QDateTime();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QDateTime();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QDateTime();
}

void TestTaskModels::dateTimeReading()
{
    QFETCH(QJsonValue, value);
    QFETCH(QDateTime, expected);
    QJsonObject json;
    // Undefined stands for a missing key, so nothing is inserted for it.
    if (!value.isUndefined())
        json.insert(QLatin1String("deadline"), value);
    const std::optional<TaskItem> task = TaskItem::fromJson(json);
    QVERIFY(task);
    QCOMPARE(task->deadline.has_value(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(*task->deadline, expected);
        // The instants were compared just above; this tells a local result from a UTC one.
        QCOMPARE(task->deadline->timeSpec(), expected.timeSpec());
    }
}

void TestTaskModels::dateTimeWriting_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("local") << QDateTime(QDate(2024, 3, 5), QTime(14, 30)) << "2024-03-05T14:30:00.000";
    QTest::newRow("milliseconds") << QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3, 45)) << "2024-03-05T01:02:03.045";
    QTest::newRow("utc") << QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC) << "2024-03-05T14:30:00.000Z";
    // The offset is given in seconds. 23:30 minus nine hours is 14:30, so a time with an offset is
    // written in UTC and its offset is lost.
    QTest::newRow("offset as utc") << QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::OffsetFromUTC, 9 * 3600)
                                   << "2024-03-05T14:30:00.000Z";
    // The year is padded to four digits, which keeps the text in a form the reader accepts.
    QTest::newRow("early year") << QDateTime(QDate(33, 1, 2), QTime(0, 0)) << "0033-01-02T00:00:00.000";
}

void TestTaskModels::dateTimeWriting()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    const QString written = ModelJson::writeDateTime(value);
    QCOMPARE(written, expected);
    // Compares instants, so the UTC form on the right matches whether the text carried a Z or was
    // read as local time.
    QCOMPARE(*ModelJson::parseDateTime(written), value.toUTC());
}

// Years beyond four digits have a sign and six digits. The limit applies to the moment after
// conversion to UTC, not to the year as typed.
void TestTaskModels::dateTimeRangeEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // empty: not read
    QTest::newRow("last local moment") << "+999999-12-31T23:59:59.999" << "+999999-12-31T23:59:59.999";
    QTest::newRow("last UTC moment") << "+999999-12-31T23:59:59.999Z" << "+999999-12-31T23:59:59.999Z";
    QTest::newRow("first UTC moment") << "-999999-01-01T00:00:00.000Z" << "-999999-01-01T00:00:00.000Z";
    // 18:00 plus five hours is 23:00 on the same day and stays in range. In the next row 20:00
    // becomes 01:00 of the following year, which is too late, though the text names the last valid
    // year.
    QTest::newRow("offset inside the range") << "+999999-12-31T18:00:00-05:00" << "+999999-12-31T23:00:00.000Z";
    QTest::newRow("offset past the last year") << "+999999-12-31T20:00:00-05:00" << "";
    // Going back five hours from 02:00 lands on the evening before, in the year before the first
    // one allowed.
    QTest::newRow("offset before the first year") << "-999999-01-01T02:00:00+05:00" << "";
}

void TestTaskModels::dateTimeRangeEnds()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    const std::optional<QDateTime> read = ModelJson::parseDateTime(text);
    QCOMPARE(read.has_value(), !written.isEmpty());
    if (!read)
        return;
    QCOMPARE(ModelJson::writeDateTime(*read), written);
    QCOMPARE(ModelJson::parseDateTime(written), read);
}

// Of the four elements, the number 7 and the one whose flag is text are dropped. The others close
// up, so the element with only a title lands at index 1, with an empty id and its number turned
// into "5".
void TestTaskModels::badSubtasksAreDropped()
{
    const std::optional<TaskItem> task = TaskItem::fromJson(parseObject(
        R"({"rawText": "x", "subtasks": [{"id": "a", "title": "ok", "isCompleted": true}, 7,
                                         {"id": "b", "title": "bad", "isCompleted": "yes"},
                                         {"title": 5}]})"));
    QVERIFY(task);
    QCOMPARE(task->rawText, QStringLiteral("x"));
    QCOMPARE(task->subtasks->size(), 2);
    QCOMPARE(task->subtasks->at(0).id, QStringLiteral("a"));
    QCOMPARE(task->subtasks->at(1).id, QString());
    QCOMPARE(task->subtasks->at(1).title, QStringLiteral("5"));
    QVERIFY(!task->subtasks->at(1).isCompleted);
}

// copyWith() gives a new value and leaves the original as it was. The last check shows that 0 is
// not taken for false, which is the reason an element gets dropped from a task's list.
void TestTaskModels::subTaskJson()
{
    const SubTask item{QStringLiteral("sub_1"), QStringLiteral("title"), false};
    const SubTask done = item.copyWith(true);
    QCOMPARE(done.id, item.id);
    QCOMPARE(done.title, item.title);
    QVERIFY(done.isCompleted);
    QVERIFY(!item.isCompleted);

    const QJsonObject json = done.toJson();
    QCOMPARE(json.size(), 3);
    const std::optional<SubTask> back = SubTask::fromJson(json);
    QVERIFY(back);
    QCOMPARE(back->toJson(), json);
    QVERIFY(!SubTask::fromJson(parseObject(R"({"isCompleted": 0})")));
}

// Holds in both directions: the flag is not written, and a key of that name in the input is
// ignored, so a task read back does not start out as being enriched.
void TestTaskModels::isEnrichingIsNeverStored()
{
    TaskItem task = fullTask();
    task.isEnriching = true;
    QVERIFY(!task.toJson().contains(QLatin1String("isEnriching")));
    const std::optional<TaskItem> read = TaskItem::fromJson(parseObject(R"({"isEnriching": true})"));
    QVERIFY(read);
    QVERIFY(!read->isEnriching);
}

// The comparison stands in for comparing the stored forms: each field, and
// the date-time forms the writer keeps apart or merges, must be told the way
// toJson() tells them.
void TestTaskModels::sameStoredFieldsAgreesWithTheStoredForm()
{
    // Worked out once before the list, since both a row of it and the last check of the function
    // need the same instant in UTC form.
    const QDateTime utcDeadline = fullTask().deadline->toUTC();
    // The name goes into the failure message and the function changes a copy of the full task. No
    // expected result is given, because the loop takes it from toJson(); a new stored field only
    // needs a row here.
    const std::vector<std::pair<const char *, std::function<void(TaskItem &)>>> changes = {
        {"nothing", [](TaskItem &) {}},
        {"only isEnriching", [](TaskItem &t) { t.isEnriching = true; }},
        {"id", [](TaskItem &t) { t.id = QStringLiteral("task-2"); }},
        {"rawText", [](TaskItem &t) { t.rawText += QLatin1Char(' '); }},
        {"displayText", [](TaskItem &t) { t.displayText = QStringLiteral("발표"); }},
        {"details gone", [](TaskItem &t) { t.details.reset(); }},
        {"details empty", [](TaskItem &t) { t.details = QString(); }},
        {"priority", [](TaskItem &t) { t.priority = TaskPriority::urgent; }},
        {"category", [](TaskItem &t) { t.category = TaskCategory::general; }},
        {"deadline moved", [](TaskItem &t) { t.deadline = t.deadline->addSecs(60); }},
        {"deadline gone", [](TaskItem &t) { t.deadline.reset(); }},
        {"deadline as UTC", [&](TaskItem &t) { t.deadline = utcDeadline; }},
        {"dDay", [](TaskItem &t) { t.dDay = 2; }},
        {"needsClarification", [](TaskItem &t) { t.needsClarification = false; }},
        {"clarificationHint", [](TaskItem &t) { t.clarificationHint.reset(); }},
        {"isCompleted", [](TaskItem &t) { t.isCompleted = false; }},
        {"lineIndex", [](TaskItem &t) { t.lineIndex = 8; }},
        {"url", [](TaskItem &t) { t.url = QStringLiteral("https://example.org/b"); }},
        {"urlInfo", [](TaskItem &t) { t.urlInfo.reset(); }},
        {"alarm a millisecond on", [](TaskItem &t) { t.alarmDateTime = t.alarmDateTime->addMSecs(1); }},
        {"subtask done", [](TaskItem &t) { (*t.subtasks)[1].isCompleted = true; }},
        {"subtask title", [](TaskItem &t) { (*t.subtasks)[0].title = QStringLiteral("plan"); }},
        {"subtask gone", [](TaskItem &t) { t.subtasks->removeLast(); }},
        {"subtasks empty", [](TaskItem &t) { t.subtasks = QList<SubTask>(); }},
        {"subtasks absent", [](TaskItem &t) { t.subtasks.reset(); }},
        {"enrichedInfo", [](TaskItem &t) { t.enrichedInfo = QStringLiteral("more"); }},
        {"sourceUrl", [](TaskItem &t) { t.sourceUrl.reset(); }},
        {"enrichedAt at another offset",
         [](TaskItem &t) { t.enrichedAt = t.enrichedAt->toOffsetFromUtc(9 * 3600); }},
        {"enrichedAt as local time", [](TaskItem &t) { t.enrichedAt = t.enrichedAt->toLocalTime(); }},
        {"imagePath", [](TaskItem &t) { t.imagePath = QStringLiteral("/tmp/other.png"); }},
    };
    const TaskItem base = fullTask();
    for (const auto &[name, change] : changes) {
        TaskItem changed = base;
        change(changed);
        // The stored forms decide what is right. For "only isEnriching" they are equal, while
        // "details empty" differs because the field is then written as an empty text.
        const bool stored = changed.toJson() == base.toJson();
        // Asked in both directions, so the answer may not depend on which task is the changed one.
        QVERIFY2(changed.sameStoredFields(base) == stored, name);
        QVERIFY2(base.sameStoredFields(changed) == stored, name);
    }
    // The writer keeps a UTC time's instant whatever its offset, and a local
    // time's reading: the rows above must have met both outcomes.
    TaskItem offset = base;
    // One hour of offset leaves the instant alone, and the writer turns both into the same text
    // ending in Z.
    offset.enrichedAt = base.enrichedAt->toOffsetFromUtc(3600);
    QVERIFY(offset.sameStoredFields(base));
    TaskItem asUtc = base;
    // The same instant as before, but now written with a Z. The texts differ even where the local
    // zone is UTC, so comparing instants alone would give the wrong answer.
    asUtc.deadline = utcDeadline;
    QVERIFY(!asUtc.sameStoredFields(base));
}

namespace {

// The reference for the comparison: Qt's own compact output, with no blanks or line breaks between
// the parts.
QByteArray writtenByQt(const TaskItem &task)
{
    return QJsonDocument(task.toJson()).toJson(QJsonDocument::Compact);
}

// Starts with one byte in the buffer to show that appendJson() adds to what is there. If it
// cleared the buffer, mid(1) would cut off the opening brace and the comparison would fail.
QByteArray appended(const TaskItem &task)
{
    QByteArray out("x");
    task.appendJson(out);
    return out.mid(1);
}

// Text of code units drawn from every range that JSON writes apart:
// controls, quote and backslash, plain ASCII, two- and three-byte UTF-8,
// whole and broken surrogate pairs, and the last units of the plane.
QString strangeText(QRandomGenerator &random)
{
    // The edges between encodings are included: 0x7f and 0x80 divide one byte from two in UTF-8,
    // 0x7ff and 0x800 two from three.
    static const char16_t picks[] = {0x00, 0x01, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x1f, 0x20, u'"', u'\\', u'/',
                                     0x7f, 0x80, 0xa0, 0x7ff, 0x800, 0x2028, 0xd55c, 0xfeff, 0xfffe, 0xffff};
    QString text;
    // Counts pieces, not code units, since an emoji or a Korean word adds two at once. Zero pieces
    // give an empty text.
    const int length = int(random.bounded(12));
    for (int i = 0; i < length; ++i) {
        switch (random.bounded(6)) {
        case 0: text += QChar(picks[random.bounded(int(std::size(picks)))]); break;
        // The printable ASCII range from 0x20 to 0x7e, as bounded(0x5f) gives at most 0x5e.
        case 1: text += QChar(char16_t(0x20 + random.bounded(0x5f))); break;
        case 2: text += QChar(char16_t(random.bounded(0x10000))); break;
        case 3: text += QStringLiteral("😀"); break;
        // One unit between 0xd800 and 0xdfff. Two of them next to each other may happen to form a
        // valid pair, which is a case worth having too.
        case 4: text += QChar(char16_t(0xd800 + random.bounded(0x800))); break; // half a pair
        default: text += QStringLiteral("발표"); break;
        }
    }
    return text;
}

} // namespace

// A push writes each task itself: byte for byte what Qt writes for the
// task's JSON, every field set or empty, any text.
void TestTaskModels::appendedJsonIsTheStoredFormAsWritten()
{
    // The default task has its optional fields empty, so this covers the null forms before the
    // full task covers the values.
    QCOMPARE(appended(TaskItem()), writtenByQt(TaskItem()));
    TaskItem full = fullTask();
    QCOMPARE(appended(full), writtenByQt(full));
    // An empty list is written as [] and must not turn into the null of an absent one.
    full.subtasks = QList<SubTask>();
    // Its size is 2 to the power of 53 plus 1, the first whole number that a double cannot hold.
    // It comes out right only if the value stays an integer the whole way.
    full.dDay = -9'007'199'254'740'993LL;
    full.deadline = full.deadline->toUTC();
    QCOMPARE(appended(full), writtenByQt(full));

    // A fixed seed gives the same texts in every run, so a failure can be repeated.
    QRandomGenerator random(110);
    for (int round = 0; round < 500; ++round) {
        TaskItem task = fullTask();
        task.id = strangeText(random);
        task.rawText = strangeText(random);
        task.displayText = strangeText(random);
        task.details = strangeText(random);
        task.clarificationHint = strangeText(random);
        task.url = strangeText(random);
        // The flag alternates with the round, so both of its values meet the random texts.
        task.subtasks = QList<SubTask>{{strangeText(random), strangeText(random), round % 2 == 0}};
        task.imagePath.reset();
        // The generator gives 32 unsigned bits, and the cast makes about half of them negative, so
        // the minus sign is covered as well.
        task.lineIndex = int(random.generate());
        QCOMPARE(appended(task), writtenByQt(task));
    }
}

void TestTaskModels::appendedStringIsAsQtWritesIt()
{
    // Every code unit, alone and between others.
    for (uint u = 0; u <= 0xffff; ++u) {
        // The letters on both sides are no surrogates, so a lone half of a pair stays alone and
        // gets the treatment of a broken one.
        const QString text = QStringLiteral("a") + QChar(char16_t(u)) + QStringLiteral("b");
        QByteArray out;
        ModelJson::appendJsonString(out, text);
        // A JSON document has an object or a list at its top, so the text is wrapped in a list.
        // The next line cuts off the two brackets and leaves the quoted text.
        const QByteArray qt = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        QCOMPARE(out, qt.mid(1, qt.size() - 2));
    }
}

// The item with priority 9 and the bare text "c" are left out, and "a" and "d" keep their order.
// One bad item does not cost the rest of the list.
void TestTaskModels::taskListSkipsRejectedItems()
{
    const QJsonArray array = QJsonDocument::fromJson(
        R"([{"id": "a"}, {"id": "b", "priority": 9}, "c", {"id": "d", "isCompleted": true}])").array();
    const QList<TaskItem> tasks = TaskItem::listFromJson(array);
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks.at(0).id, QStringLiteral("a"));
    QCOMPARE(tasks.at(1).id, QStringLiteral("d"));
    QCOMPARE(TaskItem::listFromJson(TaskItem::listToJson(tasks)).size(), 2);
}

void TestTaskModels::dDayText_data()
{
    // A QVariant, so that an invalid one can stand for a task without a day count; 0 is a real
    // value and means today.
    QTest::addColumn<QVariant>("dDay");
    QTest::addColumn<QString>("expected");  // null: absent
    QTest::newRow("today") << QVariant(0) << "D-DAY";
    QTest::newRow("ahead") << QVariant(5) << "D-5";
    QTest::newRow("past") << QVariant(-2) << "D+2";
    // The smallest 64-bit number has no positive counterpart, so plain negation would overflow.
    // The expected text holds its true size, 2 to the power of 63.
    QTest::newRow("far past") << QVariant(std::numeric_limits<qint64>::min())
                              << "D+9223372036854775808";
    QTest::newRow("absent") << QVariant() << QString();
}

void TestTaskModels::dDayText()
{
    QFETCH(QVariant, dDay);
    QFETCH(QString, expected);
    TaskItem task;
    if (dDay.isValid())
        task.dDay = dDay.toLongLong();
    const std::optional<QString> text = task.dDayText();
    // Uses isNull() and not isEmpty(), because only the null QString of the last row marks an
    // absent text.
    QCOMPARE(text.has_value(), !expected.isNull());
    if (text)
        QCOMPARE(*text, expected);
}

// Only bullets at the start are taken away, with the blanks around them. A dash between words
// stays, as in "* x - y", which becomes "x - y".
void TestTaskModels::cleanDisplayText_data()
{
    QTest::addColumn<QString>("displayText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks and bullets") << "  • - 첫 단어" << "첫 단어";
    QTest::newRow("dash between words") << "a - b" << "a - b";
    // The full-width space U+3000 counts as a blank here, both before and after the bullet.
    QTest::newRow("middle dot and full-width space") << QString::fromUtf8("\u3000·\u3000x") << "x";
    QTest::newRow("dash inside kept") << "* x - y" << "x - y";
    QTest::newRow("run of bullets") << "**-· x" << "x";
    // Blanks go only together with a bullet. Without one the text is returned unchanged, leading
    // blanks included.
    QTest::newRow("no bullet keeps blanks") << "  plain" << "  plain";
    QTest::newRow("bullets only") << "--" << "";
}

void TestTaskModels::cleanDisplayText()
{
    QFETCH(QString, displayText);
    QFETCH(QString, expected);
    TaskItem task;
    task.displayText = displayText;
    QCOMPARE(task.cleanDisplayText(), expected);
}

void TestTaskModels::copyWithSetsButNeverClears()
{
    const TaskItem task = fullTask();

    // An empty optional means "not given", so the old details stay. A field therefore cannot be
    // made absent through copyWith().
    const TaskItem same = task.copyWith({.details = std::nullopt});
    QCOMPARE(same.toJson(), task.toJson());

    // The flag reaches the copy, yet the stored form stays the same.
    const TaskItem enriching = task.copyWith({.isEnriching = true});
    QVERIFY(enriching.isEnriching);
    QCOMPARE(enriching.toJson(), task.toJson());

    // Designated initialisers must follow the order in which the members are declared, which
    // matters when a field is added to this call.
    const TaskItem changed = task.copyWith({.displayText = QStringLiteral("new"),
                                            .priority = TaskPriority::someday,
                                            .dDay = -1,
                                            .subtasks = QList<SubTask>{}});
    QCOMPARE(changed.displayText, QStringLiteral("new"));
    QCOMPARE(changed.priority, TaskPriority::someday);
    QCOMPARE(*changed.dDay, -1);
    // An empty list is a given value and replaces the old subtasks. It is still different from an
    // absent list.
    QVERIFY(changed.subtasks && changed.subtasks->isEmpty());
    QCOMPARE(changed.id, task.id);
    QCOMPARE(changed.rawText, task.rawText);
    QCOMPARE(changed.lineIndex, task.lineIndex);
    QCOMPARE(changed.isCompleted, task.isCompleted);
    QCOMPARE(changed.imagePath, task.imagePath);
    QCOMPARE(changed.alarmDateTime, task.alarmDateTime);
}

void TestTaskModels::enrichmentGetters_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasEnrichment");
    QTest::addColumn<bool>("hasSubtasks");
    QTest::addColumn<int>("subtasksDone");
    QTest::addColumn<bool>("hasImage");
    QTest::newRow("nothing") << QByteArray("{}") << false << false << 0 << false;
    // Present but empty values count as nothing, so the getters must look at the contents and not
    // only at whether the optional is set.
    QTest::newRow("empty info and list") << QByteArray(R"({"enrichedInfo": "", "subtasks": [], "imagePath": ""})")
                                         << false << false << 0 << false;
    QTest::newRow("info only") << QByteArray(R"({"enrichedInfo": "i", "imagePath": "/a.png"})")
                               << true << false << 0 << true;
    // Subtasks alone are enough to count as enrichment. Two of the three are done, and the missing
    // ids and titles do not get them dropped.
    QTest::newRow("subtasks only")
        << QByteArray(R"({"subtasks": [{"isCompleted": true}, {"isCompleted": false}, {"isCompleted": true}]})")
        << true << true << 2 << false;
}

void TestTaskModels::enrichmentGetters()
{
    QFETCH(QByteArray, json);
    const std::optional<TaskItem> task = TaskItem::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(task);
    // QTEST compares with the named column of the current row, so no separate fetch is needed.
    QTEST(task->hasEnrichment(), "hasEnrichment");
    QTEST(task->hasSubtasks(), "hasSubtasks");
    QTEST(task->subtasksDone(), "subtasksDone");
    QTEST(task->hasImage(), "hasImage");
}

// A page has no way to be refused: fromJson() returns a plain value, and an empty object equals a
// default page.
void TestTaskModels::emptyPageIsDefaultPage()
{
    const MemoPage page = MemoPage::fromJson(QJsonObject());
    QCOMPARE(page.id, QStringLiteral("1"));
    QCOMPARE(page.title, QStringLiteral("Page 1"));
    QCOMPARE(page.text, QString());
    QVERIFY(!page.emoji && !page.colorValue && !page.updatedAt);
    const QJsonObject json = page.toJson();
    // keys() is sorted, so the order here is alphabetical. The unset emoji, colour and time are
    // left out, not written as null.
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("title")}));
    QCOMPARE(MemoPage().toJson(), json);
}

void TestTaskModels::pageRoundTrip()
{
    // The id arrives as a number too large for 32 bits and must become plain digits without an
    // exponent. The colour is above the signed 32-bit limit and is 0xFF2196F3 in hex.
    const MemoPage page = MemoPage::fromJson(parseObject(
        R"({"id": 1734000000000, "title": "업무", "text": "a\nb", "emoji": "🚀",
            "colorValue": 4280391411, "updatedAt": "2024-12-12T10:00:00.000"})"));
    QCOMPARE(page.id, QStringLiteral("1734000000000"));
    QCOMPARE(page.text, QStringLiteral("a\nb"));
    QCOMPARE(*page.emoji, QStringLiteral("🚀"));
    QCOMPARE(*page.colorValue, 0xFF2196F3u);
    QCOMPARE(*page.updatedAt, QDateTime(QDate(2024, 12, 12), QTime(10, 0)));
    const MemoPage back = MemoPage::fromJson(page.toJson());
    QCOMPARE(back.toJson(), page.toJson());
    QCOMPARE(page.toJson().size(), 6);

    // Bad or null fields fall back one by one: the time is absent, the title takes its default,
    // and the page is still read.
    const MemoPage unreadable = MemoPage::fromJson(parseObject(R"({"updatedAt": "yesterday", "title": null})"));
    QVERIFY(!unreadable.updatedAt);
    QCOMPARE(unreadable.title, QStringLiteral("Page 1"));
}

void TestTaskModels::pageColorValue_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QVariant>("expected");  // invalid: no colour
    QTest::newRow("integer") << QJsonValue(qint64(0xFFFF0000)) << QVariant(0xFFFF0000u);
    // The same 32 bits read as a signed number: 4294967296 - 16777216 = 4278190080, which is
    // 0xFF000000.
    QTest::newRow("signed 32-bit") << QJsonValue(-16777216) << QVariant(0xFF000000u);
    // The digits would make a valid colour as a number, but text is not converted.
    QTest::newRow("text of digits") << QJsonValue("4294901760") << QVariant();
    QTest::newRow("fraction") << QJsonValue(1.5) << QVariant();
    QTest::newRow("past 32 bits") << QJsonValue(qint64(1) << 40) << QVariant();
    QTest::newRow("bool") << QJsonValue(true) << QVariant();
}

void TestTaskModels::pageColorValue()
{
    QFETCH(QJsonValue, value);
    QFETCH(QVariant, expected);
    const MemoPage page = MemoPage::fromJson(QJsonObject{{QLatin1String("colorValue"), value}});
    QCOMPARE(page.colorValue.has_value(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(*page.colorValue, expected.toUInt());
    // An unreadable colour is not carried along: the key is gone when the page is written again.
    QCOMPARE(page.toJson().contains(QLatin1String("colorValue")), expected.isValid());
}

// touch() takes the time from the clock, so the written text is kNow with its 250 milliseconds.
// Before the call the key is missing altogether.
void TestTaskModels::pageTouchWritesTime()
{
    MemoPage page;
    QVERIFY(!page.toJson().contains(QLatin1String("updatedAt")));
    page.touch();
    QCOMPARE(page.toJson().value(QLatin1String("updatedAt")).toString(), QStringLiteral("2024-12-13T09:30:15.250"));
}

void TestTaskModels::calendarEventDefaultsToNow()
{
    // The date is missing and the creation time is unreadable. Both must have a value, so both
    // take the clock's time, where a task would leave its deadline absent.
    const std::optional<CalendarEvent> event = CalendarEvent::fromJson(
        parseObject(R"({"id": "evt_1", "taskDisplayText": 3, "createdAt": "garbage"})"));
    QVERIFY(event);
    QCOMPARE(event->taskDisplayText, QStringLiteral("3"));
    QCOMPARE(event->taskRawText, QString());
    QCOMPARE(event->priority, TaskPriority::unclear);
    QCOMPARE(event->category, TaskCategory::general);
    QCOMPARE(event->date, kNow);
    QCOMPARE(event->createdAt, kNow);
}

void TestTaskModels::calendarEventRoundTrip()
{
    CalendarEvent event;
    event.id = QStringLiteral("evt_1734000000000");
    event.taskDisplayText = QStringLiteral("발표 준비");
    event.taskRawText = QStringLiteral("- 발표 준비");
    event.priority = TaskPriority::today;
    event.category = TaskCategory::personal;
    event.date = QDateTime(QDate(2024, 12, 20), QTime(0, 0));
    event.createdAt = kNow;
    const QJsonObject json = event.toJson();
    QCOMPARE(json.size(), 7);
    QCOMPARE(json.value(QLatin1String("priority")).toInt(), 2);
    QCOMPARE(json.value(QLatin1String("category")).toInt(), 3);
    QCOMPARE(json.value(QLatin1String("date")).toString(), QStringLiteral("2024-12-20T00:00:00.000"));

    // The same event twice: the list code accepts equal ids and does not merge them.
    const QString text = CalendarEvent::encodeList({event, event});
    const std::optional<QList<CalendarEvent>> back = CalendarEvent::decodeList(text);
    QVERIFY(back);
    QCOMPARE(back->size(), 2);
    QCOMPARE(back->at(1).toJson(), json);
    QCOMPARE(back->at(0).createdAt, kNow);
}

// Unlike a task list, one bad event makes the whole list unreadable, so the caller gets an empty
// optional and not a shortened list. Empty text is a failure as well and is not taken for an empty
// list.
void TestTaskModels::calendarListFailsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("priority 9") << R"([{"id": "evt_1"}, {"id": "evt_2", "priority": 9}])";
    QTest::newRow("category as text") << R"([{"id": "evt_1", "category": "1"}])";
    QTest::newRow("non-object element") << R"([{"id": "evt_1"}, 3])";
    QTest::newRow("object instead of list") << R"({"id": "evt_1"})";
    QTest::newRow("bad json") << "[{";
    QTest::newRow("empty text") << "";
}

void TestTaskModels::calendarListFailsWhole()
{
    QFETCH(QString, text);
    QVERIFY(!CalendarEvent::decodeList(text));
}

// An empty list is a success with no events. The caller can tell it from a failed read only by
// whether the optional is set.
void TestTaskModels::calendarEmptyList()
{
    QCOMPARE(CalendarEvent::encodeList({}), QStringLiteral("[]"));
    const std::optional<QList<CalendarEvent>> empty = CalendarEvent::decodeList(QStringLiteral("[]"));
    QVERIFY(empty);
    QVERIFY(empty->isEmpty());
}

// Stricter than tasks and pages: a number or flag in a text field refuses the bookmark and is not
// converted. Null counts as missing, which only the id does not allow.
void TestTaskModels::bookmarkReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("id only") << QByteArray(R"({"id": "bm_1"})") << true;
    QTest::newRow("nulls") << QByteArray(R"({"id": "bm_1", "label": null, "url": null, "workspaceId": null})") << true;
    QTest::newRow("unparseable time") << QByteArray(R"({"id": "bm_1", "createdAt": "soon"})") << true;
    QTest::newRow("missing id") << QByteArray(R"({"label": "a", "url": "https://a"})") << false;
    QTest::newRow("null id") << QByteArray(R"({"id": null})") << false;
    QTest::newRow("number id") << QByteArray(R"({"id": 5})") << false;
    QTest::newRow("number url") << QByteArray(R"({"id": "bm_1", "url": 5})") << false;
    QTest::newRow("bool label") << QByteArray(R"({"id": "bm_1", "label": false})") << false;
    // The time must be text if it is present. Text that is no date is accepted above and replaced
    // by the clock's time.
    QTest::newRow("number time") << QByteArray(R"({"id": "bm_1", "createdAt": 1734000000})") << false;
    QTest::newRow("list workspace") << QByteArray(R"({"id": "bm_1", "workspaceId": ["1"]})") << false;
}

void TestTaskModels::bookmarkReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    const std::optional<Bookmark> bookmark = Bookmark::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(bookmark.has_value(), accepted);
    // The accepted rows share these expectations, so a new one has to use the same id and leave
    // the other fields without a readable value.
    if (bookmark) {
        QCOMPARE(bookmark->id, QStringLiteral("bm_1"));
        QCOMPARE(bookmark->label, QString());
        QCOMPARE(bookmark->url, QString());
        QCOMPARE(bookmark->createdAt, kNow);
        QVERIFY(!bookmark->workspaceId);
    }
}

void TestTaskModels::bookmarkJson()
{
    // Without a time argument the bookmark is stamped from the clock.
    const Bookmark global(QStringLiteral("bm_1734000000000000"), QStringLiteral("Docs"),
                          QStringLiteral("https://docs.example.org"));
    QCOMPARE(global.createdAt, kNow);
    QJsonObject json = global.toJson();
    QCOMPARE(json.size(), 4);
    // The workspace key is left out when there is none, where a task would write null.
    QVERIFY(!json.contains(QLatin1String("workspaceId")));

    const Bookmark bound(global.id, global.label, global.url,
                         QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)), QStringLiteral("1734000000000"));
    json = bound.toJson();
    QCOMPARE(json.value(QLatin1String("workspaceId")).toString(), QStringLiteral("1734000000000"));
    QCOMPARE(json.value(QLatin1String("createdAt")).toString(), QStringLiteral("2024-01-02T03:04:05.006"));
    const std::optional<Bookmark> back = Bookmark::fromJson(json);
    QVERIFY(back);
    QCOMPARE(back->toJson(), json);
}

void TestTaskModels::bookmarkDefaults()
{
    const QList<Bookmark> first = Bookmark::defaults();
    // Moving the clock between two calls shows that defaults() builds its list anew and does not
    // keep the first. cleanup() removes this source afterwards.
    Clock::setSource([] { return kNow.addSecs(60); });
    const QList<Bookmark> second = Bookmark::defaults();

    const QStringList ids{QStringLiteral("bm_gmail"), QStringLiteral("bm_notion"),
                          QStringLiteral("bm_calendar"), QStringLiteral("bm_youtube")};
    const QStringList labels{QStringLiteral("Gmail"), QStringLiteral("Notion"),
                             QStringLiteral("Google Calendar"), QStringLiteral("YouTube")};
    QCOMPARE(first.size(), 4);
    QCOMPARE(second.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(first.at(i).id, ids.at(i));
        // The ids are fixed and not generated, so two calls give bookmarks that can be recognised
        // as the same ones.
        QCOMPARE(second.at(i).id, ids.at(i));
        QCOMPARE(first.at(i).label, labels.at(i));
        const QUrl url(first.at(i).url);
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        // The addresses stop after the host, without even a closing slash, since "/" would already
        // be a path.
        QVERIFY(url.path().isEmpty());
        QVERIFY(!first.at(i).workspaceId);
        QCOMPARE(first.at(i).createdAt, kNow);
        QCOMPARE(second.at(i).createdAt, kNow.addSecs(60));
    }
}

// Runs the slots in the order of their declaration, on a core application without a display. The
// .moc include has to follow, as the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestTaskModels)
#include "test_task_models.moc"
