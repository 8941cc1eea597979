#pragma once

#include "services/agent/approval_gate.h"

#include <QFrame>
#include <QMap>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class ZarvoProvider;

// One open request of the approval gate, shown exactly as it will run: a
// title, every detail line in full (selectable, never elided), a warning line
// when there is one, and the answers. "Allow for the rest of this run" shows
// only for a request that belongs to a run.
class ConsentCard : public QFrame
{
    Q_OBJECT
public:
    ConsentCard(quint64 id, const ApprovalRequest &request, bool dark, bool korean, QWidget *parent = nullptr);

    quint64 requestId() const { return _id; }
    const ApprovalRequest &request() const { return _request; }
    QPushButton *allowOnceButton() const { return _allowOnce; }
    QPushButton *allowForRunButton() const { return _allowForRun; }
    QPushButton *denyButton() const { return _deny; }

    std::function<void(ApprovalAnswer)> onAnswer;

private:
    quint64 _id;
    ApprovalRequest _request;
    QPushButton *_allowOnce = nullptr;
    QPushButton *_allowForRun = nullptr;
    QPushButton *_deny = nullptr;
};

// The open requests of some surfaces ("voice", "remote", "bubble"), oldest
// first, kept in step with the gate: a card comes with `requested` and goes
// with `resolved` (answered, timed out or denied at close).
class ConsentCardList : public QWidget
{
    Q_OBJECT
public:
    ConsentCardList(ZarvoProvider &provider, QStringList surfaces, QWidget *parent = nullptr);

    int count() const { return int(_cards.size()); }
    QList<ConsentCard *> cards() const { return _cards.values(); }

    // Called after a card came or went (the host lays itself out again).
    std::function<void()> onChanged;

private:
    void add(quint64 id, const ApprovalRequest &request);
    void remove(quint64 id);
    // Cards are rebuilt when the theme or the language changed.
    void restyle();

    ZarvoProvider &_provider;
    QStringList _surfaces;
    QMap<quint64, ConsentCard *> _cards;
    bool _dark = false;
    bool _korean = false;
};
