/*
 * Checks the store that keeps copies of attached files and lists them in a JSON manifest, from the
 * single entry (type, size label, JSON form) up to the folder on disk. Each test gets a fresh
 * temporary root through AppPaths, so store, manifest and sources lie in a folder of its own.
 * Tests that depend on time replace the source of Clock, since ids, save times and the age of
 * unlisted copies are all measured with it. A second FileStorageService on the same folder plays
 * the next start of the app and sees only what reached the disk.
 */
#include "models/saved_file.h"
#include "services/files/file_storage_service.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Creates or overwrites the file; the bytes are flushed when the QFile goes out of scope. A failed
// QVERIFY marks the test as failed but returns only from this helper, so the caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with empty bytes cannot tell a
// missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFileStorageService : public QObject
{
    Q_OBJECT

private:
    // Replaced in init(), which also deletes the folder of the test before.
    std::unique_ptr<QTemporaryDir> _root;

    // Worked out at each call because the root changes with every test; a stored path would point
    // into an earlier folder.
    QString storeDir() const { return AppPaths::documentsDir() + QStringLiteral("/Zarvo/files"); }
    QString manifest() const { return storeDir() + QStringLiteral("/.manifest.json"); }
    // Makes a file for the user to attach, in src/ and so outside the store. The same name twice
    // overwrites the first file, so a test that needs two sources of one name must place the
    // second elsewhere.
    QString source(const QString &name, const QByteArray &bytes = "data")
    {
        const QString dir = _root->filePath(QStringLiteral("src"));
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    // Runs before every test and every data row. The root must be set before a store is made or a
    // path asked for.
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        AppPaths::setRootForTests(_root->path());
    }
    // Also drops a clock source that refers to local variables of the test that just ended.
    void cleanup()
    {
        AppPaths::setRootForTests(QString());
        Clock::setSource({});
    }

    // The type follows the text after the last dot, in any letter case; no extension, an empty one
    // or an unknown one gives application/octet-stream.
    void mimeType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("upper-case pdf, dots") << "Report.final.PDF" << "application/pdf";
        QTest::newRow("jpeg") << "a.jpeg" << "image/jpeg";
        QTest::newRow("jpg") << "a.JpG" << "image/jpeg";
        QTest::newRow("docx") << "x.docx" << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("csv") << "t.csv" << "text/csv";
        QTest::newRow("no dot") << "README" << "application/octet-stream";
        QTest::newRow("trailing dot") << "a." << "application/octet-stream";
        QTest::newRow("unknown") << "a.zip" << "application/octet-stream";
        // A name that is nothing but an extension still counts as having one.
        QTest::newRow("dot file") << ".png" << "image/png";
    }

    void mimeType()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(SavedFile::mimeTypeFor(name), mime);
    }

    // Below 1024 the bytes are shown whole; from there on the value is divided and shown with one
    // decimal, 1536 / 1024 giving 1.5 KB.
    void sizeLabel_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen before rounding: 1048575 bytes are still under a megabyte, and
        // 1023.999 KB rounds to 1024.0 KB.
        QTest::newRow("just below a megabyte") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    }

    void sizeLabel()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(SavedFile::sizeLabelFor(bytes), label);
    }

    // An entry needs its id and filePath as text. An optional key may be absent or null, but one
    // of the wrong type rejects the whole entry.
    void readsEntries_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("read");
        // Written without the braces, so that a row can append further keys before closing the
        // object.
        const QString base = QStringLiteral("\"id\":\"1\",\"fileName\":\"a.txt\",\"filePath\":\"/x/1_a.txt\"");
        QTest::newRow("minimal") << "{" + base + "}" << true;
        QTest::newRow("no id") << "{\"fileName\":\"a\",\"filePath\":\"p\"}" << false;
        QTest::newRow("numeric id") << "{\"id\":1,\"fileName\":\"a\",\"filePath\":\"p\"}" << false;
        QTest::newRow("no filePath") << "{\"id\":\"1\",\"fileName\":\"a\"}" << false;
        QTest::newRow("size as text") << "{" + base + ",\"fileSize\":\"12\"}" << false;
        QTest::newRow("size as fraction") << "{" + base + ",\"fileSize\":1.5}" << false;
        QTest::newRow("mime as number") << "{" + base + ",\"mimeType\":3}" << false;
        QTest::newRow("savedAt as number") << "{" + base + ",\"savedAt\":3}" << false;
        // Text that is no date does not reject the entry, unlike a number in the same place; the
        // save time becomes the current time.
        QTest::newRow("bad savedAt text") << "{" + base + ",\"savedAt\":\"soon\"}" << true;
        QTest::newRow("source as list") << "{" + base + ",\"sourceDescription\":[]}" << false;
        QTest::newRow("nulls") << "{" + base + ",\"mimeType\":null,\"fileSize\":null,\"sourceDescription\":null}" << true;
    }

    void readsEntries()
    {
        QFETCH(QString, json);
        QFETCH(bool, read);
        const QDateTime now(QDate(2025, 3, 1), QTime(9, 0));
        // The clock is fixed because an entry without a usable savedAt takes the current time,
        // which is compared exactly below.
        Clock::setSource([now] { return now; });
        const auto file = SavedFile::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(file.has_value(), read);
        if (!file)
            return;
        // No accepted row carries a valid optional value, so all of them must end with the same
        // defaults.
        QCOMPARE(file->mimeType, QStringLiteral("application/octet-stream"));
        QCOMPARE(file->fileSize, 0);
        QCOMPARE(file->savedAt, now);
        QVERIFY(!file->sourceDescription);
    }

    // Compares the raw bytes, since a parsed QJsonObject would no longer show the order in which
    // the keys were written.
    void writesEveryKeyInOrder()
    {
        SavedFile f;
        f.id = QStringLiteral("17");
        f.fileName = QStringLiteral("a \"b\".txt");
        f.filePath = QStringLiteral("/s/17_a.txt");
        f.fileSize = 3;
        // The last argument is 20 ms, which must be padded to .020 in the text; written as .20 it
        // would read back as 200 ms.
        f.savedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0, 5, 20));
        const QByteArray text = f.toOrderedJson();
        QCOMPARE(text, QByteArray("{\"id\":\"17\",\"fileName\":\"a \\\"b\\\".txt\",\"filePath\":\"/s/17_a.txt\","
                                  "\"mimeType\":\"application/octet-stream\",\"fileSize\":3,"
                                  "\"savedAt\":\"2025-03-01T09:00:05.020\",\"sourceDescription\":null}"));
        const auto back = SavedFile::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(back);
        QCOMPARE(back->savedAt, f.savedAt);
        QCOMPARE(back->fileName, f.fileName);
    }

    // Follows one file through its whole life: saved, listed, found again by a new store object,
    // and deleted.
    void savesAndDeletes()
    {
        FileStorageService store;
        // 1536 bytes, so that the label below has a decimal to show: 1.5 KB.
        const QString path = source(QStringLiteral("Report.final.PDF"), QByteArray(1536, 'x'));
        const auto saved = store.saveFile(path); // initialises on demand
        QVERIFY(saved);
        QVERIFY(store.isInitialized());
        QCOMPARE(saved->fileName, QStringLiteral("Report.final.PDF"));
        QCOMPARE(saved->filePath, storeDir() + QLatin1Char('/') + saved->id + QStringLiteral("_Report.final.PDF"));
        QCOMPARE(saved->mimeType, QStringLiteral("application/pdf"));
        QVERIFY(saved->isPdf() && !saved->isImage());
        QCOMPARE(saved->sizeLabel(), QStringLiteral("1.5 KB"));
        // The text used when the caller of saveFile() gives no description.
        QCOMPARE(*saved->sourceDescription, QStringLiteral("AI 채팅 첨부"));
        QCOMPARE(readFile(saved->filePath), QByteArray(1536, 'x'));

        const auto second = store.saveFile(source(QStringLiteral("pic.png")));
        QCOMPARE(store.savedFiles().size(), 2);
        QCOMPARE(store.savedFiles().first().id, second->id); // newest first

        // This store reads what the first one wrote, which shows that saveFile() had already put
        // the manifest on disk, newest entry first.
        FileStorageService reopened;
        reopened.init();
        QCOMPARE(reopened.savedFiles().size(), 2);
        QCOMPARE(reopened.savedFiles().last().filePath, saved->filePath);

        QVERIFY(!store.deleteFile(QStringLiteral("nope")));
        QVERIFY(store.deleteFile(saved->id));
        QVERIFY(!QFile::exists(saved->filePath));
        // Only the copy in the store goes; the user's own file stays.
        QVERIFY(QFile::exists(path));
        FileStorageService after;
        after.init();
        QCOMPARE(after.savedFiles().size(), 1);
    }

    // A refused save leaves no entry, and neither it nor init() creates a manifest for an empty
    // list.
    void missingSourceWritesNothing()
    {
        FileStorageService store;
        store.init();
        QVERIFY(!store.saveFile(_root->filePath(QStringLiteral("nothing.txt"))));
        QVERIFY(!store.saveFile(_root->path())); // a folder is no file
        QVERIFY(store.savedFiles().isEmpty());
        QVERIFY(!QFile::exists(manifest()));
    }

    // With the clock standing still both saves fall in the same millisecond, from which ids are
    // made, so the second must move on to another id.
    void sameNameInOneMillisecondKeepsBoth()
    {
        const QDateTime now(QDate(2025, 3, 1), QTime(9, 0));
        Clock::setSource([now] { return now; });
        FileStorageService store;
        store.init();
        const auto a = store.saveFile(source(QStringLiteral("x.txt"), "first"));
        // A second folder is needed: source() would write over the first x.txt.
        const QString other = _root->filePath(QStringLiteral("other"));
        QDir().mkpath(other);
        writeFile(other + QStringLiteral("/x.txt"), "second");
        const auto b = store.saveFile(other + QStringLiteral("/x.txt"));
        QVERIFY(a && b);
        QVERIFY(a->id != b->id);
        QVERIFY(a->filePath != b->filePath);
        QCOMPARE(readFile(a->filePath), QByteArray("first"));
        QCOMPARE(readFile(b->filePath), QByteArray("second"));
    }

    // The id is the clock's time in milliseconds and begins the name of the copy, so with a fixed
    // clock the test can occupy the very name the next save will want.
    void existingCopyIsNeverReplaced()
    {
        const QDateTime now(QDate(2025, 3, 1), QTime(9, 0));
        Clock::setSource([now] { return now; });
        FileStorageService store;
        store.init();
        // A file already sits where the copy would go (left by another run).
        const QString taken = storeDir() + QLatin1Char('/') + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral("_x.txt");
        writeFile(taken, "old");
        const auto saved = store.saveFile(source(QStringLiteral("x.txt"), "new"));
        QVERIFY(saved);
        QCOMPARE(readFile(taken), QByteArray("old"));
        // The number goes between the name and its extension and the id stays in front, giving
        // <id>_x (2).txt.
        QCOMPARE(saved->filePath, storeDir() + QLatin1Char('/') + saved->id + QStringLiteral("_x (2).txt"));
        QCOMPARE(readFile(saved->filePath), QByteArray("new"));
    }

    // The @ in a path marks the store folder. It is filled in by the test, because this slot runs
    // before init() has set the root. The last column tells whether a copy of the manifest must be
    // kept beside it.
    void loadsManifest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("setAside");
        const QByteArray ok1 = "{\"id\":\"1\",\"fileName\":\"a\",\"filePath\":\"@/1_a\"}";
        const QByteArray ok3 = "{\"id\":\"3\",\"fileName\":\"c\",\"filePath\":\"@/3_c\"}";
        const QByteArray gone = "{\"id\":\"2\",\"fileName\":\"b\",\"filePath\":\"@/2_b\"}";
        const QByteArray noPath = "{\"id\":\"2\",\"fileName\":\"b\"}";
        QTest::newRow("all there") << "[" + ok1 + "," + ok3 + "]" << QStringList{"1", "3"} << false;
        // An entry whose file has vanished is left out of the list, but the manifest itself was
        // readable and is not set aside.
        QTest::newRow("a copy is gone") << "[" + ok1 + "," + gone + "," + ok3 + "]" << QStringList{"1", "3"} << false;
        // One unreadable entry is enough to set the manifest aside, while the good entries around
        // it still load.
        QTest::newRow("second lacks filePath") << "[" + ok1 + "," + noPath + "," + ok3 + "]" << QStringList{"1", "3"} << true;
        QTest::newRow("an element is no object") << "[" + ok1 + ",7]" << QStringList{"1"} << true;
        QTest::newRow("not JSON") << QByteArray("[{") << QStringList{} << true;
        // Valid JSON, but the top level must be an array.
        QTest::newRow("an object") << ok1 << QStringList{} << true;
    }

    void loadsManifest()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, ids);
        QFETCH(bool, setAside);
        QDir().mkpath(storeDir());
        // Only entries 1 and 3 get a file, so an entry pointing at 2_b is one whose copy is gone.
        writeFile(storeDir() + QStringLiteral("/1_a"), "a");
        writeFile(storeDir() + QStringLiteral("/3_c"), "c");
        text.replace('@', storeDir().toUtf8());
        writeFile(manifest(), text);

        FileStorageService store;
        store.init();

        QStringList got;
        for (const SavedFile &f : store.savedFiles())
            got << f.id;
        QCOMPARE(got, ids);
        // Loading never rewrites the manifest; a broken one is kept beside it.
        QCOMPARE(readFile(manifest()), text);
        // The name starts with a dot, so without QDir::Hidden the search would find nothing.
        const QStringList aside = QDir(storeDir()).entryList({QStringLiteral(".manifest.json.corrupt-*")},
                                                             QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), setAside ? 1 : 0);
        if (setAside)
            QCOMPARE(readFile(storeDir() + QLatin1Char('/') + aside.first()), text);

        // The next save writes a readable manifest from the list in memory.
        QVERIFY(store.saveFile(source(QStringLiteral("n.txt"))));
        QVERIFY(QJsonDocument::fromJson(readFile(manifest())).isArray());
        // The new entry joins those that were loaded: two ids give three entries, and a manifest
        // that could not be read gives one.
        QCOMPARE(QJsonDocument::fromJson(readFile(manifest())).array().size(), ids.size() + 1);
    }

    // Copies a killed run left just before this start are too young to
    // judge at start-up; they go once their grace time has passed, each at
    // its own time, while a copy saved since and listed stays.
    void youngUnlistedCopiesAreSweptOnceTheirGraceHasPassed()
    {
        // The clock source refers to this variable, so changing it moves the time the store sees.
        QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
        Clock::setSource([&now] { return now; });
        QDir().mkpath(storeDir());
        const QString younger = storeDir() + QStringLiteral("/1765700000002_b.png");
        const QString older = storeDir() + QStringLiteral("/1765700000001_a.png");
        // The ages lie 30 seconds apart, so the two copies come due at different times and the
        // sweep has to be armed twice.
        for (const auto &[path, ageSeconds] : {std::pair{older, 40}, std::pair{younger, 10}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            QVERIFY(f.flush());
            QVERIFY(f.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
        // An empty but readable list: without a manifest the store would not judge the copies at
        // all.
        writeFile(manifest(), "[]");

        FileStorageService store;
        store.init();
        QVERIFY(QFile::exists(older));
        QVERIFY(QFile::exists(younger));
        QTimer *sweep = store.orphanSweepTimer();
        QVERIFY(sweep);
        QVERIFY(sweep->isActive());
        // The timer is set for the copy that comes due first. It is 40 s old, so the grace time
        // less 40 s remains.
        QCOMPARE(sweep->interval(), int(FileStorageService::kOrphanGraceMs - 40'000));
        const std::optional<SavedFile> kept = store.saveFile(source(QStringLiteral("kept.txt")));
        QVERIFY(kept);

        // The older copy's time is up: it goes, and the sweep waits for the other.
        now = now.addMSecs(sweep->interval());
        QSignalSpy fired(sweep, &QTimer::timeout);
        // Fires at the next turn of the event loop instead of after the real wait; the store
        // judges by the clock moved above.
        sweep->start(0);
        QVERIFY(fired.wait());
        QVERIFY(!QFile::exists(older));
        QVERIFY(QFile::exists(younger));
        QVERIFY(sweep->isActive());
        // The younger copy was 10 s old when the older was 40 s, so 40 - 10 = 30 s are left.
        QCOMPARE(sweep->interval(), 30'000);

        now = now.addMSecs(sweep->interval());
        sweep->start(0);
        QVERIFY(fired.wait());
        QVERIFY(!QFile::exists(younger));
        QVERIFY(QFile::exists(kept->filePath));
        // Nothing young and unlisted remains, so the timer is not armed again.
        QVERIFY(!sweep->isActive());
    }

    // A file is removed only when it is old enough and the manifest could be read in full; each of
    // the other rows breaks one of these conditions.
    void unlistedCopiesAreRemovedOnceSettled_data()
    {
        QTest::addColumn<QByteArray>("manifest"); // empty: no manifest file
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        const QByteArray listed = "[{\"id\":\"1\",\"fileName\":\"a\",\"filePath\":\"@/1_a\"}]";
        QTest::newRow("settled orphan") << listed << 120 << true;
        QTest::newRow("a save may still own it") << listed << 30 << false;
        QTest::newRow("no manifest to judge by") << QByteArray() << 120 << false;
        QTest::newRow("unreadable manifest") << QByteArray("[{") << 120 << false;
        // Cutting off the closing bracket and adding ,7] leaves an array with one element that is
        // no object. The orphan stays, as the unreadable element might have been its entry.
        QTest::newRow("manifest with an unreadable entry") << listed.chopped(1) + ",7]" << 120 << false;
    }

    void unlistedCopiesAreRemovedOnceSettled()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
        Clock::setSource([now] { return now; });
        QDir().mkpath(storeDir());
        // Besides copies: what a manifest write killed midway leaves (where
        // the file system has no unnamed temporary files), and a broken
        // manifest kept aside earlier, which is the user's to judge.
        const QStringList names{QStringLiteral("1_a"), QStringLiteral("1700000000000_report.pdf"),
                                QStringLiteral("notes.txt"), QStringLiteral(".manifest.json.Ab12Cd"),
                                QStringLiteral(".manifest.json.corrupt-1765600000000")};
        // All files get the same age, so what stays or goes depends on the name and the manifest.
        for (const QString &name : names) {
            QFile f(storeDir() + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            QVERIFY(f.flush()); // a later write would stamp the time again
            QVERIFY(f.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
        // The fetched text hides the method of the same name, hence this-> for the path. The row
        // with empty text leaves the manifest out.
        if (!manifest.isEmpty())
            writeFile(this->manifest(), manifest.replace('@', storeDir().toUtf8()));

        FileStorageService store;
        store.init();
        // The listed copy and a file that is no copy of ours always stay.
        QVERIFY(QFile::exists(storeDir() + QStringLiteral("/1_a")));
        QVERIFY(QFile::exists(storeDir() + QStringLiteral("/notes.txt")));
        QCOMPARE(QFile::exists(storeDir() + QStringLiteral("/1700000000000_report.pdf")), !removed);
        QCOMPARE(QFile::exists(storeDir() + QStringLiteral("/.manifest.json.Ab12Cd")), !removed);
        QVERIFY(QFile::exists(storeDir() + QStringLiteral("/.manifest.json.corrupt-1765600000000")));
    }

    // With umask 022 new files and folders would be readable by everyone, so the strict modes
    // checked below must be set by the app. The mask belongs to the whole process and is put back
    // on every way out.
    void foldersAndFilesAreTheUsersAlone()
    {
        const mode_t previous = umask(022);
        const auto restore = qScopeGuard([previous] { umask(previous); });
        // An earlier run left the store folder open.
        QDir().mkpath(storeDir());
        // Opens a folder that already exists, so the store has to tighten it and not merely create
        // it with the right mode.
        QFile::setPermissions(storeDir(), QFile::permissions(storeDir()) | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther);
        FileStorageService store;
        const auto saved = store.saveFile(source(QStringLiteral("id card.png")));
        QVERIFY(saved);

        // Qt reports the rights of the running user beside those of the owner, so both are listed.
        // The comparison is for equality: one extra bit for group or others fails it.
        constexpr auto dirMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        constexpr auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                  | QFileDevice::WriteUser;
        for (const QString &dir : {AppPaths::appSupportDir(), AppPaths::zarvoDocumentsDir(), storeDir()})
            QVERIFY2(QFile::permissions(dir) == dirMode, qPrintable(dir));
        for (const QString &file : {saved->filePath, manifest()})
            QVERIFY2(QFile::permissions(file) == fileMode, qPrintable(file));
    }

    // The manifest is plain text on disk and may name any path. Here it names an existing file in
    // src/, outside the store.
    void deleteNeverReachesOutsideTheStore()
    {
        QDir().mkpath(storeDir());
        const QString outside = source(QStringLiteral("precious.txt"), "keep");
        QJsonArray list{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                    {QStringLiteral("fileName"), QStringLiteral("precious.txt")},
                                    {QStringLiteral("filePath"), outside}}};
        writeFile(manifest(), QJsonDocument(list).toJson());
        FileStorageService store;
        store.init();
        QCOMPARE(store.savedFiles().size(), 1);
        // The call succeeds and the entry goes, while the file it pointed to is left alone.
        QVERIFY(store.deleteFile(QStringLiteral("1")));
        QVERIFY(QFile::exists(outside));
        QVERIFY(store.savedFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileStorageService)
#include "test_file_storage_service.moc"
