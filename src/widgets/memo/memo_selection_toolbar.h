#pragma once

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class TapBox;

// The dark bar that floats over a text selection in the memo editor with
// its three actions: star the line, investigate in the chat, save to the
// calendar. It fades in and rises into place each time it is shown.
class MemoSelectionToolbar : public QWidget
{
    Q_OBJECT
public:
    enum class Action { star, search, calendar };
    static constexpr int kEnterMs = 180;
    static constexpr int kRise = 6;

    explicit MemoSelectionToolbar(QWidget *parent = nullptr);

    void setOnAction(std::function<void(Action)> onAction) { _onAction = std::move(onAction); }
    void setKorean(bool korean);
    // Shows the bar with its top-left corner at pos (in the parent).
    void showAt(QPoint pos);
    void dismiss();
    TapBox *button(Action action) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapBox *makeButton(Action action);

    std::function<void(Action)> _onAction;
    TapBox *_buttons[3] = {};
    bool _korean = false;
    QPoint _target;
    QGraphicsOpacityEffect *_opacity;
    QVariantAnimation *_enter;
};
