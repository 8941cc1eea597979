/*
 * Appends tasks and memo pages as compact JSON straight into a caller's byte buffer, without
 * building a QJsonDocument. The list functions write the brackets and commas between items and
 * call the item functions, which write one object each through Members. Members puts its braces
 * down as it is created and destroyed, so scope decides where an object ends. Members come out in
 * byte order of their names, and a new field should be placed to keep that.
 */
#include "local_api_json.h"

#include "models/model_json.h"
#include "utils/json_text.h"

#include <cstring>

namespace LocalApiJson {

namespace {

// Writes `"key":` after a comma unless it is the object's first member.
class Members
{
public:
    explicit Members(QByteArray &out)
        : _out(out)
    {
        _out.append('{');
    }
    ~Members() { _out.append('}'); }

    // Returns the shared buffer with the name written; the caller must append exactly one value
    // before the next key. Names are copied without escaping, so they must be plain literals.
    QByteArray &key(const char *name)
    {
        char head[32];
        const qsizetype length = qsizetype(qstrlen(name));
        // The 4 covers the comma, two quotes and the colon, so a name may have at most 28 bytes.
        Q_ASSERT(length + 4 <= qsizetype(sizeof head));
        char *cursor = head;
        if (!_first)
            *cursor++ = ',';
        _first = false;
        *cursor++ = '"';
        memcpy(cursor, name, size_t(length));
        cursor += length;
        *cursor++ = '"';
        *cursor++ = ':';
        return _out.append(head, cursor - head);
    }

    void text(const char *name, const QString &value) { JsonText::appendString(key(name), value); }
    // Only an absent text becomes null; an empty one is still written as a text.
    void text(const char *name, const std::optional<QString> &value)
    {
        if (value)
            text(name, *value);
        else
            key(name).append("null");
    }
    void time(const char *name, const std::optional<QDateTime> &value)
    {
        if (value)
            text(name, ModelJson::writeDateTime(*value));
        else
            key(name).append("null");
    }
    void number(const char *name, qint64 value) { key(name).append(QByteArray::number(value)); }
    void flag(const char *name, bool value) { key(name).append(value ? "true" : "false"); }

private:
    // The buffer belongs to the caller and must outlive this object, whose destructor still writes
    // to it.
    QByteArray &_out;
    bool _first = true;
};

} // namespace

// Absent optional values are written as null rather than left out, so a task has the same set of
// keys each time.
void appendTask(QByteArray &out, const TaskItem &task)
{
    Members m(out);
    m.time("alarmDateTime", task.alarmDateTime);
    // Written as the enum's number, as is priority below, so reordering either enum changes the
    // output.
    m.number("category", int(task.category));
    m.text("clarificationHint", task.clarificationHint);
    // Tests for presence, not value: a dDay of 0 is written as 0.
    if (task.dDay)
        m.number("dDay", *task.dDay);
    else
        m.key("dDay").append("null");
    m.time("deadline", task.deadline);
    m.text("details", task.details);
    m.text("displayText", task.displayText);
    m.time("enrichedAt", task.enrichedAt);
    m.text("enrichedInfo", task.enrichedInfo);
    m.text("id", task.id);
    m.text("imagePath", task.imagePath);
    m.flag("isCompleted", task.isCompleted);
    m.number("lineIndex", task.lineIndex);
    m.flag("needsClarification", task.needsClarification);
    m.number("priority", int(task.priority));
    m.text("rawText", task.rawText);
    m.text("sourceUrl", task.sourceUrl);
    // This is out itself, not a separate buffer, so m must write nothing until the value is
    // complete. An absent list gives null, an empty one [].
    QByteArray &subtasks = m.key("subtasks");
    if (!task.subtasks) {
        subtasks.append("null");
    } else {
        subtasks.append('[');
        bool first = true;
        for (const SubTask &item : *task.subtasks) {
            if (!first)
                subtasks.append(',');
            first = false;
            // Destroyed at the end of each pass, which puts the closing brace before the next
            // comma or the bracket.
            Members s(subtasks);
            s.text("id", item.id);
            s.flag("isCompleted", item.isCompleted);
            s.text("title", item.title);
        }
        subtasks.append(']');
    }
    m.text("url", task.url);
    m.text("urlInfo", task.urlInfo);
}

// Unlike a task, a page omits its absent colorValue, emoji and updatedAt. Members places the
// commas, so id may come first.
void appendPage(QByteArray &out, const MemoPage &page)
{
    Members m(out);
    if (page.colorValue)
        m.number("colorValue", qint64(*page.colorValue));
    if (page.emoji)
        m.text("emoji", *page.emoji);
    m.text("id", page.id);
    m.text("text", page.text);
    m.text("title", page.title);
    if (page.updatedAt)
        m.text("updatedAt", ModelJson::writeDateTime(*page.updatedAt));
}

void appendTasks(QByteArray &out, const QList<TaskItem> &tasks)
{
    // About 500 bytes a task; one growth step instead of many.
    out.reserve(out.size() + tasks.size() * 512);
    out.append('[');
    // The comma goes before each item except the first, so an empty list gives [].
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (i)
            out.append(',');
        appendTask(out, tasks[i]);
    }
    out.append(']');
}

void appendPages(QByteArray &out, const QList<MemoPage> &pages)
{
    out.append('[');
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i)
            out.append(',');
        appendPage(out, pages[i]);
    }
    out.append(']');
}

} // namespace LocalApiJson
