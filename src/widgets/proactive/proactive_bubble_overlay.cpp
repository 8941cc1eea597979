#include "widgets/proactive/proactive_bubble_overlay.h"

#include "providers/home/home_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "providers/zarvo_provider.h"
#include "widgets/proactive/bubble_chat.h"
#include "widgets/proactive/bubble_geometry.h"
#include "widgets/proactive/bubble_parts.h"
#include "widgets/proactive/pan_tap_filter.h"

#include <algorithm>
#include <QHideEvent>
#include <QLineEdit>
#include <QVariantAnimation>

using namespace BubbleGeometry;

ProactiveBubbleOverlay::ProactiveBubbleOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _inertia(new QVariantAnimation(this))
    , _tab(new HalfCircleTab(this))
    , _bubble(new BubbleCollapsed(this))
{
    setObjectName(QStringLiteral("proactiveBubbleOverlay"));
    _tab->hide();
    _bubble->hide();

    _inertia->setDuration(kSettleMs);
    _inertia->setEasingCurve(QEasingCurve::OutCubic);
    connect(_inertia, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _pos = value.toPointF();
        rebuild();
    });

    auto *tabGesture = new PanTapFilter(_tab);
    tabGesture->onTap = [this] { tapTab(); };
    tabGesture->onPanStart = [this] { panStartTab(); };
    tabGesture->onPanUpdate = [this](QPointF d) { _onFreeDrag(d); };
    tabGesture->onPanEnd = [this](QPointF v) { _onFreeDragEnd(v); };

    auto *bubbleGesture = new PanTapFilter(_bubble);
    bubbleGesture->onTap = [this] {
        _open = true;
        rebuild();
    };
    bubbleGesture->onPanStart = [this] { stopSettle(); };
    bubbleGesture->onPanUpdate = [this](QPointF d) { _onFreeDrag(d); };
    bubbleGesture->onPanEnd = [this](QPointF v) { _onFreeDragEnd(v); };

    connect(&_provider, &ZarvoProvider::changed, this, &ProactiveBubbleOverlay::rebuild);
    rebuild();
}

ProactiveBubbleOverlay::~ProactiveBubbleOverlay() = default;

ProactiveBubbleOverlay::Form ProactiveBubbleOverlay::form() const
{
    if (_provider.proactive().proactiveMessages().isEmpty())
        return Form::none;
    if (_open)
        return Form::card;
    return _docked ? Form::tab : Form::bubble;
}

bool ProactiveBubbleOverlay::isSettling() const
{
    return _inertia->state() == QAbstractAnimation::Running;
}

QList<BubbleTurn> ProactiveBubbleOverlay::turnsOf(const QString &messageId) const
{
    const auto it = _turns.constFind(messageId);
    return it == _turns.constEnd() ? QList<BubbleTurn>{} : **it;
}

void ProactiveBubbleOverlay::resetState()
{
    stopSettle();
    _pos = QPointF(24, 200);
    _open = false;
    _turns.clear();
    _drafts.clear();
    _velocity = {};
    _docked = true;
    _dockLeft = true;
    _dockY = 200;
    if (_chatCard)
        _chatCard->deleteLater();
    _chatCard = nullptr;
    rebuild();
}

void ProactiveBubbleOverlay::stopSettle()
{
    _inertia->stop();
}

void ProactiveBubbleOverlay::repaintBeneath(const QRect &area)
{
    QWidget *host = parentWidget();
    host->update(area);
    const auto views = host->findChildren<QWidget *>();
    for (QWidget *view : views) {
        if (view == this || isAncestorOf(view) || !view->isVisible())
            continue;
        const QRect inHost(view->mapTo(host, QPoint(0, 0)), view->size());
        if (inHost.intersects(area))
            view->update(area.intersected(inHost).translated(-inHost.topLeft()));
    }
}

void ProactiveBubbleOverlay::setInteractive(const QRect &area)
{
    // What the last form drew (its shadow and outline reach a little past
    // its rectangle) is repainted by the views beneath, or thin lines of it
    // stay on screen after the form has gone.
    // An update of the parent alone left the memo field's pixels as they
    // were, so every shown view under the old area is asked in its own right.
    if (_shownArea != area && parentWidget() && !_shownArea.isEmpty())
        repaintBeneath(_shownArea.translated(pos()).adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin,
                                                             kRepaintMargin));
    _shownArea = area;
    // Only the shown part takes the pointer; with nothing shown the whole
    // overlay lets presses through.
    setAttribute(Qt::WA_TransparentForMouseEvents, area.isEmpty());
    // Qt repaints everything beneath a shown overlay but its new mask when the
    // mask changes (it takes the overlay for one that painted there), and a
    // cleared mask the same way: that is the whole home body, every view in
    // it, in the turn a notice came. With nothing shown the overlay takes no
    // press and draws nothing, so its mask rests where the tab will dock, set
    // while the overlay is hidden (which repaints nothing), and the tab's
    // arrival changes no mask.
    if (!area.isEmpty())
        setMask(QRegion(area));
    else if (!isVisible())
        setMask(QRegion(QRect(QPoint(_dockLeft ? 0 : int(width() - kTab.width()), int(clampDockY(_dockY, height()))),
                              kTab.toSize())));
}

