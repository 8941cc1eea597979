#pragma once

#include "services/remote/pending_remote_reports.h"
#include "services/remote/remote_job_consent.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AgentTool;
class QNetworkAccessManager;

// Named intervals of the receiver; tests shorten them.
struct RemoteDispatchTimings
{
    int pollTimeoutMs = 30'000;  // the back-end holds a poll up to 20 s
    int reportTimeoutMs = 15'000;
    int authPauseMs = 30'000;    // after a refused token with no fresh one
    int errorPauseMs = 5'000;    // after any other loop error
};

// The desktop side of the remote job queue: while started with a token it
// long-polls the back-end for the account's next job, runs it through the
// Claude Code or Cursor dispatch tool and reports the result. One loop at a
// time; every step is awaited in turn, so two jobs never run together.
class RemoteDispatchService : public QObject
{
    Q_OBJECT
public:
    using TokenRefresh = std::function<QCoro::Task<std::optional<QString>>()>;
    using StatusHandler = std::function<void(const QString &icon, const QString &title, const QString &detail)>;
    // Makes the tool for one job: "claude_code" or any other target (Cursor).
    using ToolFactory = std::function<std::unique_ptr<AgentTool>(const QString &target)>;
    // Whether a job may run on this desktop: none to go ahead, else the
    // error the back-end gets. Without one every job is refused.
    using ConsentCheck = std::function<QCoro::Task<std::optional<QString>>(RemoteJobAsk job)>;
    // A job starts (true) or ends (false) running: the notice with its prompt.
    using RunningHandler = std::function<void(const RemoteJobAsk &job, bool running)>;
    // Whether the user reads Korean; statuses and refusals follow it.
    std::function<bool()> korean;

    explicit RemoteDispatchService(QObject *parent = nullptr);
    ~RemoteDispatchService() override;

    void configure(const QString &token);
    // The account the token belongs to: a result that cannot be reported is
    // kept under it and sent once that account polls again.
    void setAccount(const std::optional<QString> &email);
    QCoro::Task<bool> start();
    void stop();
    void clearAuth();

    bool isRunning() const { return _running; }
    std::optional<QString> token() const { return _token; }

    TokenRefresh onTokenRefresh;
    StatusHandler onStatus;
    ConsentCheck consent;
    RunningHandler onJobRunning;

    RemoteDispatchTimings &timings() { return _timings; }
    PendingRemoteReports &pendingReports() { return _pending; }
    void setToolFactory(ToolFactory factory) { _makeTool = std::move(factory); }
    // How many loops are running now (tests: a stop and a start leave one).
    int activeLoops() const { return _activeLoops; }

    // The "📨" status detail: the prompt, or its first 60 characters and "...".
    static QString promptPreview(const QString &prompt);

    struct Fetch
    {
        enum class Kind { Job, None, AuthFailed, Error } kind = Kind::None;
        QJsonObject job;
        QString error;
    };

private:
    QCoro::Task<> _loop(quint64 generation);
    QCoro::Task<Fetch> _fetchNextJob();
    QCoro::Task<> _runJob(QJsonObject job);
    // The PATCH of one result; a 401 is answered by one refresh and one resend when refreshOn401.
    QCoro::Task<bool> _sendReport(QString jobId, QJsonObject body, bool refreshOn401);
    QCoro::Task<> _sendKeptReports();
    QCoro::Task<bool> _tryRefreshToken();
    void status(const QString &icon, const QString &title, const QString &detail);
    // The statuses and refusals in the user's language (English until told).
    QString tx(const char *context, const char *source) const;
    bool _current(quint64 generation) const { return !_stopRequested && generation == _generation; }

    std::optional<QString> _token;
    bool _running = false;
    bool _stopRequested = false;
    quint64 _generation = 0;
    int _activeLoops = 0;
    std::optional<QString> _account;
    RemoteDispatchTimings _timings;
    PendingRemoteReports _pending;
    ToolFactory _makeTool;
    QNetworkAccessManager *_network;
};
