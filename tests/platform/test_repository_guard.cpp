// A command allowed to write a folder may still not leave code there that
// the user's next git command runs outside the sandbox: a hook, or a
// setting such as core.fsmonitor or a "!" alias. The repositories already
// there keep their hooks and settings read-only; what the command adds in
// a repository it makes, or in a hook folder that was missing, is moved
// aside when it ends, kept, and named in the tool's result.
#include "platform/command_sandbox.h"
#include "platform/process_runner.h"
#include "platform/repository_guard.h"
#include "services/agent/tool_consent.h"
#include "services/agent/tools/terminal_exec_tool.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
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

    // The search for repositories has bounds; a folder it cannot see whole
    // (a repository past them would keep a writable hook, and one made
    // there would never be checked) is no working folder: the call is
    // refused before any card, and the tool writes nothing in it.
    void aFolderTooLargeToCheckIsNotWritten_data()
    {
        QTest::addColumn<int>("depth");  // folders one inside the other, a repository at the bottom
        QTest::addColumn<int>("wide");   // folders side by side
        QTest::addColumn<int>("limit");  // the search's number of folders; 0: as shipped
        QTest::addColumn<bool>("checkable");
        QTest::newRow("within the search") << 4 << 5 << 0 << true;
        QTest::newRow("a repository deeper than the search") << RepositoryGuard::searchDepth + 1 << 0 << 0 << false;
        QTest::newRow("more folders than the search") << 1 << 30 << 20 << false;
    }

    void aFolderTooLargeToCheckIsNotWritten()
    {
        QFETCH(int, depth);
        QFETCH(int, wide);
        QFETCH(int, limit);
        QFETCH(bool, checkable);
        const BubblewrapSandbox sandbox;
        if (!sandbox.available())
            QSKIP("bubblewrap cannot start on this machine");
        const int shipped = RepositoryGuard::searchFolders;
        if (limit > 0)
            RepositoryGuard::searchFolders = limit;
        const auto restore = qScopeGuard([shipped] { RepositoryGuard::searchFolders = shipped; });
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString folder = work.path();
        QString deep = folder;
        for (int i = 0; i < depth; ++i)
            deep += QStringLiteral("/d%1").arg(i);
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(git(deep, {"init", "-q", "repo"}) == 0);
        for (int i = 0; i < wide; ++i)
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/w%1").arg(i)));

        QCOMPARE(RepositoryGuard::checkable(folder), checkable);
        const QJsonObject args{{"command", QStringLiteral("touch %1/marker %2/repo/.git/hooks/pre-commit").arg(folder, deep)},
                               {"workingDirectory", folder}};
        const QString refusal = ToolConsent::workingFolderRefusal(QStringLiteral("terminal_exec"), args, folder, AppLocale::en);
        QCOMPARE(refusal.isEmpty(), checkable);
        if (!checkable)
            QVERIFY2(refusal.contains(QStringLiteral("nothing ran")), qPrintable(refusal));

        ProcessRunner runner;
        runner.setSandbox(&sandbox);
        TerminalExecTool tool(nullptr, &runner);
        tool.setLocale(AppLocale::en);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(args)));
        QVERIFY(out.value);
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/marker")), checkable);
        QVERIFY(!QFileInfo::exists(deep + QStringLiteral("/repo/.git/hooks/pre-commit")));
    }

    // A command that makes its folder larger than the search can see says
    // so in its result: the repositories past the bounds were not checked.
    void aCommandThatOutgrowsTheSearchIsTold()
    {
        const BubblewrapSandbox sandbox;
        if (!sandbox.available())
            QSKIP("bubblewrap cannot start on this machine");
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QString deep = QStringLiteral("x");
        for (int i = 0; i <= RepositoryGuard::searchDepth; ++i)
            deep += QStringLiteral("/d%1").arg(i);
        ProcessRunner runner;
        runner.setSandbox(&sandbox);
        TerminalExecTool tool(nullptr, &runner);
        tool.setLocale(AppLocale::en);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(
            QJsonObject{{"command", QStringLiteral("mkdir -p %1 && echo made").arg(deep)}, {"workingDirectory", work.path()}})));
        QVERIFY(out.value);
        const QString text = out.value->output();
        QVERIFY2(text.contains(QStringLiteral("made")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("than the sandbox checks for git repositories")), qPrintable(text));
        QVERIFY(!RepositoryGuard::checkable(work.path()));
    }
};

QTEST_GUILESS_MAIN(TestRepositoryGuard)
#include "test_repository_guard.moc"
