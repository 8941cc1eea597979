// The vault store: one shared load, sealed saves, the legacy migration, the
// entry-by-entry read and the copies kept of stored values it cannot read.

#include "stored_prefs.h"
#include "platform/data_protection.h"
#include "platform/sodium_data_protection.h"
#include "services/core/preference_store.h"
#include "services/vault/secure_credentials_service.h"
#include "test_helpers.h"
#include "utils/app_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace {

// Reversible and recognisable; can refuse, and can make the first readiness
// check wait a turn of the event loop so that callers pile up on the load.
class FakeProtection : public DataProtection
{
public:
    // Can be switched in the middle of a test, so that a vault is loaded normally and the next
    // seal fails.
    bool refuse = false;
    bool slowReady = false;
    // Counts attempts, refused ones included, so a test can tell whether a load was shared or
    // repeated.
    int unprotectCalls = 0;

    QCoro::Task<bool> ensureReady() override
    {
        // A zero timer fires on the next pass of the event loop. Until then the coroutine is
        // suspended, and callers can queue up behind the load; without slowReady it finishes
        // without suspending at all.
        if (slowReady) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(0);
            co_await timer;
        }
        co_return !refuse;
    }
    bool isReady() const override { return !refuse; }
    std::optional<QByteArray> protect(const QByteArray &plain) override
    {
        if (refuse)
            return std::nullopt;
        // Hex hides the plain text, so a search of the file for a password finds it only where it
        // was written unsealed. The S1 prefix lets unprotect() tell its own output from foreign
        // bytes.
        return QByteArray("S1") + plain.toHex();
    }
    std::optional<QByteArray> unprotect(const QByteArray &sealed) override
    {
        ++unprotectCalls;
        if (refuse || !sealed.startsWith("S1"))
            return std::nullopt;
        return QByteArray::fromHex(sealed.mid(2));
    }
};

QString arrayText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Username and password are derived from the id, so entry 1 has pw-1. Tests can look for "pw-" in
// the file or the log to find any of these passwords in plain text.
QJsonObject stored(const QString &id, const QString &label)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("username"), QString(QStringLiteral("user-") + id)},
                       {QStringLiteral("password"), QString(QStringLiteral("pw-") + id)}};
}

// Builds by hand what the service stores: sealed bytes in base64. It must stay in step with
// FakeProtection::protect(). For example [] is 5b5d in hex, sealed S15b5d, and stored as UzE1YjVk.
QString sealedText(const QString &json)
{
    return QString::fromLatin1(QByteArray(QByteArray("S1") + json.toUtf8().toHex()).toBase64());
}

// Keeps the order of the entries, so the comparisons below check positions as well as contents.
QStringList labels(const QList<CredentialEntry> &entries)
{
    QStringList out;
    for (const CredentialEntry &e : entries)
        out.append(e.label);
    return out;
}

// Each call makes an entry with its own id, but address, username and password are the same. Tests
// search the file for these fixed values to show that they were sealed.
CredentialEntry login(const QString &label)
{
    return CredentialEntry::create(label, QStringLiteral("example.com"), QStringLiteral("kim@example.com"),
                                   QStringLiteral("hunter2-secret"), std::nullopt, {});
}

} // namespace

class TestSecureCredentials : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    FakeProtection _protection;
    std::unique_ptr<PreferenceStore> _prefs;

    QString storePath() const { return _dir->filePath(QStringLiteral("prefs.json")); }

    // Swaps the store for a new one on the same file, so that whatever is read next comes from
    // disk and not from memory.
    void reopenStore()
    {
        // The old store must finish writing first: the new one reads the same file and could
        // otherwise load it without the latest change. On the first call of a test there is no old
        // store to wait for.
        if (_prefs)
            QVERIFY(_prefs->waitForWrites());
        _prefs = std::make_unique<PreferenceStore>(storePath());
        QVERIFY(_prefs->load());
    }

    QByteArray fileBytes() { return storeBytes(*_prefs); }

    // Lists the keys under which the service put away vault values it could not fully read. The
    // match is on the prefix, whatever follows ".corrupt-".
    QStringList asideKeys()
    {
        QStringList keys;
        for (const QString &key : storedOnDisk(*_prefs).keys()) {
            if (key.startsWith(QLatin1String(SecureCredentialsService::kVaultKey) + QStringLiteral(".corrupt-")))
                keys.append(key);
        }
        return keys;
    }

    // Acts as a restart: new store, new service, one load. The list is returned by value and
    // outlives the service. A service built earlier was given the store that is replaced here, so
    // do not use it after this call.
    QList<CredentialEntry> loadFresh(DataProtection &protection)
    {
        reopenStore();
        SecureCredentialsService service(*_prefs, protection);
        QCoro::waitFor(service.ensureLoaded());
        return service.entries();
    }

