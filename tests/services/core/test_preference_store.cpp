#include "services/core/preference_database.h"
#include "test_paths.h"
#include "services/core/preference_store.h"
#include "permissions_bind.h"
#include "stored_prefs.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QJsonObject readJsonFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// What a reader sees through each typed call: the store keeps values, not
// their bytes, so "the same values" means the same answers.
QString answers(const PreferenceStore &store, const QString &key)
{
    const auto show = [](const auto &v) { return v ? QVariant::fromValue(*v).toString() : QStringLiteral("-"); };
    return QStringLiteral("s=%1 b=%2 i=%3 d=%4 l=%5 v=%6")
        .arg(show(store.getString(key)), show(store.getBool(key)), show(store.getInt(key)), show(store.getDouble(key)),
             store.getStringList(key) ? store.getStringList(key)->join(u'|') : QStringLiteral("-"),
             QString::fromUtf8(QJsonDocument(QJsonArray{PreferenceDatabase::toJsonValue(store.value(key))}).toJson(QJsonDocument::Compact)));
}

// The long text the writer tool writes in round i (the same function stands there).
QString longText(qint64 i)
{
    QString text(40'000, QLatin1Char('a'));
    for (qsizetype p = 0; p < text.size(); p += 97)
        text[p] = QChar(u'가' + char16_t((p / 97 + i) % 50));
    text[20'000] = QChar(u'0' + char16_t(i % 10));
    return text + QStringLiteral("#") + QString::number(i);
}

// Piece ids of a key and their sizes in bytes, read straight from the file.
QHash<qint64, qint64> pieceSizes(const QString &dbPath, const QString &key)
{
    QHash<qint64, qint64> ids;
    const QString name = QStringLiteral("pieces-probe");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT id, length(data) FROM pieces WHERE key = ?"));
            q.addBindValue(key);
            q.exec();
            while (q.next())
                ids.insert(q.value(0).toLongLong(), q.value(1).toLongLong());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ids;
}

} // namespace

class TestPreferenceStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;

    QString path(const QString &name) const { return _dir->filePath(name); }

private Q_SLOTS:
    void init() { _dir = std::make_unique<QTemporaryDir>(); }

    // The first start imports the old file: every key reads the same through
    // every call, set-aside keys included, before and after a restart; the
    // old file is kept as ".imported" and is not read again.
    void oldFileIsImportedWithTheSameValues()
    {
        const QString legacy = path(QStringLiteral("preferences.json"));
        QVERIFY(QFile::copy(TestPaths::fixtures() + QStringLiteral("/preferences_old.json"), legacy));
        const QJsonObject old = readJsonFile(legacy);
        QVERIFY(old.size() > 20);

        // The old store's reading of the file: the reference answers.
        QVariantMap reference;
        for (auto it = old.begin(); it != old.end(); ++it)
            reference.insert(it.key(), PreferenceDatabase::fromJsonValue(it.value()));
        QStringList before;
        {
            PreferenceStore store(path(QStringLiteral("preferences.db")));
            QVERIFY(store.load());
            const QStringList keys = store.keys();
            const QStringList oldKeys = old.keys();
            QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(oldKeys.begin(), oldKeys.end()));
            for (const QString &key : old.keys()) {
                QCOMPARE(store.value(key), reference.value(key));
                before << answers(store, key);
            }
            QVERIFY(store.contains(QStringLiteral("zarvo_pages_u8f3c1a2b.corrupt-1765600000000")));
        }
        QVERIFY(!QFile::exists(legacy));
        QVERIFY(QFile::exists(legacy + QStringLiteral(".imported")));

        // An old file that appears again (an older version ran) is not read
        // over the database.
        QFile again(legacy);
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.write(R"({"zarvo_locale":"en"})");
        again.close();
        PreferenceStore reopened(path(QStringLiteral("preferences.db")));
        QVERIFY(reopened.load());
        QStringList after;
        for (const QString &key : old.keys())
            after << answers(reopened, key);
        QCOMPARE(after, before);
        QCOMPARE(reopened.getString(QStringLiteral("zarvo_locale")), std::optional<QString>(QStringLiteral("ko")));
    }

    // The kept old file holds no credential, whether the import just made
    // it or an earlier version kept it with them: the developer password,
    // the vault's entries and cloud key and the service tokens are gone from
    // its bytes (what `strings` would find), the rest stays readable, and the
    // database still has every value.
    void keptOldFileHoldsNoSecret_data()
    {
        QTest::addColumn<bool>("keptByEarlierVersion");
        QTest::newRow("kept by this import") << false;
        QTest::newRow("kept by an earlier version") << true;
    }

    void keptOldFileHoldsNoSecret()
    {
        QFETCH(bool, keptByEarlierVersion);
        const QString devPassword = QStringLiteral("Dev-Clear-7731");
        const QString vaultUser = QStringLiteral("vault.user.5521@example.com");
        const QString vaultPassword = QStringLiteral("Vault-Clear-\u2603-8812");
        const QString koreanPassword = QStringLiteral("비밀번호금고열쇠");
        const QJsonArray vault{QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")},
                                           {QStringLiteral("service"), QStringLiteral("bank.example")},
                                           {QStringLiteral("username"), vaultUser},
                                           {QStringLiteral("password"), vaultPassword}},
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("e2")},
                                           {QStringLiteral("service"), QStringLiteral("mail")},
                                           {QStringLiteral("username"), QStringLiteral("someone")},
                                           {QStringLiteral("password"), koreanPassword}}};
        const QMap<QString, QString> secrets{
            {QStringLiteral("zarvo_developer_password"), devPassword},
            {QStringLiteral("zarvo_credentials_v1"), QString::fromUtf8(QJsonDocument(vault).toJson(QJsonDocument::Compact))},
            {QStringLiteral("zarvo_credentials_v1_dpapi"), QStringLiteral("sealed-vault-blob-6620")},
            {QStringLiteral("zarvo_vault_cloud_key_v1"), QStringLiteral("cloud-key-blob-4410")},
            {QStringLiteral("zarvo_notion_token"), QStringLiteral("secret_notion_9931")},
            {QStringLiteral("zarvo_slack_app_token"), QStringLiteral("xapp-1-slack-7781")},
            {QStringLiteral("zarvo_slack_bot_token"), QStringLiteral("xoxb-slack-7782")},
            {QStringLiteral("zarvo_outlook_access_token"), QStringLiteral("outlook-access-3310")},
            {QStringLiteral("zarvo_outlook_refresh_token"), QStringLiteral("outlook-refresh-3311")},
        };
        QJsonObject old{{QStringLiteral("zarvo_locale"), QStringLiteral("ko")},
                        {QStringLiteral("zarvo_memo_text"), QStringLiteral("회의 준비 12/16")},
                        {QStringLiteral("zarvo_window_width"), 1280}};
        for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
            old.insert(it.key(), it.value());
        const QByteArray oldBytes = QJsonDocument(old).toJson(QJsonDocument::Indented);

        const QString legacy = path(QStringLiteral("preferences.json"));
        const QString kept = legacy + QStringLiteral(".imported");
        const auto writeFile = [](const QString &to, const QByteArray &bytes) {
            QFile f(to);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        if (keptByEarlierVersion) {
            // The database of an earlier start, which imported and kept the
            // file whole.
            PreferenceDatabase db(path(QStringLiteral("preferences.db")));
            QVERIFY(db.open());
            PreferenceChanges changes;
            for (auto it = old.begin(); it != old.end(); ++it)
                changes.insert(it.key(), PreferenceDatabase::fromJsonValue(it.value()));
            QVERIFY(db.writeWithMeta(changes, QStringLiteral("legacy_imported"), QStringLiteral("1")));
            QVERIFY(writeFile(kept, oldBytes));
        } else {
            QVERIFY(writeFile(legacy, oldBytes));
        }

        {
            PreferenceStore store(path(QStringLiteral("preferences.db")));
            QVERIFY(store.load());
            for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
                QCOMPARE(store.getString(it.key()), std::optional<QString>(it.value()));
        }
        QVERIFY(!QFile::exists(legacy));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const QStringList values{devPassword, vaultUser, vaultPassword, koreanPassword,
                                 QStringLiteral("sealed-vault-blob-6620"), QStringLiteral("cloud-key-blob-4410"),
                                 QStringLiteral("secret_notion_9931"), QStringLiteral("xapp-1-slack-7781"),
                                 QStringLiteral("xoxb-slack-7782"), QStringLiteral("outlook-access-3310"),
                                 QStringLiteral("outlook-refresh-3311")};
        for (const QString &value : values) {
            QVERIFY2(!bytes.contains(value.toUtf8()), qPrintable(value));
            // Also as JSON would escape it inside a nested text.
            const QByteArray escaped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            QVERIFY2(!bytes.contains(escaped.mid(2, escaped.size() - 4)), qPrintable(value));
        }
        // What is left is still the old file's readable rest.
        const QJsonObject rest = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(rest.value(QStringLiteral("zarvo_locale")).toString(), QStringLiteral("ko"));
        QCOMPARE(rest.value(QStringLiteral("zarvo_memo_text")).toString(), QStringLiteral("회의 준비 12/16"));
        for (auto it = secrets.cbegin(); it != secrets.cend(); ++it)
            QVERIFY(!rest.contains(it.key()));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0077, 0u);

        // The credentials leave the copy only, never the database.
        PreferenceStore again(path(QStringLiteral("preferences.db")));
        QVERIFY(again.load());
        QCOMPARE(again.getString(QStringLiteral("zarvo_developer_password")), std::optional<QString>(devPassword));
    }

    // The export is the old file's form: importing it gives the same store.
    void exportRoundTrips()
    {
        PreferenceStore store(path(QStringLiteral("a.db")));
        QVERIFY(store.load());
        store.setString(QStringLiteral("text"), QStringLiteral("한글 \"quoted\""));
        store.setString(QStringLiteral("long"), longText(3));
        store.setBool(QStringLiteral("flag"), true);
        store.setInt(QStringLiteral("ms"), 1765700000123LL);
        store.setDouble(QStringLiteral("zoom"), 1.25);
        store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QString()});
        const QString exported = path(QStringLiteral("b.json"));
        QVERIFY(store.exportJson(exported));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(exported).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        PreferenceStore imported(exported);
        QVERIFY(imported.load());
        for (const QString &key : store.keys())
            QCOMPARE(answers(imported, key), answers(store, key));
    }

    // Long texts, in pieces, come back unit for unit, whatever they hold;
    // one that shrinks or goes leaves no pieces behind.
    void longTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QString pairs;
        for (int i = 0; i < 12'000; ++i)
            pairs += QStringLiteral("😀");
        QString lone = longText(1);
        lone[1024] = QChar(0xD83D); // a lone high surrogate, as a broken paste leaves it
        lone[9000] = QChar(0xDE00);
        QString repeats;
        for (int i = 0; i < 40; ++i)
            repeats += QString(1024, QLatin1Char('x')); // the same piece many times
        QTest::newRow("surrogate pairs") << pairs;
        QTest::newRow("lone surrogates") << lone;
        QTest::newRow("repeated pieces") << repeats;
        QTest::newRow("just over the threshold") << QString(PreferenceDatabase::kPieceThreshold + 1, QChar(u'한'));
    }

    void longTextsRoundTrip()
    {
        QFETCH(QString, text);
        const QString db = path(QStringLiteral("long.db"));
        {
            PreferenceStore store(db);
            QVERIFY(store.load());
            store.setString(QStringLiteral("page"), text);
            store.setString(QStringLiteral("gone"), text);
            QVERIFY(store.waitForWrites());
        }
        {
            PreferenceStore store(db);
            QVERIFY(store.load());
            QCOMPARE(store.getString(QStringLiteral("page")), std::optional<QString>(text));
            QCOMPARE(store.getString(QStringLiteral("gone")), std::optional<QString>(text));
            store.setString(QStringLiteral("page"), QStringLiteral("short now"));
            store.remove(QStringLiteral("gone"));
        }
        QVERIFY(pieceSizes(db, QStringLiteral("page")).isEmpty());
        QVERIFY(pieceSizes(db, QStringLiteral("gone")).isEmpty());
        PreferenceStore store(db);
        QVERIFY(store.load());
        QCOMPARE(store.getString(QStringLiteral("page")), std::optional<QString>(QStringLiteral("short now")));
        QVERIFY(!store.contains(QStringLiteral("gone")));
    }

    // A keystroke in a long page rewrites the piece around it, not the page.
    void anEditRewritesOnePiece_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("typed");
        QTest::newRow("typed in the middle") << 1'000'000 << QStringLiteral("k");
        QTest::newRow("typed at the start") << 0 << QStringLiteral("k");
        QTest::newRow("appended") << -1 << QStringLiteral("new line\n");
        QTest::newRow("a paste") << 500'000 << QString(3000, QLatin1Char('p'));
    }

    void anEditRewritesOnePiece()
    {
        QFETCH(int, at);
        QFETCH(QString, typed);
        QString pages;
        for (int line = 0; pages.size() < 2'000'000; ++line)
            pages += QStringLiteral("line %1 of a page, 회의 %2\\n").arg(line).arg(line * 7);
        const QString db = path(QStringLiteral("pages.db"));
        PreferenceStore store(db);
        QVERIFY(store.load());
        store.setString(QStringLiteral("zarvo_pages"), pages);
        QVERIFY(store.waitForWrites());
        const QHash<qint64, qint64> before = pieceSizes(db, QStringLiteral("zarvo_pages"));
        QVERIFY(before.size() > 100);

        pages.insert(at < 0 ? pages.size() : at, typed);
        store.setString(QStringLiteral("zarvo_pages"), pages);
        QVERIFY(store.waitForWrites());
        const QHash<qint64, qint64> after = pieceSizes(db, QStringLiteral("zarvo_pages"));
        qint64 written = 0;
        qint64 total = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            total += *it;
            written += before.contains(it.key()) ? 0 : *it;
        }
        // A few pieces around the edit (a cut point the edit moved can shift
        // one or two more), never a noticeable share of the page.
        QVERIFY(written > 0);
        QVERIFY2(written <= 4 * 2 * 16 * 1024 && written * 20 < total,
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(written).arg(total)));
        qsizetype dropped = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            dropped += after.contains(it.key()) ? 0 : 1;
        QVERIFY2(dropped <= 4, qPrintable(QString::number(dropped)));

        PreferenceStore reread(db);
        QVERIFY(reread.load());
        QCOMPARE(reread.getString(QStringLiteral("zarvo_pages")), std::optional<QString>(pages));
    }

    // The UI thread never waits: a flush hands over and returns while the
    // writer may still be writing; the destructor drains what was handed over.
    void destructorWritesWhatWasHandedOver()
    {
        const QString db = path(QStringLiteral("drain.db"));
        {
            PreferenceStore store(db);
            QVERIFY(store.load());
            for (int i = 0; i < 200; ++i) {
                store.setString(QStringLiteral("k%1").arg(i % 20), longText(i));
                store.flush();
            }
            QVERIFY(!store.hasPendingWrite());
        }
        PreferenceStore store(db);
        QVERIFY(store.load());
        for (int i = 180; i < 200; ++i)
            QCOMPARE(store.getString(QStringLiteral("k%1").arg(i % 20)), std::optional<QString>(longText(i)));
    }

    // A file that is no database is kept aside byte for byte, never written
    // over, and the store starts again.
    void brokenDatabaseIsSetAside()
    {
        const QString db = path(QStringLiteral("broken.db"));
        const QByteArray garbage(8192, 'z');
        {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        PreferenceStore store(db);
        QVERIFY(store.load());
        store.setBool(QStringLiteral("zarvo_theme_dark"), true);
        QVERIFY(store.waitForWrites());
        const QStringList aside = QDir(_dir->path()).entryList({QStringLiteral("broken.db.corrupt-*")});
        QCOMPARE(aside.size(), 1);
        QFile f(path(aside.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
        // The user hears where the data went, once.
        const QList<PreferenceStore::LoadNotice> expected{
            {PreferenceStore::LoadNotice::Kind::databaseSetAside, path(aside.first()), QString()}};
        QCOMPARE(store.takeLoadNotices(), expected);
        QVERIFY(store.takeLoadNotices().isEmpty());
        PreferenceStore again(db);
        QVERIFY(again.load());
        QVERIFY(again.takeLoadNotices().isEmpty());
        QCOMPARE(again.getBool(QStringLiteral("zarvo_theme_dark")), std::optional<bool>(true));
    }

    // The store's file replaced while the app runs (written over with
    // something else, another file moved over it, or removed): the next
    // write finds it, keeps what stands there aside, says so once, and
    // writes every value held in memory to a new file; nothing is lost.
    void storeReplacedWhileRunningIsNoticedAndWrittenAnew_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("written over") << "written over";
        QTest::newRow("another file moved over it") << "moved over";
        QTest::newRow("removed") << "removed";
    }

    void storeReplacedWhileRunningIsNoticedAndWrittenAnew()
    {
        QFETCH(QString, how);
        const QString db = path(QStringLiteral("prefs.db"));
        const QByteArray garbage(8192, 'z');
        QString longText;
        for (int i = 0; i < 3000; ++i)
            longText += QStringLiteral("line %1 of a long page\n").arg(i);
        {
            PreferenceStore store(db);
            QVERIFY(store.load());
            store.setString(QStringLiteral("zarvo_pages"), longText);
            store.setInt(QStringLiteral("zarvo_synced_version"), 16);
            QVERIFY(store.waitForWrites());
            QSignalSpy renewed(&store, &PreferenceStore::renewedWhileRunning);

            if (how == QLatin1String("written over")) {
                QFile f(db);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QCOMPARE(f.write(garbage), qint64(garbage.size()));
            } else if (how == QLatin1String("moved over")) {
                const QString other = path(QStringLiteral("other"));
                QFile f(other);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(garbage);
                f.close();
                QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(db).constData()) == 0);
            } else {
                QVERIFY(QFile::remove(db));
            }
            store.setBool(QStringLiteral("zarvo_theme_dark"), true);
            store.waitForWrites();
            QTRY_COMPARE(renewed.size(), 1);
            const QString aside = renewed.first().first().toString();
            if (how == QLatin1String("removed")) {
                QVERIFY(aside.isEmpty());
            } else {
                // Another file is kept as it was found; the store's own file
                // written over is kept with what its closing added.
                QFile kept(aside);
                QVERIFY(kept.open(QIODevice::ReadOnly));
                if (how == QLatin1String("moved over"))
                    QCOMPARE(kept.readAll(), garbage);
                QCOMPARE(kept.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});
            }
            QVERIFY(store.waitForWrites());
            QVERIFY(!store.writeProblem());
            QCOMPARE(store.getString(QStringLiteral("zarvo_pages")), std::optional<QString>(longText));
            QCOMPARE(renewed.size(), 1);
        }
        PreferenceStore again(db);
        QVERIFY(again.load());
        QVERIFY(again.takeLoadNotices().isEmpty());
        QCOMPARE(again.getString(QStringLiteral("zarvo_pages")), std::optional<QString>(longText));
        QCOMPARE(again.getInt(QStringLiteral("zarvo_synced_version")), std::optional<qint64>(16));
        QCOMPARE(again.getBool(QStringLiteral("zarvo_theme_dark")), std::optional<bool>(true));
    }

    // A data folder that can be read but not written, after a clean quit
    // (the database alone) and after a crash (its log and shared memory
    // beside it, the last changes only in the log): the user's data are
    // read, nothing in the folder changes, and writes report the folder.
    void readOnlyFolderStillReadsTheData_data()
    {
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<bool>("filesReadOnly");
        QTest::newRow("clean quit") << false << false;
        QTest::newRow("clean quit, read-only files") << false << true;
        // As a read-only mount leaves them: with writable files beside the
        // log, SQLite simply writes into them.
        QTest::newRow("crash, log left, read-only files") << true << true;
    }

    void readOnlyFolderStillReadsTheData()
    {
        QFETCH(bool, crashed);
        QFETCH(bool, filesReadOnly);
        const PermissionsBind bind;
        if (!bind.holds())
            QSKIP("permissions do not bind here");
        const QString folder = path(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(folder));
        const QString db = folder + QStringLiteral("/preferences.db");
        const QString page = longText(7);
        {
            const QString source = path(QStringLiteral("source.db"));
            PreferenceStore store(source);
            QVERIFY(store.load());
            store.setBool(QStringLiteral("zarvo_first_launch_done"), true);
            store.setString(QStringLiteral("zarvo_locale"), QStringLiteral("ko"));
            store.setString(QStringLiteral("zarvo_pages"), page);
            QVERIFY(store.waitForWrites());
            if (crashed) {
                // The writer's connection is still open: the files as a
                // killed process leaves them.
                for (const char *suffix : {"", "-wal", "-shm"})
                    QVERIFY(QFile::copy(source + QLatin1String(suffix), db + QLatin1String(suffix)));
                QVERIFY(QFileInfo(db + QStringLiteral("-wal")).size() > 0);
            }
        }
        if (!crashed) {
            QVERIFY(QFile::copy(path(QStringLiteral("source.db")), db));
            QVERIFY(!QFile::exists(path(QStringLiteral("source.db-wal"))));
        }
        const auto listing = [&] {
            QStringList files;
            for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                files << f.fileName() + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ')
                             + QString::number(f.lastModified().toMSecsSinceEpoch());
            return files;
        };
        const QStringList before = listing();
        if (filesReadOnly) {
            for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
                QVERIFY(QFile::setPermissions(f.filePath(), QFileDevice::ReadOwner));
        }
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            PreferenceStore store(db);
            QVERIFY(!store.load());
            QVERIFY(store.writeProblem().has_value());
            QCOMPARE(store.getBool(QStringLiteral("zarvo_first_launch_done")), std::optional<bool>(true));
            QCOMPARE(store.getString(QStringLiteral("zarvo_locale")), std::optional<QString>(QStringLiteral("ko")));
            QVERIFY(store.getString(QStringLiteral("zarvo_pages")) == std::optional<QString>(page));
            store.setString(QStringLiteral("zarvo_memo_text"), QStringLiteral("session only"));
            QVERIFY(!store.waitForWrites());
            QCOMPARE(store.getString(QStringLiteral("zarvo_memo_text")), std::optional<QString>(QStringLiteral("session only")));
        }
        QCOMPARE(listing(), before);
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
            QVERIFY(QFile::setPermissions(f.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // Writable again: the crash's last changes are still there to keep.
        PreferenceStore store(db);
        QVERIFY(store.load());
        QVERIFY(store.getString(QStringLiteral("zarvo_pages")) == std::optional<QString>(page));
    }

    // An old settings file the user cannot read is not marked imported nor
    // moved: once it can be read, the next start imports it.
    void unreadableOldFileIsImportedOnceReadable()
    {
        const PermissionsBind bind;
        if (!bind.holds())
            QSKIP("permissions do not bind here");
        const QString legacy = path(QStringLiteral("preferences.json"));
        {
            QFile old(legacy);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(R"({"zarvo_locale":"ko","zarvo_first_launch_done":true})");
        }
        QVERIFY(QFile::setPermissions(legacy, QFileDevice::WriteOwner));
        {
            PreferenceStore store(path(QStringLiteral("preferences.db")));
            QVERIFY(store.load());
            QVERIFY(!store.contains(QStringLiteral("zarvo_locale")));
            const auto notices = store.takeLoadNotices();
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().kind, PreferenceStore::LoadNotice::Kind::legacyUnreadable);
            QCOMPARE(notices.first().path, legacy);
            QVERIFY(!notices.first().detail.isEmpty());
            store.setBool(QStringLiteral("zarvo_theme_dark"), true);
            QVERIFY(store.waitForWrites());
        }
        QVERIFY(QFile::exists(legacy));
        QCOMPARE(QDir(_dir->path()).entryList({QStringLiteral("preferences.json*")}), QStringList{QStringLiteral("preferences.json")});

        QVERIFY(QFile::setPermissions(legacy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        PreferenceStore store(path(QStringLiteral("preferences.db")));
        QVERIFY(store.load());
        QVERIFY(store.takeLoadNotices().isEmpty());
        QCOMPARE(store.getString(QStringLiteral("zarvo_locale")), std::optional<QString>(QStringLiteral("ko")));
        QCOMPARE(store.getBool(QStringLiteral("zarvo_first_launch_done")), std::optional<bool>(true));
        QCOMPARE(store.getBool(QStringLiteral("zarvo_theme_dark")), std::optional<bool>(true));
        QVERIFY(!QFile::exists(legacy));
        QVERIFY(QFile::exists(legacy + QStringLiteral(".imported")));
    }

    // An old settings file that is not JSON (or not an object) is kept
    // once, byte for byte, and not found again at the next start.
    void damagedOldFileIsKeptOnce_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"zarvo_locale\": \"ko\",");
        QTest::newRow("a list") << QByteArray("[1, 2]");
    }

    void damagedOldFileIsKeptOnce()
    {
        QFETCH(QByteArray, content);
        const QString legacy = path(QStringLiteral("preferences.json"));
        {
            QFile old(legacy);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(content);
            // As an old settings file often was: readable by everyone.
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ReadOther));
        }
        {
            PreferenceStore store(path(QStringLiteral("preferences.db")));
            QVERIFY(store.load());
            const auto notices = store.takeLoadNotices();
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().kind, PreferenceStore::LoadNotice::Kind::legacyDamaged);
            // The copy kept aside is the user's alone.
            QCOMPARE(QFile::permissions(notices.first().path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
            QVERIFY(notices.first().path.startsWith(legacy + QStringLiteral(".corrupt-")));
        }
        PreferenceStore store(path(QStringLiteral("preferences.db")));
        QVERIFY(store.load());
        QVERIFY(store.takeLoadNotices().isEmpty());
        const QStringList kept = QDir(_dir->path()).entryList({QStringLiteral("preferences.json*")});
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().startsWith(QStringLiteral("preferences.json.corrupt-")));
        QFile f(path(kept.first()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // A store that cannot be written says so once, keeps every value in
    // memory, and still reads what the old file held.
    void unwritableStoreReportsOnceAndKeepsValues_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("database path is a folder") << "folder";
        QTest::newRow("data folder under a file") << "file";
        QTest::newRow("read-only data folder") << "readonly";
    }

    void unwritableStoreReportsOnceAndKeepsValues()
    {
        QFETCH(QString, how);
        const PermissionsBind bind;
        QString dbPath;
        if (how == QLatin1String("folder")) {
            dbPath = path(QStringLiteral("preferences.db"));
            QVERIFY(QDir().mkpath(dbPath));
        } else if (how == QLatin1String("file")) {
            QFile blocker(path(QStringLiteral("support")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            dbPath = path(QStringLiteral("support/preferences.db"));
        } else {
            if (!bind.holds())
                QSKIP("permissions do not bind here");
            const QString folder = path(QStringLiteral("ro"));
            QVERIFY(QDir().mkpath(folder));
            QFile old(folder + QStringLiteral("/preferences.json"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(R"({"zarvo_locale":"ko"})");
            old.close();
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            dbPath = folder + QStringLiteral("/preferences.db");
        }
        PreferenceStore store(dbPath);
        QVERIFY(!store.load());
        QVERIFY(store.writeProblem().has_value());
        if (how == QLatin1String("readonly"))
            QCOMPARE(store.getString(QStringLiteral("zarvo_locale")), std::optional<QString>(QStringLiteral("ko")));
        QSignalSpy failed(&store, &PreferenceStore::writeFailed);
        for (int i = 0; i < 5; ++i) {
            store.setString(QStringLiteral("zarvo_memo_text"), QString::number(i));
            QVERIFY(!store.flush());
            QVERIFY(!store.waitForWrites());
        }
        QCoreApplication::processEvents();
        // Reported at load; nothing more for every failed write after.
        QCOMPARE(failed.count(), 0);
        QCOMPARE(store.getString(QStringLiteral("zarvo_memo_text")), std::optional<QString>(QStringLiteral("4")));
        if (how == QLatin1String("readonly"))
            QFile::setPermissions(QFileInfo(dbPath).absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // SIGKILL at random moments while a writer writes, again and again: each
    // key is left old or new, and the keys of one flush land together.
    void killedWriterLeavesEveryKeyOldOrNew()
    {
        const QString tool = TestPaths::binaryDir() + QStringLiteral("/tests/pref_writer");
        const QString db = path(QStringLiteral("killed.db"));
        qint64 lastSeen = 0;
        int killedWhileWriting = 0;
        for (int round = 0; round < 110; ++round) {
            QProcess writer;
            writer.start(tool, {db});
            QVERIFY(writer.waitForStarted());
            QVERIFY(writer.waitForReadyRead(60'000));
            // A random moment within the next few transactions.
            QTest::qWait(int(QRandomGenerator::global()->bounded(0, 25)));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(60'000));
            killedWhileWriting += writer.exitStatus() == QProcess::CrashExit ? 1 : 0;

            PreferenceStore store(db);
            QVERIFY2(store.load(), qPrintable(store.writeProblem().value_or(QString())));
            const auto counter = store.getInt(QStringLiteral("counter"));
            if (!counter)
                continue; // killed before the first commit
            QVERIFY(*counter >= lastSeen);
            lastSeen = *counter;
            QCOMPARE(store.getString(QStringLiteral("zarvo_memo_text")),
                     std::optional<QString>(QStringLiteral("memo ") + QString::number(*counter)));
            const auto pages = store.getString(QStringLiteral("zarvo_pages"));
            QVERIFY(pages.has_value());
            QVERIFY2(*pages == longText(*counter), qPrintable(QStringLiteral("round %1, counter %2").arg(round).arg(*counter)));
        }
        QCOMPARE(killedWhileWriting, 110);
        QVERIFY(lastSeen > 0);
    }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "test_preference_store.moc"
