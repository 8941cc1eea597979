#include "platform/process_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/types.h>

// Processes found by name or by program, narrowed to the ones a caller
// started: the lookups a test makes must never see a program of the same
// name that another test or another run holds.
class TestProcessTable : public QObject
{
    Q_OBJECT
    QTemporaryDir _dir;

    // A copy of sleep under a name of this run, so that the kernel's short
    // name of the process is that name.
    QString sleeper(const QString &name)
    {
        const QString path = _dir.filePath(name);
        if (!QFile::exists(path))
            [&] { QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path)); }();
        return path;
    }

    static bool self(qint64 pid) { return ProcessTable::parentOf(pid) == QCoreApplication::applicationPid(); }

private Q_SLOTS:
    void cleanup() { ProcessTable::scope = nullptr; }

    // The kernel's short name may hold spaces and parentheses: the parent is
    // read after the name's last parenthesis.
    void parentOfAnAwkwardName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("zp-plain");
        QTest::newRow("spaces") << QStringLiteral("zp a b c");
        QTest::newRow("parentheses") << QStringLiteral("zp) 1 (2");
    }
    void parentOfAnAwkwardName()
    {
        QFETCH(QString, name);
        QProcess child;
        child.start(sleeper(name), {QStringLiteral("60")});
        QVERIFY(child.waitForStarted());
        QCOMPARE(ProcessTable::parentOf(child.processId()), QCoreApplication::applicationPid());
        QCOMPARE(ProcessTable::nameOf(child.processId()), name);
        child.kill();
        child.waitForFinished();
    }

    void missingProcess()
    {
        QCOMPARE(ProcessTable::parentOf(0), 0);
        QCOMPARE(ProcessTable::parentOf(-1), 0);
        QVERIFY(ProcessTable::nameOf(0).isEmpty());
        QVERIFY(!ProcessTable::ownProcesses().contains(QCoreApplication::applicationPid()));
    }

    // A process of the same name that this test did not start (here a
    // detached one, standing for another test's) is out of a narrowed scope.
    void scopeHidesOtherProcessesOfTheName()
    {
        const QString name = QStringLiteral("zp-%1").arg(QCoreApplication::applicationPid());
        qint64 other = 0;
        QVERIFY(QProcess::startDetached(sleeper(name), {QStringLiteral("60")}, QString(), &other));
        const auto endOther = qScopeGuard([other] { ::kill(pid_t(other), SIGKILL); });
        QTRY_COMPARE(ProcessTable::nameOf(other), name);
        QCOMPARE(ProcessTable::findOwn(name), std::optional<qint64>(other));

        ProcessTable::scope = self;
        QCOMPARE(ProcessTable::findOwn(name), std::optional<qint64>());
        QVERIFY(!ProcessTable::ownProcesses().contains(other));
        QProcess mine;
        mine.start(sleeper(name), {QStringLiteral("60")});
        QVERIFY(mine.waitForStarted());
        QCOMPARE(ProcessTable::findOwn(name), std::optional<qint64>(mine.processId()));
        mine.kill();
        mine.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestProcessTable)
#include "test_process_table.moc"
