#pragma once

#include "widgets/common/barrier_dialog.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

// A notice drawn inside the window (the past-due tasks, a due reminder): a
// card centred over the dim barrier, at most maxCardWidth wide and
// sideMargin clear of every edge, as high as its content. The first time it
// shows, the card fades in and grows from 92 % about its centre. A press on
// the barrier answers nothing: only the card's own button closes it (or
// Escape, as any dialog).
class NoticeDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 200;
    static constexpr qreal kStartScale = 0.92;

    NoticeDialog(int maxCardWidth, int sideMargin, QWidget *parent = nullptr);
    ~NoticeDialog() override;

protected:
    QRect cardRect() const override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Called as the card's entrance starts, for entrances of the card's own parts.
    virtual void entranceStarted() {}

private:
    int _maxCardWidth;
    int _sideMargin;
    QGraphicsOpacityEffect *_cardOpacity = nullptr;
    QVariantAnimation *_entrance = nullptr;
    qreal _progress = 0;
};
