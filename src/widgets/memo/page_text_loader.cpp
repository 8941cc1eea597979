#include "widgets/memo/page_text_loader.h"

#include "utils/idle_slices.h"

#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Where the line break after `lines` lines from `from` stands; -1 when the
// text ends first.
qsizetype breakAfter(const QString &text, qsizetype from, int lines)
{
    qsizetype at = from - 1;
    for (int i = 0; i < lines; ++i) {
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

} // namespace

PageTextLoader::PageTextLoader(QObject *parent)
    : QObject(parent)
    , _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    _timer->setInterval(0);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (IdleSlices::claim())
            step();
        else
            _timer->start();
    });
}

void PageTextLoader::load(QTextDocument *doc, const QString &text)
{
    const bool wasLoading = _pending.remove(doc);
    const qsizetype head = breakAfter(text, 0, kHeadLines);
    if (head < 0) {
        doc->setPlainText(text);
        if (wasLoading)
            done(doc);
        return;
    }
    doc->setPlainText(text.left(head));
    doc->setUndoRedoEnabled(false);
    _pending.insert(doc, Pending{doc, text.mid(head), 0});
    _timer->start();
}

bool PageTextLoader::isLoading(const QTextDocument *doc) const
{
    return _pending.contains(doc);
}

QString PageTextLoader::fullText(const QTextDocument *doc) const
{
    const auto it = _pending.constFind(doc);
    if (it == _pending.cend())
        return doc->toPlainText();
    return doc->toPlainText() + QStringView(it->rest).mid(it->at);
}

qsizetype PageTextLoader::pendingSize(const QTextDocument *doc) const
{
    const auto it = _pending.constFind(doc);
    return it == _pending.cend() ? 0 : it->rest.size() - it->at;
}

void PageTextLoader::finish(QTextDocument *doc)
{
    const auto it = _pending.find(doc);
    if (it == _pending.end())
        return;
    if (it->doc)
        append(*it, it->rest.size());
    done(doc);
}

void PageTextLoader::step()
{
    if (_pending.isEmpty())
        return;
    auto it = _pending.begin();
    QTextDocument *doc = it->doc;
    if (!doc) {
        _pending.erase(it);
    } else {
        // Each slice starts at a line break: the next one stands a slice of
        // lines further on.
        const qsizetype next = breakAfter(it->rest, it->at + 1, kSliceLines);
        const bool last = next < 0;
        append(*it, last ? it->rest.size() : next);
        if (last)
            done(doc);
    }
    if (!_pending.isEmpty())
        _timer->start();
}

void PageTextLoader::append(Pending &pending, qsizetype upTo)
{
    if (upTo <= pending.at)
        return;
    const QString slice = pending.rest.mid(pending.at, upTo - pending.at);
    // Counted in before it goes in: the change it makes is reported at once,
    // and fullText() must not count it twice.
    pending.at = upTo;
    QTextCursor cursor(pending.doc);
    QScopedValueRollback appending(_appending, true);
    cursor.movePosition(QTextCursor::End);
    // One change for the whole slice: the layout and the field see one.
    cursor.beginEditBlock();
    cursor.insertText(slice);
    cursor.endEditBlock();
}

void PageTextLoader::done(QTextDocument *doc)
{
    _pending.remove(doc);
    doc->setUndoRedoEnabled(true);
    if (loaded)
        loaded(doc);
}
