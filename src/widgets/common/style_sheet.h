#pragma once

#include <QString>
#include <QWidget>

// Views that restyle on every notification of the state object go through
// this: setting a style sheet repolishes the widget even when the text is
// the one it already has.
inline void setStyleSheetIfChanged(QWidget *widget, const QString &css)
{
    if (widget->styleSheet() != css)
        widget->setStyleSheet(css);
}
