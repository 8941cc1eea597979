/*
 * Draws one month as seven columns of day cells and turns clicks and task drops on them into calls
 * on the calendar controller. setMonth() fixes the month and its layout, rebuild() copies the
 * marks, today and the selected day from the provider, and painting works from those copies.
 * cellRect() and dayAt() map in opposite directions over the same column and height formulas, so
 * drawing and hit testing agree. Changes of look go through retarget(), which prepares the easing
 * that shownLook() reads. The grid does not listen to the provider itself: its owner must call
 * rebuild() after a state change.
 */
#include "widgets/calendar/calendar_month_grid.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/board/task_drag.h"
#include "widgets/calendar/calendar_palette.h"

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr qreal kCellInset = 2;
constexpr qreal kCellRadius = 8;
constexpr qreal kDot = 4;
constexpr qreal kDotGap = 3;

// Blends each channel, alpha included, so a transparent fill fades in instead of jumping: alpha 0
// towards 0.08 at t = 0.5 gives 0.04.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    QColor out;
    out.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                lerp(a.alphaF(), b.alphaF()));
    return out;
}
} // namespace

CalendarMonthGrid::Columns CalendarMonthGrid::columnsFor(int width)
{
    Columns c;
    // At width 280 a column is (280 - 12) / 7 = 38.3 wide and the left edge is 6. At 600 the 84 it
    // would get is capped to 60, so the left edge moves to 90. Below 12 the column width is 0,
    // which dayAt() must check before dividing.
    c.width = std::min(std::max(0.0, (width - kSideRoom) / 7.0), kMaxColumn);
    c.left = (width - 7 * c.width) / 2.0;
    return c;
}

CalendarMonthGrid::CalendarMonthGrid(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("calendarMonthGrid"));
    setAcceptDrops(true);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on plain hovering.
    setMouseTracking(true);
    // Not Fixed: a fixed height is capped at the height for the hinted
    // width, so a panel wider than that (the narrow layout's calendar tab, a
    // widened calendar) would get a grid too short for its rows, centred in
    // its slot and cut off at the bottom. The height for the actual width is
    // the grid's minimum; the list below takes what is left.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _lookAnim = new QVariantAnimation(this);
    _lookAnim->setDuration(kLookMs);
    _lookAnim->setStartValue(0.0);
    _lookAnim->setEndValue(1.0);
    connect(_lookAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toReal();
        update();
    });
    const QDate today = Clock::now().date();
    // Must come after _lookAnim exists, because setMonth() stops it. _month is still invalid here,
    // so the early return there does not apply.
    setMonth(QDate(today.year(), today.month(), 1));
}

void CalendarMonthGrid::setMonth(const QDate &firstOfMonth)
{
    // Any day of a month is accepted and brought back to the 1st; the rest of the class counts on
    // _month being a first day when it adds day - 1.
    const QDate first(firstOfMonth.year(), firstOfMonth.month(), 1);
    if (first == _month)
        return;
    _month = first;
    _grid = CalendarDays::monthGrid(first);
    // A new month has nothing to ease from.
    _from.clear();
    _to.clear();
    _lookAnim->stop();
    _progress = 1;
    // Months can differ in their number of rows, and so in height for the same width; the layout
    // has to ask again.
    updateGeometry();
    rebuild();
}

void CalendarMonthGrid::rebuild()
{
    const CalendarController &cal = _provider.calendar();
    const QDate last = _month.addDays(_grid.days - 1);
    // One pass over each list, not one per cell.
    const QHash<QDate, CalendarDays::DayMarks> marks = CalendarDays::markDays(
        _month, last, cal.googleEvents(), _provider.memo().rawTasks(), cal.calendarEvents());
    // Starts from empty marks for every day, since markDays() results are copied in by date. The
    // index is the day of the month less one, so it relies on the dates lying within the range
    // passed above.
    _marks = QList<CalendarDays::DayMarks>(_grid.days);
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        _marks[it.key().day() - 1] = it.value();
    // "Today" is taken anew on every build.
    _today = Clock::now().date();
    const std::optional<QDateTime> selected = cal.selectedCalendarDate();
    // With no selection this is an invalid date, which equals no cell's date.
    _selected = selected ? selected->date() : QDate();
    retarget();
    update();
}

