#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

#include <functional>

class QTimer;
class QVariantAnimation;

// A thin vertical handle between two panes: the column-resize pointer, a
// short bar in its middle that grows while the handle is hovered or dragged,
// horizontal drags reported as movements, and an optional double-click and
// tooltip that shows after the pointer rests on it.
class ResizeHandle : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        int idleBarHeight = 22;
        int activeBarHeight = 40;
        int animationMs = 140;
        // The split's divider lights up only on hover; the home screen's
        // handles also while dragged.
        bool activeWhileDragging = true;
    };

    static constexpr int kWidth = 5;
    static constexpr int kTooltipDelayMs = 350;

    explicit ResizeHandle(Look look, QWidget *parent = nullptr);

    std::function<void()> onDragStart;
    std::function<void(qreal dx)> onDragUpdate;
    std::function<void()> onDragEnd;
    std::function<void()> onDoubleClick;
    void setTooltipText(const QString &text) { _tooltip = text; }
    QString tooltipText() const { return _tooltip; }

    bool isHovered() const { return _hovered; }
    bool isDragging() const { return _dragging; }
    bool isActive() const;
    // The bar's current height (it animates between the two heights).
    qreal barHeight() const { return _barHeight; }
    // Re-reads the theme tones.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void animateBar();
    void showTooltip();

    Look _look;
    QString _tooltip;
    bool _hovered = false;
    std::optional<bool> _paintedDark; // the theme of the last paint
    bool _dragging = false;
    qreal _lastX = 0;
    qreal _barHeight;
    QVariantAnimation *_barAnim;
    QTimer *_tooltipTimer;
};
