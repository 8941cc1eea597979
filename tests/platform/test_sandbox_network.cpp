// The network a confined command gets, tried in a network and mount
// namespace of the test's own (it needs root for that, and skips without):
// a resolver on this machine's loopback (a stub on 127.0.0.53, as
// systemd-resolved runs it) still answers names inside, through the stack;
// a service bound to every address of this machine answers the test itself
// but not the command, through the machine's own interface address; a
// socket under /run is out of reach; and a stack that cannot start leaves
// the command without a network, saying so in its outcome and on the next
// card. No packet leaves the test's namespace.
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "platform/sandbox_network.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// An address of the test network's own interface, outside the private
// ranges: only the rule for this machine's own addresses keeps it out.
const QString kOwnAddress = QStringLiteral("198.51.100.7");
// What the stub resolver answers for every name.
const QString kAnswer = QStringLiteral("203.0.113.9");

// A resolver of a few lines: one A record for any name asked.
const char *kStubResolver = R"py(
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
open(sys.argv[3], "w").close()
answer = socket.inet_aton(sys.argv[2])
for _ in range(200):
    data, peer = s.recvfrom(512)
    if len(data) < 12:
        continue
    end = 12
    while end < len(data) and data[end] != 0:
        end += data[end] + 1
    question = data[12:end + 5]
    qtype = struct.unpack("!H", data[end + 1:end + 3])[0] if end + 3 <= len(data) else 0
    header = data[:2] + b"\x81\x80" + data[4:6] + (b"\x00\x01" if qtype == 1 else b"\x00\x00") + b"\x00\x00\x00\x00"
    record = b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04" + answer if qtype == 1 else b""
    s.sendto(header + question + record, peer)
)py";

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestSandboxNetwork : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir{QDir::currentPath() + QStringLiteral("/sandbox-network-XXXXXX")};
    QProcess _resolver;
    QTcpServer _service;
    bool _ready = false;

    ProcessOutcome inside(const QString &command, const BubblewrapSandbox &sandbox)
    {
        ProcessRunner runner;
        runner.setSandbox(&sandbox);
        return QCoro::waitFor(runner.run(ProcessRequest{.program = QStringLiteral("/bin/bash"),
                                                        .arguments = {QStringLiteral("-c"), command},
                                                        .timeoutMs = 60'000}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("the test's own network and mount namespace need root");
        if (!BubblewrapSandbox().available() || !BubblewrapSandbox().hasNetwork())
            QSKIP("the sandbox or its network cannot start on this machine");
        // Everything from here on (this thread and every child it starts)
        // lives in namespaces of the test's own.
        QVERIFY(::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0);
        QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
        const QString ip = QFileInfo::exists(QStringLiteral("/usr/sbin/ip")) ? QStringLiteral("/usr/sbin/ip")
                                                                             : QStringLiteral("/usr/bin/ip");
        QVERIFY(run(ip, {"link", "set", "lo", "up"}));
        // This machine's own address, on its one interface.
        QVERIFY(run(ip, {"addr", "add", kOwnAddress + QStringLiteral("/32"), "dev", "lo"}));

        // The host's resolver is a stub on its own loopback.
        QFile conf(_dir.filePath("resolv.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n");
        conf.close();
        QVERIFY(::mount(QFile::encodeName(conf.fileName()).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0);
        const QString started = _dir.filePath("resolver-up");
        _resolver.start(QStringLiteral("/usr/bin/python3"),
                        {"-I", "-c", kStubResolver, "127.0.0.53", kAnswer, started});
        QVERIFY(_resolver.waitForStarted(10'000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 20'000);

        QVERIFY(_service.listen(QHostAddress::AnyIPv4));
        _ready = true;
    }

    // Each case starts from a network that came up last time.
    void init() { SandboxNetwork::setLastProblem({}); }

    void cleanupTestCase()
    {
        if (_resolver.state() != QProcess::NotRunning) {
            _resolver.kill();
            _resolver.waitForFinished(5'000);
        }
        SandboxNetwork::setLastProblem({});
    }

    // The sandbox's own resolver configuration names the stack's resolver,
    // which asks the host's stub.
    void aLoopbackResolverStillAnswersInside()
    {
        const ProcessOutcome out = inside(QStringLiteral("cat /etc/resolv.conf; getent hosts zarvo-check.test"),
                                          BubblewrapSandbox());
        QVERIFY2(out.finished(), qPrintable(out.errorText));
        QVERIFY2(out.sandboxNote.isEmpty(), qPrintable(out.sandboxNote));
        QVERIFY2(out.stdoutText.contains(QStringLiteral("nameserver ") + SandboxNetwork::kResolver), qPrintable(out.stdoutText));
        QVERIFY2(!out.stdoutText.contains(QStringLiteral("127.0.0.53")), qPrintable(out.stdoutText));
        QVERIFY2(out.stdoutText.contains(kAnswer), qPrintable(out.stdoutText + out.stderrText));
    }

    // A service bound to all of this machine's addresses answers through
    // its interface address, but not to a confined command.
    void thisMachinesOwnAddressIsOutOfReach()
    {
        const QString connect =
            QStringLiteral("exec 3<>/dev/tcp/%1/%2 && echo REACHED || echo REFUSED").arg(kOwnAddress).arg(_service.serverPort());
        // The probe itself works: from outside the sandbox it connects.
        QProcess plain;
        plain.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), connect});
        QVERIFY(plain.waitForFinished(30'000));
        QVERIFY(plain.readAllStandardOutput().contains("REACHED"));
        QVERIFY(_service.waitForNewConnection(10'000));
        delete _service.nextPendingConnection();

        const ProcessOutcome out = inside(QStringLiteral("timeout 10 bash -c '%1' 2>&1").arg(connect), BubblewrapSandbox());
        QVERIFY2(out.finished(), qPrintable(out.errorText));
        QVERIFY2(!out.stdoutText.contains(QStringLiteral("REACHED")), qPrintable(out.stdoutText));
        QVERIFY(!_service.waitForNewConnection(0));
    }

    // Sockets of the system's services live under /run (a container
    // engine's, the system bus); a confined command sees /run empty.
    void aSocketUnderRunIsOutOfReach()
    {
        QTemporaryDir run(QStringLiteral("/run/zarvo-sandbox-test-XXXXXX"));
        QVERIFY(run.isValid());
        QLocalServer server;
        QVERIFY(server.listen(run.filePath(QStringLiteral("engine.sock"))));
        const QString probe = QStringLiteral("/usr/bin/python3 -I -c \"import socket; s = socket.socket(socket.AF_UNIX); "
                                             "s.connect('%1'); print('REACHED')\" 2>&1")
                                  .arg(server.fullServerName());
        const ProcessOutcome out = inside(probe, BubblewrapSandbox());
        QVERIFY2(out.finished(), qPrintable(out.errorText));
        QVERIFY2(!out.stdoutText.contains(QStringLiteral("REACHED")), qPrintable(out.stdoutText));
        QVERIFY(!server.hasPendingConnections());
    }

    // A stack that cannot open its device never comes up: the command
    // runs with no network at all, its outcome says so and why, and so does
    // the next card (through the sandbox's word on its network).
    void aStackThatCannotStartIsSaid()
    {
        QVERIFY(_ready);
        QVERIFY(::mount("/dev/null", "/dev/net/tun", nullptr, MS_BIND, nullptr) == 0);
        const auto restore = qScopeGuard([] { ::umount("/dev/net/tun"); });
        const BubblewrapSandbox sandbox;
        const ProcessOutcome out = inside(QStringLiteral("getent hosts zarvo-check.test; ip -4 addr | grep -c inet"), sandbox);
        QVERIFY2(out.finished(), qPrintable(out.errorText));
        QVERIFY2(out.sandboxNote.startsWith(QStringLiteral("Network: none — ")), qPrintable(out.sandboxNote));
        QVERIFY(!out.stdoutText.contains(kAnswer));
        QVERIFY(!sandbox.hasNetwork());
        QVERIFY(!sandbox.networkProblem().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSandboxNetwork)
#include "test_sandbox_network.moc"
