#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QTimer;

// Intervals of the back-end client; tests shorten them.
struct CloudSyncTimings
{
    int debounceMs = 700;        // a burst of push requests leaves as one push
    int pullIntervalMs = 30'000; // periodic pull with "since"
    int requestTimeoutMs = 15'000;
};

// The full state one push carries.
struct SyncState
{
    QJsonArray pages;
    // Pages as the app holds them, written after `pages` in the same list,
    // each made JSON only as it is written (as taskItems below).
    QList<MemoPage> pageItems;
    QJsonArray tasks;
    QJsonObject settings;
    // The server version this state was merged from. When set, the server
    // refuses the push (409) if another device pushed since, so that no push
    // overwrites a state this device has not merged.
    std::optional<qint64> baseVersion;
    // Tasks as the app holds them, written after `tasks` in the same list.
    // Each is made JSON only as it is written: the list as JSON objects
    // held two to three times the bytes it writes (tens of MB at 10,000).
    QList<TaskItem> taskItems;
};

// The token-authenticated client of the back-end for the user's synced
// state: the versioned full-state push and the pull with "since", the push
// debounce and the periodic pull. Failures are logged and returned as false
// (push) or nothing (pull); nothing here throws to its caller.
class CloudSyncService : public QObject
{
    Q_OBJECT
public:
    explicit CloudSyncService(QObject *parent = nullptr);
    ~CloudSyncService() override;

    // Callbacks the sync driver installs.
    std::function<QCoro::Task<std::optional<QString>>()> onTokenRefresh;
    // A new token by the refresh grant, asked for when the refreshed token is
    // the one just rejected (a cached token the server no longer knows).
    std::function<QCoro::Task<std::optional<QString>>()> onTokenRenew;
    std::function<void(const QJsonObject &)> onData; // may throw: the pull then logs the error
    std::function<void(const QString &)> onError;
    std::function<void(qint64, const QString &)> onVersion;
    // When set, a periodic tick runs this instead of the plain pull: the sync
    // driver runs its pulls and pushes one after another.
    std::function<void()> onTick;
    // The user's language for the failure texts the chat and the cycles
    // show; set by the owner. Korean when unset.
    std::function<bool()> korean;

    void configure(const QString &token);
    void updateToken(const QString &token);
    bool isConfigured() const { return _token && !_token->isEmpty(); }
    std::optional<QString> token() const { return _token; }
    qint64 version() const { return _version; }

    QCoro::Task<bool> push(SyncState state);
    // The same push, telling why it failed.
    enum class Outcome { ok, notModified, conflict, authFailed, failed };
    struct PushResult
    {
        Outcome outcome = Outcome::failed;
        qint64 version = 0; // the server's version after an accepted push
        QString updatedAt;
    };
    QCoro::Task<PushResult> pushWithOutcome(SyncState state);
    // The same push with its state made by build on a worker thread, where
    // it is also serialised: the caller hands over shared copies of what it
    // holds, and a state of thousands of tasks never turns into JSON on the
    // UI thread. build must touch nothing but what it captured.
    using StateBuilder = std::function<SyncState()>;
    QCoro::Task<PushResult> pushBuiltOffThread(StateBuilder build);
    // A push's body as sent. A push built off the thread sends the same
    // bytes, written as the network takes them (PushBodyDevice).
    static QByteArray encodeBody(const SyncState &state);
    // What a debounced push sends is built when the debounce fires, so that
    // a burst of keystrokes never encodes the pages once per key. The builder
    // also hands back what to run after a successful push.
    struct DebouncedPush
    {
        SyncState state;
        std::function<void()> onSuccess;
    };
    using PushBuilder = std::function<DebouncedPush()>;
    void pushDebounced(PushBuilder build);
    // The same timer running a step of the caller's instead of a plain push
    // (the sync driver's pull, merge and push).
    void scheduleDebounced(std::function<void()> run);
    void cancelDebounced();
    QCoro::Task<bool> pushImmediate(SyncState state);
    bool hasPendingPush() const;
    bool isPushing() const { return _pushesInFlight > 0; }
    // The reply when it was applied, else nothing.
    QCoro::Task<std::optional<QJsonObject>> pull(bool force = false);
    // The pull without applying: the reply (with "since" unless forced) and
    // its version; the client's version stays until adoptVersion.
    struct FetchResult
    {
        Outcome outcome = Outcome::failed; // ok: reply holds a newer state
        QJsonObject reply;
        qint64 version = 0;
        // The reply's "tasks" when it is a list, read with the reply off the
        // window's thread (reading ten thousand there took 65 ms).
        std::optional<QList<TaskItem>> tasks;
    };
    // How a fetched reply carries its task list when it is one. Read apart,
    // the reply's "tasks" holds a null in place of each entry (so its length
    // and type still tell what the server sent) and the tasks come only in
    // FetchResult::tasks: ten thousand tasks as JSON objects held about
    // 20 MB beside the same tasks read, at every start-up's pull.
    enum class ReplyTasks { inReply, readApart };
    QCoro::Task<FetchResult> fetch(bool force, ReplyTasks replyTasks = ReplyTasks::inReply);
    // A pull reply's body as fetch reads it.
    struct ParsedReply
    {
        QJsonDocument document;
        QJsonParseError error{};
        std::optional<QList<TaskItem>> tasks;
    };
    static ParsedReply parseReply(const QByteArray &body, ReplyTasks replyTasks);
    // The same reading of a body held by the caller alone, which it may cut
    // as it reads (what is left of it afterwards is no reply).
    static ParsedReply parseReplyTaking(QByteArray &body, ReplyTasks replyTasks);
    // Takes over a version whose content has been applied (or pushed).
    void adoptVersion(qint64 version, const QString &updatedAt);

