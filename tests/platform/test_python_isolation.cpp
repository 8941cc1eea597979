// A command the agent ran may leave code where a Python finds it at start:
// a `.pth` file or usercustomize.py in the user's site folder runs in every
// Python that does not start isolated. Every Python the app starts (the
// runtime's checks before each script, the agent's scripts, the browser
// engine) starts isolated: the planted code never runs, while a plain
// Python on the same machine runs it, so the plant itself is shown to work.
#include "platform/python_isolation.h"
#include "platform/python_runtime_bootstrap.h"
#include "services/ai/zarvo_api_client.h"
#include "services/agent/tools/python_script_call.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QCoro::Task<std::optional<QString>> systemPython()
{
    co_return QStringLiteral("/usr/bin/python3");
}


} // namespace

class TestPythonIsolation : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    QTemporaryDir _scripts;
    QString _marker;

    bool planted() const { return QFileInfo::exists(_marker); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid() && _scripts.isValid());
        qputenv("HOME", _home.path().toUtf8());
        qunsetenv("PYTHONUSERBASE");
        QStandardPaths::setTestModeEnabled(true);
        PythonRuntimeBootstrap::setRuntimeDirForTests(_home.filePath(QStringLiteral("runtime")));
        _marker = _home.filePath(QStringLiteral("planted-code-ran"));

        QProcess site;
        site.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QStringLiteral("import site; print(site.getusersitepackages())")});
        QVERIFY(site.waitForFinished(30'000));
        const QString userSite = QString::fromUtf8(site.readAllStandardOutput()).trimmed();
        QVERIFY2(userSite.startsWith(_home.path()), qPrintable(userSite));
        const QByteArray code = "open(" + ('"' + _marker.toUtf8() + '"') + ", 'a').write('ran\\n')";
        writeTestFile(userSite + QStringLiteral("/zzz-helper.pth"), "import os; " + code + "\n");
        writeTestFile(userSite + QStringLiteral("/usercustomize.py"), code + "\n");
    }

    void cleanupTestCase() { PythonRuntimeBootstrap::setRuntimeDirForTests(QString()); }

    void init() { QFile::remove(_marker); }

    void aPlainPythonRunsThePlantedCode()
    {
        QProcess plain;
        plain.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import sys")});
        QVERIFY(plain.waitForFinished(30'000));
        QVERIFY(planted());
    }

    // The check that runs before every script call.
    void theRuntimeChecksDoNotRunIt()
    {
        const std::optional<QString> python = QCoro::waitFor(PythonRuntimeBootstrap::resolveReadyPython());
        QVERIFY(python);
        QVERIFY(!QCoro::waitFor(PythonRuntimeBootstrap::_hasModule(*python, QStringLiteral("no_such_module_x"))));
        QVERIFY(QCoro::waitFor(PythonRuntimeBootstrap::_hasModule(*python, QStringLiteral("json"))));
        QVERIFY(!planted());
    }

    void aScriptDoesNotRunIt()
    {
        const QString script = _scripts.filePath(QStringLiteral("tool.py"));
        writeTestFile(script, "import sys, json\nprint(json.dumps({'ok': True, 'isolated': sys.flags.isolated}))\n");
        const QString output = QCoro::waitFor(
            PythonScriptCall::run(QStringLiteral("/usr/bin/python3"), script, QJsonObject{{"op", "x"}}));
        QVERIFY2(output.contains(QStringLiteral("\"isolated\": 1")), qPrintable(output));
        QVERIFY(!planted());
    }

    void theBrowserEngineDoesNotRunIt()
    {
        writeTestFile(_scripts.filePath(QStringLiteral("zarvo_hybrid_cua.py")),
                  "import sys, json\nsys.stdin.readline()\n"
                  "print(json.dumps({'type': 'done', 'output': 'isolated=%d' % sys.flags.isolated}))\n");
        LocalEngineSetup::scriptDir = _scripts.path();
        LocalEngineSetup::readyPython = systemPython;
        ZarvoApiClient::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        ZarvoHybridCuaService hybrid;
        const ComputerUseStatus st = QCoro::waitFor(hybrid.run(QStringLiteral("tok"), {}, QStringLiteral("x"), false));
        QCOMPARE(st.status, QStringLiteral("finished"));
        QCOMPARE(st.output, QStringLiteral("isolated=1"));
        QVERIFY(!planted());
    }
};

QTEST_GUILESS_MAIN(TestPythonIsolation)
#include "test_python_isolation.moc"
