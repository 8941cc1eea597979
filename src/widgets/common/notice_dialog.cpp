/*
 * Plays a card's entrance once over a dimmed barrier: one animated number, _progress, runs from 0
 * to 1 and sets both the card's opacity and, through cardRect(), its size. The constructor
 * prepares the effect and the animation, and the first showEvent() starts them. Because _progress
 * stays at 1 afterwards, a later show does not replay the entrance.
 */
#include "widgets/common/notice_dialog.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>

NoticeDialog::NoticeDialog(int maxCardWidth, int sideMargin, QWidget *parent)
    : BarrierDialog(parent)
    , _maxCardWidth(maxCardWidth)
    , _sideMargin(sideMargin)
{
    _cardOpacity = new QGraphicsOpacityEffect(card());
    _cardOpacity->setOpacity(0);
    card()->setGraphicsEffect(_cardOpacity);

    _entrance = new QVariantAnimation(this);
    _entrance->setStartValue(0.0);
    _entrance->setEndValue(1.0);
    _entrance->setDuration(kEntranceMs);
    _entrance->setEasingCurve(QEasingCurve::OutCubic);
    connect(_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toReal();
        // The effect is gone once the entrance has finished, so the pointer is checked before use.
        if (_cardOpacity)
            _cardOpacity->setOpacity(_progress);
        card()->setGeometry(cardRect());
    });
    connect(_entrance, &QVariantAnimation::finished, this, [this] {
        // A finished fade leaves no effect behind: nested effects cost every repaint.
        card()->setGraphicsEffect(nullptr);
        // Taking the effect off the card deleted it, so the pointer must not outlive it.
        _cardOpacity = nullptr;
    });
}

NoticeDialog::~NoticeDialog() = default;

QRect NoticeDialog::cardRect() const
{
    // With a maximum of 400 and margins of 20, a window 300 wide gives min(400, 260) = 260. One
    // narrower than both margins gives 0, not a negative width.
    const int width = std::min(_maxCardWidth, std::max(0, this->width() - 2 * _sideMargin));
    // heightForWidth() is not positive for a card whose height does not depend on its width; the
    // size hint serves then.
    const int natural = card()->heightForWidth(width) > 0 ? card()->heightForWidth(width) : card()->sizeHint().height();
    const int height = std::min(natural, std::max(0, this->height() - 2 * _sideMargin));
    // The entrance grows the card from 92 % about its centre.
    const qreal scale = kStartScale + (1 - kStartScale) * _progress;
    const QSize scaled(qRound(width * scale), qRound(height * scale));
    return QRect(QPoint((this->width() - scaled.width()) / 2, (this->height() - scaled.height()) / 2), scaled);
}

void NoticeDialog::showEvent(QShowEvent *event)
{
    BarrierDialog::showEvent(event);
    if (_entrance->state() == QAbstractAnimation::Stopped && _progress == 0) {
        card()->setGeometry(cardRect());
        _entrance->start();
        entranceStarted();
    }
}

void NoticeDialog::mousePressEvent(QMouseEvent *event)
{
    // A press on the barrier answers nothing.
    event->accept();
}
