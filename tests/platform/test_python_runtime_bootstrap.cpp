/*
 * Puts the Python runtime bootstrap through real venv, pip and import runs, with small wheels
 * built on the spot and a local DevServer as the package index. initTestCase builds the wheels,
 * derives the pins from their checksums and points the bootstrap's static settings at the server
 * and a temporary folder. firstCallsInstallOnce fills that folder and later cases count on what it
 * left, so their order matters. What the bootstrap did is read from its log lines, gathered by a
 * message handler, and from trial imports. A case that swaps the pins or folder sets the shared
 * ones again for the next.
 */
#include "dev_server.h"
#include "test_paths.h"
#include "platform/python_runtime_bootstrap.h"
#include "services/core/endpoints.h"
#include "task_outcome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One runtime folder is made once and then reused, repaired and checked by the
// cases in order: making a venv costs many seconds on a loaded machine.
namespace {

// One list shared by the message handler and the cases. It only grows, so a case clears it just
// before the call whose log lines it wants to count.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Keeps the text alone and passes nothing on to an earlier handler, so a debug line and a warning
// count alike.
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines().append(message);
}

// Matches by prefix because many log lines end in something that varies, such as a path or a size.
qsizetype countStarting(const QStringList &lines, const QString &prefix)
{
    qsizetype n = 0;
    for (const QString &line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// Gives lowercase hex, the form that pip's --hash option takes. An unreadable file ends the whole
// run, since no usable pin could be made from it.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// True only for a program that ended by itself within 300 seconds with exit code 0. A program that
// cannot start also gives false, through waitForFinished.
bool runsOk(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(300'000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

} // namespace

class TestPythonRuntimeBootstrap : public QObject
{
    Q_OBJECT

    QTemporaryDir _root;
    std::unique_ptr<DevServer> _server;
    QString _packages;
    // The folder shared by the cases; one that points the bootstrap elsewhere comes back to this
    // path.
    QString _runtime;
    QHash<QString, QString> _wheelSha; // project → sha256 of its wheel

    QString packagesDir() const { return _root.filePath(QStringLiteral("packages")); }

    // Has the script build version 1.0 of a project holding one module, takes the wheel's path
    // from its standard output and records the checksum for goodPins. Project and module are
    // separate because the two names may differ, as python-zdocx and zdocx do.
    QString makeWheel(const QString &project, const QString &module)
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"),
                      {TestPaths::fakes() + QStringLiteral("/make_wheel.py"), packagesDir(), project,
                       QStringLiteral("1.0"), module});
        if (!process.waitForFinished(120'000) || process.exitCode() != 0)
            qFatal("make_wheel failed: %s", process.readAllStandardError().constData());
        // The path is printed as a line, and its newline would make the file impossible to open.
        const QString path = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        _wheelSha.insert(project, sha256Of(path));
        return path;
    }

    // Builds one pip requirement: project httpx with checksum ab12… gives "httpx==1.0
    // --hash=sha256:ab12…". The version has to stay the one makeWheel passes to the script.
    QString pin(const QString &project, const QString &sha) const
    {
        return project + QStringLiteral("==1.0 --hash=sha256:") + sha;
    }

    // Pins each wheel built so far to its true checksum, badpkg included, so it must be called
    // after the makeWheel calls.
    PythonPins goodPins() const
    {
        PythonPins pins;
        for (auto it = _wheelSha.begin(); it != _wheelSha.end(); ++it)
            pins.packages.insert(it.key(), {pin(it.key(), it.value())});
        return pins;
    }

    // Asks through the bootstrap's own module check, so a case sees what the bootstrap would see
    // with that interpreter.
    bool imports(const QString &python, const QString &module)
    {
        return QCoro::waitFor(PythonRuntimeBootstrap::_hasModule(python, module));
    }

    // Deletes both the module folder and its metadata: for httpx, the entries httpx and
    // httpx-1.0.dist-info. With the metadata left behind, pip would take the requirement as
    // already met and install nothing. The python3* pattern spares the test from knowing the
    // interpreter's minor version.
    void removePackages(const QStringList &names)
    {
        QDir lib(_runtime + QStringLiteral("/lib"));
        for (const QString &version : lib.entryList({QStringLiteral("python3*")}, QDir::Dirs)) {
            QDir site(lib.filePath(version + QStringLiteral("/site-packages")));
            for (const QString &name : names)
                for (const QString &entry : site.entryList({name, name + QStringLiteral("-*")}, QDir::Dirs))
                    QVERIFY(QDir(site.filePath(entry)).removeRecursively());
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(_root.isValid());
        QVERIFY(QDir().mkpath(packagesDir()));
        makeWheel(QStringLiteral("playwright"), QStringLiteral("playwright"));
        makeWheel(QStringLiteral("httpx"), QStringLiteral("httpx"));
        makeWheel(QStringLiteral("python-zdocx"), QStringLiteral("zdocx"));
        // The index does hold badpkg, so when its install is refused the cause is the pin and not
        // a missing wheel.
        makeWheel(QStringLiteral("badpkg"), QStringLiteral("badpkg"));

        DevServerOptions options;
        options.pythonPackagesDir = packagesDir();
        _server = std::make_unique<DevServer>(options);
        QVERIFY2(_server->start(), qPrintable(_server->errorString()));
        const Endpoints endpoints = Endpoints::forDevServer(_server->baseUrl());
        // The endpoints are captured by value because the bootstrap calls this long after
        // initTestCase has returned.
        PythonRuntimeBootstrap::packageSources = [endpoints] {
            return PythonRuntimeBootstrap::PackageSources{endpoints.pythonPackageIndex, endpoints.pipInstaller};
        };

        _runtime = _root.filePath(QStringLiteral("data/Zarvo/pyruntime"));
        PythonRuntimeBootstrap::setRuntimeDirForTests(_runtime);
        PythonRuntimeBootstrap::setPinsForTests(goodPins());
        // A short poll keeps a caller that waits for another's install from adding much time to
        // the run.
        PythonRuntimeBootstrap::lockPollMs = 20;
        // An engine built on the packages the pins bring.
        PythonRuntimeBootstrap::engineModules = {QStringLiteral("playwright"), QStringLiteral("httpx")};
        qInstallMessageHandler(collect);
    }

    // The bootstrap's settings are static and would outlast this object, as would the handler.
    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        PythonRuntimeBootstrap::setRuntimeDirForTests(QString());
        PythonRuntimeBootstrap::setPinsForTests(std::nullopt);
        PythonRuntimeBootstrap::packageSources = {};
    }

    // With the test folder unset, the bootstrap works out its default path. Only paths are
    // compared, so no runtime is made there, and the shared folder is set again at the end.
    void runtimeFolderUnderXdgData()
    {
        PythonRuntimeBootstrap::setRuntimeDirForTests(QString());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QCOMPARE(PythonRuntimeBootstrap::_runtimeDir(), data + QStringLiteral("/Zarvo/pyruntime"));
        QCOMPARE(PythonRuntimeBootstrap::_managedPython(), data + QStringLiteral("/Zarvo/pyruntime/bin/python3"));
        PythonRuntimeBootstrap::setRuntimeDirForTests(_runtime);
    }

    // Two callers that find no interpreter at once: one venv and one install;
    // the second waits for the first and uses what it made.
    void firstCallsInstallOnce()
    {
        const QString managed = _runtime + QStringLiteral("/bin/python3");
        // The folder must start without a usable runtime, or the counts of one venv and one
        // install below would prove nothing.
        QVERIFY(!QCoro::waitFor(PythonRuntimeBootstrap::resolveReadyPython()));

        logLines().clear();
        QStringList first, second;
        // QCoro tasks start when they are called, so both calls are under way before the first
        // waitFor. The lambdas hold references to the two lists, which is fine as both tasks are
        // awaited within this function.
        auto a = capture(PythonRuntimeBootstrap::ensureRuntime([&](const QString &m) { first.append(m); }));
        auto b = capture(PythonRuntimeBootstrap::ensureRuntime([&](const QString &m) { second.append(m); }));
        const Outcome<QString> outA = QCoro::waitFor(std::move(a));
        const Outcome<QString> outB = QCoro::waitFor(std::move(b));
        QVERIFY2(outA.value, qPrintable(outA.message()));
        QVERIFY2(outB.value, qPrintable(outB.message()));
        QCOMPARE(*outA.value, managed);
        QCOMPARE(*outB.value, managed);

        // Either caller may turn out to be the installer, so the one that received reports is
        // taken, and exactly one of the two lists may be filled.
        const QStringList installer = first.isEmpty() ? second : first;
        QCOMPARE(installer, QStringList({QStringLiteral("playwright · httpx 설치 중… (~20MB, 잠시만 기다려 주세요)"),
                                         QStringLiteral("Python 런타임 준비 완료")}));
        QVERIFY(first.isEmpty() != second.isEmpty());
        QCOMPARE(countStarting(logLines(), QStringLiteral("[PyBootstrap] venv 생성: ")), 1);
        QCOMPARE(countStarting(logLines(), QStringLiteral("[PyBootstrap] playwright · httpx 설치 중")), 1);
        // This line comes from the caller that waited and then found the runtime ready.
        QCOMPARE(countStarting(logLines(), QStringLiteral("[PyBootstrap] 기존 Python 런타임 사용: ") + managed), 1);
        QVERIFY(imports(managed, QStringLiteral("playwright")));
    }

    void nextCallUsesTheRuntime()
    {
        logLines().clear();
        QStringList reports;
        const QString python =
            QCoro::waitFor(PythonRuntimeBootstrap::ensureRuntime([&](const QString &m) { reports.append(m); }));
        QCOMPARE(python, _runtime + QStringLiteral("/bin/python3"));
        QVERIFY(reports.isEmpty());
        // Comparing the whole log, not a count, shows that no venv or pip step was logged beside
        // the reuse.
        QCOMPARE(logLines(), QStringList({QStringLiteral("[PyBootstrap] 기존 Python 런타임 사용: ") + python}));
    }

    // Installs only when the import fails: the second call finds the module
    // and does not ask the index (whose wheel is gone by then, so pip would
    // fail). The package is named apart from its module, as python-docx is
    // from docx; Debian ships neither name, so the venv cannot see it already.
    void packagesInstallOnlyWhenMissing()
    {
        const QString python = _runtime + QStringLiteral("/bin/python3");
        QVERIFY(!imports(python, QStringLiteral("zdocx")));
        QVERIFY(QCoro::waitFor(PythonRuntimeBootstrap::ensurePackages({QStringLiteral("python-zdocx")},
                                                                      {QStringLiteral("zdocx")})));
        QVERIFY(imports(python, QStringLiteral("zdocx")));

        // Wheel file names write the hyphen of python-zdocx as an underscore.
        QVERIFY(QFile::rename(QDir(packagesDir()).filePath(QStringLiteral("python_zdocx-1.0-py3-none-any.whl")),
                              _root.filePath(QStringLiteral("python_zdocx.whl.aside"))));
        QVERIFY(QCoro::waitFor(PythonRuntimeBootstrap::ensurePackages({QStringLiteral("python-zdocx")},
                                                                      {QStringLiteral("zdocx")})));
    }

    // Debian's packages (python3-openpyxl, from tools/setup) are seen inside
    // the venv: with nothing pinned, openpyxl is there and nothing is fetched.
    void venvSeesDebianPackages()
    {
        const QString python = _runtime + QStringLiteral("/bin/python3");
        // A precondition on the machine: without the system package, the venv would have nothing
        // to see.
        QVERIFY(imports(QStringLiteral("/usr/bin/python3"), QStringLiteral("openpyxl")));
        // With no pins at all, an attempted install could not succeed, so success here means the
        // module was found already.
        PythonRuntimeBootstrap::setPinsForTests(PythonPins{});
        logLines().clear();
        QVERIFY(QCoro::waitFor(PythonRuntimeBootstrap::ensurePackages({QStringLiteral("openpyxl")})));
        PythonRuntimeBootstrap::setPinsForTests(goodPins());
        QCOMPARE(countStarting(logLines(), QStringLiteral("[PyBootstrap] package install failed")), 0);
        QVERIFY(imports(python, QStringLiteral("openpyxl")));
    }

    void unpinnedOrMismatchedPackagesStayOut_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("logged");
        // The log names the failure and its size, never pip's output.
        QTest::newRow("checksum differs") << "badpkg" << true
                                          << "[PyBootstrap] package install failed: 1 package(s), pip error of ";
        QTest::newRow("no pin") << "badpkg" << false
                                << "[PyBootstrap] package install failed: 1 package(s), pip error of ";
    }
    void unpinnedOrMismatchedPackagesStayOut()
    {
        QFETCH(QString, package);
        QFETCH(bool, pinned);
        QFETCH(QString, logged);
        PythonPins pins = goodPins();
        // goodPins holds a correct pin for badpkg, which has to go in both rows; the first row
        // then puts a wrong one in its place.
        pins.packages.remove(package);
        // Sixty-four hex digits is the length of a SHA-256, so the pin is well formed and fails on
        // the comparison.
        if (pinned)
            pins.packages.insert(package, {pin(package, QString(64, QLatin1Char('0')))});
        PythonRuntimeBootstrap::setPinsForTests(pins);
        logLines().clear();
        QVERIFY(!QCoro::waitFor(PythonRuntimeBootstrap::ensurePackages({package})));
        // Set again ahead of the two checks below, so that a failure in either leaves good pins
        // for the next case.
        PythonRuntimeBootstrap::setPinsForTests(goodPins());
        QCOMPARE(countStarting(logLines(), logged), 1);
        QVERIFY(!imports(_runtime + QStringLiteral("/bin/python3"), package));
    }

    // A runtime whose packages went missing is repaired in place; a package
    // whose checksum differs from its pin fails the repair and stays out.
    void damagedRuntimeIsRepairedInPlace()
    {
        const QString python = _runtime + QStringLiteral("/bin/python3");
        removePackages({QStringLiteral("playwright"), QStringLiteral("httpx")});
        // The interpreter file is still there, but without its engine modules the runtime does not
        // count as ready.
        QVERIFY(!QCoro::waitFor(PythonRuntimeBootstrap::resolveReadyPython()));

        // Gives playwright the checksum of the httpx wheel: a real digest, but of another file.
        PythonPins wrong = goodPins();
        wrong.packages.insert(QStringLiteral("playwright"),
                              {pin(QStringLiteral("playwright"), _wheelSha.value(QStringLiteral("httpx")))});
        PythonRuntimeBootstrap::setPinsForTests(wrong);
        logLines().clear();
        const Outcome<QString> refused = QCoro::waitFor(capture(PythonRuntimeBootstrap::ensureRuntime()));
        QVERIFY(!refused.value);
        QVERIFY2(refused.message().startsWith(QStringLiteral("패키지 설치 실패: ")), qPrintable(refused.message()));
        QVERIFY(!imports(python, QStringLiteral("playwright")));

        PythonRuntimeBootstrap::setPinsForTests(goodPins());
        QStringList reports;
        const Outcome<QString> repaired = QCoro::waitFor(
            capture(PythonRuntimeBootstrap::ensureRuntime([&](const QString &m) { reports.append(m); })));
        QVERIFY2(repaired.value, qPrintable(repaired.message()));
        QCOMPARE(*repaired.value, python);
        QCOMPARE(reports.last(), QStringLiteral("Python 런타임 준비 완료"));
        // The log was last cleared before the refused attempt, so these two zeros cover both
        // attempts: neither made a venv or installed pip again.
        QCOMPARE(countStarting(logLines(), QStringLiteral("[PyBootstrap] venv 생성: ")), 0);
        QCOMPARE(countStarting(logLines(), QStringLiteral("[PyBootstrap] pip 설치 중")), 0);
    }

    // Without pip the installer is fetched, and runs only with its pinned
    // checksum. The stand-in's installer only leaves a mark, so the package
    // step after it fails for want of pip.
    void pipInstallerRunsOnlyWhenChecked()
    {
        // A second folder, so that the shared runtime keeps its pip and packages.
        const QString other = _root.filePath(QStringLiteral("other/pyruntime"));
        QVERIFY(runsOk(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--without-pip"), other}));
        const QString mark = _root.filePath(QStringLiteral("get-pip-ran"));
        QFile installer(QDir(packagesDir()).filePath(QStringLiteral("get-pip.py")));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write("open(" + QByteArray("'") + mark.toUtf8() + "', 'w').close()\n");
        // Closing flushes the buffered bytes; a checksum taken earlier could miss them.
        installer.close();
        const QString sha = sha256Of(installer.fileName());

        PythonRuntimeBootstrap::setRuntimeDirForTests(other);
        PythonPins pins = goodPins();
        // Changes just the first digit, so the length stays right and the value always differs:
        // "a3…" becomes "b3…", and "7c…" becomes "ac…".
        pins.pipInstallerSha256 = QString(sha).replace(0, 1, sha.at(0) == QLatin1Char('a') ? QStringLiteral("b")
                                                                                              : QStringLiteral("a"));
        PythonRuntimeBootstrap::setPinsForTests(pins);
        QStringList reports;
        const Outcome<QString> refused = QCoro::waitFor(
            capture(PythonRuntimeBootstrap::ensureRuntime([&](const QString &m) { reports.append(m); })));
        QVERIFY(!refused.value);
        QVERIFY2(refused.message().startsWith(QStringLiteral("pip 설치 실패: ")), qPrintable(refused.message()));
        // The single report shows that the refusal stopped the work before the package step.
        QCOMPARE(reports, QStringList{QStringLiteral("pip 설치 중…")});
        QVERIFY(!QFile::exists(mark));
        // The refused installer is not left in the runtime folder either.
        QVERIFY(!QFile::exists(other + QStringLiteral("/get-pip.py")));

        pins.pipInstallerSha256 = sha;
        PythonRuntimeBootstrap::setPinsForTests(pins);
        const Outcome<QString> ran = QCoro::waitFor(capture(PythonRuntimeBootstrap::ensureRuntime()));
        // Folder and pins go back before the remaining checks, which may end the case early.
        PythonRuntimeBootstrap::setRuntimeDirForTests(_runtime);
        PythonRuntimeBootstrap::setPinsForTests(goodPins());
        QVERIFY(QFile::exists(mark));
        QVERIFY(!ran.value);
        QVERIFY2(ran.message().startsWith(QStringLiteral("패키지 설치 실패: ")), qPrintable(ran.message()));
    }
};

QTEST_GUILESS_MAIN(TestPythonRuntimeBootstrap)
#include "test_python_runtime_bootstrap.moc"