    void startPeriodicSync();
    void disconnect();
    void dispose();
    QCoro::Task<bool> _tryRefreshToken();

    // The back-end's base address. Requests go out only over https, or to a
    // loopback address (the local stand-in); anything else is refused.
    // The server agent chat, enrichment and cycles. None of them raises;
    // without a token each answers its "nothing" value at once.
    QCoro::Task<std::optional<QJsonObject>> agentChat(QString chatHistory, QString memoText, QString selectedText,
                                                      QList<TaskItem> tasks, QString userMessage);
    QCoro::Task<std::optional<QList<QJsonObject>>> enrichTasks(QJsonArray tasks);
    // The same, telling a failure that may pass (no answer, time-out, 429,
    // 5xx) from an answer the server gave.
    struct EnrichOutcome
    {
        std::optional<QList<QJsonObject>> items;
        bool transient = false;
    };
    QCoro::Task<EnrichOutcome> enrichTasksWithOutcome(QJsonArray tasks);
    QCoro::Task<bool> pushCycles(QJsonArray cycles);
    QCoro::Task<QList<QJsonObject>> pullCycles();
    QCoro::Task<QList<QJsonObject>> pullCycleResults();
    QCoro::Task<> markCycleResultsRead(QStringList resultIds);
    QCoro::Task<std::optional<QJsonObject>> runSingleCycle(int actionType, QString cycleName, QString prompt);

    // Limits of those calls; tests shorten them.
    struct EndpointLimits
    {
        int agentChatMs = 120'000;
        int enrichMs = 60'000;
        int cycleMs = 15'000;
        int markReadMs = 10'000;
        int runSingleMs = 300'000;
    };
    EndpointLimits &limits() { return _limits; }

    QUrl baseUrl() const;
    void setBaseUrl(const QUrl &url) { _baseUrl = url; }
    static bool isAllowedBaseUrl(const QUrl &url);

    CloudSyncTimings &timings() { return _timings; }
    QTimer *pullTimer() const { return _pullTimer; }
    QTimer *debounceTimer() const { return _debounceTimer; }

private:
    // What a request carries: bytes as they are, or a push's state written
    // as the network takes it, its length counted beforehand.
    struct Body
    {
        Body(QByteArray bytes = {}) : bytes(std::move(bytes)) {}
        QByteArray bytes;
        std::shared_ptr<const SyncState> streamed;
        qint64 streamedLength = 0;
    };
    // Sends a push's body; baseVersion is the version it was merged from.
    QCoro::Task<PushResult> pushBody(Body body, std::optional<qint64> baseVersion);
    struct Reply
    {
        int status = 0;     // 0: no HTTP answer
        QByteArray body;
        QString error;      // set when status is 0
        bool timedOut = false;
    };
    // timeoutMs < 0: the client's usual request limit.
    QCoro::Task<Reply> send(QByteArray method, QString pathAndQuery, Body body, int timeoutMs = -1);
    // One request, and on a 401 one refresh and one resend. refreshFailed
    // tells the caller that the 401 stands because no fresh token came.
    QCoro::Task<Reply> sendWithRefresh(QByteArray method, QString pathAndQuery, Body body, bool &refreshFailed,
                                       int timeoutMs = -1);
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    // One token from `source`; a result equal to `refused` counts as none.
    QCoro::Task<bool> takeTokenFrom(TokenSource source, QString failureLog, QString successLog,
                                    std::optional<QString> refused);
    QCoro::Task<bool> renewToken(QString rejected);
    QCoro::Task<QList<QJsonObject>> pullList(QString path, QString key, QString countLog, QString errorLog);

    QNetworkAccessManager *_network;
    std::optional<QString> _token;
    qint64 _version = 0;
    // Counts configurations: a reply to a request sent for an earlier
    // account is never applied to the next one.
    quint64 _session = 0;
    int _pushesInFlight = 0;
    QTimer *_pullTimer = nullptr;
    QTimer *_debounceTimer = nullptr;
    PushBuilder _pendingBuild;
    std::function<void()> _pendingRun;
    CloudSyncTimings _timings;
    EndpointLimits _limits;
    std::optional<QUrl> _baseUrl;
};
