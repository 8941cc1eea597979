/*
 * Checks that a data folder has one running instance at a time and that later starts reach it.
 * Real child processes show the hand-over of a request and the takeover after a crash; lock and
 * socket files made by hand, then claimed inside the test process, show which locks count as
 * stale. The remaining tests feed request lines, command lines and raw socket traffic to the
 * parser and the server. init() gives each row a fresh folder, so no row sees the lock or the
 * store of another.
 */
#include "app/single_instance.h"
#include "permissions_bind.h"
#include "test_paths.h"
#include "services/core/preference_store.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An upper limit for waits, not a delay: a wait ends as soon as its condition holds, so 60 seconds
// are spent only when something fails.
constexpr int kWaitMs = 60'000;
// Initialised before main() runs, so binaryDir() is called here while no QCoreApplication exists
// yet.
const QString kTool = TestPaths::binaryDir() + QStringLiteral("/tests/instance_child");

// Reads the child's output until a line starts with prefix; returns that line.
QString waitForLine(QProcess &child, const QString &prefix, QByteArray &seen)
{
    // The buffer belongs to the caller and grows over the calls, so output read while waiting for
    // one line is still searched for the next. The first match wins: a second call with the same
    // prefix and buffer returns the same line again.
    QString found;
    const bool done = QTest::qWaitFor(
        [&] {
            seen += child.readAllStandardOutput();
            for (const QByteArray &line : seen.split('\n')) {
                if (line.startsWith(prefix.toUtf8())) {
                    found = QString::fromUtf8(line);
                    return true;
                }
            }
            // An ended child also stops the wait, so a crash does not cost the full time. No line
            // was found then, and the caller gets an empty string that fails its comparison.
            return child.state() == QProcess::NotRunning;
        },
        kWaitMs);
    return done ? found : QString();
}

// A lock file as QLockFile writes it, naming pid as its process.
QByteArray lockFileFor(qint64 pid, const QString &scratch)
{
    // QLockFile writes a real lock at the scratch path and its bytes are copied, so only the pid
    // in the first line is made up and the other lines keep their real form. The copy is taken
    // before unlock(), which removes the file.
    QLockFile probe(scratch);
    if (!probe.tryLock(0))
        return {};
    QFile f(scratch);
    QByteArray contents = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    probe.unlock();
    QList<QByteArray> lines = contents.split('\n');
    // split() gives at least one element even for empty contents, so index 0 exists.
    lines[0] = QByteArray::number(pid);
    return lines.join('\n');
}

// A socket file that nobody listens on, as a killed run leaves it.
bool leaveDeadSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Zero-filled, so the path copied in below is followed by its terminating zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name of exactly sizeof sun_path bytes is refused too, because it would leave no room for
    // the terminating zero.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the socket file and close() leaves it on disk. As listen() is not called in
    // between, a later connection to it is refused.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// The pid of a process that has ended.
qint64 endedPid()
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    gone.waitForFinished(kWaitMs);
    return gone.processId() > 0 ? gone.processId() : qint64(999'999);
}

} // namespace

// One instance per user: a later start hands its request over and ends
// without touching the data; a crashed run's lock and socket block nobody.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;

    // A folder below the temporary directory, so that scratch.lock can be written beside it
    // without showing up in the folder under test or needing write permission there.
    QString folder() const { return _dir->filePath(QStringLiteral("support")); }

    void startChild(QProcess &child, const QString &name, const QStringList &extra = {})
    {
        child.setProgram(kTool);
        // The child takes the folder, its own name and then the command line under test. The name
        // comes back in the store as made_by_ plus the name, which tells the runs apart.
        child.setArguments(QStringList{folder(), name} + extra);
        child.start();
        QVERIFY(child.waitForStarted(kWaitMs));
    }

