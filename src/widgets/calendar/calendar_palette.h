#pragma once

#include <QColor>

// The calendar's own colours: the accent of the panel and its switch, the
// blues of local and Google items, and the Sunday red.
namespace CalendarPalette {

inline QColor accent(bool dark) { return dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3); }
inline QColor localBlue() { return QColor(0x5B, 0x7F, 0xD7); }
inline QColor googleBlue() { return QColor(0x42, 0x85, 0xF4); }
inline QColor sundayRed(bool dark) { return dark ? QColor(0xEF, 0x44, 0x44) : QColor(0xDC, 0x26, 0x26); }
inline QColor grey() { return QColor(0x9C, 0xA3, 0xAF); }

inline QColor alpha(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace CalendarPalette
