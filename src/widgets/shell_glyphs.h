#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Line icons of the home screen's frame (rail, bars, sidebar, drop zone),
// drawn as vector paths on a 24 x 24 grid so they follow the theme tint.
namespace ShellGlyphs {

enum class Kind {
    bolt, plus, gear, close, globe, refresh, menu, terminal, chevronLeft, chevronRight, chevronDown, chat,
    bookmark, note, sparkle, calendar,
};

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color);

} // namespace ShellGlyphs
