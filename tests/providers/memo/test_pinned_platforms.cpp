/*
 * Checks the platform catalog's lookups and the list of pinned platform ids a provider keeps in
 * its preferences. The storage cases look at the list both through the provider and directly in
 * the preference store, which tells a default that is merely reported from one that was written.
 * The restart case opens two providers in turn on one file, so the second can know the list only
 * from what the first wrote.
 */
#include "workspace_fixture.h"

#include "models/platform_catalog.h"
#include "services/core/preference_store.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Must equal the key the provider writes under: with another key, the check that nothing was
// stored would pass without proving anything.
const QString kKey = QStringLiteral("pinned_platform_quick_buttons");
}

class TestPinnedPlatforms : public QObject
{
    Q_OBJECT

    struct Fixture : ProviderFixture
    {
        // The base is built before this body runs, so its store path and protection exist by the
        // time the provider opens on them.
        Fixture() { provider = providerOnStore(storePath(), protection); }
    };

private Q_SLOTS:
    void catalogLooksUpExactIds()
    {
        QCOMPARE(PlatformCatalog::rows().size(), 16);
        QCOMPARE(PlatformCatalog::byId(QStringLiteral("outlook"))->url, QStringLiteral("https://outlook.live.com/mail"));
        // Case counts: "Notion" finds nothing, although "notion" is one of the default pins.
        QVERIFY(!PlatformCatalog::byId(QStringLiteral("Notion")));
        QVERIFY(!PlatformCatalog::byId(QString()));
        QCOMPARE(PlatformCatalog::categories(),
                 QStringList({"Workspace", "Messaging", "Mail", "Calendar", "AI", "Office", "Design", "Project"}));
    }

    void nothingStoredGivesTheDefault()
    {
        Fixture f;
        QCOMPARE(f.p().pinnedPlatformIds(), QStringList({"notion", "slack", "teams", "gmail"}));
        // Reading the default does not write it; the key stays absent until a list is set.
        QVERIFY(!f.prefs().contains(kKey));
    }

    void storingCleansTheList_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("empty stores the default") << QStringList{} << QStringList{"notion", "slack", "teams", "gmail"};
        QTest::newRow("blanks and repeats dropped, first wins")
            << QStringList{"gmail", "", "gmail", "notion"} << QStringList{"gmail", "notion"};
        QTest::newRow("only blanks stores the default") << QStringList{"", ""}
                                                         << QStringList{"notion", "slack", "teams", "gmail"};
        // Ids are not checked against the catalog: "Notion" has no row there, yet it is stored,
        // unchanged and in its place.
        QTest::newRow("unknown ids kept as given") << QStringList{"myspace", "Notion", "jira"}
                                                   << QStringList{"myspace", "Notion", "jira"};
    }
    void storingCleansTheList()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, stored);
        Fixture f;
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        f.p().setPinnedPlatformIds(given);
        QCOMPARE(f.prefs().getStringList(kKey), std::optional<QStringList>(stored));
        QCOMPARE(f.p().pinnedPlatformIds(), stored);
        // At least one signal, waited for: it may come after the setter has returned, and more
        // than once.
        QTRY_VERIFY(changed.count() >= 1);
    }

    void storedListSurvivesARestart()
    {
        QTemporaryDir dir;
        NoProtection protection;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        {
            auto p = providerOnStore(path, protection);
            p->setPinnedPlatformIds({"jira", "gmail"});
            // The write has to be finished before the scope ends and the second provider reads the
            // same file.
            QVERIFY(p->storage().prefs().waitForWrites());
        }
        auto p = providerOnStore(path, protection);
        QCOMPARE(p->pinnedPlatformIds(), QStringList({"jira", "gmail"}));
    }
};

QTEST_GUILESS_MAIN(TestPinnedPlatforms)
#include "test_pinned_platforms.moc"
