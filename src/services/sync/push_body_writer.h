#pragma once

#include <QByteArray>
#include <QtGlobal>

struct SyncState;

// Writes a push's body piece by piece: the bytes QJsonDocument writes for
// the whole state in compact form (keys in its order), but one page or task
// at a time, so that no part of the state is ever JSON whole. What it writes
// depends on the state alone: two writers of one state write the same bytes.
class PushBodyWriter
{
public:
    // The state must outlive the writer.
    explicit PushBodyWriter(const SyncState &state);

    // Appends the next pieces to out until it holds at least atLeast bytes
    // or the body has ended. A piece is one page or task, so out can end up
    // a piece's length past atLeast.
    void writeTo(QByteArray &out, qsizetype atLeast);
    bool atEnd() const { return _step == Step::done; }

    // The whole body's length, by writing it once and keeping nothing.
    static qint64 lengthOf(const SyncState &state);

private:
    enum class Step { open, pages, pageItems, settings, tasks, taskItems, close, done };
    void writeStep(QByteArray &out);

    const SyncState &_state;
    Step _step = Step::open;
    qsizetype _index = 0;
    bool _first = true;
};
