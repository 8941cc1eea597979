#pragma once

#include <QString>
#include <QTextDocument>

// A tooltip that shows text from outside (a mail subject, a page or file name)
// as written. Qt draws a tooltip that looks like HTML as rich text, so a
// sender could style it or plant a link; such a text is escaped into a
// paragraph that shows its tags as characters. Any other text is left as it is.
inline QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
