#pragma once

#include "models/cycle_task.h"

#include <QPointer>
#include <QWidget>

class ZarvoProvider;
class QVariantAnimation;

// The short card that shows a cycle just added from the chat, over the whole
// window. Only the card takes presses; beside it they reach the views below.
class CycleAddEffectCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kAnimMs = 700;
    static constexpr qreal kLightAt = 0.45;

    CycleAddEffectCard(ZarvoProvider &provider, const CycleTask &cycle, bool dark, QWidget *parent);

    const CycleTask &cycle() const { return _cycle; }
    qreal progress() const { return _t; }
    // The frequency chip lit now (none for a custom cycle or before the
    // animation has come that far), 0 = hourly, 1 = daily, 2 = weekly.
    int litChip() const;
    QString timeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ZarvoProvider &_provider;
    CycleTask _cycle;
    bool _dark;
    qreal _t = 0;
    QVariantAnimation *_anim;
};

class CycleAddEffectOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 320;

    explicit CycleAddEffectOverlay(ZarvoProvider &provider, QWidget *parent = nullptr);

    CycleAddEffectCard *card() const { return _card; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect placeFor(QWidget *card) const;
    void enter(CycleAddEffectCard *card);
    void leave(QWidget *card);
    void updateMask();

    ZarvoProvider &_provider;
    QPointer<CycleAddEffectCard> _card;
};