// The look a day should settle on. The order of the tests is the priority: the drag target hides
// the selection, and the selection hides today.
CalendarMonthGrid::Look CalendarMonthGrid::targetLook(int day) const
{
    const bool dark = AppTheme::isDark;
    const QDate date = _month.addDays(day - 1);
    const QColor accent = CalendarPalette::accent(dark);
    using CalendarPalette::alpha;
    if (date == _dragOver)
        return {alpha(accent, 0.10), accent, 1.5};
    if (date == _selected)
        return {alpha(accent, 0.08), alpha(accent, 0.5), 1.5};
    if (date == _today)
        return {alpha(CalendarPalette::localBlue(), 0.04), alpha(CalendarPalette::localBlue(), 0.25), 0.5};
    const QColor faint = dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 14);
    return {QColor(0, 0, 0, 0), faint, 0.5};
}

// The look to paint right now. During easing it lies between _from and _to: a border going from
// 0.5 to 1.5 is 0.9 wide at progress 0.4.
CalendarMonthGrid::Look CalendarMonthGrid::shownLook(int day) const
{
    const int i = day - 1;
    if (i >= _to.size())
        return targetLook(day);
    if (_progress >= 1 || i >= _from.size())
        return _to[i];
    const Look &a = _from[i];
    const Look &b = _to[i];
    return {mix(a.fill, b.fill, _progress), mix(a.border, b.border, _progress),
            a.borderWidth + (b.borderWidth - a.borderWidth) * _progress};
}

// Compares the wanted looks with the current targets and starts easing only when one differs. An
// unchanged result leaves an easing already under way to finish, so frequent rebuilds do not
// restart it.
void CalendarMonthGrid::retarget()
{
    QList<Look> next;
    next.reserve(_grid.days);
    for (int d = 1; d <= _grid.days; ++d)
        next.append(targetLook(d));
    // Taken after setMonth() has emptied _to: the new month appears at once, without blending into
    // cells of the previous one.
    if (_to.size() != next.size()) {
        _from = next;
        _to = next;
        _progress = 1;
        return;
    }
    bool changed = false;
    for (int i = 0; i < next.size() && !changed; ++i)
        changed = next[i].fill != _to[i].fill || next[i].border != _to[i].border
                  || next[i].borderWidth != _to[i].borderWidth;
    if (!changed)
        return;
    // Taken before _from, _to and _progress are overwritten, as shownLook() reads all three. A
    // change in the middle of an easing thus continues from what is on screen.
    QList<Look> shown;
    shown.reserve(_grid.days);
    for (int d = 1; d <= _grid.days; ++d)
        shown.append(shownLook(d));
    _from = shown;
    _to = next;
    _progress = 0;
    _lookAnim->stop();
    _lookAnim->start();
}

QRectF CalendarMonthGrid::cellRect(int day) const
{
    if (day < 1 || day > _grid.days)
        return {};
    const Columns c = columnsFor(width());
    const qreal h = cellHeight(c.width);
    // The blanks before the 1st count as places. With an offset of 2, day 10 is at place 11:
    // column 4, row 1.
    const int place = _grid.offset + day - 1;
    return QRectF(c.left + (place % 7) * c.width, (place / 7) * h, c.width, h);
}

QDate CalendarMonthGrid::dayAt(const QPointF &pos) const
{
    const Columns c = columnsFor(width());
    const qreal h = cellHeight(c.width);
    // Points left of the grid or above it are turned away before the casts, since int() rounds
    // -0.5 to 0 and would report the first column or row.
    if (c.width <= 0 || pos.x() < c.left || pos.y() < 0)
        return {};
    const int col = int((pos.x() - c.left) / c.width);
    const int row = int(pos.y() / h);
    if (col > 6 || row >= _grid.rows)
        return {};
    // Reverses cellRect(): row 1, column 4 with offset 2 gives 7 + 4 - 2 + 1 = 10. Blank places
    // come out below 1 or above the day count.
    const int day = row * 7 + col - _grid.offset + 1;
    if (day < 1 || day > _grid.days)
        return {};
    return _month.addDays(day - 1);
}

CalendarDays::DayMarks CalendarMonthGrid::marksOf(int day) const
{
    return day >= 1 && day <= _marks.size() ? _marks[day - 1] : CalendarDays::DayMarks{};
}

int CalendarMonthGrid::heightForWidth(int width) const
{
    // Rounded up so that the last row keeps its bottom edge. Five rows at width 280 need 189.02,
    // so 190.
    return int(std::ceil(_grid.rows * cellHeight(columnsFor(width).width)));
}

QSize CalendarMonthGrid::sizeHint() const
{
    return {280, heightForWidth(280)};
}

QSize CalendarMonthGrid::minimumSizeHint() const
{
    return {7 * 20, heightForWidth(7 * 20)};
}

void CalendarMonthGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::isDark;
    const ThemeData theme = AppTheme::current(dark);
    const QColor accent = CalendarPalette::accent(dark);
    const QColor local = CalendarPalette::localBlue();
    QFont normal = AppTheme::font(12, QFont::Normal);
    QFont bold = AppTheme::font(12, QFont::Bold);

    for (int day = 1; day <= _grid.days; ++day) {
        const QRectF cell = cellRect(day);
        const QDate date = _month.addDays(day - 1);
        const Look look = shownLook(day);
        const QRectF box = cell.adjusted(kCellInset, kCellInset, -kCellInset, -kCellInset);
        p.setPen(QPen(look.border, look.borderWidth));
        p.setBrush(look.fill);
        p.drawRoundedRect(box, kCellRadius, kCellRadius);

        const bool isToday = date == _today;
        const bool isSelected = date == _selected;
        const int weekday = date.dayOfWeek();
        // Selection comes before today, and both before the weekend tints; Qt counts Monday as 1,
        // hence 7 for Sunday.
        QColor numberColor = theme.mainText;
        if (isSelected)
            numberColor = accent;
        else if (isToday)
            numberColor = local;
        else if (weekday == 7)
            numberColor = CalendarPalette::alpha(CalendarPalette::sundayRed(dark), 0.6);
        else if (weekday == 6)
            numberColor = CalendarPalette::alpha(accent, 0.6);
        p.setFont(isToday || isSelected ? bold : normal);
        p.setPen(numberColor);
        // Room for the dots is kept on every day, so the numbers in a row stay level whether or
        // not a day has marks. The gap below is 18 % of the box, but at least 4.
        const qreal dotRow = box.bottom() - std::max<qreal>(4, box.height() * 0.18) - kDot;
        const QRectF numberBox(box.left(), box.top(), box.width(), dotRow - box.top());
        p.drawText(numberBox, Qt::AlignHCenter | Qt::AlignBottom, QString::number(day));

        const CalendarDays::DayMarks m = marksOf(day);
        QList<QColor> dots;
        if (m.google)
            dots << CalendarPalette::googleBlue();
        if (m.local)
            dots << local;
        if (dots.isEmpty())
            continue;
        // Centres the dots as a group: two take 4 + 3 + 4 = 11, so the first starts 5.5 left of
        // the middle.
        const qreal total = dots.size() * kDot + (dots.size() - 1) * kDotGap;
        qreal x = box.center().x() - total / 2;
        p.setPen(Qt::NoPen);
        for (const QColor &c : std::as_const(dots)) {
            p.setBrush(c);
            p.drawEllipse(QRectF(x, dotRow + 2, kDot, kDot));
            x += kDot + kDotGap;
        }
    }
}

void CalendarMonthGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QDate day = dayAt(event->position());
    if (!day.isValid())
        return;
    // Only the controller is told. _selected follows when rebuild() reads the date back.
    _provider.calendar().selectCalendarDate(CalendarDays::localMidnight(day));
}

void CalendarMonthGrid::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(dayAt(event->position()).isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CalendarMonthGrid::setDragOver(const QDate &day)
{
    // Drag moves arrive many times within one cell; only a change of day is worth a new easing. An
    // invalid day removes the highlight.
    if (_dragOver == day)
        return;
    _dragOver = day;
    retarget();
    update();
}

void CalendarMonthGrid::dragEnterEvent(QDragEnterEvent *event)
{
    if (!TaskDrag::carriesTask(event->mimeData()))
        return event->ignore();
    // Accepted even over a blank place: Qt sends no move or drop events to a widget that refused
    // the enter, so the drag could never reach a day. dragMoveEvent() then decides for each
    // position.
    event->acceptProposedAction();
    setDragOver(dayAt(event->position()));
}

void CalendarMonthGrid::dragMoveEvent(QDragMoveEvent *event)
{
    const QDate day = dayAt(event->position());
    setDragOver(day);
    if (day.isValid() && TaskDrag::carriesTask(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CalendarMonthGrid::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragOver({});
    QWidget::dragLeaveEvent(event);
}

void CalendarMonthGrid::dropEvent(QDropEvent *event)
{
    const QDate day = dayAt(event->position());
    // A drop is not followed by a leave event, so the highlight has to be cleared here, also when
    // the drop is refused below.
    setDragOver({});
    const std::optional<TaskItem> task = TaskDrag::fromMimeData(event->mimeData());
    if (!day.isValid() || !task)
        return event->ignore();
    event->acceptProposedAction();
    _provider.calendar().addCalendarEvent(*task, CalendarDays::localMidnight(day));
}
