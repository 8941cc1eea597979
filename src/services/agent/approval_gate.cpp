#include "services/agent/approval_gate.h"

#include "utils/log.h"
#include "utils/visible_text.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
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
    void done(int outcome);
};

struct ApprovalGate::Slot
{
    ApprovalRequest request;
    QTimer *timer = nullptr;
    QPointer<ApprovalWaiter> waiter;
    std::optional<ApprovalOutcome> outcome;
};

namespace {

bool isAllowed(ApprovalOutcome outcome)
{
    return outcome == ApprovalOutcome::allowed || outcome == ApprovalOutcome::allowedForRun;
}

} // namespace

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

QString ApprovalGate::allowanceKey(const ApprovalRequest &request)
{
    // The unit separator cannot be typed into a card's text, so no tool name
    // and scope pair can pose as another.
    const QString scope = request.scope.isEmpty() ? request.details.join(QLatin1Char('\n')) : request.scope;
    return request.tool + QChar(0x1f) + scope;
}

QCoro::Task<bool> ApprovalGate::ask(ApprovalRequest request)
{
    const ApprovalOutcome outcome = co_await decide(std::move(request));
    co_return isAllowed(outcome);
}

bool ApprovalGate::coveredForRun(const ApprovalRequest &request) const
{
    // A card that carries a warning always asks: an allowance given for a
    // harmless call must not carry a dangerous one through unseen. Nor does
    // text that passes for other text ride on an allowance.
    if (!request.mayAllowForRun() || VisibleText::deceives(request.title)
        || std::any_of(request.details.cbegin(), request.details.cend(), VisibleText::deceives))
        return false;
    return _allowedForRun.value(request.runId).contains(allowanceKey(request));
}

QCoro::Task<ApprovalOutcome> ApprovalGate::decide(ApprovalRequest request)
{
    // Text that passes for other text (a look-alike letter in a host, a stack
    // of accents, a name out of its usual form) may read as a call allowed
    // before: such a card asks every time, on every surface.
    if (VisibleText::deceives(request.title)
        || std::any_of(request.details.cbegin(), request.details.cend(), VisibleText::deceives))
        request.allowForRunOffered = false;
    if (coveredForRun(request)) {
        zlog("Approval", QStringLiteral("%1 allowed for the rest of the run").arg(request.tool));
        co_return ApprovalOutcome::allowedForRun;
    }
    const quint64 id = _nextId++;
    auto *slot = new Slot;
    slot->request = request;
    slot->timer = new QTimer(this);
    slot->timer->setSingleShot(true);
    connect(slot->timer, &QTimer::timeout, this, [this, id] {
        zlog("Approval", QStringLiteral("no answer in time: denied"));
        finish(id, ApprovalOutcome::timedOut);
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
    ApprovalOutcome outcome = ApprovalOutcome::denied;
    if (self && _slots.value(id) && _slots.value(id)->outcome) {
        outcome = *_slots.value(id)->outcome;
    } else if (self) {
        const int done = co_await qCoro(waiter.get(), &ApprovalWaiter::done);
        outcome = ApprovalOutcome(done);
    }
    if (self) {
        if (Slot *finished = _slots.take(id))
            delete finished;
    }
    co_return outcome;
}

void ApprovalGate::answer(quint64 id, ApprovalAnswer answer)
{
    Slot *slot = _slots.value(id);
    if (!slot || slot->outcome)
        return;
    // A card that may not offer the allowance allows this one call only,
    // whatever button a surface sent.
    if (answer == ApprovalAnswer::allowForRun && slot->request.mayAllowForRun())
        _allowedForRun[slot->request.runId].insert(allowanceKey(slot->request));
    finish(id, answer == ApprovalAnswer::deny ? ApprovalOutcome::denied : ApprovalOutcome::allowed);
}

void ApprovalGate::finish(quint64 id, ApprovalOutcome outcome)
{
    const bool allowed = isAllowed(outcome);
    Slot *slot = _slots.value(id);
    if (!slot || slot->outcome)
        return;
    slot->outcome = outcome;
    if (slot->timer) {
        slot->timer->stop();
        slot->timer->deleteLater();
        slot->timer = nullptr;
    }
    _order.removeAll(id);
    zlog("Approval", QStringLiteral("%1: %2").arg(slot->request.tool, allowed ? QStringLiteral("allowed")
                                                                               : QStringLiteral("denied")));
    if (slot->waiter)
        Q_EMIT slot->waiter->done(int(outcome));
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
            finish(id, ApprovalOutcome::denied);
    }
}

void ApprovalGate::denyAll()
{
    const QList<quint64> open = _order;
    for (quint64 id : open)
        finish(id, ApprovalOutcome::denied);
    _allowedForRun.clear();
}

#include "approval_gate.moc"
