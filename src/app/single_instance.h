#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

class QLocalServer;
class QLocalSocket;

// What a start of the program asks for. A start that finds another instance
// running hands this over and ends.
struct LaunchRequest
{
    enum class Kind { show, quickAdd, share, exportPreferences };
    Kind kind = Kind::show;
    // quickAdd: "free" or "structured"; share: an image file; export: the
    // file to write. Absolute paths: the running instance has its own
    // working folder.
    QString argument;

    bool operator==(const LaunchRequest &) const = default;

    // One line of JSON on the socket, and back.
    QByteArray encode() const;
    static std::optional<LaunchRequest> decode(const QByteArray &line);
    // The command line: none of the flags is the plain start (show).
    static std::optional<LaunchRequest> fromArguments(const QStringList &arguments, QString *error);
};

// One instance per user and data folder. The first start takes a lock file
// in the data folder and listens on a local socket there; a later start
// finds the lock taken, hands its request over the socket and ends without
// opening any data. A lock left by a crashed process is stale (its process
// is gone) and taken over, and the socket file it left is replaced. A lock
// that looks held but whose socket refuses every connection is stale too
// (its pid now names another process, or the folder does not let it be
// removed): it is replaced where it can be, else the start goes on without
// it, and staleLock() says which.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { primary, handedOver, failed };

    explicit SingleInstance(QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // As the first instance: takes the lock and listens. Otherwise: hands
    // request to the running instance, waiting at most waitMs for it to
    // answer (it may be starting itself).
    Role claim(const LaunchRequest &request, int waitMs = kHandOverWaitMs);
    QString errorString() const { return _error; }
    // The running instance's answer to a hand-over ("ok" or an error text).
    QString answer() const { return _answer; }

    QString lockPath() const;
    QString socketPath() const;

    // Set when this start found a stale lock the lock file itself could not
    // show as stale. replaced: the lock is now this start's; otherwise the
    // start goes on without one.
    struct StaleLock
    {
        QString path;
        bool replaced = false;
    };
    std::optional<StaleLock> staleLock() const { return _staleLock; }

    static constexpr int kHandOverWaitMs = 10'000;
    // How long the socket of a lock whose process looks alive may refuse
    // connections before the lock counts as stale: a running instance
    // listens right after it takes the lock.
    static inline int refusedGraceMs = 3'000;
    // A request line is short; anything longer is not ours.
    static constexpr qsizetype kMaxRequestBytes = 16 * 1024;

    // Set by the owner: carries out a request a later start handed over and
    // returns the answer for it (empty: done). Runs on the UI thread.
    std::function<QString(const LaunchRequest &)> handler;

Q_SIGNALS:
    // A later start's request was carried out.
    void requestReceived(const LaunchRequest &request);

private:
    enum class HandOver { answered, refused, failed };

    bool listen();
    void onConnection();
    HandOver handOver(const LaunchRequest &request, int waitMs, int refusedMs);
    // The lock's process has ended, or its pid now names a process started
    // after the lock was written.
    bool ownerIsGone();
    void startOverStaleLock();

    QString _folder;
    QLockFile _lock;
    QLocalServer *_server = nullptr;
    QString _error;
    QString _answer;
    std::optional<StaleLock> _staleLock;
};
