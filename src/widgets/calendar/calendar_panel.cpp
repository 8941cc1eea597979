/*
 * Stacks a month header, weekday initials, the month grid and the schedule list, and keeps them in
 * step with the provider. The grid owns the shown month; month() asks it, and showMonth() changes
 * it, updates the label and fetches when the month really changed. Provider changes lead to
 * refresh(), which works only while the panel is visible and otherwise leaves _stale set for
 * showEvent(). Fetching follows visibility too: showing the panel fetches at once and starts the
 * timer, hiding it stops the timer.
 */
#include "widgets/calendar/calendar_panel.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/calendar_days.h"
#include "theme/app_theme.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_palette.h"
#include "widgets/calendar/calendar_schedule_list.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kHeaderHeight = 44;
constexpr int kWeekdayHeight = 22;
constexpr int kChevron = 28;

// One letter a day; the day names tell Tuesday's "T" from Thursday's.
const struct
{
    const char *source;
    const char *comment;
} kWeekdays[] = {QT_TRANSLATE_NOOP3("CalendarPanel", "M", "Monday"),   QT_TRANSLATE_NOOP3("CalendarPanel", "T", "Tuesday"),
                 QT_TRANSLATE_NOOP3("CalendarPanel", "W", "Wednesday"), QT_TRANSLATE_NOOP3("CalendarPanel", "T", "Thursday"),
                 QT_TRANSLATE_NOOP3("CalendarPanel", "F", "Friday"),   QT_TRANSLATE_NOOP3("CalendarPanel", "S", "Saturday"),
                 QT_TRANSLATE_NOOP3("CalendarPanel", "S", "Sunday")};

// Builds a 28 px header button whose glyph fills the inner 16 px. The painter reads the theme on
// each paint, so a theme change needs a repaint but no new button.
TapBox *chevron(GlyphIcon::Kind kind, QWidget *parent)
{
    auto *box = new TapBox(parent);
    box->setPreferredSize(QSize(kChevron, kChevron));
    box->setFixedSize(kChevron, kChevron);
    box->setPainter([kind](QPainter &p, const TapBox &b) {
        const ThemeData theme = AppTheme::current(AppTheme::isDark);
        p.setRenderHint(QPainter::Antialiasing);
        if (b.isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(CalendarPalette::alpha(CalendarPalette::accent(AppTheme::isDark), 0.08));
            p.drawRoundedRect(QRectF(b.rect()), 6, 6);
        }
        GlyphIcon::paint(p, QRectF(b.rect()).adjusted(6, 6, -6, -6), kind, theme.secondaryText);
    });
    return box;
}

// The weekday initials, in the grid's columns.
class WeekdayRow : public QWidget
{
public:
    WeekdayRow(CalendarPanel &panel, QWidget *parent)
        : QWidget(parent)
        , _panel(panel)
    {
        setFixedHeight(kWeekdayHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = AppTheme::isDark;
        // Uses the grid's own column formula on this row's width. The initials stay over their
        // columns as long as the row and the grid are equally wide, so side margins must be given
        // to both or neither.
        const CalendarMonthGrid::Columns c = CalendarMonthGrid::columnsFor(width());
        p.setFont(AppTheme::font(11, QFont::DemiBold));
        const QStringList labels = _panel.weekdayLabels();
        for (int i = 0; i < 7; ++i) {
            QColor color = CalendarPalette::grey();
            // Columns start at Monday, so 5 is Saturday and 6 is Sunday, tinted like the weekend
            // numbers in the grid.
            if (i == 5)
                color = CalendarPalette::alpha(CalendarPalette::accent(dark), 0.5);
            else if (i == 6)
                color = CalendarPalette::alpha(CalendarPalette::sundayRed(dark), 0.5);
            p.setPen(color);
            p.drawText(QRectF(c.left + i * c.width, 0, c.width, height()), Qt::AlignCenter, labels.value(i));
        }
    }

private:
    CalendarPanel &_panel;
};
} // namespace

