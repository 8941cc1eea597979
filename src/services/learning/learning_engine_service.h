#pragma once

#include <QDateTime>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class QTimer;
struct TaskItem;

// Intervals and caps of the learning engine; tests shorten the intervals.
struct LearningTimings
{
    int flushMs = 1500;                  // profile write after the last event
    qint64 redistillMs = 3'600'000;      // the playbook is re-rendered at least this often
    int redistillEvents = 25;            // ... or after this many events
};

// Learns the user's habits on the device: notable events go into a
// behaviour profile (a JSON file under the documents folder) from which a
// Markdown playbook is rendered for the AI prompts. Nothing of it leaves the
// device except inside those prompts.
//
// Both files are replaced whole through a temporary file and are readable
// by the user only; a profile that cannot be read is kept beside it before
// the engine starts afresh. They are written on a thread of the engine's
// own, one write after another in the order they were asked for: a write
// waits for the disk to hold it, which on a busy machine held the window
// for up to 190 ms.
class LearningEngineService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRecentEvents = 80;
    static constexpr int kKeywordLimit = 400;
    static constexpr int kKeywordKeep = 300;
    static constexpr int kKeywordsPerMessage = 20;

    explicit LearningEngineService(QObject *parent = nullptr);
    // A pending profile flush is written before the engine goes, so that
    // quitting within 1.5 s of an event loses nothing.
    ~LearningEngineService() override;

    // Loads or creates the profile and the playbook; runs once.
    void init();
    // Cancels the pending flush and writes the profile, then the playbook;
    // returns once every write asked for so far is on disk.
    void flushNow();

    QString playbook() const { return _playbook; }
    int totalEventCount() const;
    bool isInitialized() const { return _initialized; }
    // The profile in memory; absent before init.
    std::optional<QJsonObject> profile() const { return _profile; }
    QString directory() const { return _dir; }
    QString profileFile() const { return _profileFile; }
    QString playbookFile() const { return _playbookFile; }
    // A profile write waits for its interval, or a write is still going.
    bool flushPending() const;

    void recordSessionFocused();
    void recordSessionBlurred();
    void recordChatSent(const QString &text);
    // priority: the Korean priority label; category: the category's name.
    void recordTodoCreated(const QString &text, const QString &priority, const QString &category,
                           const std::optional<QDateTime> &deadline);
    void recordTodoCompleted(const QString &text, const QString &priority, const QString &category,
                             const std::optional<QDateTime> &deadline);
    // The same for a task of the board (display text, label, category name, deadline).
    void recordTodoCreated(const TaskItem &task);
    // The new tasks of one analysis: each is recorded as above, and the
    // playbook is redistilled at most once for the whole batch, so a pasted
    // page of thousands of lines does not re-render and rewrite it every 25.
    void recordTodosCreated(const QList<TaskItem> &tasks);
    void recordTodoCompleted(const TaskItem &task);
    void recordAgentAction(const QString &action, const QString &detail);
    void recordBrowserAgent(const QString &task);
    void recordLocalAgent(const QString &task);
    void recordConnectorUsed(const QString &connector, const QString &detail);
    void recordVoiceTurn();
    void recordMorningBriefing();

    // The whitespace-collapsed, trimmed text, cut at max with "…".
    static QString _short(const QString &text, int max = 60);
    // The reward of a completion against its deadline, at the given moment.
    static double _completionReward(const std::optional<QDateTime> &deadline, const QDateTime &now);
    static double _completionRate(const QJsonObject &totals);
    // A counter as the profile holds it: a number, truncated toward zero;
    // anything else (missing, a text, infinity) counts as 0.
    static qint64 counterValue(const QJsonValue &value);
    static QJsonObject _emptyProfile(const QDateTime &now);
    // The profile as written: two-space indentation, the known keys first in their fixed order.
    static QByteArray encodeProfile(const QJsonObject &profile);

    LearningTimings &timings() { return _timings; }
    // Writes bytes whole to path on the writer thread; returns the error
    // text, or empty once the file holds them. Tests put a slow disk here.
    using FileWrite = std::function<QString(const QString &path, const QByteArray &bytes)>;
    void setFileWriteForTests(FileWrite write) { _fileWrite = std::move(write); }
    int pendingEvents() const { return _pendingEvents; }

private:
    void _record(const QString &type, const QJsonObject &data, double reward, const char *totalsKey);
    // count events of one type at once; latest holds the data of the newest
    // of them (at most the events kept are stored).
    void _recordMany(const QString &type, const QList<QJsonObject> &latest, qint64 count, double reward,
                     const char *totalsKey);
    static QJsonObject createdEventData(const QString &text, const QString &priority, const QString &category,
                                        const std::optional<QDateTime> &deadline);
    void _scheduleFlush();
    void _writeProfile();
    void _writePlaybook();
    void _migrateProfileIfNeeded();
    void _absorbKeywords(const QString &text);
    void _bumpCategory(const QString &name);
    void _bumpActionWeight(const QString &action);
    void _bumpCompletionByPriority(const QString &label);
    void _maybeRedistill();
    QString _renderPlaybook(const QJsonObject &profile) const;
    void _loadProfileFile();
    void _setAside(const QString &why);
    // Hands the write to the writer thread; bytes is made there.
    void _queueWrite(const QString &path, std::function<QByteArray()> bytes, const char *what);
    // Logs the failures of the writes that have ended, oldest first; with
    // wait, waits for every write first.
    void _reapWrites(bool wait);

    LearningTimings _timings;
    bool _batching = false;
    QString _dir;
    QString _profileFile;
    QString _playbookFile;
    std::optional<QJsonObject> _profile;
    QString _playbook;
    QTimer *_flushTimer = nullptr;
    std::unique_ptr<QThreadPool> _writer;
    FileWrite _fileWrite;
    struct Write
    {
        QFuture<QString> error; // empty when the file was written
        const char *what;
    };
    std::deque<Write> _writes; // asked for and not yet reaped, oldest first
    int _pendingEvents = 0;
    QDateTime _lastRedistill;
    std::optional<QDateTime> _sessionStart;
    bool _initialized = false;
};
