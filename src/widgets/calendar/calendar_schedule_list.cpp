/*
 * Turns the controller's Google events, local entries and tasks into plain tile records and paints
 * those in the exposed area onto one canvas inside a scroll area. The list stays blank until
 * rebuild() runs; that call reads the selected day, refills the tiles and sets the canvas height
 * from their number. The canvas then paints rows by index and passes the same area to
 * flashPainted(), which starts highlights for pending local entries. A highlight is a real widget
 * laid over its painted row, so placeFlashes() has to run again whenever the tiles change.
 * Painting, row lookup and highlight placement all rely on the same row step, tile height plus
 * gap.
 */
#include "widgets/calendar/calendar_schedule_list.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/calendar_days.h"
#include "theme/app_theme.h"
#include "widgets/board/task_palette.h"
#include "widgets/calendar/calendar_palette.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/flash_highlight.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kBarWidth = 3;
// Measured from the box's left edge, so it includes the 3-pixel bar: 9 pixels stay free between
// bar and text.
constexpr int kTextLeft = 12;
constexpr int kTitleRowHeight = 26;

// The link back from one day to the whole list.
QString linkText(const S &s)
{
    return s.tx("CalendarScheduleList", "All");
}

// Paints one tile the size of the widget; the flash wraps one of these
// over the painted row while it plays.
class CalendarTileView : public QWidget
{
public:
    CalendarTileView(CalendarTileData tile, QWidget *parent = nullptr)
        : QWidget(parent)
        , _tile(std::move(tile))
    {
        // The view lies over a painted row; letting the mouse through keeps clicks and hovering
        // with the widgets beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        CalendarTile::paint(p, rect(), _tile, AppTheme::current(AppTheme::isDark));
    }

private:
    CalendarTileData _tile;
};

// The count of Google events beside the title: a tint of Google blue with
// rounded corners behind the text.
class GoogleBadge : public QLabel
{
public:
    explicit GoogleBadge(QWidget *parent)
        : QLabel(parent)
    {
        setFont(AppTheme::font(10, QFont::DemiBold));
        // The text stands in by half an "x" and the badge is an "x" wider,
        // as a framed label's are.
        const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
        // The two halves add up to exactly one "x" even when it is odd: with x = 7 the indent is 3
        // on the left and the right margin gets the other 4.
        setIndent(x / 2);
        setContentsMargins(7, 1, 7 + x - x / 2, 1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before QLabel opens its own; a widget can have
            // only one active painter at a time.
            QPainter p(this);
            FilledBox::paint(p, rect(), CalendarPalette::alpha(CalendarPalette::googleBlue(), 0.10), {}, kRadius);
        }
        QLabel::paintEvent(event);
    }

private:
    static constexpr int kRadius = 8;
};

CalendarTileData googleTile(const GoogleEvent &e)
{
    // A timed event shows its start; an all-day one only its day.
    const QTime time = e.date && !e.isAllDay ? e.date->time() : QTime();
    // Filled by position, in the struct's order: kind, id, title, date, dDay, bar, subtitleColor,
    // time. A field inserted in the middle of the struct would shift the values here and in the
    // two functions below.
    return {CalendarTileData::Kind::google, {}, e.title, e.date ? e.date->date() : QDate(), {}, CalendarPalette::googleBlue(), {},
            time};
}

CalendarTileData entryTile(const CalendarEvent &e)
{
    // The only kind of tile that carries an id. The flash code finds its row again by that id.
    return {CalendarTileData::Kind::local, e.id, e.taskDisplayText, e.date.date(), {}, CalendarPalette::localBlue(), {},
            {}};
}

CalendarTileData taskTile(const TaskItem &t, bool dark)
{
    // The priority colour is fixed when the tile is made, while the text colours are read at paint
    // time. A theme change therefore reaches the bar and the second line of a task only through
    // another rebuild().
    const QColor c = TaskPalette::priorityColor(t.priority, dark);
    return {CalendarTileData::Kind::task, {}, t.cleanDisplayText(), t.deadline ? t.deadline->date() : QDate(),
            t.dDayText().value_or(QString()), c, c, {}};
}
} // namespace

QString CalendarTileData::subtitle() const
{
    // An item without a date gets an empty day. The Google and local lines then show just their
    // prefix, and a start time is appended only when there is a day before it.
    const QString day = date.isValid() ? CalendarDays::monthSlashDay(date) : QString();
    switch (kind) {
    case Kind::google:
        return QStringLiteral("Google Calendar · ") + day
               + (time.isValid() && !day.isEmpty() ? QStringLiteral(" ") + time.toString(QStringLiteral("HH:mm")) : QString());
    case Kind::local:
        return QStringLiteral("Zarvo · ") + day;
    case Kind::task:
        break;
    }
    // Without a day the line is empty even if a D-day text is set; without a D-day text it is the
    // day alone.
    return dDay.isEmpty() || day.isEmpty() ? day : day + QStringLiteral("  ") + dDay;
}

