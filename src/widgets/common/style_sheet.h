#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

// Views that restyle on every notification of the state object go through
// this: setting a style sheet repolishes the widget even when the text is
// the one it already has.
//
// Prefer the palette helpers below on anything built at start-up: a widget
// with a style sheet, and every widget under it, is polished and drawn
// through Qt's style-sheet style, which made the home screen take twice as
// long to come up.
inline void setStyleSheetIfChanged(QWidget *widget, const QString &css)
{
    if (widget->styleSheet() != css)
        widget->setStyleSheet(css);
}

// The colour a widget writes its text in (a label, a button, a line edit),
// through its palette. Its children inherit it unless they set their own.
inline void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::WindowText) && palette.color(QPalette::WindowText) == color
        && palette.color(QPalette::Text) == color && palette.color(QPalette::ButtonText) == color)
        return;
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

// A plain square fill behind a widget (a divider, a strip); an invalid
// colour leaves it see-through.
inline void setFillColor(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(color.isValid() && color.alpha() > 0);
    if (!color.isValid())
        return;
    QPalette palette = widget->palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::Window) && palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}
