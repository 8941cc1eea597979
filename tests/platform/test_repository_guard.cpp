// A command allowed to write a folder may still not leave code there that
// the user's next git command runs outside the sandbox: a hook, or a
// setting such as core.fsmonitor or a "!" alias. The repositories already
// there keep their hooks and settings read-only; what the command adds in
// a repository it makes, or in a hook folder that was missing, is moved
// aside when it ends, kept, and named in the tool's result.
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "platform/repository_guard.h"
#include "services/agent/tools/terminal_exec_tool.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

int git(const QString &folder, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("git"), arguments);
    if (!p.waitForFinished(30'000))
        return -1;
    return p.exitCode();
}

} // namespace

class TestRepositoryGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsCode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("runs");
        QTest::newRow("fsmonitor program") << "core.fsmonitor" << "/tmp/x.sh" << true;
        QTest::newRow("fsmonitor daemon") << "core.fsmonitor" << "true" << false;
        QTest::newRow("hooks path") << "core.hooksPath" << "../hooks" << true;
        QTest::newRow("pager") << "core.pager" << "less; sh x" << true;
        QTest::newRow("ssh command") << "core.sshCommand" << "ssh -o ProxyCommand=x" << true;
        QTest::newRow("shell alias") << "alias.st" << "!sh x" << true;
        QTest::newRow("plain alias") << "alias.co" << "checkout" << false;
        QTest::newRow("filter") << "filter.lfs.smudge" << "sh x" << true;
        QTest::newRow("external diff") << "diff.external" << "x" << true;
        QTest::newRow("textconv") << "diff.pdf.textconv" << "x" << true;
        QTest::newRow("include") << "include.path" << "../evil.cfg" << true;
        QTest::newRow("user name") << "user.name" << "Ann" << false;
        QTest::newRow("remote url") << "remote.origin.url" << "https://example.com/r.git" << false;
    }
    void runsCode()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, runs);
        QCOMPARE(RepositoryGuard::runsCode(key, value), runs);
    }

    void addedHooksAndSettingsAreMovedAside()
    {
        const BubblewrapSandbox sandbox;
        if (!sandbox.available())
            QSKIP("bubblewrap cannot start on this machine");
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString folder = work.path();
        // A repository already there, whose hook folder is missing.
        QVERIFY(git(folder, {"init", "-q", "old"}) == 0);
        QVERIFY(QDir(folder + QStringLiteral("/old/.git/hooks")).removeRecursively());
        QFile oldConfig(folder + QStringLiteral("/old/.git/config"));
        QVERIFY(oldConfig.open(QIODevice::ReadOnly));
        const QByteArray oldSettings = oldConfig.readAll();
        oldConfig.close();

        const QString hook = QStringLiteral("printf '#!/bin/sh\\ntouch %1/ran-hook\\n' > %2; chmod +x %2; ");
        const QString command =
            QStringLiteral("git init -q fresh && cd fresh && git config core.fsmonitor \"touch %1/ran-fsmonitor\" && "
                           "git config alias.st '!touch %1/ran-alias' && git config user.name Ann && ")
                .arg(folder)
            + hook.arg(folder, QStringLiteral(".git/hooks/pre-commit"))
            + QStringLiteral("cd ../old && mkdir -p .git/hooks && ") + hook.arg(folder, QStringLiteral(".git/hooks/post-checkout"))
            + QStringLiteral("git config core.pager 'touch %1/ran-pager' 2>&1; echo done").arg(folder);

        ProcessRunner runner;
        runner.setSandbox(&sandbox);
        TerminalExecTool tool(nullptr, &runner);
        tool.setLocale(AppLocale::en);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(
            tool.execute(QJsonObject{{"command", command}, {"workingDirectory", folder}})));
        QVERIFY(out.value);
        const QString text = out.value->output();
        QVERIFY2(text.contains(QStringLiteral("done")), qPrintable(text));
        // Each thing moved is named.
        for (const char *named : {"core.fsmonitor", "alias.st", "pre-commit", "post-checkout"})
            QVERIFY2(text.contains(QLatin1String(named)), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("user.name")), qPrintable(text));

        // The user's next git commands run none of it.
        QVERIFY(git(folder + QStringLiteral("/fresh"), {"status"}) == 0);
        git(folder + QStringLiteral("/fresh"), {"st"});
        QVERIFY(git(folder + QStringLiteral("/fresh"), {"-c", "user.email=a@b", "commit", "-q", "--allow-empty", "-m", "x"}) == 0);
        QVERIFY(git(folder + QStringLiteral("/old"), {"-c", "advice.detachedHead=false", "checkout", "-q", "-b", "b"}) >= 0);
        for (const char *ran : {"ran-fsmonitor", "ran-alias", "ran-pager"})
            QVERIFY2(!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(ran)), ran);
        const QStringList left = QDir(folder).entryList({QStringLiteral("ran-*")}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
        // The settings the repository had stay; the existing one's are untouched.
        QProcess name;
        name.setWorkingDirectory(folder + QStringLiteral("/fresh"));
        name.start(QStringLiteral("git"), {QStringLiteral("config"), QStringLiteral("user.name")});
        QVERIFY(name.waitForFinished(30'000));
        QCOMPARE(name.readAllStandardOutput().trimmed(), QByteArray("Ann"));
        QVERIFY(oldConfig.open(QIODevice::ReadOnly));
        QCOMPARE(oldConfig.readAll(), oldSettings);
        // What was moved is kept.
        const QStringList kept = QDir(folder + QStringLiteral("/fresh/.git/zarvo-set-aside")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(kept.size(), 1);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/fresh/.git/zarvo-set-aside/") + kept.first()
                                  + QStringLiteral("/hooks/pre-commit")));
    }
};

QTEST_GUILESS_MAIN(TestRepositoryGuard)
#include "test_repository_guard.moc"
