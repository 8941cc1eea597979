#pragma once

#include "l10n/strings.h"

#include <QMap>
#include <QStringList>
#include <QPointer>
#include <QWidget>

class ApprovalCard;
class ApprovalGate;
class QVBoxLayout;

// The approval cards of some surfaces ("chat"; "voice" and "remote"; "bubble"),
// oldest first. It follows the gate by itself: a card shows for each request
// raised on one of its surfaces, also one raised before the stack was built,
// and goes when the request is resolved (answered, timed out, denied at close).
class ApprovalCardStack : public QWidget
{
    Q_OBJECT
public:
    ApprovalCardStack(ApprovalGate &gate, QStringList surfaces, QWidget *parent = nullptr);

    // A new look or language: the open cards are drawn again.
    void setLook(bool dark, AppLocale locale);
    QList<ApprovalCard *> cards() const { return _cards.values(); }
    int count() const { return int(_cards.size()); }
    // Where the keyboard goes once the last card it was on is answered (the
    // field the user was typing in), rather than wherever Qt's chain leads.
    void setFocusAfterLast(QWidget *widget) { _focusAfterLast = widget; }

Q_SIGNALS:
    // A card came or went (the owner may want to make room or scroll).
    void cardsChanged();

private:
    void addCard(quint64 id);
    void removeCard(quint64 id);
    void rebuild();

    ApprovalGate &_gate;
    const QStringList _surfaces;
    bool _dark = false;
    AppLocale _locale = AppLocale::en;
    QVBoxLayout *_column;
    // By id: ids grow with each request, so the map's order is the cards'.
    QMap<quint64, ApprovalCard *> _cards;
    QPointer<QWidget> _focusAfterLast;
};
