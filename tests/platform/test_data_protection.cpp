/*
 * Seals secrets under a key and opens them again, checking that damaged blobs, blobs sealed under
 * another key and calls made before the key is ready are all refused. Each test works in its own
 * temporary app folder, so the key file it finds there is one it made itself. A store has to pass
 * ensureReady before protect and unprotect give results. The later tests cover where the key
 * lives: the key file's mode and size, a retry after a failure, and the choice between file and
 * keyring.
 */
#include "platform/sodium_data_protection.h"
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>

using Store = SodiumDataProtection::KeyStore;

class TestDataProtection : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can put a new folder in place for every test function and data
    // row.
    std::unique_ptr<QTemporaryDir> _root;

    // Runs the event loop until the coroutine ends, so the tests can stay plain synchronous
    // functions.
    static bool ready(SodiumDataProtection &dp) { return QCoro::waitFor(dp.ensureReady()); }

    // A failed check returns from this helper only: the test is marked as failed, but its caller
    // goes on.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // A file that cannot be opened reads as empty, just like a file of no bytes.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        _root = std::make_unique<QTemporaryDir>();
        QVERIFY(_root->isValid());
        AppPaths::setRootForTests(_root->path());
    }

    // Runs after a failed test too, and also ends the second root that
    // blobOfAnotherUserKeyIsRefused sets. Resetting the pointer deletes the folder with any key
    // file in it.
    void cleanup()
    {
        AppPaths::setRootForTests(QString());
        _root.reset();
    }

    void nothingWorksBeforeReady()
    {
        SodiumDataProtection dp(Store::FileOnly);
        QVERIFY(!dp.isReady());
        QVERIFY(!dp.protect("secret").has_value());
        // 64 bytes is more than the 44 that come before a blob's text, so the input is not too
        // short to be a blob.
        QVERIFY(!dp.unprotect(QByteArray(64, 'x')).has_value());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("token") << QByteArray("ya29.a0AfH6SMB-refresh-token");
        QTest::newRow("utf-8") << QStringLiteral("노션 토큰 ✓").toUtf8();
        // The length must be given: without it the constructor stops at the first zero byte and
        // the row would be empty.
        QTest::newRow("binary with zero bytes") << QByteArray("\0\1\2\0\xff\xfe", 6);
        // The size is 4194311 bytes, 7 past a round 4 MiB, so the text does not end on a
        // power-of-two boundary. The buffer starts uninitialized and the loop sets each byte: 7,
        // 138, then 269 cut to 13. As 131 is odd, all 256 values occur before the pattern repeats.
        QByteArray large(4 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 131 + 7);
        QTest::newRow("4 MiB") << large;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        SodiumDataProtection dp(Store::FileOnly);
        QVERIFY(ready(dp));
        const auto sealed = dp.protect(plain);
        QVERIFY(sealed.has_value());
        // Every byte array contains the empty one, so this check would fail on the empty row.
        if (!plain.isEmpty())
            QVERIFY(!sealed->contains(plain));
        const auto opened = dp.unprotect(*sealed);
        QVERIFY(opened.has_value());
        QCOMPARE(*opened, plain);
    }

    void sameTextSealsDifferently()
    {
        SodiumDataProtection dp(Store::FileOnly);
        QVERIFY(ready(dp));
        const auto a = dp.protect("same text");
        const auto b = dp.protect("same text");
        // Both results must hold a value before they are dereferenced below.
        QVERIFY(a && b);
        QVERIFY(*a != *b);
        QCOMPARE(*dp.unprotect(*a), QByteArray("same text"));
        QCOMPARE(*dp.unprotect(*b), QByteArray("same text"));
    }

    void damagedBlobIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        // What the number means depends on the damage: an offset for flip and version, the bytes
        // to cut for truncate, the length to keep for keep. Append and plain ignore it.
        QTest::addColumn<int>("at");
        // Blob: 3 magic, 1 version, 24 nonce, 16 MAC, then the text.
        QTest::newRow("magic byte flipped") << "flip" << 0;
        QTest::newRow("foreign version") << "version" << 3;
        // The nonce fills offsets 4 to 27, the MAC 28 to 43, and the text starts at 44, so 10, 30
        // and 50 each hit a different part.
        QTest::newRow("nonce byte flipped") << "flip" << 10;
        QTest::newRow("MAC byte flipped") << "flip" << 30;
        QTest::newRow("ciphertext byte flipped") << "flip" << 50;
        QTest::newRow("last byte cut") << "truncate" << 1;
        // 44 is 3 + 1 + 24 + 16, the length of a blob with empty text. The length alone is
        // therefore plausible, but the MAC belongs to the longer text. The next row is one byte
        // below that minimum.
        QTest::newRow("text cut off, MAC kept") << "keep" << 44;
        QTest::newRow("cut inside the MAC") << "keep" << 43;
        QTest::newRow("header only") << "keep" << 4;
        QTest::newRow("empty") << "keep" << 0;
        QTest::newRow("byte appended") << "append" << 0;
        QTest::newRow("plain text of blob length") << "plain" << 0;
    }

    void damagedBlobIsRefused()
    {
        QFETCH(QString, damage);
        QFETCH(int, at);
        SodiumDataProtection dp(Store::FileOnly);
        QVERIFY(ready(dp));
        // These 35 characters give a blob of 79 bytes, so every offset in the table lies inside
        // it.
        auto sealed = dp.protect("a secret long enough to have a body");
        QVERIFY(sealed);
        // Changes go to a copy, as the sealed original is opened again at the end.
        QByteArray blob = *sealed;
        if (damage == QLatin1String("flip"))
            blob[at] = char(blob[at] ^ 0x01);
        else if (damage == QLatin1String("version"))
            blob[at] = char(0x02);
        else if (damage == QLatin1String("truncate"))
            blob.chop(at);
        else if (damage == QLatin1String("keep"))
            blob.truncate(at);
        else if (damage == QLatin1String("append"))
            blob.append('\0');
        else if (damage == QLatin1String("plain"))
            blob = QByteArray(blob.size(), 'A');
        QVERIFY(!dp.unprotect(blob).has_value());
        // The untouched blob still opens: refusing one blob changes nothing.
        QVERIFY(dp.unprotect(*sealed).has_value());
    }

    void blobOfAnotherUserKeyIsRefused()
    {
        SodiumDataProtection mine(Store::FileOnly);
        QVERIFY(ready(mine));
        const auto sealed = mine.protect("mine");
        QVERIFY(sealed);

        QTemporaryDir otherRoot;
        // The root has to move before the second store gets ready: it then finds no key file and
        // makes a key of its own.
        AppPaths::setRootForTests(otherRoot.path());
        SodiumDataProtection other(Store::FileOnly);
        QVERIFY(ready(other));
        QVERIFY(!other.unprotect(*sealed).has_value());
    }

    void keyFileIsPrivateAndShared()
    {
        // A permissive umask must not widen the file's mode.
        const mode_t oldMask = ::umask(0);
        SodiumDataProtection a(Store::FileOnly);
        // The result is checked only after the mask is put back, since a failed check returns at
        // once and would leave the whole process with a mask of 0.
        const bool aReady = ready(a);
        ::umask(oldMask);
        QVERIFY(aReady);

        const QString keyFile = SodiumDataProtection::keyFilePath();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(qint64(st.st_size), qint64(SodiumDataProtection::kKeyBytes));
        const QByteArray keyBytes = readFile(keyFile);

        const auto sealed = a.protect("shared across instances");
        QVERIFY(sealed);

        SodiumDataProtection b(Store::FileOnly);
        QVERIFY(ready(b));
        const auto opened = b.unprotect(*sealed);
        QVERIFY(opened);
        QCOMPARE(*opened, QByteArray("shared across instances"));
        // The second store loaded the existing key and did not write a new one.
        QCOMPARE(readFile(keyFile), keyBytes);
        // No temporary files are left beside the key.
        QCOMPARE(QDir(AppPaths::appSupportDir()).entryList(QDir::Files), QStringList{QStringLiteral("zarvo_master.key")});
    }

    void wrongSizeKeyFileIsAnErrorAndKept_data()
    {
        QTest::addColumn<int>("size");
        // The sizes lie around the 32 bytes of a proper key, with 31 and 33 as the nearest misses.
        QTest::newRow("empty") << 0;
        QTest::newRow("one short") << 31;
        QTest::newRow("one long") << 33;
        QTest::newRow("double") << 64;
    }

    void wrongSizeKeyFileIsAnErrorAndKept()
    {
        QFETCH(int, size);
        const QString keyFile = SodiumDataProtection::keyFilePath();
        const QByteArray content(size, '\x5a');
        writeFile(keyFile, content);

        SodiumDataProtection dp(Store::FileOnly);
        // Has to be announced before the call that logs it; the test also fails if the message
        // never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[DataProtection\\] key file has %1 bytes").arg(size)));
        QVERIFY(!ready(dp));
        QVERIFY(!dp.isReady());
        QVERIFY(!dp.protect("x").has_value());
        QCOMPARE(readFile(keyFile), content);
    }

    void readinessIsRetriedAfterAFailure()
    {
        const QString keyFile = SodiumDataProtection::keyFilePath();
        writeFile(keyFile, QByteArray(5, 'k'));
        SodiumDataProtection dp(Store::FileOnly);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("key file has 5 bytes")));
        QVERIFY(!ready(dp));

        QVERIFY(QFile::remove(keyFile));
        // The same object is asked again, so an earlier failure must not be remembered. With the
        // bad file gone, a new key can be made.
        QVERIFY(ready(dp));
        QVERIFY(dp.unprotect(*dp.protect("after repair")).has_value());
    }

    void withoutSessionBusTheKeyFileIsUsed()
    {
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        SodiumDataProtection dp(Store::KeyringOrFile);
        const bool ok = ready(dp);
        // Restored before any check can return early, so later tests see the variable as it was.
        if (!saved.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
        QVERIFY(ok);
        QVERIFY(QFile::exists(SodiumDataProtection::keyFilePath()));
    }

    void keyKeptInKeyringIsNotShadowedByANewKeyFile()
    {
        // An earlier run put the key in the keyring; now the keyring is out of
        // reach. Creating a key file would orphan every secret sealed before.
        writeFile(SodiumDataProtection::keyringMarkerPath(), "marker\n");
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        SodiumDataProtection dp(Store::KeyringOrFile);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("kept in the keyring")));
        const bool ok = ready(dp);
        if (!saved.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
        QVERIFY(!ok);
        // The failure must leave no key file behind, because existingKeyFileWinsOverTheKeyring
        // shows that a later run would take it as the key.
        QVERIFY(!QFile::exists(SodiumDataProtection::keyFilePath()));
    }

    void existingKeyFileWinsOverTheKeyring()
    {
        SodiumDataProtection first(Store::FileOnly);
        QVERIFY(ready(first));
        const auto sealed = first.protect("sealed with the file key");
        // Even when a keyring is asked for, the key file that sealed earlier
        // secrets stays the key.
        SodiumDataProtection second(Store::KeyringOrFile);
        QVERIFY(ready(second));
        // Opening the first store's blob proves that both hold the same key, as a blob sealed
        // under another key is refused.
        QVERIFY(second.unprotect(*sealed).has_value());
    }
};

// Sets up a core application without a display, which gives the awaited coroutines their event
// loop.
QTEST_GUILESS_MAIN(TestDataProtection)
#include "test_data_protection.moc"
