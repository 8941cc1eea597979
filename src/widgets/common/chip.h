#pragma once

#include "widgets/common/glyph_icon.h"

#include <QColor>
#include <QWidget>

#include <optional>

// A small rounded label in one colour (text in the colour, fill at a low
// opacity), with an optional leading icon: the category, D-day and badge
// marks of a task card.
class Chip : public QWidget
{
public:
    explicit Chip(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    void setIcon(std::optional<GlyphIcon::Kind> icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QColor _color;
    std::optional<GlyphIcon::Kind> _icon;
};
