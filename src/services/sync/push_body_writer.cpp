#include "services/sync/push_body_writer.h"

#include "services/sync/cloud_sync_service.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// One value in compact JSON, as it reads inside the whole document.
QByteArray compactJson(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written as the one element of a list, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Appends with room doubled when it runs out: a body written whole grows by
// doubling rather than by QByteArray's smaller steps, each of which holds
// the old block beside the new one.
void append(QByteArray &out, QByteArrayView piece)
{
    const qsizetype needed = out.size() + piece.size();
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));
    out.append(piece);
}

} // namespace

PushBodyWriter::PushBodyWriter(const SyncState &state)
    : _state(state)
{
}

void PushBodyWriter::writeTo(QByteArray &out, qsizetype atLeast)
{
    while (_step != Step::done && out.size() < atLeast)
        writeStep(out);
}

void PushBodyWriter::writeStep(QByteArray &out)
{
    // An entry of a list: a comma before all but the first.
    const auto entry = [&](const QJsonValue &value) {
        if (!_first)
            append(out, ",");
        _first = false;
        append(out, compactJson(value));
        ++_index;
    };
    const auto next = [&](Step step) {
        _step = step;
        _index = 0;
    };
    switch (_step) {
    case Step::open:
        append(out, "{");
        if (_state.baseVersion) {
            append(out, "\"baseVersion\":");
            append(out, QByteArray::number(*_state.baseVersion));
            append(out, ",");
        }
        append(out, "\"pages\":[");
        _first = true;
        next(Step::pages);
        return;
    case Step::pages:
        if (_index < _state.pages.size())
            return entry(_state.pages.at(_index));
        return next(Step::pageItems);
    case Step::pageItems:
        if (_index < _state.pageItems.size())
            return entry(_state.pageItems.at(_index).toJson());
        return next(Step::settings);
    case Step::settings:
        append(out, "],\"settings\":");
        append(out, compactJson(_state.settings));
        append(out, ",\"tasks\":[");
        _first = true;
        return next(Step::tasks);
    case Step::tasks:
        if (_index < _state.tasks.size())
            return entry(_state.tasks.at(_index));
        return next(Step::taskItems);
    case Step::taskItems:
        if (_index < _state.taskItems.size()) {
            if (!_first)
                append(out, ",");
            _first = false;
            // Written straight into the body, reserved ahead like any piece.
            const TaskItem &task = _state.taskItems.at(_index++);
            if (out.capacity() - out.size() < 4096)
                out.reserve(std::max(out.size() + 4096, out.capacity() * 2));
            task.appendJson(out);
            return;
        }
        return next(Step::close);
    case Step::close:
        append(out, "]}");
        return next(Step::done);
    case Step::done:
        return;
    }
}

qint64 PushBodyWriter::lengthOf(const SyncState &state)
{
    PushBodyWriter writer(state);
    QByteArray scratch;
    qint64 length = 0;
    while (!writer.atEnd()) {
        scratch.resize(0);
        writer.writeTo(scratch, 64 * 1024);
        length += scratch.size();
    }
    return length;
}
