#pragma once

#include <QWidget>

#include <functional>

class ResizeHandle;
class TapBox;
class QVariantAnimation;

// Two panes side by side with a draggable divider. Dragging the divider far
// enough to the left collapses the left pane into a narrow strip whose round
// button brings it back at the share it had. The share of the width, not the
// pixel width, is what the left pane keeps when the view is resized.
class ResizableSplitView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStripWidth = 36;
    static constexpr int kButtonSize = 30;
    static constexpr int kButtonAnimMs = 280;

    ResizableSplitView(QWidget *left, QWidget *right, qreal initialRatio, qreal minRatio, qreal maxRatio,
                       qreal collapseThreshold, QWidget *parent = nullptr);

    qreal ratio() const { return _ratio; }
    qreal restoreRatio() const { return _restoreRatio; }
    bool isCollapsed() const { return _collapsed; }
    QWidget *leftPane() const { return _left; }
    QWidget *rightPane() const { return _right; }
    ResizeHandle *divider() const { return _divider; }
    TapBox *expandButton() const { return _button; }
    QWidget *collapsedStrip() const { return _strip; }
    qreal buttonScale() const { return _buttonScale; }

    // One horizontal movement of the divider by dx pixels.
    void dragDivider(qreal dx);
    void collapse();
    void expand();
    // A share chosen earlier (a stored one), bounded like a drag.
    void setRatio(qreal ratio);
    // The user let go of the divider: the share to remember.
    std::function<void(qreal ratio)> onRatioChosen;
    // The width below which the right pane does not go while the left pane
    // has room to give (0: none).
    void setRightMinWidth(int width)
    {
        _rightMinWidth = width;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    void applyTexts();

    QWidget *_left;
    QWidget *_right;
    const qreal _initialRatio;
    const qreal _minRatio;
    const qreal _maxRatio;
    const qreal _collapseThreshold;
    qreal _ratio;
    qreal _restoreRatio;
    bool _collapsed = false;
    int _rightMinWidth = 0;
    ResizeHandle *_divider;
    QWidget *_strip;
    TapBox *_button;
    QVariantAnimation *_buttonAnim;
    qreal _buttonScale = 0;
};
