#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

class ZarvoProvider;
class ElidedLabel;
class FlashHighlight;
class QLabel;
class QScrollArea;
class TapBox;
class CalendarTileCanvas;
struct ThemeData;

// One row of the calendar list: a rounded box with a colour bar, a title
// line and a smaller second line.
struct CalendarTileData
{
    enum class Kind { google, local, task };
    Kind kind = Kind::local;
    QString id; // the local entry's id; empty for the other kinds
    QString title;
    QDate date;   // the item's day; invalid when it has none
    QString dDay; // a task's D-day text
    QColor bar;
    QColor subtitleColor; // invalid: the theme's small text colour
    QTime time;           // a timed event's start (wall clock); invalid for all-day items

    // The second line, made when it is painted: a list of ten thousand
    // entries builds no text it does not show.
    QString subtitle() const;
};

namespace CalendarTile {
inline constexpr int kHeight = 44;
inline constexpr int kGap = 6;
inline constexpr qreal kRadius = 6;
void paint(QPainter &p, const QRectF &rect, const CalendarTileData &tile, const ThemeData &theme);
} // namespace CalendarTile

// The list under the month grid: everything of the selected day, or every
// item when no day is selected. Rows are painted, not built as widgets, so
// ten thousand entries scroll like ten; a local entry's tile plays its one
// flash the first time it is painted on screen.
class CalendarScheduleList : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarScheduleList(ZarvoProvider &provider, QWidget *parent = nullptr);

    void rebuild();

    const QList<CalendarTileData> &tiles() const { return _tiles; }
    QString titleText() const;
    // "No schedule" or "No events" while the list is empty, else "".
    QString emptyText() const { return _tiles.isEmpty() ? _emptyText : QString(); }
    TapBox *allLink() const { return _all; }
    QLabel *badge() const { return _badge; }
    QScrollArea *scrollArea() const { return _scroll; }
    // The flashes playing now, by entry id.
    QList<QString> flashingIds() const;
    QRect tileRect(int index) const;

private:
    friend class CalendarTileCanvas;
    void collectSelectedDay(const QDateTime &day);
    void collectAll();
    // Starts the flash of pending local entries painted in `area`.
    void flashPainted(const QRect &area);
    void placeFlashes();

    ZarvoProvider &_provider;
    QLabel *_title = nullptr;
    TapBox *_all = nullptr;
    QLabel *_badge = nullptr;
    QScrollArea *_scroll = nullptr;
    CalendarTileCanvas *_canvas = nullptr;
    QList<CalendarTileData> _tiles;
    QString _emptyText;
    QHash<QString, QPointer<FlashHighlight>> _flashes;
};
