/*
 * Builds and shows the reminder card for one task, with a header holding the alarm time, a body
 * with the task's text and two chips, and a footer with the confirm button. Callers go through the
 * static show(), which brings the parent's window forward, creates the dialog and returns while it
 * is still open. The constructor settles the language from the task itself and then builds the
 * three parts from top to bottom. The priority decides the glyph, label and colour of the first
 * chip through three parallel switches, and the chips paint themselves without image files.
 */
#include "widgets/calendar/alarm_dialog.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/dialog_parts.h"
#include "widgets/board/expired_task_dialog.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/glyph_icon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The reminder is always dark, whatever the app theme.
const QColor kCardBackground{0x1A, 0x1A, 0x2E};
// White with an alpha of 0x1A, about 10 %.
const QColor kCardBorder{0xFF, 0xFF, 0xFF, 0x1A};
const QColor kMainText{0xF3, 0xF4, 0xF6};
const QColor kSecondaryText{0x9C, 0xA3, 0xAF};
// Shared by the bell in the header and the category chip.
const QColor kCategoryColor{0x8E, 0xAA, 0xFF};

QFont fontOf(int px, QFont::Weight weight)
{
    return TextStyle{px, weight, 0, 0, {}}.font();
}

using DialogParts::label;

// The tag belongs to the category chip alone; glyphOf() picks among the others.
enum class ChipGlyph { exclamation, timer, calendarDay, calendarEvent, hourglass, question, tag };

// The switch has no default, so a compiler with switch warnings on can point out a priority added
// later. Until it is handled, such a value gets the question mark, as unclear does.
ChipGlyph glyphOf(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::urgent: return ChipGlyph::exclamation;
    case TaskPriority::deadline: return ChipGlyph::timer;
    case TaskPriority::today: return ChipGlyph::calendarDay;
    case TaskPriority::scheduled: return ChipGlyph::calendarEvent;
    case TaskPriority::someday: return ChipGlyph::hourglass;
    case TaskPriority::unclear: break;
    }
    return ChipGlyph::question;
}

// Draws the glyph in fractions of the rectangle's width, so it scales with the icon and expects a
// square. It leaves its own pen, brush and possibly font on the painter; the caller has to set
// them again before drawing more.
void paintGlyph(QPainter &p, const QRectF &r, ChipGlyph glyph, const QColor &color)
{
    // At the chip's 12 px both terms give 1.2; a 24 px icon would get a line of 2.4, and smaller
    // ones never go below 1.2.
    QPen pen(color, std::max(1.2, r.width() / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal w = r.width();
    const QPointF c = r.center();
    switch (glyph) {
    case ChipGlyph::exclamation:
        // In a 12 px icon the stroke runs from 1.2 to 7.44 below the top, and the dot sits 1.2
        // above the bottom edge.
        p.drawLine(QPointF(c.x(), r.top() + w * 0.1), QPointF(c.x(), r.top() + w * 0.62));
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x(), r.bottom() - w * 0.1), w * 0.05, w * 0.05);
        break;
    case ChipGlyph::timer:
        // The circle's centre lies at 0.2 + 0.38 = 0.58 of the width from the top, which is where
        // the hand below starts. The short line above the circle is the timer's knob.
        p.drawEllipse(QRectF(r.left() + w * 0.12, r.top() + w * 0.2, w * 0.76, w * 0.76));
        p.drawLine(QPointF(c.x() - w * 0.14, r.top() + w * 0.06), QPointF(c.x() + w * 0.14, r.top() + w * 0.06));
        p.drawLine(QPointF(c.x(), r.top() + w * 0.58), QPointF(c.x(), r.top() + w * 0.38));
        break;
    case ChipGlyph::calendarDay:
    case ChipGlyph::calendarEvent:
        GlyphIcon::paint(p, r, GlyphIcon::Kind::calendar, color);
        // The two calendar glyphs differ only in this filled square at the lower right, drawn
        // without an outline so that it keeps its exact size.
        if (glyph == ChipGlyph::calendarEvent) {
            p.setBrush(color);
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(r.left() + w * 0.55, r.top() + w * 0.6, w * 0.18, w * 0.18));
        }
        break;
    case ChipGlyph::hourglass: {
        // The corners are joined top left, top right, bottom left, bottom right, and closing leads
        // back to the top left. The two slanted edges cross in the middle and form the hourglass;
        // going round the corners in order would give a plain box.
        QPainterPath path;
        path.moveTo(r.left() + w * 0.22, r.top() + w * 0.1);
        path.lineTo(r.right() - w * 0.22, r.top() + w * 0.1);
        path.lineTo(r.left() + w * 0.22, r.bottom() - w * 0.1);
        path.lineTo(r.right() - w * 0.22, r.bottom() - w * 0.1);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case ChipGlyph::question: {
        p.drawEllipse(r.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06));
        // 12 px times 0.62 is 7.44, cut to 7; the floor of 6 keeps the mark legible in smaller
        // icons.
        QFont f = fontOf(std::max(6, int(w * 0.62)), QFont::Bold);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case ChipGlyph::tag:
        // No colour is passed here, but the painter already carries the pen set at the top.
        DialogParts::paintTag(p, r);
        break;
    }
}

