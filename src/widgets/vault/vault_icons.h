#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

// The vault panel's line icons, drawn on a 24 x 24 grid in the tint given.
namespace VaultIcons {

enum class Kind { shield, lock, person, key, eye, eyeOff, copy, pencil, bin, plus, close };

void paint(QPainter &painter, const QRectF &rect, Kind kind, const QColor &color);
QIcon icon(Kind kind, int size, const QColor &color);

} // namespace VaultIcons

// A fixed-size widget showing one vault icon.
class VaultIconLabel : public QWidget
{
public:
    VaultIconLabel(VaultIcons::Kind kind, int size, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VaultIcons::Kind _kind;
    QColor _color;
};
