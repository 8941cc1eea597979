#pragma once

#include "models/proactive_message.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class ZarvoProvider;
class QVariantAnimation;
class HalfCircleTab;
class BubbleCollapsed;
class BubbleChat;

// The pending proactive messages on the home screen: a half-circle tab
// docked at an edge with a count badge, a floating bubble while it is
// pulled out, and the mini chat card. Only those three take the pointer:
// the overlay's mask is their rectangle, so presses elsewhere reach the
// home screen beneath. It always works on the oldest pending message.
class ProactiveBubbleOverlay : public QWidget
{
    Q_OBJECT
public:
    enum class Form { none, tab, bubble, card };

    explicit ProactiveBubbleOverlay(ZarvoProvider &provider, QWidget *parent = nullptr);
    ~ProactiveBubbleOverlay() override;

    Form form() const;
    QPointF bubblePos() const { return _pos; }
    bool isOpen() const { return _open; }
    bool isDocked() const { return _docked; }
    bool dockLeft() const { return _dockLeft; }
    qreal dockY() const { return _dockY; }
    bool isSettling() const;
    HalfCircleTab *tab() const { return _tab; }
    BubbleCollapsed *bubble() const { return _bubble; }
    BubbleChat *chat() const { return _chatCard; }
    // The turns kept for a message; empty when none are kept.
    QList<BubbleTurn> turnsOf(const QString &messageId) const;

    // The gestures, reachable by tests as the pointer would drive them.
    void tapTab();
    void panStartTab();
    void _onFreeDrag(QPointF delta);
    void _onFreeDragEnd(QPointF velocity);
    void setDockYForTests(qreal y) { _dockY = y; }

    // Back to the starting state: docked left at 200, closed, no turns.
    void resetState();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void _dockedTab(const ProactiveMessage &message, int count);
    void _chat(const ProactiveMessage &message, const QList<ProactiveMessage> &waiting);
    std::shared_ptr<QList<BubbleTurn>> _turnsFor(const ProactiveMessage &message);
    void _settleAfterDrag(QSizeF screen);
    void stopSettle();
    void closeCard();
    void setInteractive(const QRect &area);
    void repaintBeneath(const QRect &area);

    static constexpr int kRepaintMargin = 24;

    ZarvoProvider &_provider;
    QRect _shownArea;
    QPointF _pos{24, 200};
    bool _open = false;
    QHash<QString, std::shared_ptr<QList<BubbleTurn>>> _turns;
    QHash<QString, QString> _drafts; // a reply typed but not sent, by message
    QVariantAnimation *_inertia = nullptr;
    QPointF _velocity;
    QSizeF _screen;
    bool _docked = true;
    bool _dockLeft = true;
    qreal _dockY = 200;

    HalfCircleTab *_tab = nullptr;
    BubbleCollapsed *_bubble = nullptr;
    BubbleChat *_chatCard = nullptr; // nulled whenever it is scheduled for deletion
};
