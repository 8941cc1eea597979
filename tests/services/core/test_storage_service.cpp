/*
 * Checks how settings are kept on disk: default values, trimming, sealing of a token, reload, file
 * mode, handling of a damaged file, and the hash that builds per-account keys. Tests that touch
 * the store work on one path in a shared temporary directory, which is emptied before each test. A
 * service is built from a store that has already been loaded, so a second service on the same path
 * sees only what reached the disk. Some tests write raw text through prefs() and read it back
 * through the typed loaders, which puts values there that the savers would not produce.
 */
#include "platform/data_protection.h"
#include "test_paths.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "sealing_protection.h"
#include "test_helpers.h"
#include "utils/account_key.h"
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using FakeProtection = SealingProtection;

class TestStorageService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // Handed to the services as a raw pointer, so it lives in the fixture, which outlasts the
    // services built inside the tests.
    FakeProtection _protection;

    QString storePath() const { return _dir.filePath(QStringLiteral("prefs.json")); }

    // Builds a ready service on the shared path. Calling it twice in one test imitates a restart,
    // because the second store loads what the first one left. A null argument selects the
    // fixture's own protection; a caller that passes another one must keep it alive as long as the
    // service.
    std::unique_ptr<StorageService> makeService(DataProtection *protection = nullptr)
    {
        auto store = std::make_unique<PreferenceStore>(storePath());
        // Loading comes before the hand-over, since the store is moved into the service on the way
        // out and the tests expect saved values to be there at once.
        store->load();
        auto service = std::make_unique<StorageService>();
        service->initWith(std::move(store), protection ? protection : &_protection);
        return service;
    }

    // The store is given the .json path, but the data it writes are looked for in a database
    // beside it with the same base name.
    QString databasePath() const { return _dir.filePath(QStringLiteral("prefs.db")); }

    // What the file holds now, read by a second store (nothing is flushed).
    QJsonObject fileContents() const
    {
        // A separate store object knows nothing of values still waiting in the service's store, so
        // a missing key here means that it has not been written yet.
        PreferenceStore fresh(storePath());
        fresh.load();
        return fresh.toJson();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no row inherits
    // values from the one before.
    void init()
    {
        const QDir dir(_dir.path());
        for (const QString &name : dir.entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
    }

    void userKeyIsStableAndShaped_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        // An empty address gives the bare prefix, without the "_u" part and the hash.
        QTest::newRow("no account") << QString() << QStringLiteral("zarvo_pages");
        // Fixed values: stored data are found by them in every later run.
        QTest::newRow("ascii") << QStringLiteral("kim@example.com") << QStringLiteral("zarvo_pages_u")
                                      + AccountKey::hashHex(QStringLiteral("kim@example.com"));
        // Letter case is part of the key: the two spellings of this address must lead to different
        // stored data.
        QTest::newRow("case kept") << QStringLiteral("Kim@Example.com") << QStringLiteral("zarvo_pages_u")
                                          + AccountKey::hashHex(QStringLiteral("Kim@Example.com"));
    }

    void userKeyIsStableAndShaped()
    {
        QFETCH(QString, email);
        QFETCH(QString, expected);
        const QString key = AccountKey::forAccount(QStringLiteral("zarvo_pages"), email);
        QCOMPARE(key, expected);
        // One to eight hex digits are accepted, which leaves room for a hash printed without
        // leading zeros. The row without an account is left out because its key has no suffix to
        // match.
        if (!email.isEmpty())
            QVERIFY(QRegularExpression(QStringLiteral("^zarvo_pages_u[0-9a-f]{1,8}$")).match(key).hasMatch());
    }

    void hashIsFnv1aOfUtf8()
    {
        // Known FNV-1a 32-bit values; any change here would orphan stored data.
        QCOMPARE(AccountKey::hash(QString()), 0x811c9dc5u);
        // One step by hand: the start value 0x811c9dc5 xor 0x61, the byte of "a", is 0x811c9da4.
        // Multiplied by the FNV prime 0x01000193 and cut to 32 bits, that gives 0xe40c292c.
        QCOMPARE(AccountKey::hash(QStringLiteral("a")), 0xe40c292cu);
        QCOMPARE(AccountKey::hashHex(QStringLiteral("foobar")), QStringLiteral("bf9cf968"));
        QVERIFY(AccountKey::hash(QStringLiteral("Kim@Example.com")) != AccountKey::hash(QStringLiteral("kim@example.com")));
    }

    void hashIsSameInAnotherProcess()
    {
        // qHash is seeded per process; ours must not be.
        QProcess child;
        // The helper program gets the address as its argument and must print the finished key. If
        // it is not built at this path, the wait below returns false and the test fails there.
        child.start(TestPaths::binaryDir() + QStringLiteral("/tests/print_account_key"), {QStringLiteral("kim@example.com")});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                 AccountKey::forAccount(QStringLiteral("zarvo_pages"), QStringLiteral("kim@example.com")));
    }

    void writesAreVisibleAtOnceAndCoalesced()
    {
        auto service = makeService();
        // The interval must be long enough for the hundred saves and the first look at the file to
        // finish before the delayed write is due.
        service->prefs().setCoalesceInterval(50);
        for (int i = 0; i < 100; ++i)
            service->saveMemo(QString::number(i));
        // Reading through the service gives the last value, "99", while the write is still
        // pending.
        QCOMPARE(service->prefs().getString(QStringLiteral("zarvo_memo_text")), std::optional<QString>(QStringLiteral("99")));
        QVERIFY(!fileContents().contains(QStringLiteral("zarvo_memo_text")));
        // The retrying compare runs the event loop, which lets the delayed write happen; a plain
        // compare would look too early.
        QTRY_COMPARE(fileContents().value(QStringLiteral("zarvo_memo_text")).toString(), QStringLiteral("99"));
    }

    void fileIsPrivateToTheUser()
    {
        auto service = makeService();
        service->saveThemeDark(true);
        // The files are examined only after the write is done, and while the service is still
        // alive: SQLite normally deletes the -wal file when the last connection closes.
        QVERIFY(service->prefs().waitForWrites());
        // SQLite's own files take the database's mode.
        for (const QString &file : QStringList{databasePath(), databasePath() + QStringLiteral("-wal")}) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
            // st_mode also holds the file type, so the mask keeps just the permission bits. 0600
            // means read and write for the owner and nothing for group or others.
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
    }

    void valuesSurviveReload()
    {
        {
            // This service ends with the inner block and nobody waits for its writes, so the test
            // also demands that pending values reach the disk by the time it is destroyed.
            auto service = makeService();
            service->saveLocale(AppLocale::ko);
            service->saveThemeDark(true);
            service->prefs().setStringList(QStringLiteral("zarvo_completed_raw_texts"), {QStringLiteral("a"), QStringLiteral("b")});
            // Too large for 32 bits, so a narrowing anywhere on the way to the disk and back would
            // change the number.
            service->prefs().setInt(QStringLiteral("zarvo_int"), 1700000000123LL);
        }
        auto service = makeService();
        QCOMPARE(service->loadLocale(), AppLocale::ko);
        QVERIFY(service->loadThemeDark());
        QCOMPARE(service->prefs().getStringList(QStringLiteral("zarvo_completed_raw_texts")),
                 std::optional<QStringList>(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(service->prefs().getInt(QStringLiteral("zarvo_int")), std::optional<qint64>(1700000000123LL));
    }

    void corruptFileIsSetAsideNotOverwritten()
    {
        // The text breaks off after a readable locale entry. Getting "en" below therefore shows
        // that nothing is salvaged from a file that does not parse as a whole.
        const QByteArray garbage("{\"zarvo_locale\": \"ko\", broken");
        {
            QFile f(storePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        auto service = makeService();
        QCOMPARE(service->loadLocale(), AppLocale::en);
        service->saveThemeDark(true);
        // The set-aside copy is checked after a later save has been written, because that save is
        // what could have replaced the damaged data.
        QVERIFY(service->prefs().waitForWrites());
        const QStringList aside = QDir(_dir.path()).entryList({QStringLiteral("prefs.json.corrupt-*")});
        // Exactly one copy is expected, and its bytes must equal the input, so the damaged data
        // can still be recovered by hand.
        QCOMPARE(aside.size(), 1);
        QFile f(QDir(_dir.path()).filePath(aside.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }

    void localeReadsKoOnlyExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("ko") << QStringLiteral("ko") << int(AppLocale::ko);
        // The comparison is case-sensitive: "KO" falls back to English just as an unknown language
        // does.
        QTest::newRow("upper") << QStringLiteral("KO") << int(AppLocale::en);
        QTest::newRow("en") << QStringLiteral("en") << int(AppLocale::en);
        QTest::newRow("other") << QStringLiteral("fr") << int(AppLocale::en);
    }

    void localeReadsKoOnlyExactly()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        auto service = makeService();
        // Written past saveLocale(), which takes the enum and so could not store texts such as
        // "KO" or "fr".
        service->prefs().setString(QStringLiteral("zarvo_locale"), stored);
        QCOMPARE(int(service->loadLocale()), expected);
    }

    // On an empty store the fallback differs per setting: briefing, wake and remote receive start
    // as on, while dark theme, developer mode and voice briefing start as off. Changing a fallback
    // changes what users see who never touched that setting.
    void defaultsWhenAbsent()
    {
        auto service = makeService();
        QVERIFY(service->isFirstLaunch());
        QCOMPARE(service->loadLocale(), AppLocale::en);
        QVERIFY(!service->loadThemeDark());
        QVERIFY(!service->loadDeveloperMode());
        QVERIFY(service->loadBriefingEnabled());
        QVERIFY(!service->loadVoiceBriefing());
        QVERIFY(service->loadHeyZarvoWakeEnabled());
        QVERIFY(service->loadRemoteReceiveEnabled());
        QVERIFY(!service->loadLastActive());
        QVERIFY(service->loadDirtyPageIds().isEmpty());
        QVERIFY(service->loadSyncedPageBaseline().isEmpty());
        service->markFirstLaunchDone();
        QVERIFY(!service->isFirstLaunch());
    }

    // The first load turns a stored true into false and writes the false back. A true saved after
    // that stays, and the second load at the end proves that the switch-off does not happen again.
    void clipboardWatchIsSwitchedOffOnce()
    {
        auto service = makeService();
        service->saveClipboardWatchEnabled(true);
        QVERIFY(!service->loadClipboardWatchEnabled());
        QCOMPARE(service->prefs().getBool(QStringLiteral("zarvo_clipboard_watch_enabled")), std::optional<bool>(false));
        service->saveClipboardWatchEnabled(true);
        QVERIFY(service->loadClipboardWatchEnabled());
        QVERIFY(service->loadClipboardWatchEnabled());
    }

    void trimmedOrRemoved_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks only") << QStringLiteral("   ") << false << QString();
        QTest::newRow("padded path") << QStringLiteral("  /home/me/work  ") << true << QStringLiteral("/home/me/work");
    }

    void trimmedOrRemoved()
    {
        QFETCH(QString, input);
        QFETCH(bool, kept);
        QFETCH(QString, stored);
        auto service = makeService();
        // An older value is stored first, so the blanks-only row has to delete it; merely skipping
        // the write would leave "old" behind and fail.
        service->saveRemoteDefaultWorkspace(QStringLiteral("old"));
        service->saveRemoteDefaultWorkspace(input);
        QCOMPARE(service->loadRemoteDefaultWorkspace().has_value(), kept);
        if (kept)
            QCOMPARE(*service->loadRemoteDefaultWorkspace(), stored);
    }

    void notionTokenIsSealedAtRest()
    {
        auto service = makeService();
        QVERIFY(service->saveNotionToken(QStringLiteral("  secret_abc  ")));
        // Reads the stored text directly, without the unsealing that loadNotionToken() does.
        const QString raw = *service->prefs().getString(QStringLiteral("zarvo_notion_token"));
        QVERIFY(raw.startsWith(QLatin1String(StorageService::kSealedPrefix)));
        QVERIFY(!raw.contains(QStringLiteral("secret_abc")));
        QCOMPARE(service->loadNotionToken(), std::optional<QString>(QStringLiteral("secret_abc")));

        // Blank input counts as a successful save although nothing is stored: it clears the token.
        QVERIFY(service->saveNotionToken(QStringLiteral("   ")));
        QVERIFY(!service->prefs().contains(QStringLiteral("zarvo_notion_token")));
    }

    void plainNotionTokenFromEarlierInstallIsRead()
    {
        auto service = makeService();
        // A value without the sealed prefix is returned as it stands, so tokens stored in plain
        // text stay usable.
        service->prefs().setString(QStringLiteral("zarvo_notion_token"), QStringLiteral("plain_token"));
        QCOMPARE(service->loadNotionToken(), std::optional<QString>(QStringLiteral("plain_token")));
    }

    void notionTokenNeverStoredInClearWithoutProtection()
    {
        // Declared before the service, so it is destroyed after it and the raw pointer stays
        // valid.
        RefusingProtection refusing;
        auto service = makeService(&refusing);
        // When sealing is refused, the save reports false and leaves no key, rather than falling
        // back to plain text.
        QVERIFY(!service->saveNotionToken(QStringLiteral("secret_abc")));
        QVERIFY(!service->prefs().contains(QStringLiteral("zarvo_notion_token")));
    }

    void dirtyIdsAndBaseline_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("texts") << QStringLiteral("[\"1\",\"2\"]") << QStringList{QStringLiteral("1"), QStringLiteral("2")};
        // JSON numbers become ids in whole-number form; the long one would match no page if it
        // were printed with an exponent.
        QTest::newRow("numbers as text") << QStringLiteral("[1700000000000, 2]")
                                         << QStringList{QStringLiteral("1700000000000"), QStringLiteral("2")};
        QTest::newRow("not a list") << QStringLiteral("{\"a\":1}") << QStringList{};
        // Text that cannot be parsed gives an empty list, not an exception, and so does valid JSON
        // of the wrong shape.
        QTest::newRow("garbage") << QStringLiteral("[1,") << QStringList{};
    }

    void dirtyIdsAndBaseline()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        auto service = makeService();
        service->prefs().setString(QStringLiteral("zarvo_dirty_page_ids"), stored);
        QCOMPARE(service->loadDirtyPageIds(), ids);
    }

    void emptyDirtyListRemovesKey()
    {
        auto service = makeService();
        service->saveDirtyPageIds({QStringLiteral("1")});
        QVERIFY(service->prefs().contains(QStringLiteral("zarvo_dirty_page_ids")));
        // Saving an empty list removes the key instead of storing "[]".
        service->saveDirtyPageIds({});
        QVERIFY(!service->prefs().contains(QStringLiteral("zarvo_dirty_page_ids")));
        QVERIFY(service->loadDirtyPageIds().isEmpty());
    }

    void baselineRejectsNonTextValues()
    {
        auto service = makeService();
        service->saveSyncedPageBaseline({{QStringLiteral("1"), QStringLiteral("memo")}});
        QCOMPARE(service->loadSyncedPageBaseline().value(QStringLiteral("1")), QStringLiteral("memo"));
        // One non-text value discards the whole baseline: entry "1" is valid here, yet it is
        // dropped together with entry "2".
        service->prefs().setString(QStringLiteral("zarvo_synced_page_baseline"), QStringLiteral("{\"1\":\"a\",\"2\":3}"));
        QVERIFY(service->loadSyncedPageBaseline().isEmpty());
    }

    void dateTimesRoundTripAndRejectGarbage()
    {
        auto service = makeService();
        service->saveLastActive();
        QVERIFY(service->loadLastActive().has_value());
        service->prefs().setString(QStringLiteral("zarvo_last_active"), QStringLiteral("yesterday"));
        QVERIFY(!service->loadLastActive());
        // A date without a time is accepted too, unlike the word tried above.
        service->prefs().setString(QStringLiteral("zarvo_notion_last_check"), QStringLiteral("2026-12-14"));
        QCOMPARE(service->loadNotionLastCheck()->date(), QDate(2026, 12, 14));
        // Saving no value deletes the key, so the next load finds nothing.
        service->saveNotionLastCheck(std::nullopt);
        QVERIFY(!service->prefs().contains(QStringLiteral("zarvo_notion_last_check")));
    }

    void useBeforeInitFails()
    {
        StorageService service;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, service.loadLocale());
        auto store = std::make_unique<PreferenceStore>(storePath());
        service.initWith(std::move(store), &_protection);
        // A second initWith() throws as well, so a running service cannot have its store swapped.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, service.initWith(std::make_unique<PreferenceStore>(storePath()), &_protection));
    }
};

QTEST_GUILESS_MAIN(TestStorageService)
#include "test_storage_service.moc"
