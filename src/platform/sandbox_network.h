#pragma once

#include "platform/process_runner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QSocketNotifier;
class QTimer;

// The outside network of one sandboxed command, through a user-mode stack
// (slirp4netns) that cannot reach this machine's loopback: the command gets
// its own network namespace from bwrap, waits at bwrap's block descriptor
// until the stack is up in it, and the stack ends with the command. Where the
// stack cannot start, the command goes on without a network.
class SandboxNetwork : public QObject, public ProcessCompanion, public std::enable_shared_from_this<SandboxNetwork>
{
    Q_OBJECT
public:
    // The longest a command waits for its network before it runs without one.
    static inline int readyLimitMs = 10'000;

    // slirp: the stack's program, trusted by the caller.
    static std::shared_ptr<SandboxNetwork> create(QString slirp);
    ~SandboxNetwork() override;

    // The bwrap arguments that hand it the two descriptors; empty when the
    // pipes could not be made (the command then has no network).
    QStringList bwrapArguments() const;

    void prepareChild() const override;
    void started(qint64 pid) override;
    void finished() override;

private:
    explicit SandboxNetwork(QString slirp);
    void readInfo();
    void startStack(qint64 childPid);
    void unblock();
    void childEnded();
    void release();

    QString _slirp;
    int _infoRead = -1;
    int _infoWrite = -1;
    int _blockRead = -1;
    int _blockWrite = -1;
    int _readyRead = -1;
    int _exitWrite = -1;
    QByteArray _info;
    QSocketNotifier *_infoNotifier = nullptr;
    QSocketNotifier *_readyNotifier = nullptr;
    QProcess *_stack = nullptr;
    QTimer *_limit = nullptr;
    qint64 _bwrapPid = 0;
    int _pidfd = -1;
    QSocketNotifier *_pidNotifier = nullptr;
    bool _childDone = false;
    // Kept alive by itself from the start until both the command and the stack are gone.
    std::shared_ptr<SandboxNetwork> _self;
};
