// The local browser engine runs in the sandbox: a probe in the engine's
// place tries what a hostile page's exploit, or a planted engine, would try
// and reports each outcome as a log line.

#include "test_helpers.h"
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "services/ai/zarvo_api_client.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "utils/protected_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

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
    QTemporaryDir _home{QDir::currentPath() + QStringLiteral("/engine-home-XXXXXX")};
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
    // whole.
    void theEngineReachesOnlyItsOwnPlaces()
    {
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
    }
};

QTEST_GUILESS_MAIN(TestEngineSandbox)
#include "test_engine_sandbox.moc"
