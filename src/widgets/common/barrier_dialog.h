#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;

// A dialog drawn inside its parent's window: a dim barrier over the whole
// window with the dialog's card in the middle. A press on the barrier beside
// the card dismisses the dialog (rejected, as by its cancel button); while
// it is open the window behind takes no pointer input and Tab stays inside
// the card, which takes the keyboard focus when it opens (and again when a
// dialog opened over it closes); when the last one closes, the focus goes
// back to the widget that had it before. The barrier
// follows the window's size. Without a parent it is an ordinary top-level
// dialog.
class BarrierDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kBarrierAlpha = 115; // 45 % black
    static constexpr int kMaxCardWidth = 420;
    static constexpr int kSideMargin = 16;

    explicit BarrierDialog(QWidget *parent = nullptr);

    // Subclasses lay their content out in here.
    QFrame *card() const { return _card; }

protected:
    // Where the card sits in the barrier: by default centred, at most
    // kMaxCardWidth wide, kSideMargin from every edge, as high as its content.
    virtual QRect cardRect() const;
    // The widget that takes the keys when the dialog opens; none lets the
    // dialog choose its first field (or else its first control).
    virtual QWidget *firstFocus() const { return nullptr; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeCard();

    QWidget *_host = nullptr;
    QFrame *_card;
    QPointer<QWidget> _focusBefore;
};
