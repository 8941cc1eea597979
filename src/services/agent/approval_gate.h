#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QTimer;

// What one agent step asks leave to do, shown to the user exactly as it will
// happen: the full command line, the path, the recipient and subject, the
// program and its folder.
struct ApprovalRequest
{
    // The tool or action the step runs ("terminal_exec", "send_email", ...).
    QString tool;
    // One line the user reads first ("Run a command").
    QString title;
    // What will run, one item a line, never shortened or rephrased.
    QStringList details;
    // Set when the step names a protected place or something else the user
    // should look at twice; shown as a warning line on the card.
    QString warning;
    // Where the request was raised ("chat", "voice", "bubble", "remote"): the
    // surface that shows the card.
    QString surface;
    // The run the step belongs to. Empty: the request stands alone.
    QString runId;
    // What "Allow for the rest of this run" covers besides the tool: the
    // command line and its folder, the program and its arguments, or the
    // path the card names. Empty: the card's details, whole.
    QString scope;
    // False when this card must not offer "Allow for the rest of this run"
    // (its command runs without the sandbox). A card with a warning never
    // offers it either; see mayAllowForRun().
    bool allowForRunOffered = true;

    // Whether the card may offer "Allow for the rest of this run".
    bool mayAllowForRun() const { return allowForRunOffered && warning.isEmpty() && !runId.isEmpty(); }
};

enum class ApprovalAnswer { allowOnce, allowForRun, deny };

// How a request ended, for the step line and the model.
enum class ApprovalOutcome {
    allowed,        // the user allowed it on its card
    allowedForRun,  // an earlier "Allow for the rest of this run" covered it
    denied,         // the user declined, the run ended or the app closed
    timedOut,       // nobody answered within the time limit
};

// The one place where anything an agent does that changes or sends something
// waits for the user. A step awaits ask(); a card on the surface named in the
// request answers through answer(). No answer within the time limit, the app
// closing or the run ending counts as a denial, so a step never runs because
// nobody was looking.
class ApprovalGate : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 120'000;

    struct Pending
    {
        quint64 id = 0;
        ApprovalRequest request;
    };

    explicit ApprovalGate(QObject *parent = nullptr);
    ~ApprovalGate() override;

    // True when the user allowed the step. Answers at once (allowed) when the
    // user already allowed the same tool with the same scope for the rest of
    // the request's run.
    QCoro::Task<bool> ask(ApprovalRequest request);
    // The same, telling how the answer came.
    QCoro::Task<ApprovalOutcome> decide(ApprovalRequest request);

    // Whether an earlier "Allow for the rest of this run" answers this
    // request at once, without a card.
    bool coveredForRun(const ApprovalRequest &request) const;

    // The user's answer to a pending request; unknown ids are ignored (the
    // card of a request that already timed out).
    void answer(quint64 id, ApprovalAnswer answer);

    QList<Pending> pending() const;
    QList<Pending> pendingOn(const QString &surface) const;

    // The run is over (finished or stopped): its open requests are denied and
    // what was allowed for it is forgotten.
    void endRun(const QString &runId);
    // The app is closing: every open request is denied.
    void denyAll();

    int timeoutMs() const { return _timeoutMs; }
    // Tests only: a shorter limit.
    void setTimeoutMs(int ms) { _timeoutMs = ms; }

Q_SIGNALS:
    // A card should show for this request.
    void requested(quint64 id, const ApprovalRequest &request);
    // The request is answered (by the user, the time limit or a run's end);
    // its card goes.
    void resolved(quint64 id, bool allowed);

private:
    struct Slot;
    void finish(quint64 id, ApprovalOutcome outcome);

    int _timeoutMs = kDefaultTimeoutMs;
    quint64 _nextId = 1;
    QHash<quint64, Slot *> _slots;
    QList<quint64> _order;
    static QString allowanceKey(const ApprovalRequest &request);

    // runId -> the tool and scope pairs the user allowed for the rest of that run.
    QHash<QString, QSet<QString>> _allowedForRun;
};
