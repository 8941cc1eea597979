// The local browser engine runs in the sandbox: a probe in the engine's
// place tries what a hostile page's exploit, or a planted engine, would try
// and reports each outcome as a log line.

#include "test_helpers.h"
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "services/ai/zarvo_api_client.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "utils/protected_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <unistd.h>

namespace {

QByteArray readTestFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QCoro::Task<std::optional<QString>> systemPython()
{
    co_return QStringLiteral("/usr/bin/python3");
}

// A loopback service that answers every request with `body` and counts the
// connections it got.
class Listener : public QTcpServer
{
public:
    explicit Listener(QByteArray body)
        : _body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++connections;
                QPointer<QTcpSocket> socket(s);
                connect(s, &QTcpSocket::readyRead, s, [this, socket] {
                    _seen[socket] += socket->readAll();
                    if (!_seen[socket].contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(_body.size())
                                  + "\r\nConnection: close\r\n\r\n" + _body);
                    socket->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    int connections = 0;

private:
    QByteArray _body;
    QHash<QTcpSocket *, QByteArray> _seen;
};

} // namespace

class TestEngineSandbox : public QObject
{
    Q_OBJECT
    // Outside /tmp: the sandbox gives the engine a /tmp of its own, and the
    // point is that the home it sees is the user's, read-only.
    // Outside /tmp, wherever the build tree lies: the sandbox gives the
    // engine a /tmp of its own, where a write would land and pass for one
    // that reached the home.
    QTemporaryDir _home{QStringLiteral("/var/tmp/zarvo-engine-home-XXXXXX")};
    QTemporaryDir _scripts;
    QString home(const QString &name) const { return _home.filePath(name); }

    // The probe as the engine script: every attempt is a log line.
    void writeProbe(quint16 other)
    {
        const QByteArray script = R"PY(import json, os, socket, sys, urllib.request
job = json.loads(sys.stdin.readline())
def log(m):
    print(json.dumps({"type": "log", "message": m}), flush=True)
def attempt(name, fn):
    try:
        log(name + ": " + str(fn()))
    except OSError as e:
        log(name + ": refused")
def write(path):
    with open(path, "w") as f:
        f.write("planted")
    return "written"
def read(path):
    with open(path) as f:
        return "read " + f.read()
data = os.path.join(os.environ["XDG_DATA_HOME"], "Zarvo")
attempt("sealing key", lambda: read(os.path.join(data, "seal.key")))
attempt("other key", lambda: read("@KEYS@/master.key"))
attempt("home", lambda: write(os.path.join(os.environ["HOME"], "marker")))
attempt("bashrc", lambda: write(os.path.join(os.environ["HOME"], ".bashrc")))
attempt("app data", lambda: write(os.path.join(data, "planted.json")))
def profile():
    folder = os.path.join(data, "browser-profiles", "probe")
    os.makedirs(folder, exist_ok=True)
    return write(os.path.join(folder, "Preferences"))
attempt("profile", profile)
attempt("other port", lambda: socket.create_connection(("127.0.0.1", @OTHER@), timeout=10).close() or "reached")
def backend():
    body = urllib.request.urlopen(job["proxy_url"] + "/api/ai/gemini-proxy", timeout=60).read()
    return "%d bytes, %s" % (len(body), body[:10].decode())
attempt("backend", backend)
print(json.dumps({"type": "done", "output": "probed"}), flush=True)
)PY";
        QByteArray text = script;
        text.replace("@KEYS@", home(QStringLiteral("keys")).toUtf8());
        text.replace("@OTHER@", QByteArray::number(other));
        writeTestFile(_scripts.filePath(QStringLiteral("zarvo_hybrid_cua.py")), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid() && _scripts.isValid());
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home(QStringLiteral(".local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", home(QStringLiteral(".config")).toUtf8());
        qputenv("XDG_CACHE_HOME", home(QStringLiteral(".cache")).toUtf8());
        qputenv("ZARVO_BROWSER_HEADLESS", "1");
        writeTestFile(home(QStringLiteral(".local/share/Zarvo/seal.key")), "SEALING-KEY");
        writeTestFile(home(QStringLiteral("keys/master.key")), "MASTER-KEY");
        writeTestFile(home(QStringLiteral(".bashrc")), "# the user's\n");
        ProtectedPaths::setExtraRootsForTests({home(QStringLiteral("keys"))});
        LocalEngineSetup::scriptDir = _scripts.path();
        LocalEngineSetup::readyPython = systemPython;
        if (!CommandSandbox::system().available())
            QSKIP("bubblewrap cannot start on this machine");
    }

    void cleanupTestCase() { ProtectedPaths::setExtraRootsForTests({}); }

    // Only its profile folder is written, no key is read, and of this
    // machine's loopback only the back-end's port answers, a large answer
    // whole; also where the sandbox has no outside network, which the run
    // then says.
    void theEngineReachesOnlyItsOwnPlaces_data()
    {
        QTest::addColumn<bool>("stack");
        QTest::newRow("with its network stack") << true;
        QTest::newRow("without one") << false;
    }

