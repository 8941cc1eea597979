/*
 * Keeps a column of approval cards in step with the gate's pending requests for one surface. The
 * gate's requested signal leads to addCard and its resolved signal to removeCard, while
 * construction and a changed look go through rebuild, which reads the pending list afresh. The
 * hash from id to card is the record of what is shown, and the stack hides itself when that hash
 * is empty.
 */
#include "widgets/chat/approval_card_stack.h"

#include "services/agent/approval_gate.h"
#include "widgets/chat/approval_card.h"

#include <QVBoxLayout>

ApprovalCardStack::ApprovalCardStack(ApprovalGate &gate, QString surface, QWidget *parent)
    : QWidget(parent)
    , _gate(gate)
    , _surface(std::move(surface))
{
    setObjectName(QStringLiteral("approvalCardStack"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(10, 6, 10, 2);
    _column->setSpacing(6);
    connect(&gate, &ApprovalGate::requested, this, [this](quint64 id, const ApprovalRequest &request) {
        if (request.surface == _surface)
            addCard(id);
    });
    // This signal carries no surface, so ids from other surfaces arrive here too; removeCard
    // ignores an id that is not in the hash.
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

QList<ApprovalCard *> ApprovalCardStack::cards() const
{
    QList<ApprovalCard *> out;
    for (int i = 0; i < _column->count(); ++i) {
        if (auto *card = qobject_cast<ApprovalCard *>(_column->itemAt(i)->widget()))
            out.append(card);
    }
    return out;
}

void ApprovalCardStack::addCard(quint64 id)
{
    if (_cards.contains(id))
        return;
    // The request is read from the pending list, so an id that is no longer pending gets no card.
    for (const ApprovalGate::Pending &p : _gate.pendingOn(_surface)) {
        if (p.id != id)
            continue;
        auto *card = new ApprovalCard(_gate, id, p.request, _dark, _locale, this);
        _cards.insert(id, card);
        _column->addWidget(card);
        setVisible(true);
        Q_EMIT cardsChanged();
        return;
    }
}

void ApprovalCardStack::removeCard(quint64 id)
{
    ApprovalCard *card = _cards.take(id);
    if (!card)
        return;
    _column->removeWidget(card);
    card->hide();
    // Deletion waits for the event loop, so a card still on the call stack is not destroyed under
    // its own handler.
    card->deleteLater();
    setVisible(!_cards.isEmpty());
    Q_EMIT cardsChanged();
}

void ApprovalCardStack::rebuild()
{
    // A copy of the keys, because the loop takes entries out of the hash.
    const QList<quint64> open = _cards.keys();
    for (quint64 id : open) {
        ApprovalCard *card = _cards.take(id);
        _column->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    // addCard emits cardsChanged for each card, so two pending requests give three signals in one
    // rebuild.
    for (const ApprovalGate::Pending &p : _gate.pendingOn(_surface))
        addCard(p.id);
    setVisible(!_cards.isEmpty());
    Q_EMIT cardsChanged();
}
