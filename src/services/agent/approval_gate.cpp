#include "services/agent/approval_gate.h"

#include "utils/log.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>

// What one waiting step listens to. It belongs to the step, not to the
// gate: the answer reaches the step even when the gate goes first (the app
// closing), since the resumption is queued.
class ApprovalWaiter : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void done(bool allowed);
};

struct ApprovalGate::Slot
{
    ApprovalRequest request;
    QTimer *timer = nullptr;
    QPointer<ApprovalWaiter> waiter;
    std::optional<bool> outcome;
};

ApprovalGate::ApprovalGate(QObject *parent)
    : QObject(parent)
{
}

ApprovalGate::~ApprovalGate()
{
    // Whoever still waits hears "denied" through resolved() before we go.
    denyAll();
    qDeleteAll(_slots);
}

QCoro::Task<bool> ApprovalGate::ask(ApprovalRequest request)
{
    if (!request.runId.isEmpty() && _allowedForRun.value(request.runId).contains(request.tool)) {
        zlog("Approval", QStringLiteral("%1 allowed for the rest of the run").arg(request.tool));
        co_return true;
    }
    const quint64 id = _nextId++;
    auto *slot = new Slot;
    slot->request = request;
    slot->timer = new QTimer(this);
    slot->timer->setSingleShot(true);
    connect(slot->timer, &QTimer::timeout, this, [this, id] {
        zlog("Approval", QStringLiteral("no answer in time: denied"));
        finish(id, false);
    });
    _slots.insert(id, slot);
    _order.append(id);
    slot->timer->start(_timeoutMs);
    zlog("Approval", QStringLiteral("asking for %1 on %2").arg(request.tool, request.surface));

    auto waiter = std::make_shared<ApprovalWaiter>();
    slot->waiter = waiter.get();
    QPointer<ApprovalGate> self(this);
    Q_EMIT requested(id, request);
    // The answer may already have come from a handler of requested().
    bool allowed = false;
    if (self && _slots.value(id) && _slots.value(id)->outcome) {
        allowed = *_slots.value(id)->outcome;
    } else if (self) {
        const bool done = co_await qCoro(waiter.get(), &ApprovalWaiter::done);
        allowed = done;
    }
    if (self) {
        if (Slot *finished = _slots.take(id))
            delete finished;
    }
    co_return allowed;
}

void ApprovalGate::answer(quint64 id, ApprovalAnswer answer)
{
    Slot *slot = _slots.value(id);
    if (!slot || slot->outcome)
        return;
    if (answer == ApprovalAnswer::allowForRun && !slot->request.runId.isEmpty())
        _allowedForRun[slot->request.runId].insert(slot->request.tool);
    finish(id, answer != ApprovalAnswer::deny);
}

void ApprovalGate::finish(quint64 id, bool allowed)
{
    Slot *slot = _slots.value(id);
    if (!slot || slot->outcome)
        return;
    slot->outcome = allowed;
    if (slot->timer) {
        slot->timer->stop();
        slot->timer->deleteLater();
        slot->timer = nullptr;
    }
    _order.removeAll(id);
    zlog("Approval", QStringLiteral("%1: %2").arg(slot->request.tool, allowed ? QStringLiteral("allowed")
                                                                               : QStringLiteral("denied")));
    if (slot->waiter)
        Q_EMIT slot->waiter->done(allowed);
    Q_EMIT resolved(id, allowed);
}

QList<ApprovalGate::Pending> ApprovalGate::pending() const
{
    QList<Pending> out;
    for (quint64 id : _order)
        out.append(Pending{id, _slots.value(id)->request});
    return out;
}

QList<ApprovalGate::Pending> ApprovalGate::pendingOn(const QString &surface) const
{
    QList<Pending> out;
    for (const Pending &p : pending()) {
        if (p.request.surface == surface)
            out.append(p);
    }
    return out;
}

void ApprovalGate::endRun(const QString &runId)
{
    _allowedForRun.remove(runId);
    const QList<quint64> open = _order;
    for (quint64 id : open) {
        if (_slots.value(id)->request.runId == runId)
            finish(id, false);
    }
}

void ApprovalGate::denyAll()
{
    const QList<quint64> open = _order;
    for (quint64 id : open)
        finish(id, false);
    _allowedForRun.clear();
}

#include "approval_gate.moc"
