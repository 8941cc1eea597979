#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QPainter;

// The line icons of the app (cards, the memo pad, the home screen's frame),
// drawn as vector paths on a 24 x 24 grid so they follow the theme tint and
// need no icon font.
namespace GlyphIcon {

enum class Kind {
    // Cards and panels.
    stars, bell, dragHandle, list, grid, repeat, moon, arrowRight,
    pointingHand, highlighter, calendar, image, memo, check,
    // The home screen's frame: rail, bars, sidebar, drop zone, narrow tabs.
    bolt, plus, gear, close, globe, refresh, menu, terminal, chevronLeft, chevronRight, chevronDown, chat,
    bookmark, note, calendarTab,
    // The memo pad's header: analysis button, page-mode tabs, tools.
    reanalyze, pageNote, pageChat, screenshot, sortLines, sortBars, checkCircle,
    // Settings: the usage guide's row and dialog.
    book,
};

// Sets a painter up for one icon drawn on the 24 x 24 grid scaled onto
// rect: antialiased, a round-capped outline pen of penWidth in color, no
// fill. The painter's state comes back when the grid goes out of scope, so
// every icon family of the app draws on the same canvas.
class Grid
{
public:
    Grid(QPainter &painter, const QRectF &rect, const QColor &color, qreal penWidth);
    ~Grid();
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;

private:
    QPainter &_painter;
};

// Paints the icon into rect (drawn on a 24 x 24 grid scaled to rect).
void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color);
QPixmap pixmap(Kind kind, int size, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace GlyphIcon

// A fixed-size widget showing one icon.
class GlyphLabel : public QWidget
{
public:
    GlyphLabel(GlyphIcon::Kind kind, int size, QWidget *parent = nullptr);
    void setKind(GlyphIcon::Kind kind);
    void setColor(const QColor &color);
    GlyphIcon::Kind kind() const { return _kind; }
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GlyphIcon::Kind _kind;
    QColor _color;
};
