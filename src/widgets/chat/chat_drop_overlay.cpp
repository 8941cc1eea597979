/*
 * Makes the given panel accept drops and draws a hint over it while a drag hovers. The overlay
 * filters the panel's events: drag enter, move, leave and drop are handled and consumed here,
 * while a resize is noted and passed on. setDragState() keeps the two hover flags, from which
 * text() and paintEvent() take wording and glyph. A task payload goes before URLs both in the hint
 * and on the drop, and a drop calls at most one of the two handlers.
 */
#include "widgets/chat/chat_drop_overlay.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/board/task_drag.h"
#include "widgets/chat/chat_glyphs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace {
QColor alpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// Any URL counts here; the drop itself keeps only those that name local files.
bool carriesFiles(const QMimeData *mime) { return mime && mime->hasUrls(); }
} // namespace

ChatDropOverlay::ChatDropOverlay(ZarvoProvider &provider, QWidget *panel, Handlers handlers)
    : QWidget(panel)
    , _provider(provider)
    , _panel(panel)
    , _handlers(std::move(handlers))
{
    setObjectName(QStringLiteral("chatDropOverlay"));
    // The panel under it takes the drag events; the overlay only shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    panel->setAcceptDrops(true);
    panel->installEventFilter(this);
}

QString ChatDropOverlay::text() const
{
    const S s = _provider.s();
    if (_taskDragOver)
        return s.tx("ChatDropOverlay", "Drop task into chat");
    return s.tx("ChatDropOverlay", "Drop files here");
}

void ChatDropOverlay::setDragState(bool file, bool task)
{
    _fileDragOver = file;
    _taskDragOver = task;
    const bool show = file || task;
    if (show) {
        // Size and stacking are set on each show, since the panel may have been resized or given
        // new children while the overlay was hidden.
        setGeometry(_panel->rect());
        raise();
    }
    setVisible(show);
    // setVisible(true) does nothing on an overlay already shown, so a change of flags alone needs
    // this repaint.
    QWidget::update();
}

bool ChatDropOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _panel)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *e = static_cast<QDragEnterEvent *>(event);
        const QMimeData *mime = e->mimeData();
        if (TaskDrag::carriesTask(mime)) {
            e->acceptProposedAction();
            // Sets only the task flag; the file flag keeps its value until a leave or a drop
            // clears both.
            setDragState(_fileDragOver, true);
        } else if (carriesFiles(mime)) {
            e->acceptProposedAction();
            setDragState(true, _taskDragOver);
        } else {
            e->ignore();
        }
        // Returning true keeps the event from the panel's own handlers, even when the drag was
        // ignored.
        return true;
    }
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (TaskDrag::carriesTask(e->mimeData()) || carriesFiles(e->mimeData()))
            e->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        setDragState(false, false);
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QMimeData *mime = e->mimeData();
        // The flags are cleared before a handler runs, so the handler finds the panel uncovered.
        setDragState(false, false);
        if (TaskDrag::carriesTask(mime)) {
            e->acceptProposedAction();
            // A task payload that yields no task is still consumed and is not tried as files.
            if (const std::optional<TaskItem> task = TaskDrag::fromMimeData(mime); task && _handlers.task)
                _handlers.task(*task);
            return true;
        }
        QStringList paths;
        // URLs that are not local files are left out; if no path remains, the files handler is not
        // called.
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        e->acceptProposedAction();
        if (!paths.isEmpty() && _handlers.files)
            _handlers.files(paths);
        return true;
    }
    case QEvent::Resize:
        // A hidden overlay can skip this, as setDragState() sets the geometry at the next show.
        // Returning false lets the panel handle its resize as usual.
        if (isVisible())
            setGeometry(_panel->rect());
        return false;
    default:
        return false;
    }
}

void ChatDropOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = _provider.isDarkMode();
    const QColor blue = dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(alpha(blue, 0.4), 2));
    p.setBrush(alpha(blue, 0.06));
    p.drawRoundedRect(box, 12, 12);

    const QString label = text();
    const QFont font = AppTheme::font(13, QFont::DemiBold);
    const int textW = QFontMetrics(font).horizontalAdvance(label);
    // The 56 px beside the text are a margin of 14, the glyph of 18, a gap of 6 and 18 on the
    // right, so the text starts at 38. A label 100 px wide gives a badge of 156 px.
    const QRectF badge(box.center().x() - (textW + 56) / 2.0, box.center().y() - 18, textW + 56, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    p.drawRoundedRect(badge, 18, 18);
    ChatGlyph::paint(p, QRectF(badge.left() + 14, badge.center().y() - 9, 18, 18),
                     _taskDragOver ? ChatGlyph::Kind::chatBubble : ChatGlyph::Kind::download, blue);
    p.setFont(font);
    p.setPen(blue);
    p.drawText(QRectF(badge.left() + 38, badge.top(), textW + 4, badge.height()), Qt::AlignVCenter | Qt::AlignLeft,
               label);
}
