#pragma once

#include <QWidget>

#include <functional>

// A small custom-painted control: it paints through a callback, knows when
// the pointer is over it and runs its action on a left click. It takes its
// own clicks, so a card or header around it never sees them.
class TapBox : public QWidget
{
public:
    using Painter = std::function<void(QPainter &, const TapBox &)>;

    explicit TapBox(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setPainter(Painter painter);
    void setPreferredSize(QSize size);
    bool isHovered() const { return _hovered; }
    // A painted mark without action: clicks pass to the widget beneath.
    void setInteractive(bool interactive);
    void tap();

    QSize sizeHint() const override { return _preferred; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> _onTap;
    Painter _painter;
    QSize _preferred{16, 16};
    bool _hovered = false;
    bool _pressed = false;
};