void CalendarTile::paint(QPainter &p, const QRectF &rect, const CalendarTileData &tile, const ThemeData &theme)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1-pixel border on pixel centres, so it is drawn
    // sharp and stays inside the rectangle. A 44-pixel row gives a box 43 high.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(shape, CalendarPalette::alpha(tile.bar, 0.04));
    const qreal borderAlpha = tile.kind == CalendarTileData::Kind::google ? 0.12 : 0.10;
    p.setPen(QPen(CalendarPalette::alpha(tile.bar, borderAlpha), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // The clip keeps the square bar within the rounded left corners. It is set after the border is
    // drawn, since it would cut off the outer half of that stroke.
    p.setClipPath(shape);
    p.fillRect(QRectF(box.left(), box.top(), kBarWidth, box.height()), tile.bar);
    p.setClipping(false);

    const qreal textLeft = box.left() + kTextLeft;
    const qreal textWidth = box.width() - kTextLeft - 8;
    const QFont titleFont = AppTheme::font(12, QFont::DemiBold);
    const QFont subFont = AppTheme::font(10, QFont::Normal);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF sm(subFont);
    // Title, a 2-pixel gap and second line are centred as one block: with line heights of 18 and
    // 14 the block is 34, so in a 43-pixel box it starts 4.5 below the top.
    const qreal block = tm.height() + 2 + sm.height();
    const qreal top = box.top() + (box.height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(theme.mainText);
    p.drawText(QRectF(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(tile.title, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(tile.subtitleColor.isValid() ? tile.subtitleColor : theme.smallText);
    p.drawText(QRectF(textLeft, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(tile.subtitle(), Qt::ElideRight, textWidth));
    p.restore();
}

// The painted rows inside the scroll area.
class CalendarTileCanvas : public QWidget
{
public:
    explicit CalendarTileCanvas(CalendarScheduleList &list, QWidget *parent)
        : QWidget(parent)
        , _list(list)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        const QList<CalendarTileData> &tiles = _list._tiles;
        // The empty text is centred in the whole canvas, which fills the viewport when there are
        // no tiles. Returning here also skips the flash step, as there is no row to flash.
        if (tiles.isEmpty()) {
            p.setPen(theme.smallText);
            p.setFont(AppTheme::font(12));
            p.drawText(rect(), Qt::AlignCenter, _list._emptyText);
            return;
        }
        const int step = CalendarTile::kHeight + CalendarTile::kGap;
        // Only rows touched by the exposed area are painted. With a step of 50, an area from y =
        // 120 to 279 covers rows 2 to 5; the gap below a tile counts as part of its row.
        const int first = std::max(0, event->rect().top() / step);
        const int last = std::min<int>(tiles.size() - 1, event->rect().bottom() / step);
        for (int i = first; i <= last; ++i)
            CalendarTile::paint(p, _list.tileRect(i), tiles[i], theme);
        // Gets the same area as the loop above, so an entry scrolled out of view keeps its flash
        // for later.
        _list.flashPainted(event->rect());
    }

private:
    CalendarScheduleList &_list;
};

CalendarScheduleList::CalendarScheduleList(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("calendarScheduleList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *titleRow = new QWidget(this);
    titleRow->setFixedHeight(kTitleRowHeight);
    auto *h = new QHBoxLayout(titleRow);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(6);
    _title = new QLabel(titleRow);
    _title->setObjectName(QStringLiteral("calendarListTitle"));
    _title->setFont(AppTheme::font(13, QFont::Bold));
    h->addWidget(_title, 1);

    _all = new TapBox(titleRow);
    _all->setObjectName(QStringLiteral("calendarAllLink"));
    _all->setPreferredSize(QSize(QFontMetrics(AppTheme::font(11, QFont::DemiBold)).horizontalAdvance(linkText(_provider.s())) + 8, 20));
    _all->setFixedSize(_all->sizeHint());
    // This changes only the controller's selection; the list shows all items again at the next
    // rebuild().
    _all->setOnTap([this] { _provider.calendar().selectCalendarDate(std::nullopt); });
    _all->setPainter([this](QPainter &p, const TapBox &box) {
        QColor c = CalendarPalette::accent(AppTheme::isDark);
        if (box.isHovered())
            c = c.lighter(115);
        p.setPen(c);
        p.setFont(AppTheme::font(11, QFont::DemiBold));
        p.drawText(box.rect(), Qt::AlignCenter, linkText(_provider.s()));
    });
    h->addWidget(_all);

    _badge = new GoogleBadge(titleRow);
    _badge->setObjectName(QStringLiteral("calendarGoogleBadge"));
    setTextColor(_badge, CalendarPalette::googleBlue());
    h->addWidget(_badge);
    column->addWidget(titleRow);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The canvas follows the viewport's width and is stretched to its height, but never gets
    // shorter than the minimum height set in rebuild(). That minimum is what makes the list
    // scroll.
    _scroll->setWidgetResizable(true);
    _scroll->viewport()->setAutoFillBackground(false);
    _canvas = new CalendarTileCanvas(*this, _scroll);
    // setWidget() takes ownership of the canvas and turns on its background fill, so the fill has
    // to be switched off after this call, not before.
    _scroll->setWidget(_canvas);
    // The scroll area fills what it is given; the panel's own surface shows.
    _canvas->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
}

QString CalendarScheduleList::titleText() const
{
    return _title->text();
}

// Canvas coordinates of a row, which need not be on screen; the index is not checked. On a canvas
// 300 wide, index 2 gives x 12, y 100, width 276 and height 44. The width stops at 0 while the
// canvas is narrower than its two side margins.
QRect CalendarScheduleList::tileRect(int index) const
{
    const int step = CalendarTile::kHeight + CalendarTile::kGap;
    return QRect(12, index * step, std::max(0, _canvas->width() - 24), CalendarTile::kHeight);
}

QList<QString> CalendarScheduleList::flashingIds() const
{
    QList<QString> out;
    // The pointers turn null when a highlight is destroyed elsewhere, so a key alone does not mean
    // that a flash is playing.
    for (auto it = _flashes.cbegin(); it != _flashes.cend(); ++it)
        if (it.value())
            out.append(it.key());
    return out;
}

void CalendarScheduleList::rebuild()
{
    const S s = _provider.s();
    const bool ko = s.isKo();
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    _tiles.clear();
    const std::optional<QDateTime> selected = _provider.calendar().selectedCalendarDate();
    if (selected) {
        _title->setText(CalendarDays::dayTitle(selected->date(), ko));
        _emptyText = s.tx("CalendarScheduleList", "No schedule");
        // Measured again because the language may have changed since the constructor sized the
        // link.
        const QSize link(QFontMetrics(AppTheme::font(11, QFont::DemiBold)).horizontalAdvance(linkText(s)) + 8, 20);
        _all->setPreferredSize(link);
        _all->setFixedSize(link);
        collectSelectedDay(*selected);
        _all->show();
        _badge->hide();
    } else {
        _title->setText(s.tx("CalendarScheduleList", "Upcoming"));
        _emptyText = s.tx("CalendarScheduleList", "No events");
        collectAll();
        _all->hide();
        _badge->setVisible(_provider.hasGoogleClient());
        // Counts all Google events the controller holds, including those left out of the list in
        // favour of a task's tile, so the number can be higher than the Google tiles shown.
        _badge->setText(QStringLiteral("Google · ") + QString::number(_provider.calendar().googleEvents().size()));
    }
    setTextColor(_title, theme.mainText);
    _all->update();

    const int step = CalendarTile::kHeight + CalendarTile::kGap;
    // Each row counts with its gap, the last one too: three tiles give 150 although the third ends
    // at 144. Zero lets the canvas shrink back to the viewport when the list is empty.
    _canvas->setMinimumHeight(_tiles.isEmpty() ? 0 : int(_tiles.size()) * step);
    // Flashes of entries no longer listed stop; their ids stay pending, so
    // they flash when next shown.
    for (auto it = _flashes.begin(); it != _flashes.end();) {
        const bool listed = std::any_of(_tiles.cbegin(), _tiles.cend(), [&](const CalendarTileData &t) { return t.id == it.key(); });
        // Also drops entries whose highlight is already gone. erase() returns the following entry,
        // so the iterator is advanced by hand only in the other branch.
        if (!listed || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = _flashes.erase(it);
        } else {
            ++it;
        }
    }
    // Highlights that stay may now belong to another row: an entry that went from row 4 to row 1
    // has its highlight moved from y = 200 to y = 50.
    placeFlashes();
    _canvas->update();
}

void CalendarScheduleList::collectSelectedDay(const QDateTime &day)
{
    const CalendarController &cal = _provider.calendar();
    const bool dark = AppTheme::isDark;
    // Fetched first because the Google events are filtered against these tasks, although the tasks
    // are listed last. The methods here append to _tiles and rely on rebuild() having cleared it.
    const QList<TaskItem> tasks = cal.getTasksForDate(day);
    // A task and the event made from it are one tile, the task's.
    for (const GoogleEvent &e : cal.googleEventsBeside(cal.getGoogleEventsForDate(day), tasks))
        _tiles.append(googleTile(e));
    for (const CalendarEvent &e : cal.getEventsForDate(day))
        _tiles.append(entryTile(e));
    for (const TaskItem &t : tasks)
        _tiles.append(taskTile(t, dark));
}

void CalendarScheduleList::collectAll()
{
    const CalendarController &cal = _provider.calendar();
    const bool dark = AppTheme::isDark;
    const QList<TaskItem> tasks = cal.tasksWithDates();
    // A task and the event made from it are one tile, the task's.
    const QList<GoogleEvent> google = cal.googleEventsBeside(cal.sortedGoogleEvents(), tasks);
    // The entries by date, sorted as references; equal dates keep the order
    // they were added in.
    const QList<CalendarEvent> &entries = cal.calendarEvents();
    // The pointers refer to elements of `entries` and are valid only while that list is unchanged,
    // so they are used up within this method.
    QList<const CalendarEvent *> byDate;
    byDate.reserve(entries.size());
    for (const CalendarEvent &e : entries)
        byDate.append(&e);
    std::stable_sort(byDate.begin(), byDate.end(), [](const CalendarEvent *a, const CalendarEvent *b) { return a->date < b->date; });
    _tiles.reserve(google.size() + tasks.size() + entries.size());
    for (const GoogleEvent &e : google)
        _tiles.append(googleTile(e));
    // Tasks come before local entries here, while the list of a single day puts them after.
    for (const TaskItem &t : tasks)
        _tiles.append(taskTile(t, dark));
    for (const CalendarEvent *e : std::as_const(byDate))
        _tiles.append(entryTile(*e));
}

void CalendarScheduleList::flashPainted(const QRect &area)
{
    const CalendarController &cal = _provider.calendar();
    const int step = CalendarTile::kHeight + CalendarTile::kGap;
    const int first = std::max(0, area.top() / step);
    const int last = std::min<int>(_tiles.size() - 1, area.bottom() / step);
    QList<int> start;
    for (int i = first; i <= last; ++i) {
        const CalendarTileData &t = _tiles[i];
        // An id stays pending until its flash ends, so the lookup in _flashes is what stops each
        // repaint in between from starting another highlight.
        if (t.kind == CalendarTileData::Kind::local && !_flashes.contains(t.id) && cal.isEventFlashPending(t.id))
            start.append(i);
    }
    if (start.isEmpty())
        return;
    for (int i : std::as_const(start)) {
        const CalendarTileData tile = _tiles[i];
        auto *view = new CalendarTileView(tile);
        auto *flash = new FlashHighlight(view, true, {}, CalendarPalette::localBlue(), CalendarTile::kRadius, _canvas);
        flash->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString id = tile.id;
        QPointer<FlashHighlight> guard(flash);
        // The id is consumed before it leaves _flashes: one that is still pending but no longer in
        // the map would flash again at the next paint. deleteLater() lets the highlight outlive
        // its own callback, and the guard covers a highlight that is already destroyed.
        flash->setOnDone([this, id, guard] {
            _provider.calendar().consumeEventFlash(id);
            if (guard)
                guard->deleteLater();
            _flashes.remove(id);
        });
        // Recorded at once, before the highlight is placed, so that a paint in the meantime sees
        // the id as taken.
        _flashes.insert(id, flash);
    }
    // Placed after this paint, so that the canvas is not changed while it paints.
    QTimer::singleShot(0, this, [this] { placeFlashes(); });
}

void CalendarScheduleList::placeFlashes()
{
    // Rows are looked up by id instead of a stored index, because rebuild() can reorder or drop
    // them. Calling this repeatedly is harmless to highlights already in place: they get the same
    // geometry again.
    for (auto it = _flashes.cbegin(); it != _flashes.cend(); ++it) {
        FlashHighlight *flash = it.value();
        if (!flash)
            continue;
        int index = -1;
        for (int i = 0; i < _tiles.size(); ++i)
            if (_tiles[i].kind == CalendarTileData::Kind::local && _tiles[i].id == it.key()) {
                index = i;
                break;
            }
        if (index < 0)
            continue;
        flash->setGeometry(tileRect(index));
        // A child created while its parent is visible stays hidden until it is shown explicitly.
        flash->show();
        flash->raise();
    }
}
