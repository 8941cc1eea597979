#pragma once

#include "l10n/strings.h"

#include <QHash>
#include <QWidget>

class ApprovalCard;
class ApprovalGate;
class QVBoxLayout;

// The approval cards of one surface ("chat", "voice", ...), newest last. It
// follows the gate by itself: a card shows for each request raised on the
// surface and goes when the request is resolved.
class ApprovalCardStack : public QWidget
{
    Q_OBJECT
public:
    ApprovalCardStack(ApprovalGate &gate, QString surface, QWidget *parent = nullptr);

    // A new look or language: the open cards are drawn again.
    void setLook(bool dark, AppLocale locale);
    QList<ApprovalCard *> cards() const;

Q_SIGNALS:
    // A card came or went (the owner may want to make room or scroll).
    void cardsChanged();

private:
    void addCard(quint64 id);
    void removeCard(quint64 id);
    void rebuild();

    ApprovalGate &_gate;
    const QString _surface;
    bool _dark = false;
    AppLocale _locale = AppLocale::en;
    QVBoxLayout *_column;
    QHash<quint64, ApprovalCard *> _cards;
};
