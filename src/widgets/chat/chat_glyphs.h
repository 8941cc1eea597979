#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The line icons of the chat's input row, menus and cards, drawn as vector
// paths on a 24 x 24 grid so they follow the theme tint.
namespace ChatGlyph {

enum class Kind {
    plusCircle, paperclip, picture, robot, mic, micFilled, arrowUp, download, check, close,
    document, pdfPage, table, slides, book, swap, file, camera, brokenImage, sparkles, arrowUpRight,
    chatBubble,
};

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color);

} // namespace ChatGlyph