private Q_SLOTS:
    // Runs before each test. The temporary directory becomes the root of the application paths
    // before the store is opened, which keeps tests apart from each other and from real user data.
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        AppPaths::setRootForTests(_dir->path());
        // Clears the flags and the counter that the previous test may have changed.
        _protection = FakeProtection();
        _prefs.reset();
        reopenStore();
    }

    // The store goes first, because its file lies in the directory that _dir deletes when it is
    // reset.
    void cleanup()
    {
        _prefs.reset();
        AppPaths::setRootForTests(QString());
        _dir.reset();
    }

    void firstStartIsEmptyAndLoaded()
    {
        SecureCredentialsService service(*_prefs, _protection);
        QSignalSpy changed(&service, &SecureCredentialsService::changed);
        // Searching before the load is allowed and finds nothing; it does not wait.
        QVERIFY(service.findMatches(QStringLiteral("example")).isEmpty());
        QCoro::waitFor(service.ensureLoaded());
        QVERIFY(service.isLoaded());
        QVERIFY(service.entries().isEmpty());
        // The load announces itself once even when there was nothing to read, so listeners learn
        // that the service is ready.
        QCOMPARE(changed.count(), 1);
    }

    void addIsSealedOnDiskAndSurvivesRestart()
    {
        // This test uses the real sealing instead of the fake one, with the key kept in a file.
        SodiumDataProtection real(SodiumDataProtection::KeyStore::FileOnly);
        {
            SecureCredentialsService service(*_prefs, real);
            // There is no ensureLoaded() before it: add() has to carry out or wait for the load
            // itself.
            QCoro::waitFor(service.add(login(QStringLiteral("Mail"))));
            QCOMPARE(service.entries().size(), 1);
            // The query is longer than the stored address, so an entry must match when its address
            // occurs inside the text. value(0) yields a default entry when nothing matches, which
            // fails the comparison instead of reading past the end.
            QCOMPARE(service.findMatches(QStringLiteral("open example.com")).value(0).label, QStringLiteral("Mail"));
        }
        const QByteArray bytes = fileBytes();
        // Shows first that the vault was written; otherwise the two negative checks below would
        // also pass on an empty file.
        QVERIFY(bytes.contains(SecureCredentialsService::kVaultKey));
        QVERIFY(!bytes.contains("hunter2-secret"));
        QVERIFY(!bytes.contains("kim@example.com"));

        // A second object shares no state with the first, so reading the entry back proves that
        // the key was stored and found again.
        SodiumDataProtection again(SodiumDataProtection::KeyStore::FileOnly);
        const QList<CredentialEntry> reloaded = loadFresh(again);
        QCOMPARE(labels(reloaded), QStringList{QStringLiteral("Mail")});
        QCOMPARE(reloaded.first().password.value_or(QString()), QStringLiteral("hunter2-secret"));
    }

    void whichStoredValueIsRead_data()
    {
        // A null string in the first two columns means that the key is not set at all, which is
        // what the isNull() checks in the test body rely on.
        QTest::addColumn<QString>("vault");
        QTest::addColumn<QString>("legacy");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("legacyLeft");
        const QString a = arrayText({stored(QStringLiteral("1"), QStringLiteral("A"))});
        const QString b = arrayText({stored(QStringLiteral("2"), QStringLiteral("B"))});
        QTest::newRow("legacy only: migrated") << QString() << a << QStringList{QStringLiteral("A")} << false;
        // With a sealed value present the legacy one is neither read nor removed, so it is still
        // there after the load.
        QTest::newRow("both: sealed wins") << sealedText(b) << a << QStringList{QStringLiteral("B")} << true;
        QTest::newRow("sealed empty: legacy read") << QStringLiteral("") << a << QStringList{QStringLiteral("A")} << false;
        // Unseals and parses but is no array. That counts as an empty vault, and nothing is put
        // aside, unlike a text that does not parse.
        QTest::newRow("object, not array") << sealedText(QStringLiteral("{\"id\":\"1\"}")) << QString() << QStringList{} << false;
        // mid(1) drops the opening bracket of the second array, so the two texts join into one
        // valid array of three non-objects and one entry. Such non-objects are passed over without
        // a copy being kept.
        QTest::newRow("non-objects skipped")
            << sealedText(QStringLiteral("[1,\"x\",null,") + arrayText({stored(QStringLiteral("3"), QStringLiteral("C"))}).mid(1))
            << QString() << QStringList{QStringLiteral("C")} << false;
    }
    void whichStoredValueIsRead()
    {
        QFETCH(QString, vault);
        QFETCH(QString, legacy);
        QFETCH(QStringList, expected);
        QFETCH(bool, legacyLeft);
        if (!vault.isNull())
            _prefs->setString(QLatin1String(SecureCredentialsService::kVaultKey), vault);
        if (!legacy.isNull())
            _prefs->setString(QLatin1String(SecureCredentialsService::kLegacyKey), legacy);

        QCOMPARE(labels(loadFresh(_protection)), expected);
        // The legacy value may go once its entries have been sealed. While it is left, it still
        // holds the passwords in plain text, which is why the next check allows "pw-" in the file
        // in that case alone.
        QCOMPARE(_prefs->contains(QLatin1String(SecureCredentialsService::kLegacyKey)), legacyLeft);
        QVERIFY(!fileBytes().contains("pw-") || legacyLeft);
        // Whatever was read, the next start reads the same from the sealed value.
        QCOMPARE(labels(loadFresh(_protection)), expected);
        QVERIFY(asideKeys().isEmpty());
    }

    // The legacy value is plain JSON, so it can be read without unsealing. When the new value
    // cannot be sealed, the entries are still served from memory and the legacy value, then the
    // one stored copy, must remain unchanged.
    void legacyKeptWhenSealingFails()
    {
        const QString a = arrayText({stored(QStringLiteral("1"), QStringLiteral("A"))});
        _prefs->setString(QLatin1String(SecureCredentialsService::kLegacyKey), a);
        _protection.refuse = true;
        startLogCapture();
        QCOMPARE(labels(loadFresh(_protection)), QStringList{QStringLiteral("A")});
        stopLogCapture();
        QVERIFY(capturedLog().join('\n').contains(QStringLiteral("[Credentials] DPAPI migration failed: ")));
        QCOMPARE(_prefs->getString(QLatin1String(SecureCredentialsService::kLegacyKey)).value_or(QString()), a);
        QVERIFY(!_prefs->contains(QLatin1String(SecureCredentialsService::kVaultKey)));
    }

    void unreadableEntryIsSkippedAndKeptAside()
    {
        // The second entry is an object, but its id is a number instead of a string, so it cannot
        // be read as a credential. The entries on both sides of it must survive.
        QJsonArray array{stored(QStringLiteral("1"), QStringLiteral("A")),
                         QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("password"), QStringLiteral("leak-me")}},
                         stored(QStringLiteral("3"), QStringLiteral("C"))};
        const QString original = sealedText(arrayText(array));
        _prefs->setString(QLatin1String(SecureCredentialsService::kVaultKey), original);

        // The checks below also assert what the log does not contain, so lines from earlier tests
        // are removed first.
        capturedLog().clear();
        startLogCapture();
        QCOMPARE(labels(loadFresh(_protection)), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        stopLogCapture();
        const QString log = capturedLog().join('\n');
        // Positions count from zero, so entry 1 is the second one. The log names the position and
        // none of the content, since that may hold a password.
        QVERIFY(log.contains(QStringLiteral("[Credentials] Skipped stored entry 1")));
        QVERIFY(!log.contains(QStringLiteral("leak-me")));
        QVERIFY(!log.contains(QStringLiteral("pw-1")));

        const QStringList aside = asideKeys();
        QCOMPARE(aside.size(), 1);
        // The copy is the complete sealed value as it was, so the skipped entry is still in it.
        QCOMPARE(_prefs->getString(aside.first()).value_or(QString()), original);
        // The readable entries are stored again, so the next start still has them.
        QCOMPARE(labels(loadFresh(_protection)), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    }

    // The rows fail at successive stages of reading: base64, unsealing, UTF-8 and JSON. Each has
    // to end in the same way, with an empty vault and the old value kept.
    void unreadableVaultIsKeptAsideBeforeTheNextSave_data()
    {
        QTest::addColumn<QString>("value");
        // Valid base64, but the decoded bytes start with XX instead of S1, so unprotect() returns
        // nothing.
        QTest::newRow("does not unseal") << QString::fromLatin1(QByteArray("XX-foreign").toBase64());
        QTest::newRow("not base64") << QStringLiteral("%%%not base64%%%");
        // Decodes and unseals correctly; the JSON inside breaks off after the first key.
        QTest::newRow("not json") << sealedText(QStringLiteral("[{\"id\":"));
        // The sealed content is the bytes ff and fe followed by []. Neither byte can occur in
        // UTF-8, so the text is rejected although a valid array follows.
        QTest::newRow("not utf-8") << QString::fromLatin1(QByteArray(QByteArray("S1") + QByteArray("\xff\xfe[]").toHex()).toBase64());
    }
    void unreadableVaultIsKeptAsideBeforeTheNextSave()
    {
        QFETCH(QString, value);
        _prefs->setString(QLatin1String(SecureCredentialsService::kVaultKey), value);
        startLogCapture();
        SecureCredentialsService service(*_prefs, _protection);
        QCoro::waitFor(service.ensureLoaded());
        stopLogCapture();
        // A failed read still counts as loaded, with no entries. Otherwise later changes would
        // wait for a load that cannot succeed.
        QVERIFY(service.isLoaded());
        QVERIFY(service.entries().isEmpty());
        QVERIFY(capturedLog().join('\n').contains(QStringLiteral("[Credentials] Load error: ")));

        // This save replaces the value under the vault key, so the unreadable one must be under
        // its own key by then. The checks below find exactly one copy, identical to the original.
        QCoro::waitFor(service.add(login(QStringLiteral("New"))));
        const QStringList aside = asideKeys();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(_prefs->getString(aside.first()).value_or(QString()), value);
        QCOMPARE(labels(loadFresh(_protection)), QStringList{QStringLiteral("New")});
    }

    void refusedSealLeavesStoredValuesAlone()
    {
        const QString before = sealedText(arrayText({stored(QStringLiteral("1"), QStringLiteral("A"))}));
        _prefs->setString(QLatin1String(SecureCredentialsService::kVaultKey), before);
        SecureCredentialsService service(*_prefs, _protection);
        QCoro::waitFor(service.ensureLoaded());
        // Set after the load, so entry A was unsealed normally and only the save that follows is
        // refused.
        _protection.refuse = true;
        QCoro::waitFor(service.add(login(QStringLiteral("B"))));
        // The new entry stays usable in memory for this session although it could not be stored.
        QCOMPARE(labels(service.entries()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(_prefs->getString(QLatin1String(SecureCredentialsService::kVaultKey)).value_or(QString()), before);
        // A failed seal must not fall back to writing the entry in plain text.
        QVERIFY(!fileBytes().contains("hunter2-secret"));
    }

    void callersShareOneLoadAndChangesWaitForIt()
    {
        _prefs->setString(QLatin1String(SecureCredentialsService::kVaultKey),
                          sealedText(arrayText({stored(QStringLiteral("1"), QStringLiteral("A"))})));
        // Must be set before the first ensureLoaded(): it is what keeps the load pending while the
        // other calls arrive.
        _protection.slowReady = true;
        SecureCredentialsService service(*_prefs, _protection);
        QSignalSpy changed(&service, &SecureCredentialsService::changed);

        // A QCoro task starts running at once and returns at its first suspension. The three calls
        // are therefore all under way before the event loop turns, which is why the service is
        // still not loaded below.
        QCoro::Task<> first = service.ensureLoaded();
        QCoro::Task<> second = service.ensureLoaded();
        QCoro::Task<> adding = service.add(login(QStringLiteral("B")));
        QVERIFY(!service.isLoaded());
        QVERIFY(service.findMatches(QStringLiteral("a")).isEmpty());
        // The add is awaited first on purpose: it can finish only after the load it depends on,
        // although nobody has awaited that load yet.
        QCoro::waitFor(std::move(adding));
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(service.ensureLoaded());

        // Four calls to ensureLoaded() or add() needed the vault open, and the last came after the
        // load had finished, yet it was unsealed once.
        QCOMPARE(_protection.unprotectCalls, 1);
        // A comes before B because the add was applied to the loaded list. Had it run first, the
        // load could have overwritten B, or the save could have replaced A.
        QCOMPARE(labels(service.entries()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(changed.count(), 2); // the load, then the add
    }

    void updateDeleteAndSnapshots()
    {
        SecureCredentialsService service(*_prefs, _protection);
        const CredentialEntry a = login(QStringLiteral("A"));
        const CredentialEntry b = login(QStringLiteral("B"));
        QCoro::waitFor(service.add(a));
        QCoro::waitFor(service.add(b));
        // A copy taken before the changes below. It is compared at the end and must still show A
        // and B.
        const QList<CredentialEntry> snapshot = service.entries();

        // Only the label is given; the empty options leave the other fields as they are. The id
        // stays the same, so the entry is replaced where it stands.
        QCoro::waitFor(service.update(a.copyWith(QStringLiteral("A2"), std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, {})));
        QCOMPARE(labels(service.entries()), (QStringList{QStringLiteral("A2"), QStringLiteral("B")}));
        // This entry's id is not in the vault, so update() appends it instead of dropping it.
        QCoro::waitFor(service.update(login(QStringLiteral("C"))));
        QCOMPARE(labels(service.entries()), (QStringList{QStringLiteral("A2"), QStringLiteral("B"), QStringLiteral("C")}));

        QSignalSpy changed(&service, &SecureCredentialsService::changed);
        QCoro::waitFor(service.deleteEntry(QStringLiteral("no-such-id")));
        // Deleting an unknown id changes no entry but still emits the signal once.
        QCOMPARE(changed.count(), 1);
        QCoro::waitFor(service.deleteEntry(b.id));
        QCOMPARE(labels(service.entries()), (QStringList{QStringLiteral("A2"), QStringLiteral("C")}));
        QCOMPARE(labels(snapshot), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(labels(loadFresh(_protection)), (QStringList{QStringLiteral("A2"), QStringLiteral("C")}));
    }

    void entriesKeepTheirAccountLocally()
    {
        SecureCredentialsService service(*_prefs, _protection);
        service.setAccount(QStringLiteral("a@example.com"));
        const CredentialEntry mine = login(QStringLiteral("Mine"));
        QCoro::waitFor(service.add(mine));
        // With no account set, the next entry is stored without one, which the reload below
        // confirms.
        service.setAccount(std::nullopt);
        QCoro::waitFor(service.add(login(QStringLiteral("Loose"))));
        // An edit while another account is signed in stays with the first one.
        service.setAccount(QStringLiteral("b@example.com"));
        QCoro::waitFor(service.update(mine.copyWith(QStringLiteral("Mine2"), std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt, {})));

        const QList<CredentialEntry> reloaded = loadFresh(_protection);
        // The size is checked first, because at() requires a valid index and a failed comparison
        // ends the test here.
        QCOMPARE(reloaded.size(), 2);
        // The account has to come back from disk, so the stored form carries it although toJson(),
        // the shared form checked below, leaves it out.
        QCOMPARE(reloaded.at(0).account.value_or(QString()), QStringLiteral("a@example.com"));
        QVERIFY(!reloaded.at(1).account);
        // The shared form carries no account.
        QVERIFY(!reloaded.at(0).toJson().contains(QStringLiteral("account")));
    }
};

QTEST_GUILESS_MAIN(TestSecureCredentials)
#include "test_secure_credentials.moc"
