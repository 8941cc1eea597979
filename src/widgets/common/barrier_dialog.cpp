#include "widgets/common/barrier_dialog.h"

#include "widgets/common/enter_presses_button.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

BarrierDialog::BarrierDialog(QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr)
    , _host(parent ? parent->window() : nullptr)
    , _card(new QFrame(this))
{
    _card->setObjectName(QStringLiteral("dialogCard"));
    _card->installEventFilter(this);
    EnterPressesButton::install(this);
    if (!_host)
        return;
    // A child of the window rather than a window of its own: the barrier is
    // painted over the window's content on every platform, and a press
    // beside the card reaches this dialog instead of a blocked window.
    setWindowFlags(Qt::Widget);
    setGeometry(_host->rect());
    _host->installEventFilter(this);
    raise();
}

bool BarrierDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _host && event->type() == QEvent::Resize)
        setGeometry(_host->rect());
    else if (watched == _card && event->type() == QEvent::LayoutRequest)
        placeCard();
    return QDialog::eventFilter(watched, event);
}

void BarrierDialog::placeCard()
{
    if (!_host) {
        _card->setGeometry(rect());
        return;
    }
    _card->setGeometry(cardRect());
}

QRect BarrierDialog::cardRect() const
{
    const int width = std::max(0, std::min(kMaxCardWidth, this->width() - 2 * kSideMargin));
    const int wanted = _card->hasHeightForWidth() ? _card->heightForWidth(width) : _card->sizeHint().height();
    const int height = std::max(0, std::min(wanted, this->height() - 2 * kSideMargin));
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void BarrierDialog::paintEvent(QPaintEvent *)
{
    if (!_host)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, kBarrierAlpha));
}

void BarrierDialog::mousePressEvent(QMouseEvent *event)
{
    // Presses on the card's own widgets never get here; this one fell beside it.
    if (_host && !_card->geometry().contains(event->position().toPoint())) {
        event->accept();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void BarrierDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeCard();
}

void BarrierDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!_host)
        return;
    if (QWidget *had = QApplication::focusWidget(); had && !isAncestorOf(had))
        _focusBefore = had;
    // A child of the window is not activated like a window of its own: the
    // focus would stay on the view behind the barrier, which would take the
    // keys (Escape among them). After the frame, so that a subclass's own
    // choice of field made while opening stands.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || isAncestorOf(QApplication::focusWidget()))
            return;
        if (QWidget *first = firstFocus(); first && first->isVisible() && first->isEnabled()) {
            first->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The first field to type into, in tab order, rather than the first
        // button: a dialog opens ready for its input.
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            const bool field = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                               || qobject_cast<QTextEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w);
            if (field && isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        if (!focusNextPrevChild(true))
            setFocus(Qt::OtherFocusReason);
    });
}

void BarrierDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!_host)
        return;
    // A dialog still open under this one takes the keys back: the topmost,
    // the last of the window's children.
    const QList<BarrierDialog *> open = _host->findChildren<BarrierDialog *>(Qt::FindDirectChildrenOnly);
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        BarrierDialog *below = *it;
        if (below == this || !below->isVisible())
            continue;
        if (!below->isAncestorOf(QApplication::focusWidget()) && !below->focusNextPrevChild(true))
            below->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Otherwise back to where the user was: left to the window, the focus
    // could land on nothing (the window's first Escape then went nowhere).
    if (_focusBefore && _focusBefore->isVisible() && _focusBefore->isEnabled()
        && (!QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget())
            || !QApplication::focusWidget()->isVisible()))
        _focusBefore->setFocus(Qt::OtherFocusReason);
}

bool BarrierDialog::focusNextPrevChild(bool next)
{
    if (!_host)
        return QDialog::focusNextPrevChild(next);
    // The window's focus chain runs on into the views behind the barrier.
    QWidget *start = focusWidget() ? focusWidget() : this;
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start);
    return false;
}
