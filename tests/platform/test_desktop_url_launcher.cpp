#include "platform/desktop_url_launcher.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

// The desktop's opener is a program whose exit says whether anything took
// the address. These stand-ins answer as xdg-open does.
class TestDesktopUrlLauncher : public QObject
{
    Q_OBJECT

    QTemporaryDir _bin;

    // A script that notes its argument, then runs body.
    QString opener(const QString &name, const QString &body)
    {
        const QString path = _bin.filePath(name);
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2\n")
                         .arg(_bin.filePath(QStringLiteral("asked")), body)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }

    QStringList asked() const
    {
        QFile file(_bin.filePath(QStringLiteral("asked")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    // A loaded machine may take its time to run an opener that answers
    // at once: the answers are waited for, never raced.
    void initTestCase() { DesktopUrlLauncher::answerWaitMs = 120'000; }
    void cleanup() { QFile::remove(_bin.filePath(QStringLiteral("asked"))); }

    void answersByTheOpenersExit_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("error");
        QTest::newRow("an application took it") << "exit 0" << true << QString();
        QTest::newRow("no method available")
            << "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3" << false
            << "xdg-open: no method available for opening '%1'";
        QTest::newRow("the action failed, silently") << "exit 4" << false << "the opener ended with 4";
        QTest::newRow("the last line of several") << "echo first >&2; echo 'gio: no handler' >&2; exit 4" << false
                                                  << "gio: no handler";
        QTest::newRow("killed") << "kill -9 $$" << false << "the opener was killed";
    }
    void answersByTheOpenersExit()
    {
        QFETCH(QString, body);
        QFETCH(bool, opened);
        QFETCH(QString, error);
        QVERIFY(_bin.isValid());
        const QString file = _bin.filePath(QStringLiteral("report.pdf"));
        DesktopUrlLauncher launcher(opener(QStringLiteral("opener"), body));
        for (bool external : {true, false}) {
            const QUrl url = QUrl::fromLocalFile(file);
            const LaunchOutcome outcome = external ? QCoro::waitFor(launcher.launchExternal(url))
                                                   : QCoro::waitFor(launcher.launchDefault(url));
            QCOMPARE(outcome.opened, opened);
            QCOMPARE(outcome.error, error.isNull() ? std::optional<QString>() : std::optional<QString>(error.arg(file)));
        }
        // A local file goes as its path, an address as it is; one argument each.
        QCOMPARE(asked(), (QStringList{file, file}));
        cleanup();
        QCoro::waitFor(launcher.launchExternal(QUrl(QStringLiteral("https://example.com/a b?q=1&x=;rm"))));
        QCOMPARE(asked(), QStringList{QStringLiteral("https://example.com/a%20b?q=1&x=;rm")});
    }

    // An opener still running when the wait ends has become the viewer
    // (xdg-open without a desktop runs it in its place): the file is open,
    // and the viewer is left running.
    void anOpenerThatStaysIsTheViewer()
    {
        const int wait = DesktopUrlLauncher::answerWaitMs;
        auto restore = qScopeGuard([wait] { DesktopUrlLauncher::answerWaitMs = wait; });
        DesktopUrlLauncher::answerWaitMs = 50;
        const QString release = _bin.filePath(QStringLiteral("release"));
        const QString gone = _bin.filePath(QStringLiteral("gone"));
        // Bounded: it waits at most a minute for the test to let it go.
        DesktopUrlLauncher launcher(opener(QStringLiteral("viewer"),
                                           QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 600 ]; do sleep 0.1; "
                                                          "i=$((i+1)); done; touch '%2'; exit 1")
                                               .arg(release, gone)));
        const LaunchOutcome outcome = QCoro::waitFor(launcher.launchDefault(QUrl::fromLocalFile(release)));
        QVERIFY(outcome.opened);
        QVERIFY(!outcome.error);
        QVERIFY(!QFile::exists(gone));
        QFile(release).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(gone), 30'000);
    }

    void noOpenerIsAFailure()
    {
        DesktopUrlLauncher launcher(_bin.filePath(QStringLiteral("not-there")));
        const LaunchOutcome outcome = QCoro::waitFor(launcher.launchDefault(QUrl::fromLocalFile(QDir::tempPath())));
        QVERIFY(!outcome.opened);
        QVERIFY(outcome.error);
    }
};

QTEST_GUILESS_MAIN(TestDesktopUrlLauncher)
#include "test_desktop_url_launcher.moc"
