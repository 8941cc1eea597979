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
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcessEnvironment>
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

QString ipProgram()
{
    return QFileInfo::exists(QStringLiteral("/usr/sbin/ip")) ? QStringLiteral("/usr/sbin/ip") : QStringLiteral("/usr/bin/ip");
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
        const QString ip = ipProgram();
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

    // A network that lets go of itself just as the application ends (the
    // command ended in the application's last turn) is destroyed before
    // the application clears its event queue, never inside that: its
    // relay's servers post events as they close, and the queue is locked
    // while it is cleared, so the application never ended. The child run
    // (this program again) ends right after the command with its network.
    void anAppEndingWithANetworkLetGoOfEnds()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZARVO_TEST_END_WITH_A_NETWORK"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("endWithANetworkLetGoOf")});
        QVERIFY(child.waitForStarted(10'000));
        const auto kill = qScopeGuard([&child] {
            if (child.state() != QProcess::NotRunning) {
                child.kill();
                child.waitForFinished(10'000);
            }
        });
        QTRY_VERIFY2_WITH_TIMEOUT(child.state() == QProcess::NotRunning, "the child never ended", 60'000);
        const QByteArray said = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("PASS   : TestSandboxNetwork::endWithANetworkLetGoOf()"), said.constData());
    }

    // The child run's part: a command with a relayed port runs, and the
    // program ends in the turn its network lets go of itself.
    void endWithANetworkLetGoOf()
    {
        if (qEnvironmentVariableIsEmpty("ZARVO_TEST_END_WITH_A_NETWORK"))
            QSKIP("the child run of anAppEndingWithANetworkLetGoOfEnds");
        QTcpServer service;
        QVERIFY(service.listen(QHostAddress::LocalHost));
        const std::shared_ptr<SandboxNetwork> network = SandboxNetwork::create(
            {}, {LoopbackPort{QStringLiteral("127.0.0.1"), service.serverPort()}});
        const QStringList fds = network->bwrapArguments();
        QCOMPARE(fds.size(), 4);
        // As bwrap does: the pid on the info descriptor, its loopback up,
        // the command once the go-ahead comes; here it knocks on its port.
        const char *standIn = R"py(
import json, os, socket, subprocess, sys
info, block, port = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
subprocess.run([sys.argv[4], "link", "set", "lo", "up"], check=True)
os.write(info, json.dumps({"child-pid": os.getpid()}).encode())
os.close(info)
os.read(block, 1)
try:
    socket.create_connection(("127.0.0.1", port), timeout=20).close()
    print("inside: reached", flush=True)
except OSError as e:
    print("inside: refused " + str(e), flush=True)
sys.stdin.readline()
)py";
        QProcess bwrap;
        bwrap.setChildProcessModifier([&network] { network->prepareChild(); });
        bwrap.start(QStringLiteral("/usr/bin/unshare"),
                    {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-I"),
                     QStringLiteral("-c"), QString::fromUtf8(standIn), fds.at(1), fds.at(3),
                     QString::number(service.serverPort()), ipProgram()});
        QVERIFY(bwrap.waitForStarted(10'000));
        network->started(bwrap.processId());
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += bwrap.readAll()).contains("inside:"), said.constData(), 60'000);
        QVERIFY2(said.contains("inside: reached"), said.constData());
        // The command ends without a turn of this program's, so its
        // network lets go of itself in the turn below, and the program
        // ends before another.
        bwrap.write("end\n");
        QVERIFY(bwrap.waitForFinished(30'000));
        network->finished();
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