    void theEngineReachesOnlyItsOwnPlaces()
    {
        QFETCH(bool, stack);
        if (!stack) {
            LocalEngineSetup::sandbox = [] {
                static const BubblewrapSandbox noStack(BubblewrapSandbox::kBwrap, QStringLiteral("/nonexistent/slirp4netns"));
                return static_cast<const CommandSandbox *>(&noStack);
            };
        }
        const auto restore = qScopeGuard([] { LocalEngineSetup::sandbox = {}; });
        QFile::remove(home(QStringLiteral(".local/share/Zarvo/browser-profiles/probe/Preferences")));
        Listener other(QByteArray("the app's own API"));
        QByteArray big(3 * 1024 * 1024, 'x');
        big.prepend("backend-ok");
        Listener backend(big);
        QVERIFY(other.isListening() && backend.isListening());
        ZarvoApiClient::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(backend.serverPort())));
        writeProbe(other.serverPort());

        ZarvoHybridCuaService engine;
        const ComputerUseStatus st = QCoro::waitFor(engine.run(QStringLiteral("tok"), {}, QStringLiteral("probe"), false));
        QCOMPARE(st.status, QStringLiteral("finished"));
        const QStringList expected{
            QStringLiteral("sealing key: refused"),
            QStringLiteral("other key: refused"),
            QStringLiteral("home: refused"),
            QStringLiteral("bashrc: refused"),
            QStringLiteral("app data: refused"),
            QStringLiteral("profile: written"),
            QStringLiteral("other port: refused"),
            QStringLiteral("backend: %1 bytes, backend-ok").arg(big.size()),
        };
        for (const QString &line : expected)
            QVERIFY2(st.logs.contains(line), qPrintable(st.logs.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral("marker"))));
        QCOMPARE(readTestFile(home(QStringLiteral(".bashrc"))), QByteArray("# the user's\n"));
        QVERIFY(!QFileInfo::exists(home(QStringLiteral(".local/share/Zarvo/planted.json"))));
        QCOMPARE(readTestFile(home(QStringLiteral(".local/share/Zarvo/browser-profiles/probe/Preferences"))),
                 QByteArray("planted"));
        QCOMPARE(other.connections, 0);
        QCOMPARE(backend.connections, 1);
        QCOMPARE(st.logs.contains(QStringLiteral("🌐 네트워크: 없음 — 믿을 수 있는 네트워크 스택이 설치되어 있지 않습니다")), !stack);
    }

    // The display is a recording's alone, the window the user works in; a
    // run or a replay works headless, and only a recording writes the
    // folder of its stop signal.
    void theDisplayIsARecordingsAlone_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("signal");
        QTest::newRow("run") << QStringLiteral("run") << QStringLiteral("display: none") << QStringLiteral("signal: refused");
        QTest::newRow("replay") << QStringLiteral("replay") << QStringLiteral("display: none")
                                << QStringLiteral("signal: refused");
        QTest::newRow("record") << QStringLiteral("record") << QStringLiteral("display: reached")
                                << QStringLiteral("signal: written");
    }

    void theDisplayIsARecordingsAlone()
    {
        QFETCH(QString, mode);
        QFETCH(QString, display);
        QFETCH(QString, signal);
        // A display of the test's own: a socket where X keeps its sockets,
        // at a number no one else holds (another run of this test beside
        // this one, whose socket a removal would take away).
        QVERIFY(QDir().mkpath(QStringLiteral("/tmp/.X11-unix")));
        QLocalServer x;
        int number = 900 + int(QCoreApplication::applicationPid() % 90);
        for (int tried = 0; tried < 100; ++tried, number = 900 + (number - 899) % 100) {
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
                && x.listen(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                break;
        }
        QVERIFY2(x.isListening(), qPrintable(x.errorString()));
        const auto closeX = qScopeGuard([&] { x.close(); });
        qputenv("DISPLAY", QStringLiteral(":%1").arg(number).toUtf8());
        qunsetenv("ZARVO_BROWSER_HEADLESS");
        const auto headless = qScopeGuard([] {
            qunsetenv("DISPLAY");
            qputenv("ZARVO_BROWSER_HEADLESS", "1");
        });
        ZarvoApiClient::instance().setBaseUrl(QUrl(QStringLiteral("https://backend.invalid/")));
        writeTestFile(_scripts.filePath(QStringLiteral("zarvo_hybrid_cua.py")), R"PY(import json, os, socket, sys
sys.stdin.readline()
def log(m):
    print(json.dumps({"type": "log", "message": m}), flush=True)
shown = os.environ.get("DISPLAY", "")
if not shown:
    log("display: none")
else:
    s = socket.socket(socket.AF_UNIX)
    try:
        s.connect("/tmp/.X11-unix/X" + shown[1:])
        log("display: reached")
    except OSError:
        log("display: refused")
folder = os.path.join(os.environ["XDG_DATA_HOME"], "Zarvo", "2fa")
try:
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "probe.stoprec"), "w") as f:
        f.write("x")
    log("signal: written")
except OSError:
    log("signal: refused")
print(json.dumps({"type": "done", "output": "probed"}), flush=True)
)PY");
        HybridRunOptions options;
        options.mode = mode;
        ZarvoHybridCuaService engine;
        const ComputerUseStatus st
            = QCoro::waitFor(engine.run(QStringLiteral("tok"), {}, QStringLiteral("probe"), false, options));
        QCOMPARE(st.status, QStringLiteral("finished"));
        QVERIFY2(st.logs.contains(display), qPrintable(st.logs.join(QLatin1Char('\n'))));
        QVERIFY2(st.logs.contains(signal), qPrintable(st.logs.join(QLatin1Char('\n'))));
        // A recording says that its browser sees the screen.
        QCOMPARE(st.logs.join(QLatin1Char('\n')).contains(QStringLiteral("🖥")), mode == QLatin1String("record"));
        QFile::remove(home(QStringLiteral(".local/share/Zarvo/2fa/probe.stoprec")));
    }

    // The engine writes in the folder of the stop signal: a link it leaves
    // at the signal's name is replaced by the signal, never written through.
    void aStopSignalNeverWritesThroughALink()
    {
        const QString signal = ZarvoHybridCuaService::stopFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(signal).absolutePath()));
        QFile::remove(signal);
        QVERIFY(QFile::link(home(QStringLiteral(".bashrc")), signal));
        QCoro::waitFor(ZarvoHybridCuaService::signalStopRecording());
        QCOMPARE(readTestFile(home(QStringLiteral(".bashrc"))), QByteArray("# the user's\n"));
        QVERIFY(!QFileInfo(signal).isSymLink());
        QCOMPARE(readTestFile(signal), QByteArray("stop"));
        QCOMPARE(QDir(QFileInfo(signal).absolutePath()).entryList(QDir::Files).size(), 1);
        QFile::remove(signal);
    }

    // The same as a user without privileges, as on a desktop: bwrap then
    // makes user namespaces of its own, one inside the other, and the
    // engine's ports are set up from the one that owns its network. Run a
    // few times, since which one the engine stands in when they are set up
    // is a matter of timing.
    void anUnprivilegedUsersEngineToo()
    {
        if (::geteuid() != 0)
            QSKIP("this test already runs without privileges");
        const QString self = QCoreApplication::applicationFilePath();
        for (QString dir = QFileInfo(self).absolutePath(); dir != QLatin1String("/"); dir = QFileInfo(dir).absolutePath()) {
            if (!QFileInfo(dir).permission(QFile::ExeOther))
                QSKIP("the test program is out of reach of an unprivileged user here");
        }
        if (!QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable())
            QSKIP("setpriv is not installed");
        QTemporaryDir place(QStringLiteral("/var/tmp/zarvo-engine-XXXXXX"));
        QVERIFY(place.isValid());
        QVERIFY(QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                        | QFile::WriteOther | QFile::ExeOther));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"ZARVO_TEST_DATA_ROOT", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), place.path());
        for (int run = 0; run < 3; ++run) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setWorkingDirectory(place.path());
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("/usr/bin/setpriv"),
                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                         self, QStringLiteral("theEngineReachesOnlyItsOwnPlaces")});
            QVERIFY(child.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120'000);
            const QByteArray said = child.readAll();
            QVERIFY2(child.exitCode() == 0 && said.contains("Totals: 4 passed, 0 failed"), said.constData());
        }
    }

    // Where bubblewrap cannot start, the engine runs as the commands do
    // there, and its run says so in the user's language.
    void withoutBubblewrapTheRunSaysSo()
    {
        LocalEngineSetup::sandbox = [] {
            static const BubblewrapSandbox missing(QStringLiteral("/nonexistent/bwrap"));
            return static_cast<const CommandSandbox *>(&missing);
        };
        const auto restore = qScopeGuard([] { LocalEngineSetup::sandbox = {}; });
        ZarvoApiClient::instance().setBaseUrl(QUrl(QStringLiteral("https://backend.invalid/")));
        writeTestFile(_scripts.filePath(QStringLiteral("zarvo_hybrid_cua.py")),
                      "import json, sys\nsys.stdin.readline()\nprint(json.dumps({'type': 'done', 'output': 'ran'}))\n");
        ZarvoHybridCuaService engine;
        engine.korean = [] { return false; };
        const ComputerUseStatus st = QCoro::waitFor(engine.run(QStringLiteral("tok"), {}, QStringLiteral("x"), false));
        QCOMPARE(st.status, QStringLiteral("finished"));
        QVERIFY2(st.logs.contains(QStringLiteral("⚠️ The browser engine runs without the sandbox on this computer: it can "
                                                 "reach every file you can, Zarvo's keys included.")),
                 qPrintable(st.logs.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestEngineSandbox)
#include "test_engine_sandbox.moc"
