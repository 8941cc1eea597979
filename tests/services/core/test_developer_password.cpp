#include "services/core/developer_password.h"
#include "services/core/preference_store.h"
#include "stored_prefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace DeveloperPassword;

class TestDeveloperPassword : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    const QDateTime _t0 = QDateTime::fromString(QStringLiteral("2026-12-15T08:00:00Z"), Qt::ISODate);

    std::unique_ptr<PreferenceStore> makeStore()
    {
        auto store = std::make_unique<PreferenceStore>(_dir.filePath(QStringLiteral("prefs.json")));
        store->load();
        return store;
    }

private Q_SLOTS:
    void init()
    {
        // Every case starts from an empty store, whatever files it keeps.
        QDir dir(_dir.path());
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
        qunsetenv("ZARVO_DEVELOPER_PASSWORD");
    }

    void aClearValueIsHashedAndStillOpens()
    {
        {
            auto prefs = makeStore();
            prefs->setString(QString::fromLatin1(kKey), QStringLiteral("Pin-4471 x"));
            QVERIFY(prefs->flush());
        }
        auto prefs = makeStore();
        QVERIFY(hashStoredValue(*prefs));
        QVERIFY(prefs->flush());
        QVERIFY(isHash(prefs->getString(QString::fromLatin1(kKey)).value_or(QString())));
        // Nothing of the password is left in the files that hold the store.
        QVERIFY(!storeBytes(*prefs).isEmpty());
        QVERIFY(!storeBytesContain(*prefs, QStringLiteral("Pin-4471")));
        QVERIFY(!storeBytesContain(*prefs, QStringLiteral("4471")));

        QCOMPARE(verify(prefs.get(), QStringLiteral("Pin-4471 x"), _t0), Check::accepted);
        // A second start leaves the hash as it is.
        const QString hashed = *prefs->getString(QString::fromLatin1(kKey));
        QVERIFY(hashStoredValue(*prefs));
        QCOMPARE(*prefs->getString(QString::fromLatin1(kKey)), hashed);
    }

    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << "Pin-4471 x" << true;
        QTest::newRow("other case") << "pin-4471 x" << false;
        QTest::newRow("trailing blank") << "Pin-4471 x " << false;
        QTest::newRow("prefix") << "Pin-4471" << false;
        QTest::newRow("the hash itself") << "HASH" << false;
        QTest::newRow("empty") << "" << false;
    }
    void entries()
    {
        QFETCH(QString, entry);
        auto prefs = makeStore();
        store(*prefs, QStringLiteral("Pin-4471 x"));
        const QString hashed = *prefs->getString(QString::fromLatin1(kKey));
        if (entry == QLatin1String("HASH"))
            entry = hashed;
        QTEST(verify(prefs.get(), entry, _t0) == Check::accepted, "accepted");
    }

    void wrongEntriesMakeTheNextWaitLonger()
    {
        auto prefs = makeStore();
        store(*prefs, QStringLiteral("pw"));
        QDateTime now = _t0;
        QCOMPARE(waitMs(prefs.get(), now), qint64(0));
        // Each wrong entry doubles the wait before the next one is checked.
        for (const qint64 expected : {qint64(1000), qint64(2000), qint64(4000), qint64(8000)}) {
            QCOMPARE(verify(prefs.get(), QStringLiteral("guess"), now), Check::rejected);
            QCOMPARE(waitMs(prefs.get(), now), expected);
            // Even the right password is not checked during the wait.
            QCOMPARE(verify(prefs.get(), QStringLiteral("pw"), now.addMSecs(expected - 1)), Check::tooSoon);
            now = now.addMSecs(expected);
            QCOMPARE(waitMs(prefs.get(), now), qint64(0));
        }
        // The count outlives a restart.
        QVERIFY(prefs->flush());
        QVERIFY(prefs->waitForWrites());
        auto again = makeStore();
        QCOMPARE(verify(again.get(), QStringLiteral("guess"), now), Check::rejected);
        QCOMPARE(waitMs(again.get(), now), qint64(16000));
        // A clock set back does not unlock it early.
        QCOMPARE(verify(again.get(), QStringLiteral("pw"), now.addSecs(-3600)), Check::tooSoon);
        // The right password after the wait opens and clears the count.
        now = now.addMSecs(16000);
        QCOMPARE(verify(again.get(), QStringLiteral("pw"), now), Check::accepted);
        QCOMPARE(waitMs(again.get(), now), qint64(0));
        QCOMPARE(verify(again.get(), QStringLiteral("guess"), now), Check::rejected);
        QCOMPARE(waitMs(again.get(), now), qint64(1000));
    }

    void theWaitHasACeiling()
    {
        auto prefs = makeStore();
        prefs->setInt(QString::fromLatin1(kFailuresKey), 60);
        prefs->setInt(QString::fromLatin1(kFailedAtKey), _t0.toMSecsSinceEpoch());
        QCOMPARE(waitMs(prefs.get(), _t0), kLongestDelayMs);
    }

    void noSettingOpensNothing()
    {
        auto prefs = makeStore();
        QCOMPARE(verify(prefs.get(), QStringLiteral("anything"), _t0), Check::rejected);
        store(*prefs, QString());
        QVERIFY(!prefs->contains(QString::fromLatin1(kKey)));
    }
};

QTEST_GUILESS_MAIN(TestDeveloperPassword)
#include "test_developer_password.moc"
