#pragma once

#include "platform/process_runner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class LoopbackRelay;
class QProcess;
class QSocketNotifier;
class QTimer;

// The outside network of one sandboxed command, through a user-mode stack
// (slirp4netns) that cannot reach this machine's loopback: the command gets
// its own network namespace from bwrap, waits at bwrap's block descriptor
// until the stack is up in it and every address of this machine (and the
// private ranges) is unreachable from it, and the stack ends with the
// command. Where the stack cannot start, or is not ready in time, or this
// machine cannot be closed off, the command goes on with no network at all,
// and says so.
class SandboxNetwork : public QObject, public ProcessCompanion, public std::enable_shared_from_this<SandboxNetwork>
{
    Q_OBJECT
public:
    // The longest a command waits for its network before it runs without one.
    static inline int readyLimitMs = 10'000;
    // The longest the command's loopback ports wait for bwrap to bring its
    // loopback up before the command goes on without them.
    static inline int loopbackLimitMs = 10'000;
    // How long an address may lag behind its loopback coming up.
    static inline int addressAfterUpMs = 1'000;
    // The address of the stack's resolver inside the command's network.
    static inline const QString kResolver = QStringLiteral("10.0.2.3");

    // Why the last command's network did not come up, as one of the fixed
    // reasons in English (context "SandboxNetwork"); empty once one did.
    static QString lastProblem();
    static void setLastProblem(const QString &why);
    // The ranges made unreachable from inside: this machine's own
    // addresses and the private ranges.
    static QStringList closingRoutes();

    // slirp: the stack's program, trusted by the caller; empty: no stack,
    // the command's network holds its loopback alone. loopback: the ports of
    // this machine's loopback the command reaches all the same, each relayed
    // from the same address and port inside (with or without a stack).
    static std::shared_ptr<SandboxNetwork> create(QString slirp, QList<LoopbackPort> loopback = {});
    ~SandboxNetwork() override;

    // The bwrap arguments that hand it the two descriptors; empty when the
    // pipes could not be made (the command then has no network).
    QStringList bwrapArguments() const;

    void prepareChild() const override;
    void started(qint64 pid) override;
    void finished() override;
    QString note() const override;

private:
    SandboxNetwork(QString slirp, QList<LoopbackPort> loopback);
    void readInfo();
    void startStack(qint64 childPid);
    // Inside the command's network, before it runs: the closing routes when
    // closeOff, and the listening sockets of the relayed loopback ports.
    void setUpInside(bool closeOff);
    void insideDone(bool closeOff, int status, int passed);
    bool bwrapEnded() const;
    void ready();
    // why: one of the fixed reasons (the card shows it translated);
    // detail: the system's own words, for the log.
    void fail(const char *why, const QString &detail = {});
    void unblock();
    void childEnded();
    void release();

    QString _slirp;
    QList<LoopbackPort> _loopback;
    bool _insideTried = false;
    LoopbackRelay *_relay = nullptr;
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
    qint64 _childPid = 0;
    QString _problem;
    bool _ready = false;
    QTimer *_limit = nullptr;
    qint64 _bwrapPid = 0;
    int _pidfd = -1;
    QSocketNotifier *_pidNotifier = nullptr;
    bool _childDone = false;
    // Kept alive by itself from the start until both the command and the stack are gone.
    std::shared_ptr<SandboxNetwork> _self;
};
