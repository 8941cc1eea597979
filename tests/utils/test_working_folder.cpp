// The one folder a command may write in is never one whose files run later
// or hold secrets: the home and what is above it, a protected place (also
// through a link), a folder where one would be made, the home's hidden
// settings folders. A missing folder is made when the folder above it is
// there; one further down is refused, so a typing slip runs nothing.
#include "utils/protected_paths.h"
#include "utils/working_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestWorkingFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    QString home(const QString &below) const { return _home.filePath(below); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        qputenv("HOME", _home.path().toUtf8());
        for (const char *folder : {"code/app", "secrets", ".config/git", "Documents"})
            QVERIFY(QDir().mkpath(home(folder)));
        QVERIFY(QFile::link(home("secrets"), home("code/shortcut")));
        ProtectedPaths::setExtraRootsForTests({home("secrets"), home("code/vault-to-be")});
    }

    void cleanupTestCase() { ProtectedPaths::setExtraRootsForTests({}); }

    void verdicts_data()
    {
        QTest::addColumn<QString>("given"); // "~" is the test's home
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("toMake");
        using V = WorkingFolder::Verdict;
        QTest::newRow("none") << "" << int(V::none) << false;
        QTest::newRow("a project") << "~/code/app" << int(V::writable) << false;
        QTest::newRow("relative to the base") << "app" << int(V::writable) << false;
        QTest::newRow("a new folder") << "~/Documents/new" << int(V::writable) << true;
        QTest::newRow("two levels missing") << "~/Documents/a/b" << int(V::missing) << false;
        QTest::newRow("the home") << "~" << int(V::home) << false;
        QTest::newRow("the home spelled otherwise") << "~/code/.." << int(V::home) << false;
        QTest::newRow("above the home") << "/" << int(V::home) << false;
        QTest::newRow("protected") << "~/secrets" << int(V::protectedPlace) << false;
        QTest::newRow("a link to a protected place") << "~/code/shortcut" << int(V::protectedPlace) << false;
        QTest::newRow("where one would be made") << "~/code" << int(V::protectedPlace) << false;
        QTest::newRow("hidden settings") << "~/.config" << int(V::hiddenInHome) << false;
        QTest::newRow("inside hidden settings") << "~/.config/git" << int(V::hiddenInHome) << false;
    }
    void verdicts()
    {
        QFETCH(QString, given);
        QFETCH(int, verdict);
        QFETCH(bool, toMake);
        given.replace(QLatin1Char('~'), _home.path());
        const WorkingFolder::Check check = WorkingFolder::check(given, home("code"));
        QCOMPARE(int(check.verdict), verdict);
        QCOMPARE(check.toMake, toMake);
    }
};

QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "test_working_folder.moc"