CalendarPanel::CalendarPanel(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("calendarPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("calendarHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(8, 0, 8, 0);
    h->setSpacing(4);
    _prev = chevron(GlyphIcon::Kind::chevronLeft, header);
    _prev->setObjectName(QStringLiteral("calendarPrevMonth"));
    _prev->setOnTap([this] { previousMonth(); });
    _monthLabel = new QLabel(header);
    _monthLabel->setObjectName(QStringLiteral("calendarMonthLabel"));
    _monthLabel->setAlignment(Qt::AlignCenter);
    _monthLabel->setFont(AppTheme::font(15, QFont::Bold));
    _next = chevron(GlyphIcon::Kind::chevronRight, header);
    _next->setObjectName(QStringLiteral("calendarNextMonth"));
    _next->setOnTap([this] { nextMonth(); });
    _close = chevron(GlyphIcon::Kind::close, header);
    _close->setObjectName(QStringLiteral("calendarClose"));
    _close->setOnTap([this] {
        // Looked up at tap time, because the owner sets onClose after construction; calling an
        // empty std::function would throw.
        if (onClose)
            onClose();
    });
    // An explicit hide outlasts the showing of the parent, so the control stays away until
    // setCloseShown(true).
    _close->hide();
    h->addWidget(_prev);
    h->addWidget(_monthLabel, 1);
    h->addWidget(_next);
    h->addWidget(_close);
    column->addWidget(header);

    _weekdays = new WeekdayRow(*this, this);
    column->addWidget(_weekdays);
    _grid = new CalendarMonthGrid(_provider, this);
    column->addWidget(_grid);
    column->addSpacing(10);
    _list = new CalendarScheduleList(_provider, this);
    // The list alone has a stretch factor, so it takes the height that the rows above leave over.
    column->addWidget(_list, 1);

    _fetchTimer = new QTimer(this);
    connect(_fetchTimer, &QTimer::timeout, this, &CalendarPanel::fetch);

    connect(&_provider, &ZarvoProvider::changed, this, &CalendarPanel::refresh);
    // The panel is not visible yet, so this call only sets _stale. The label, the tooltip and the
    // list are filled from the first showEvent().
    refresh();
}

void CalendarPanel::fetch()
{
    // Also stops showMonth() from fetching for a hidden panel; showEvent() fetches for whatever
    // month is current by then.
    if (!isVisible())
        return;
    // Not awaited: the controller runs one fetch at a time and notifies.
    _provider.calendar().fetchForPanel(month());
}

QDate CalendarPanel::month() const
{
    return _grid->month();
}

// Accepts any day of the wanted month, as the grid reduces it to the 1st.
void CalendarPanel::showMonth(const QDate &firstOfMonth)
{
    const QDate before = month();
    _grid->setMonth(firstOfMonth);
    _monthLabel->setText(monthLabelText());
    // Compares the grid's month before and after, not the argument: passing 15 March while March
    // is shown starts no fetch.
    if (month() != before)
        fetch();
}

void CalendarPanel::setCloseShown(bool shown)
{
    _close->setVisible(shown);
}

void CalendarPanel::previousMonth()
{
    showMonth(CalendarDays::shiftMonth(month(), -1));
}

void CalendarPanel::nextMonth()
{
    showMonth(CalendarDays::shiftMonth(month(), 1));
}

QString CalendarPanel::monthLabelText() const
{
    return CalendarDays::monthLabel(month(), _provider.s().isKo());
}

QStringList CalendarPanel::weekdayLabels() const
{
    QStringList out;
    const S s = _provider.s();
    for (const auto &day : kWeekdays)
        out << s.tx("CalendarPanel", day.source, day.comment);
    return out;
}

// However many changes arrive while the panel is hidden, they cost one rebuild when it is shown.
// Everything that depends on language, theme or calendar state is renewed here.
void CalendarPanel::refresh()
{
    if (!isVisible()) {
        _stale = true;
        return;
    }
    _stale = false;
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    _monthLabel->setText(monthLabelText());
    _close->setToolTip(_provider.s().tx("CalendarPanel", "Close the calendar (Esc)"));
    setStyleSheetIfChanged(_monthLabel, QStringLiteral("color: %1; background: transparent;").arg(theme.mainText.name()));
    // The grid and the list hold what they read at their last rebuild, so a plain repaint would
    // show old data.
    _grid->rebuild();
    _list->rebuild();
    _weekdays->update();
    update();
}

void CalendarPanel::showEvent(QShowEvent *event)
{
    // Qt marks the widget visible before it sends this event, so the isVisible() checks in
    // refresh() and fetch() pass here.
    QWidget::showEvent(event);
    if (_stale)
        refresh();
    // The timer first fires after a full interval, so opening the panel needs a fetch of its own.
    // The interval is read again on each showing.
    fetch();
    _fetchTimer->start(_provider.calendar().panelTimings().refreshMs);
}

void CalendarPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _fetchTimer->stop();
}

void CalendarPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    p.fillRect(rect(), theme.surface);
    // A hairline on the side that meets the memo pad or the board.
    p.setPen(theme.cardBorder);
    // A panel on the right has its neighbour at its left edge, x = 0. On the left the line goes on
    // the last pixel column, which is 299 for a width of 300.
    const int x = _provider.calendarOnRight() ? 0 : width() - 1;
    p.drawLine(x, 0, x, height());
}
