#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// Text cut with an ellipsis after at most maxLines lines of the width it
// gets; it asks for the height its text needs at that width.
class ElidedLabel : public QWidget
{
public:
    explicit ElidedLabel(int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setColor(const QColor &color);
    void setStrikeOut(bool strike);
    void setAlignment(Qt::Alignment alignment);
    // The lines as shown at the given width.
    QStringList linesFor(int width) const;
    static QStringList elideLines(const QString &text, const QFont &font, int width, int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _text;
    QColor _color;
    int _maxLines;
    bool _strike = false;
    Qt::Alignment _alignment = Qt::AlignLeft;
    // The lines of the last width asked for.
    mutable int _linesWidth = -1;
    mutable QString _linesText;
    mutable QFont _linesFont;
    mutable QStringList _lines;
};