// Icon and label in the chip's colour at 80 % on the same colour at 10 %.
class AlarmChip : public QWidget
{
public:
    static constexpr int kIcon = 12;
    AlarmChip(ChipGlyph glyph, const QString &text, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , _glyph(glyph)
        , _text(text)
        , _color(color)
    {
        // The font has to be set before the size is fixed, because sizeHint() measures the text
        // with the widget's current font. The size is worked out once, which is enough as the text
        // never changes.
        setFont(fontOf(11, QFont::DemiBold));
        // The text is only painted, so without this name a screen reader would have nothing to
        // read.
        setAccessibleName(text);
        setFixedSize(sizeHint());
    }
    QString text() const { return _text; }
    QColor color() const { return _color; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Padding of 8, the icon, a gap of 4, the text and 8 again: a text 40 wide gives 72. With
        // a font height of 14 the chip is 22 high.
        return {8 + kIcon + 4 + fm.horizontalAdvance(_text) + 8, std::max(kIcon, fm.height()) + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _color;
        fill.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        QColor ink = _color;
        ink.setAlphaF(0.80);
        // Centred vertically: in a chip 22 high the icon starts at 5. It ends at 20, so the text
        // starts at 24, matching the widths added up in sizeHint().
        const QRectF icon(8, (height() - kIcon) / 2.0, kIcon, kIcon);
        paintGlyph(p, icon, _glyph, ink);
        // Pen and font are set again because paintGlyph() may have changed both.
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRectF(icon.right() + 4, 0, width() - icon.right() - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   _text);
    }

private:
    ChipGlyph _glyph;
    QString _text;
    QColor _color;
};

} // namespace

AlarmDialog::AlarmDialog(const TaskItem &task, QWidget *parent)
    : NoticeDialog(kMaxCardWidth, kSideMargin, parent)
    , _task(task)
    , _isKo(isKorean(task))
{
    setObjectName(QStringLiteral("alarmDialog"));
    // The border is written with its alpha, as #1affffff; the plain name() would drop the alpha
    // and give a solid white line.
    card()->setStyleSheet(QStringLiteral("#dialogCard { background: %1; border: 1px solid %2; border-radius: 20px; }")
                             .arg(kCardBackground.name(), kCardBorder.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(18);
    column->addWidget(_buildHeader());
    column->addWidget(_buildBody());
    column->addWidget(_buildFooter());
}

AlarmDialog::~AlarmDialog() = default;

// The caller does not own the returned dialog: it deletes itself on closing, so the pointer must
// not be used after that.
AlarmDialog *AlarmDialog::show(QWidget *parent, const TaskItem &task)
{
    // The card is drawn inside the window: a minimized window, or one behind
    // others, would hold it unseen until the user came back. The window is
    // restored and raised, and the window manager is asked for attention
    // (it may keep the focus where it is).
    if (QWidget *window = parent ? parent->window() : nullptr) {
        // Only the minimized bit is cleared, so a window that was maximized before comes back
        // maximized.
        if (window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
        QApplication::alert(window);
    }
    auto *dialog = new AlarmDialog(task, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of waiting for an answer, so the caller's code runs on while
    // the reminder is up.
    dialog->open();
    dialog->raise();
    return dialog;
}

// A task without an alarm time gives an empty text, which makes _buildHeader() hide the pill.
QString AlarmDialog::pillTime(const std::optional<QDateTime> &time)
{
    return time ? TaskCard::formatAlarmTime(*time) : QString();
}

// Uses the same test as the expired-task dialog, given a list of just this task, so both dialogs
// choose the language alike.
bool AlarmDialog::isKorean(const TaskItem &task)
{
    return ExpiredTaskDialog::isKorean({task});
}

// Has to keep step with glyphOf() and priorityColor(): a new priority needs a case in all three,
// or its chip shows the values meant for unclear.
QString AlarmDialog::priorityLabel(TaskPriority priority, const S &s)
{
    switch (priority) {
    case TaskPriority::urgent: return s.tx("AlarmDialog", "Urgent");
    case TaskPriority::deadline: return s.tx("AlarmDialog", "Due soon");
    case TaskPriority::today: return s.tx("AlarmDialog", "Today");
    case TaskPriority::scheduled: return s.tx("AlarmDialog", "Scheduled");
    case TaskPriority::someday: return s.tx("AlarmDialog", "Someday");
    case TaskPriority::unclear: break;
    }
    return s.tx("AlarmDialog", "Needs review");
}

// The colour is used at 80 % for the chip's icon and text and at 10 % for its background.
// Scheduled has the same blue as the category chip, so the two chips then differ only in glyph and
// label.
QColor AlarmDialog::priorityColor(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::urgent: return QColor(0xFF, 0x8E, 0x8E);
    case TaskPriority::deadline: return QColor(0xFF, 0xB8, 0x6C);
    case TaskPriority::today: return QColor(0x6B, 0xCB, 0x77);
    case TaskPriority::scheduled: return QColor(0x8E, 0xAA, 0xFF);
    case TaskPriority::someday: return QColor(0xA7, 0x8B, 0xFA);
    case TaskPriority::unclear: break;
    }
    return QColor(0x9C, 0xA3, 0xAF);
}

QString AlarmDialog::categoryLabel(TaskCategory category, const S &s)
{
    return TaskPalette::categoryChipLabel(category, s);
}

// Looks words up in the language chosen for this task, so the constructor must have set _isKo
// before the parts are built.
QString AlarmDialog::tx(const char *context, const char *source) const
{
    return S::of(_isKo).tx(context, source);
}

QWidget *AlarmDialog::_buildHeader()
{
    auto *bell = new GlyphLabel(GlyphIcon::Kind::bell, 26, card());
    bell->setColor(kCategoryColor);
    QLabel *pill = label(pillTime(_task.alarmDateTime), 12, QFont::DemiBold, kMainText, card());
    pill->setObjectName(QStringLiteral("timePill"));
    pill->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,0.08); border-radius: 9px;"
                                       " padding: 3px 10px; }"));
    // C++ requires these named fields to stand in the order in which the struct declares them.
    QWidget *header = DialogParts::header({.icon = bell,
                                           .badge = pill,
                                           .title = tx("AlarmDialog", "Reminder"),
                                           .message = tx("AlarmDialog", "Your scheduled reminder is now"),
                                           .titleColor = kMainText,
                                           .messageColor = kSecondaryText},
                                          6, card());
    // Hidden only once the head holds it: a later change of parent would show it again.
    pill->setVisible(!pill->text().isEmpty());
    return header;
}

QWidget *AlarmDialog::_buildBody()
{
    auto *body = new QFrame(card());
    body->setObjectName(QStringLiteral("alarmBody"));
    // The selector names the frame by its object name, which keeps the background from being
    // repeated on the label and chips inside it.
    body->setStyleSheet(QStringLiteral("#alarmBody { background: rgba(255,255,255,0.05); border-radius: 14px; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    QLabel *text = label(_task.displayText, 15, QFont::DemiBold, kMainText, body);
    text->setObjectName(QStringLiteral("taskText"));
    // A long task text grows downwards instead of being cut off or widening the card.
    text->setWordWrap(true);
    // Lets the user mark and copy the task's text with the mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto *priority = new AlarmChip(glyphOf(_task.priority), priorityLabel(_task.priority, S::of(_isKo)),
                                   priorityColor(_task.priority), body);
    priority->setObjectName(QStringLiteral("priorityChip"));
    chips->addWidget(priority);
    auto *category = new AlarmChip(ChipGlyph::tag, categoryLabel(_task.category, S::of(_isKo)), kCategoryColor, body);
    category->setObjectName(QStringLiteral("categoryChip"));
    chips->addWidget(category);
    // Takes up the spare width so that the fixed-size chips stay together at the left.
    chips->addStretch();
    column->addLayout(chips);
    return body;
}

QWidget *AlarmDialog::_buildFooter()
{
    auto *footer = new QWidget(card());
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *caption = label(tx("AlarmDialog", "Zarvo AI Reminder"), 12, QFont::Normal, kSecondaryText, footer);
    caption->setObjectName(QStringLiteral("caption"));
    // The stretch gives the caption all the spare width and pushes the button to the right edge.
    row->addWidget(caption, 1);
    _confirm = DialogParts::confirmButton(tx("AlarmDialog", "Got it"), footer);
    // Accepting closes the dialog, and for one made by show() that also deletes it.
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(_confirm);
    return footer;
}
