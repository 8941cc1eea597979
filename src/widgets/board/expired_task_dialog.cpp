/*
 * Shows a modal card listing overdue tasks and reports through a callback whether the user
 * confirmed. The constructor builds header, scrolling list and footer in one go from its own copy
 * of the tasks; openFor wraps it for callers and turns the dialog's result into a bool. No task is
 * removed here, so the clean-up the texts announce is up to whoever receives that bool. Each row
 * is built invisible with a prepared animation, and entranceStarted sets them all going.
 */
#include "widgets/board/expired_task_dialog.h"

#include "l10n/strings.h"
#include "theme/app_theme.h"
#include "widgets/common/dialog_parts.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/board/task_palette.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The warning tint of the icon, the count chip and the row badges.
const QColor kWarning{0xF9, 0x73, 0x16};

// Passed to _metaChip as an int, since a type local to this file cannot be named in the class
// declaration.
enum MetaIcon { calendarIcon, tagIcon };

QFont fontOf(int px, QFont::Weight weight)
{
    return TextStyle{px, weight, 0, 0, {}}.font();
}

using DialogParts::label;

// The clock of the header and the tag of a row: the shared icon set has neither.
class SmallGlyph : public QWidget
{
public:
    enum class Kind { clock, tag, calendar };
    SmallGlyph(Kind kind, int size, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , _kind(kind)
        , _color(color)
    {
        setFixedSize(size, size);
    }

protected:
    // The inset of 1 pixel leaves room for the stroke, which would otherwise be clipped at the
    // widget's edge.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The shared icon takes its colour as an argument, so it is drawn before any pen is set
        // up.
        if (_kind == Kind::calendar) {
            GlyphIcon::paint(p, r, GlyphIcon::Kind::calendar, _color);
            return;
        }
        // A twelfth of the width, but at least 1.2 so that small icons stay visible: the 28 pixel
        // clock is 26 wide inside the inset and gets about 2.2, while a 12 pixel tag is 10 wide,
        // would get 0.8 and is raised to 1.2.
        QPen pen(_color, std::max(1.2, r.width() / 12.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        if (_kind == Kind::clock) {
            p.drawEllipse(r);
            const QPointF c = r.center();
            // The hands start at the centre. For the 28 pixel clock that is (14, 14): one hand
            // goes straight up to y 7.5, the other right and slightly down to about (19.7, 17.1).
            p.drawLine(c, QPointF(c.x(), r.top() + r.height() * 0.25));
            p.drawLine(c, QPointF(c.x() + r.width() * 0.22, c.y() + r.height() * 0.12));
        } else {
            DialogParts::paintTag(p, r);
        }
    }

private:
    Kind _kind;
    QColor _color;
};

// A rounded label tinted with one colour.
QLabel *tintedChip(const QString &text, const QColor &color, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    chip->setFont(fontOf(11, QFont::DemiBold));
    QColor fill = color;
    fill.setAlphaF(0.16);
    // The fill is written with its alpha (HexArgb); the plain name() would lose it and paint the
    // chip in the same solid colour as its text.
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px; }")
                            .arg(color.name(), fill.name(QColor::HexArgb)));
    return chip;
}

} // namespace