void ProactiveBubbleOverlay::rebuild()
{
    const QList<ProactiveMessage> messages = _provider.proactive().proactiveMessages();
    if (messages.isEmpty()) {
        _tab->hide();
        _bubble->hide();
        if (_chatCard) {
            _chatCard->deleteLater();
            _chatCard = nullptr;
        }
        setInteractive({});
        return;
    }
    _screen = size();
    const ProactiveMessage &oldest = messages.first();
    const int count = int(messages.size());
    if (_docked && !_open) {
        _bubble->hide();
        if (_chatCard) {
            _chatCard->deleteLater();
            _chatCard = nullptr;
        }
        _dockedTab(oldest, count);
        setInteractive(_tab->geometry());
    } else if (_open) {
        _tab->hide();
        _bubble->hide();
        _chat(oldest, messages.mid(1));
        setInteractive(_chatCard->geometry());
    } else {
        _tab->hide();
        if (_chatCard) {
            _chatCard->deleteLater();
            _chatCard = nullptr;
        }
        _bubble->setState(oldest.text, count);
        _bubble->move(_pos.toPoint());
        _bubble->show();
        _bubble->raise();
        setInteractive(_bubble->geometry());
    }
}

void ProactiveBubbleOverlay::_dockedTab(const ProactiveMessage &, int count)
{
    _dockY = clampDockY(_dockY, _screen.height());
    _tab->setState(count, _dockLeft);
    _tab->move(_dockLeft ? 0 : int(_screen.width() - kTab.width()), int(_dockY));
    _tab->show();
    _tab->raise();
}

void ProactiveBubbleOverlay::tapTab()
{
    _pos = openCardPos(_dockLeft, _dockY, size());
    _open = true;
    rebuild();
}

void ProactiveBubbleOverlay::panStartTab()
{
    stopSettle();
    _pos = pullOutPos(_dockLeft, _dockY, size());
    _docked = false;
    rebuild();
}

void ProactiveBubbleOverlay::_onFreeDrag(QPointF delta)
{
    _docked = false;
    _velocity = {};
    _pos = dragStep(_pos, delta, size());
    rebuild();
}

void ProactiveBubbleOverlay::_onFreeDragEnd(QPointF velocity)
{
    _velocity = velocity;
    _settleAfterDrag(size());
}

void ProactiveBubbleOverlay::_settleAfterDrag(QSizeF screen)
{
    const Settle s = settle(_pos, _velocity, _open, screen);
    _docked = true;
    _dockLeft = s.left;
    _dockY = s.y;
    _inertia->stop();
    _inertia->setStartValue(_pos);
    _inertia->setEndValue(s.target);
    _inertia->start();
    rebuild();
}

std::shared_ptr<QList<BubbleTurn>> ProactiveBubbleOverlay::_turnsFor(const ProactiveMessage &message)
{
    auto it = _turns.find(message.id);
    if (it == _turns.end())
        it = _turns.insert(message.id, std::make_shared<QList<BubbleTurn>>(QList<BubbleTurn>{BubbleTurn{false, message.text}}));
    return *it;
}

void ProactiveBubbleOverlay::closeCard()
{
    _open = false;
    rebuild();
}

void ProactiveBubbleOverlay::_chat(const ProactiveMessage &message, const QList<ProactiveMessage> &waiting)
{
    if (_chatCard && _chatCard->message().id != message.id) {
        _chatCard->deleteLater();
        _chatCard = nullptr;
    }
    if (!_chatCard) {
        auto *card = new BubbleChat(_provider, message, _turnsFor(message), this);
        card->onChanged = [this] { rebuild(); };
        const QString messageId = message.id;
        card->input()->setText(_drafts.value(messageId));
        card->onClose = [this, card, messageId] {
            // A reply typed but not sent waits for the card's next opening.
            _drafts.insert(messageId, card->input()->text());
            closeCard();
        };
        const QString id = message.id;
        card->onContinueInChat = [this, id] {
            _provider.proactive().continueProactiveInChat(id);
            _turns.remove(id);
            _drafts.remove(id);
            closeCard();
        };
        card->onDragStart = [this] {
            stopSettle();
            rebuild();
        };
        card->onDragUpdate = [this](QPointF d) { _onFreeDrag(d); };
        card->onDragEnd = [this](QPointF v) { _onFreeDragEnd(v); };
        _chatCard = card;
    }
    // The badge counts every pending message, so the card shows them all:
    // the newer ones wait below the conversation about the oldest.
    _chatCard->setWaiting(waiting);
    // The card is never wider than the overlay and never leaves it, at any
    // width of the window (the narrow layout included).
    _chatCard->setFixedWidth(std::max(0, std::min(BubbleChat::kWidth, width() - 16)));
    const QPoint at(std::clamp(int(_pos.x()), 0, std::max(0, width() - _chatCard->width())),
                    std::clamp(int(_pos.y()), 0, std::max(0, height() - _chatCard->height())));
    _chatCard->move(at);
    _chatCard->show();
    _chatCard->raise();
}

void ProactiveBubbleOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void ProactiveBubbleOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The home screen leaves the overlay out while the settings panel is
    // open; closing it brings the overlay back in its starting state.
    if (!event->spontaneous() && _provider.home().showSettings())
        resetState();
}
