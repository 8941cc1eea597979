/*
 * Keeps a column of approval cards in step with the gate. The gate's signals drive addCard and
 * removeCard, while the constructor and a change of look go through rebuild, which reads the
 * gate's pending list afresh. The id-keyed map is the shared state: its order decides both a
 * card's place in the layout and which card gets the keyboard next.
 */
#include "widgets/common/approval_card_stack.h"

#include "services/agent/approval_gate.h"
#include "widgets/common/approval_card.h"

#include <QVBoxLayout>

#include <iterator>
#include <utility>

ApprovalCardStack::ApprovalCardStack(ApprovalGate &gate, QStringList surfaces, QWidget *parent)
    : QWidget(parent)
    , _gate(gate)
    , _surfaces(std::move(surfaces))
{
    setObjectName(QStringLiteral("approvalCardStack"));
    setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);
    connect(&gate, &ApprovalGate::requested, this, [this](quint64 id, const ApprovalRequest &request) {
        if (_surfaces.contains(request.surface))
            addCard(id);
    });
    connect(&gate, &ApprovalGate::resolved, this, [this](quint64 id, bool) { removeCard(id); });
    rebuild();
}

void ApprovalCardStack::setLook(bool dark, AppLocale locale)
{
    if (dark == _dark && locale == _locale)
        return;
    _dark = dark;
    _locale = locale;
    rebuild();
}

void ApprovalCardStack::addCard(quint64 id)
{
    if (_cards.contains(id))
        return;
    // The request is looked up in the pending list, so an id that is no longer there adds nothing.
    for (const ApprovalGate::Pending &p : _gate.pending()) {
        if (p.id != id || !_surfaces.contains(p.request.surface))
            continue;
        // The keyboard goes to a new card unless the user is on another one
        // of these already.
        QWidget *focus = window()->focusWidget();
        const bool onACard = focus && isAncestorOf(focus);
        auto *card = new ApprovalCard(_gate, id, p.request, _dark, _locale, this);
        // The count of smaller ids is the layout index: with cards 3 and 7 open, id 5 goes in at
        // 1.
        const int index = int(std::distance(_cards.begin(), _cards.lowerBound(id)));
        _cards.insert(id, card);
        _column->insertWidget(index, card);
        card->show();
        setVisible(true);
        if (!onACard)
            card->takeFocus();
        Q_EMIT cardsChanged();
        return;
    }
}

void ApprovalCardStack::removeCard(quint64 id)
{
    // Resolutions arrive for every surface, so an id without a card here is normal and yields
    // null.
    ApprovalCard *card = _cards.take(id);
    if (!card)
        return;
    // Read before the hide below, which moves the focus off the card and would lose this answer.
    QWidget *focus = window()->focusWidget();
    const bool hadFocus = focus && card->isAncestorOf(focus);
    _column->removeWidget(card);
    card->hide();
    card->deleteLater();
    setVisible(!_cards.isEmpty());
    // The next question in line gets the keyboard the answered one had.
    if (hadFocus && !_cards.isEmpty())
        _cards.first()->takeFocus();
    else if (hadFocus && _focusAfterLast && _focusAfterLast->isVisible())
        _focusAfterLast->setFocus(Qt::OtherFocusReason);
    Q_EMIT cardsChanged();
}

void ApprovalCardStack::rebuild()
{
    // Emptied first, since addCard skips an id the map still holds.
    const QMap<quint64, ApprovalCard *> open = std::exchange(_cards, {});
    for (ApprovalCard *card : open) {
        _column->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    for (const ApprovalGate::Pending &p : _gate.pending())
        if (_surfaces.contains(p.request.surface))
            addCard(p.id);
    // addCard can show the stack but not hide it, so the empty case is settled here.
    setVisible(!_cards.isEmpty());
    Q_EMIT cardsChanged();
}