// The language is settled in the initializer list because the build steps below look up their
// texts through tx, which reads _isKo.
ExpiredTaskDialog::ExpiredTaskDialog(const QList<TaskItem> &tasks, QWidget *parent)
    : NoticeDialog(kMaxCardWidth, kSideMargin, parent)
    , _tasks(tasks)
    , _isKo(isKorean(tasks))
{
    // Inside the window, not a translucent window of its own: without a
    // compositing window manager such a window's see-through barrier shows
    // as solid black and hides the whole app.
    setObjectName(QStringLiteral("expiredTaskDialog"));
    setModal(true);

    // The dark theme's colours are used here and in all the build steps, whatever theme the app is
    // in, so the card looks the same in both.
    const ThemeData dark = AppTheme::darkTheme();
    QFrame *const frame = card();
    frame->setStyleSheet(QStringLiteral("#dialogCard { background: %1; border: 1px solid %2; border-radius: 20px; }")
                             .arg(dark.card.name(), dark.cardBorder.name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    column->addWidget(_buildHeader());
    column->addWidget(_buildBody());
    column->addWidget(_buildFooter());
    // Without a parent there is no window to fit into, so the dialog gets a size of its own.
    if (!parent)
        resize(640, 560);
}

ExpiredTaskDialog::~ExpiredTaskDialog() = default;

// Returns at once, with the dialog still open; the answer comes later through done, true for the
// confirm button and false when the dialog is rejected, for example with Escape. The dialog
// deletes itself on closing, so a caller that keeps the returned pointer must not use it after
// that.
ExpiredTaskDialog *ExpiredTaskDialog::openFor(QWidget *parent, const QList<TaskItem> &tasks,
                                              std::function<void(bool)> done)
{
    auto *dialog = new ExpiredTaskDialog(tasks, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int result) {
        // An empty callback is allowed, for callers that do not need the answer.
        if (done)
            done(result == QDialog::Accepted);
    });
    dialog->open();
    dialog->raise();
    return dialog;
}

// Only the first task decides: if it reads "Pay rent" and the second is Korean, the dialog is in
// English. Its raw text counts too, so a task typed in Korean but displayed in Latin letters still
// gives a Korean dialog. The range holds whole Hangul syllables; single letters such as ㅋ fall
// outside it.
bool ExpiredTaskDialog::isKorean(const QList<TaskItem> &tasks)
{
    // first() must not be called on an empty list; without tasks the dialog is in English.
    if (tasks.isEmpty())
        return false;
    const auto hangul = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(),
                           [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
    };
    return hangul(tasks.first().displayText) || hangul(tasks.first().rawText);
}

QString ExpiredTaskDialog::categoryLabel(TaskCategory category, bool korean)
{
    // The same labels as the task card's chips.
    return TaskPalette::categoryChipLabel(category, S::of(korean));
}

// Looks texts up in the language found in the tasks, not the one the app is set to.
QString ExpiredTaskDialog::tx(const char *context, const char *source) const
{
    return S::of(_isKo).tx(context, source);
}

QWidget *ExpiredTaskDialog::_buildHeader()
{
    const ThemeData dark = AppTheme::darkTheme();
    // Three tasks give "3 items"; the number comes first in both languages.
    QLabel *count = tintedChip(QString::number(_tasks.size()) + QLatin1Char(' ') + tx("ExpiredTaskDialog", "items"),
                               kWarning, card());
    count->setObjectName(QStringLiteral("countChip"));
    // Designated initializers have to keep the order in which the struct declares its fields.
    return DialogParts::header({.icon = new SmallGlyph(SmallGlyph::Kind::clock, 28, kWarning, card()),
                                .badge = count,
                                .title = tx("ExpiredTaskDialog", "Past Due Tasks"),
                                .message = tx("ExpiredTaskDialog", "Tasks past their deadline have been detected.\n"
                                                                   "They will be automatically cleaned up on confirmation."),
                                .titleColor = dark.mainText,
                                .messageColor = dark.secondaryText,
                                .wrapMessage = true},
                               8, card());
}

QWidget *ExpiredTaskDialog::_buildBody()
{
    auto *scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("expiredList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The long selector reaches the list inside the viewport, which would otherwise paint its own
    // background over the card's.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The index sets how long the row's entrance lasts.
    for (int i = 0; i < _tasks.size(); ++i)
        column->addWidget(_buildTaskItem(_tasks[i], i));
    // Takes up spare height, so a few rows stay at the top instead of being spread out.
    column->addStretch();
    scroll->setWidget(list);
    scroll->setMaximumHeight(kMaxListHeight);
    // Measured only now that the rows are in the list. A short list asks for its full height and
    // shows without scrolling; a longer one stops at the maximum and scrolls.
    scroll->setMinimumHeight(std::min(kMaxListHeight, list->sizeHint().height()));
    return scroll;
}

QWidget *ExpiredTaskDialog::_buildTaskItem(const TaskItem &task, int index)
{
    const ThemeData dark = AppTheme::darkTheme();
    // The wrapper's top margin carries the rise of the entrance; the row
    // inside keeps its height so the list does not jump.
    auto *wrapper = new QWidget;
    wrapper->setObjectName(QStringLiteral("expiredRow"));
    auto *wrapperLayout = new QVBoxLayout(wrapper);
    wrapperLayout->setContentsMargins(0, 10, 0, 0);

    auto *row = new QFrame(wrapper);
    row->setObjectName(QStringLiteral("expiredRowBox"));
    QColor fill = dark.surface;
    row->setStyleSheet(QStringLiteral("#expiredRowBox { background: %1; border-radius: 12px; }").arg(fill.name()));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel *badge = tintedChip(tx("ExpiredTaskDialog", "Expired"), kWarning, row);
    badge->setObjectName(QStringLiteral("expiredBadge"));
    auto *badgeRow = new QHBoxLayout;
    badgeRow->addWidget(badge);
    badgeRow->addStretch();
    texts->addLayout(badgeRow);
    auto *text = new ElidedLabel(2, row);
    text->setObjectName(QStringLiteral("taskText"));
    text->setText(task.displayText);
    text->setColor(dark.mainText);
    texts->addWidget(text);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(10);
    // A task without a deadline shows its category alone. The date is month/day without zeros or
    // year: 5 March reads "3/5".
    if (task.deadline)
        meta->addWidget(_metaChip(calendarIcon, QString::number(task.deadline->date().month()) + QLatin1Char('/')
                                                     + QString::number(task.deadline->date().day())));
    meta->addWidget(_metaChip(tagIcon, categoryLabel(task.category, _isKo)));
    meta->addStretch();
    texts->addLayout(meta);
    line->addLayout(texts, 1);

    // A mark only: the row is removed by the dialog's button, not by this.
    QLabel *cross = label(QStringLiteral("✕"), 12, QFont::Normal, dark.smallText, row);
    cross->setObjectName(QStringLiteral("crossMark"));
    line->addWidget(cross, 0, Qt::AlignTop);
    wrapperLayout->addWidget(row);

    // The row starts fully transparent and stays so until its animation runs.
    auto *opacity = new QGraphicsOpacityEffect(row);
    opacity->setOpacity(0);
    row->setGraphicsEffect(opacity);
    auto *rise = new QVariantAnimation(wrapper);
    rise->setStartValue(0.0);
    rise->setEndValue(1.0);
    // All rows start together but each later one takes longer: the first lasts kRowEntranceMs, the
    // fourth three times kRowStaggerMs more. That gives the staggered look without any delayed
    // start.
    rise->setDuration(kRowEntranceMs + kRowStaggerMs * index);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    connect(rise, &QVariantAnimation::valueChanged, wrapper, [wrapperLayout, opacity](const QVariant &v) {
        const qreal t = v.toReal();
        opacity->setOpacity(t);
        // Top and bottom margins always add up to 10, so the wrapper's height stays constant while
        // the row rises: 10 and 0 at the start, 8 and 2 at a quarter, 0 and 10 at the end.
        const int offset = qRound(10 * (1 - t));
        wrapperLayout->setContentsMargins(0, offset, 0, 10 - offset);
    });
    // Removing the effect deletes it, and the handler above still holds its pointer. This works
    // because finished comes after the last value; the animation must not be started a second
    // time.
    connect(rise, &QVariantAnimation::finished, row, [row] { row->setGraphicsEffect(nullptr); });
    _rowAnimations.append(rise);
    return wrapper;
}

// Any icon other than calendarIcon gives the tag. The chip is made without a parent and gets one
// when the caller's layout is attached to the row.
QWidget *ExpiredTaskDialog::_metaChip(int icon, const QString &text)
{
    const ThemeData dark = AppTheme::darkTheme();
    auto *chip = new QWidget;
    chip->setObjectName(icon == calendarIcon ? QStringLiteral("deadlineMeta") : QStringLiteral("categoryMeta"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SmallGlyph(icon == calendarIcon ? SmallGlyph::Kind::calendar : SmallGlyph::Kind::tag, 12,
                                  dark.smallText, chip));
    QLabel *l = label(text, 11, QFont::Normal, dark.secondaryText, chip);
    l->setObjectName(QStringLiteral("metaText"));
    row->addWidget(l);
    return chip;
}

// The hint takes the spare width and so pushes the button to the right edge.
QWidget *ExpiredTaskDialog::_buildFooter()
{
    const ThemeData dark = AppTheme::darkTheme();
    auto *footer = new QWidget(card());
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *hint = label(tx("ExpiredTaskDialog", "Will be cleaned from your memo"), 12, QFont::Normal,
                         dark.smallText, footer);
    hint->setObjectName(QStringLiteral("hint"));
    row->addWidget(hint, 1);
    _confirm = DialogParts::confirmButton(tx("ExpiredTaskDialog", "Got it"), footer);
    // Accepting is what makes openFor report true.
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(_confirm);
    return footer;
}

// Must run once the dialog is on view, as building a row only prepares its animation: without this
// call the list would keep its space but look empty. as_const keeps the loop from detaching the
// list.
void ExpiredTaskDialog::entranceStarted()
{
    for (QVariantAnimation *rise : std::as_const(_rowAnimations))
        rise->start();
}