private Q_SLOTS:
    void init()
    {
        if (!QFile::exists(kTool))
            QSKIP("instance_child is not built");
        // Replacing the pointer deletes the directory of the row before, with all it holds.
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(folder()));
    }

    void secondStartHandsOverAndExits_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // The request is compared as text, so the order of the keys and the missing spaces are
        // part of what is expected.
        QTest::newRow("plain start shows the window") << QStringList{} << R"({"argument":"","request":"show"})";
        QTest::newRow("quick add") << QStringList{QStringLiteral("--quick-add"), QStringLiteral("structured")}
                                   << R"({"argument":"structured","request":"quick-add"})";
        // The empty expected text marks the row whose answer depends on the working directory; the
        // test fills it in.
        QTest::newRow("share, relative path made absolute")
            << QStringList{QStringLiteral("--share"), QStringLiteral("shot.png")} << QString();
    }

    void secondStartHandsOverAndExits()
    {
        // Follows one request through two processes: the first becomes primary, the second passes
        // its arguments on and exits with 0, and the first prints and stores what it received.
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        if (expected.isEmpty())
            expected = QStringLiteral(R"({"argument":"%1","request":"share"})").arg(QDir::current().absoluteFilePath(QStringLiteral("shot.png")));

        QProcess first;
        startChild(first, QStringLiteral("first"));
        QByteArray firstOut;
        QCOMPARE(waitForLine(first, QStringLiteral("primary"), firstOut), QStringLiteral("primary"));

        QProcess second;
        startChild(second, QStringLiteral("second"), arguments);
        QVERIFY(second.waitForFinished(kWaitMs));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("handed over ok"));
        // The same buffer as above is used, so a line that arrived together with "primary" is not
        // lost.
        QCOMPARE(waitForLine(first, QStringLiteral("received"), firstOut), QStringLiteral("received ") + expected);

        // The first has to end before its store is opened below, so that what it saved is complete
        // on disk.
        first.write("quit\n");
        QVERIFY(first.waitForFinished(kWaitMs));
        QCOMPARE(first.exitCode(), 0);
        // The first kept what it made and what it was handed; the second
        // never opened the store.
        PreferenceStore store(folder() + QStringLiteral("/preferences.db"));
        QVERIFY(store.load());
        QCOMPARE(store.getString(QStringLiteral("made_by_first")), std::optional<QString>(QStringLiteral("yes")));
        QCOMPARE(store.getString(QStringLiteral("request_1")), std::optional<QString>(expected));
        QVERIFY(!store.contains(QStringLiteral("made_by_second")));
    }

    // A run killed outright leaves its lock file and socket behind; the next
    // start takes over, and the data of both runs are there.
    void crashedRunDoesNotBlockTheNext()
    {
        // SIGKILL cannot be caught, so none of the child's own clean-up runs. Waiting for
        // "primary" first makes sure the lock was taken before the kill.
        QProcess crashed;
        startChild(crashed, QStringLiteral("crashed"));
        QByteArray out;
        QCOMPARE(waitForLine(crashed, QStringLiteral("primary"), out), QStringLiteral("primary"));
        ::kill(pid_t(crashed.processId()), SIGKILL);
        QVERIFY(crashed.waitForFinished(kWaitMs));
        // Without the leftover lock the rest would test no more than an ordinary start.
        QVERIFY(QFile::exists(folder() + QStringLiteral("/zarvo.lock")));

        QProcess next;
        startChild(next, QStringLiteral("next"));
        QByteArray nextOut;
        QCOMPARE(waitForLine(next, QStringLiteral("primary"), nextOut), QStringLiteral("primary"));
        next.write("quit\n");
        QVERIFY(next.waitForFinished(kWaitMs));
        PreferenceStore store(folder() + QStringLiteral("/preferences.db"));
        QVERIFY(store.load());
        QVERIFY(store.contains(QStringLiteral("made_by_crashed")));
        QVERIFY(store.contains(QStringLiteral("made_by_next")));
    }

    // A lock that looks held while nothing answers on its socket is stale:
    // its pid now names another live process (this one, started after the
    // lock was written, or a live one that never listens), or its process
    // ended in a folder that does not let the lock be removed. The start
    // goes on, replacing the lock where it can, and says which.
    void lockWithoutAnAnsweringSocketIsStale_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("socketLeft");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("pid reused") << "reused" << false << false;
        QTest::newRow("pid reused, socket file left") << "reused" << true << false;
        QTest::newRow("live process that never listens") << "live" << true << false;
        QTest::newRow("ended process, read-only folder") << "ended" << false << true;
        QTest::newRow("ended process, read-only folder, socket file left") << "ended" << true << true;
    }

    void lockWithoutAnAnsweringSocketIsStale()
    {
        QFETCH(QString, owner);
        QFETCH(bool, socketLeft);
        QFETCH(bool, readOnly);
        // The read-only rows rest on the folder really refusing changes, so they are skipped where
        // permissions have no effect.
        const PermissionsBind bind;
        if (readOnly && !bind.holds())
            QSKIP("permissions do not bind here");
        const QString lock = folder() + QStringLiteral("/zarvo.lock");
        // The rows "reused" and "live" both name this test process; they differ in the file time
        // set below.
        const qint64 pid = owner == QLatin1String("ended") ? endedPid() : QCoreApplication::applicationPid();
        const QByteArray contents = lockFileFor(pid, _dir->filePath(QStringLiteral("scratch.lock")));
        QVERIFY(!contents.isEmpty());
        {
            QFile f(lock);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
            // The bytes have to be written out before the time is set, or the later write on
            // closing would renew the modification time.
            QVERIFY(f.flush());
            // Dated 3600 seconds back, the lock is older than the process its pid names, so that
            // process cannot have written it. The "live" row keeps the current time.
            if (owner == QLatin1String("reused"))
                QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        {
            // Asked only for the socket path, and gone before the real claim starts.
            SingleInstance probe(folder());
            if (socketLeft)
                QVERIFY(leaveDeadSocket(probe.socketPath()));
        }
        if (readOnly)
            QVERIFY(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Write permission has to come back even after a failed check, or the temporary directory
        // could not delete what is in the folder.
        const auto restore = qScopeGuard([this] {
            QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        SingleInstance instance(folder());
        QCOMPARE(instance.claim(LaunchRequest{}, kWaitMs), SingleInstance::Role::primary);
        QVERIFY(instance.staleLock().has_value());
        QCOMPARE(instance.staleLock()->path, lock);
        QCOMPARE(instance.staleLock()->replaced, !readOnly);
        if (readOnly) {
            // Left as it was: nothing in the folder can change.
            QFile kept(lock);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), contents);
            return;
        }
        // The lock is this start's now, and later starts reach it.
        qint64 holder = 0;
        QString host;
        QString app;
        // This second QLockFile only reads who holds the file; it does not try to lock it.
        QVERIFY(QLockFile(lock).getLockInfo(&holder, &host, &app));
        QCOMPARE(holder, QCoreApplication::applicationPid());
        QList<LaunchRequest> handled;
        // An empty string from the handler goes back to the peer as "ok", as checked below.
        instance.handler = [&](const LaunchRequest &r) {
            handled << r;
            return QString();
        };
        QLocalSocket later;
        later.connectToServer(instance.socketPath());
        later.write(LaunchRequest{}.encode());
        // Server and client live in this one thread, so the answer can only come while the macro
        // runs the event loop; a blocking read would wait in vain.
        QTRY_VERIFY_WITH_TIMEOUT(later.canReadLine(), kWaitMs);
        QCOMPARE(later.readLine().trimmed(), QByteArray("ok"));
        QCOMPARE(handled.size(), 1);
    }

    // A lock whose process takes connections but never answers cannot be
    // judged stale: the start gives up, saying why.
    void lockWhoseOwnerDoesNotAnswerFailsTheStart()
    {
        const QByteArray contents = lockFileFor(QCoreApplication::applicationPid(), _dir->filePath(QStringLiteral("scratch.lock")));
        QFile f(folder() + QStringLiteral("/zarvo.lock"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        SingleInstance instance(folder());
        // Connections reach this server but nothing reads them, so connecting works and no reply
        // follows.
        QLocalServer silent;
        QVERIFY(silent.listen(instance.socketPath()));
        // No answer will come, so the limit is one second instead of kWaitMs.
        QCOMPARE(instance.claim(LaunchRequest{}, 1'000), SingleInstance::Role::failed);
        QVERIFY(!instance.errorString().isEmpty());
        QVERIFY(!instance.staleLock().has_value());
        QVERIFY(QFile::exists(folder() + QStringLiteral("/zarvo.lock")));
    }

    void requestsAreCheckedBothWays_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("show") << QByteArray(R"({"request":"show"})") << true;
        QTest::newRow("quick add free") << QByteArray(R"({"request":"quick-add","argument":"free"})") << true;
        QTest::newRow("quick add unknown mode") << QByteArray(R"({"request":"quick-add","argument":"rm -rf"})") << false;
        QTest::newRow("share relative path") << QByteArray(R"({"request":"share","argument":"../x.png"})") << false;
        QTest::newRow("export absolute path") << QByteArray(R"({"request":"export","argument":"/tmp/x.json"})") << true;
        QTest::newRow("unknown request") << QByteArray(R"({"request":"delete-all"})") << false;
        QTest::newRow("argument not a text") << QByteArray(R"({"request":"share","argument":7})") << false;
        QTest::newRow("show with an argument") << QByteArray(R"({"request":"show","argument":"x"})") << false;
        QTest::newRow("not JSON") << QByteArray("show\n") << false;
    }

    void requestsAreCheckedBothWays()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        const auto request = LaunchRequest::decode(line);
        QCOMPARE(request.has_value(), accepted);
        // An accepted request has to survive encoding and decoding unchanged, since that is the
        // way it takes between two processes.
        if (request)
            QCOMPARE(LaunchRequest::decode(request->encode()), request);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("quick add") << QStringList{QStringLiteral("--quick-add"), QStringLiteral("free")} << true;
        QTest::newRow("quick add without mode") << QStringList{QStringLiteral("--quick-add")} << false;
        QTest::newRow("two requests") << QStringList{QStringLiteral("--quick-add"), QStringLiteral("free"), QStringLiteral("--share"),
                                                     QStringLiteral("/x.png")}
                                      << false;
        QTest::newRow("unknown flag") << QStringList{QStringLiteral("--wipe")} << false;
        QTest::newRow("export") << QStringList{QStringLiteral("--export-preferences"), QStringLiteral("out.json")} << true;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QString error;
        // The program name goes first, as in argv, so the parser sees the real layout.
        const auto request = LaunchRequest::fromArguments(QStringList{QStringLiteral("zarvo")} + arguments, &error);
        QCOMPARE(request.has_value(), accepted);
        // The error text and the request exclude each other: a refused command line has to say
        // why, an accepted one leaves the text empty.
        QCOMPARE(error.isEmpty(), accepted);
        // The other kinds carry a file path, which has to be absolute because the receiving
        // process may run in another directory. For example, out.json becomes the working
        // directory plus out.json.
        if (request && request->kind != LaunchRequest::Kind::quickAdd && request->kind != LaunchRequest::Kind::show)
            QVERIFY(QDir::isAbsolutePath(request->argument));
    }

    // A peer that sends an endless line or nonsense is cut off; the next
    // start is served all the same.
    void garbageOnTheSocketIsCutOff()
    {
        SingleInstance primary(folder());
        QCOMPARE(primary.claim(LaunchRequest{}), SingleInstance::Role::primary);
        QList<LaunchRequest> handled;
        primary.handler = [&](const LaunchRequest &r) {
            handled << r;
            return QString();
        };

        QLocalSocket flood;
        flood.connectToServer(primary.socketPath());
        // The connection has to stand first, or the check for the unconnected state below could
        // pass before anything was sent.
        QTRY_COMPARE(flood.state(), QLocalSocket::ConnectedState);
        // More bytes than the limit and no newline among them, so there is no complete line to
        // decode and only the size can end the connection.
        flood.write(QByteArray(SingleInstance::kMaxRequestBytes + 4096, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(flood.state(), QLocalSocket::UnconnectedState, kWaitMs);

        QLocalSocket nonsense;
        nonsense.connectToServer(primary.socketPath());
        // Valid JSON with an unknown request: this peer gets an answer, and the handler is not
        // called.
        nonsense.write("{\"request\":\"delete-all\"}\n");
        QTRY_VERIFY_WITH_TIMEOUT(nonsense.canReadLine(), kWaitMs);
        QCOMPARE(nonsense.readLine().trimmed(), QByteArray("not understood"));
        QVERIFY(handled.isEmpty());

        // The third peer shows that the two before it left the server working and that exactly one
        // request reached the handler.
        QLocalSocket good;
        good.connectToServer(primary.socketPath());
        good.write(LaunchRequest{LaunchRequest::Kind::quickAdd, QStringLiteral("free")}.encode());
        QTRY_VERIFY_WITH_TIMEOUT(good.canReadLine(), kWaitMs);
        QCOMPARE(good.readLine().trimmed(), QByteArray("ok"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().argument, QStringLiteral("free"));
    }
};

// The sockets need an event loop but no widgets, so the tests run with a QCoreApplication and
// without a display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
