// The sandbox the agent's commands run in: every protected place becomes an
// empty read-only one, the rest of the file system stays as it is, and the
// app's secrets stay out of the command's environment.
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "task_outcome.h"
#include "utils/protected_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestCommandSandbox : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir _dir;
    QString path(const QString &name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void cleanup() { ProtectedPaths::setExtraRootsForTests({}); }

    // Folders become empty read-only folders, files empty read-only files;
    // a place inside another one needs no mount of its own; places that do
    // not exist and links are left to their targets.
    void mountsCoverEveryExistingPlaceOnce()
    {
        writeFile(path("keys/inner/a.key"), "k");
        writeFile(path("token.json"), "t");
        QVERIFY(QFile::link(path("keys"), path("keylink")));
        ProtectedPaths::setExtraRootsForTests(
            {path("keys"), path("keys/inner"), path("token.json"), path("missing"), path("keylink")});
        const QStringList args = BubblewrapSandbox(QStringLiteral("/usr/bin/bwrap")).mountArguments();
        QCOMPARE(args.mid(0, 6), (QStringList{"--dev-bind", "/", "/", "--unshare-pid", "--proc", "/proc"}));
        const QString keys = QFileInfo(path("keys")).canonicalFilePath();
        const QString token = QFileInfo(path("token.json")).canonicalFilePath();
        QCOMPARE(args.count(keys), 2);
        QVERIFY(args.join(' ').contains(QStringLiteral("--tmpfs ") + keys + QStringLiteral(" --remount-ro ") + keys));
        QVERIFY(args.join(' ').contains(QStringLiteral("--ro-bind /dev/null ") + token));
        QVERIFY(!args.join(' ').contains(QStringLiteral("inner")));
        QVERIFY(!args.join(' ').contains(QStringLiteral("missing")));
        QVERIFY(!args.contains(path("keylink")));
        QVERIFY(args.join(' ').contains(QStringLiteral("--tmpfs /sys --remount-ro /sys")));
    }

    // A wrapped command runs, sees the user's files, and sees the
    // protected ones empty; the app's secret variables are gone.
    void wrappedCommandSeesNoProtectedPlace()
    {
        const BubblewrapSandbox sandbox;
        if (!sandbox.available())
            QSKIP("bubblewrap cannot start on this machine");
        writeFile(path("keys/master.key"), "SEALING-KEY");
        writeFile(path("work/notes.txt"), "NOTES");
        ProtectedPaths::setExtraRootsForTests({path("keys")});
        qputenv("ZARVO_TEST_API_TOKEN", "TOKEN-VALUE");
        ProcessRunner runner;
        runner.setSandbox(&sandbox);
        const QString command = QStringLiteral("cat %1/keys/master.key; cat %1/work/notes.txt; echo made > %1/work/made.txt; "
                                               "touch %1/keys/new 2>&1; env; ls /proc | grep -c '^[0-9]'")
                                    .arg(_dir.path());
        const ProcessOutcome outcome = QCoro::waitFor(
            runner.run(ProcessRequest{.program = QStringLiteral("/bin/bash"), .arguments = {QStringLiteral("-c"), command}}));
        qunsetenv("ZARVO_TEST_API_TOKEN");
        QVERIFY2(outcome.finished(), qPrintable(outcome.errorText));
        QVERIFY(!outcome.stdoutText.contains(QStringLiteral("SEALING-KEY")));
        QVERIFY(!outcome.stdoutText.contains(QStringLiteral("TOKEN-VALUE")));
        QVERIFY(outcome.stdoutText.contains(QStringLiteral("NOTES")));
        QVERIFY(outcome.stdoutText.contains(QStringLiteral("Read-only file system")));
        QVERIFY(!QFileInfo::exists(path("keys/new")));
        QFile made(path("work/made.txt"));
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(), QByteArray("made\n"));
        // Only the sandbox's own few processes are listed.
        const int listed = outcome.stdoutText.trimmed().section(QLatin1Char('\n'), -1).toInt();
        QVERIFY2(listed > 0 && listed < 10, qPrintable(outcome.stdoutText));
    }

    // Where bwrap cannot start, the request runs as it is (the agent's
    // card says so and asks every time).
    void withoutBwrapTheRequestIsUnchanged()
    {
        const BubblewrapSandbox missing(path("no-such-bwrap"));
        QVERIFY(!missing.available());
        const ProcessRequest request{.program = QStringLiteral("/bin/true"), .arguments = {QStringLiteral("x")}};
        const ProcessRequest wrapped = missing.wrap(request);
        QCOMPARE(wrapped.program, request.program);
        QCOMPARE(wrapped.arguments, request.arguments);
    }
};

QTEST_GUILESS_MAIN(TestCommandSandbox)
#include "test_command_sandbox.moc"
