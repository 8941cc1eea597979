// The vault's cloud copy against the stand-in: pull, merge newest first, the
// push that follows a change, a push asked for during a push, one account's
// logins kept out of another's copy, and the secret fields sealed with the
// vault passphrase before they leave the device.

#include "dev_server.h"
#include "dev_server_fixture.h"
#include "platform/data_protection.h"
#include "services/core/preference_store.h"
#include "services/vault/secure_credentials_service.h"
#include "services/vault/vault_seal.h"
#include "plain_protection.h"
#include "test_helpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kWaitMs = 60'000;
const QString kA = QStringLiteral("a@example.com");
const QString kB = QStringLiteral("b@example.com");

QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, minute));
}

CredentialEntry entry(const QString &id, const QString &label, const QDateTime &created,
                      std::optional<QDateTime> updated = std::nullopt)
{
    CredentialEntry e;
    e.id = id;
    e.label = label;
    e.password = QStringLiteral("pw-") + id;
    e.createdAt = created;
    e.updatedAt = updated;
    return e;
}

QStringList ids(const QList<CredentialEntry> &entries)
{
    QStringList out;
    for (const CredentialEntry &e : entries)
        out << e.id;
    return out;
}

// One key for the tests that are not about the passphrase: Argon2id is
// deliberately slow, so it is derived once.
const VaultSeal::Key &sharedKey()
{
    static const VaultSeal::Key key = *VaultSeal::create(QStringLiteral("shared test passphrase"));
    return key;
}

// An entry as a device holding the shared key puts it in the copy.
QJsonObject sealedJson(const CredentialEntry &e)
{
    const QString whole = QString::fromUtf8(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact));
    return QJsonObject{{QStringLiteral("id"), e.id},
                       {QStringLiteral("sealed"), VaultSeal::seal(sharedKey(), whole, VaultSeal::fieldContext(e.id, "entry"))}};
}

// The salt an entry of the copy was sealed with.
std::optional<QByteArray> saltIn(const QJsonValue &stored)
{
    return VaultSeal::saltOf(stored.toObject().value(QStringLiteral("sealed")).toString());
}

// An entry as an older build put it in the copy: the secret fields sealed,
// the rest in the clear.
QJsonObject fieldSealedJson(const CredentialEntry &e)
{
    QJsonObject object = e.toJson();
    for (const char *field : {"username", "password", "notes"}) {
        const QJsonValue value = object.value(QLatin1String(field));
        if (value.isString())
            object.insert(QLatin1String(field), VaultSeal::seal(sharedKey(), value.toString(), VaultSeal::fieldContext(e.id, field)));
    }
    return object;
}

QStringList labels(const QList<CredentialEntry> &entries)
{
    QStringList out;
    for (const CredentialEntry &e : entries)
        out << e.label;
    return out;
}

// A second profile of the same account on another device, signed in to the stand-in.
struct OtherDevice
{
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath(QStringLiteral("prefs.json"))};
    PlainProtection protection;
    SecureCredentialsService vault{prefs, protection};
    bool loaded = prefs.load();

    OtherDevice(DevServerFixture &server, const QString &account)
    {
        vault.setBaseUrl(server.baseUrl());
        QCoro::waitFor(vault.ensureLoaded());
        vault.setAccount(account);
        vault.setAuthToken(issueToken(server.server(), account));
    }
};

} // namespace

class TestVaultCloud : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServerFixture> _server;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<PreferenceStore> _prefs;
    PlainProtection _protection;
    std::unique_ptr<SecureCredentialsService> _vault;

    // The stand-in's copy of an account, as stored (null when it has none).
    std::optional<QJsonArray> copyOf(const QString &account)
    {
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("SELECT credentials FROM vault_copies WHERE account = ?"));
        q.addBindValue(account);
        if (!q.exec() || !q.next())
            return std::nullopt;
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array();
    }

    void plantCopy(const QString &account, const QJsonArray &list)
    {
        QSqlQuery q(_server->server().store().database());
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO vault_copies (account, credentials) VALUES (?, ?)"));
        q.addBindValue(account);
        q.addBindValue(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        QVERIFY(q.exec());
    }

    static QStringList idsIn(const std::optional<QJsonArray> &list)
    {
        QStringList out;
        for (const QJsonValue &v : list.value_or(QJsonArray()))
            out << v.toObject().value(QStringLiteral("id")).toString();
        return out;
    }

    void signIn(const QString &account, bool withKey = true)
    {
        _vault->setAccount(account);
        if (withKey)
            _vault->setCloudKey(sharedKey());
        _vault->setAuthToken(issueToken(_server->server(), account));
    }

    // The copy as stored. A login in the clear shows as a JSON string
    // beginning "pw-; a sealed value begins "zv1. and its base64url text
    // may hold "pw-" by chance, so the checks look for the quote as well.
    static QByteArray rawText(const std::optional<QJsonArray> &list)
    {
        return QJsonDocument(list.value_or(QJsonArray())).toJson(QJsonDocument::Compact);
    }

    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!_vault->isPushing(), kWaitMs);
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<DevServerFixture>();
        QVERIFY2(_server->isRunning(), qPrintable(_server->errorString()));
        _dir = std::make_unique<QTemporaryDir>();
        _prefs = std::make_unique<PreferenceStore>(_dir->filePath(QStringLiteral("prefs.json")));
        QVERIFY(_prefs->load());
        _vault = std::make_unique<SecureCredentialsService>(*_prefs, _protection);
        _vault->setBaseUrl(_server->baseUrl());
        QCoro::waitFor(_vault->ensureLoaded());
        startLogCapture();
    }

    void cleanup()
    {
        stopLogCapture();
        capturedLog().clear();
        _vault.reset();
        _prefs.reset();
        _dir.reset();
        _server.reset();
    }

    // Without a token neither direction starts a request: both finish
    // before anything could have been sent.
    void noTokenNoRequest()
    {
        _vault->setAccount(kA);
        auto pull = _vault->syncFromCloud();
        QVERIFY(pull.isReady());
        auto push = _vault->syncToCloud();
        QVERIFY(push.isReady());
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("Mail"), at(1))));
        QVERIFY(!_vault->isPushing());
        QVERIFY(!copyOf(kA));
    }

    // A later cloud stamp wins and the merged list, newest first, is put back.
    void newerCloudStampReplacesAndPushesNewestFirst()
    {
        signIn(kA);
        _vault->setAuthToken(std::nullopt); // local edits first, without pushes
        QCoro::waitFor(_vault->add(entry(QStringLiteral("old"), QStringLiteral("Old local"), at(1))));
        QCoro::waitFor(_vault->add(entry(QStringLiteral("mid"), QStringLiteral("Mid local"), at(5))));
        signIn(kA);
        plantCopy(kA, QJsonArray{entry(QStringLiteral("old"), QStringLiteral("Old from cloud"), at(1), at(9)).toJson(),
                                 entry(QStringLiteral("new"), QStringLiteral("Only in cloud"), at(3)).toJson()});

        QCoro::waitFor(_vault->syncFromCloud());
        waitIdle();
        QCOMPARE(labels(_vault->entries()),
                 (QStringList{QStringLiteral("Old from cloud"), QStringLiteral("Mid local"), QStringLiteral("Only in cloud")}));
        QCOMPARE(idsIn(copyOf(kA)), (QStringList{QStringLiteral("old"), QStringLiteral("mid"), QStringLiteral("new")}));
        // Pulled entries are this account's from now on.
        for (const CredentialEntry &e : _vault->entries())
            QCOMPARE(e.account.value_or(QString()), kA);
    }

    // An equal stamp keeps the local entry; a local entry the cloud lacks
    // does not cause a push by itself.
    void equalStampKeepsLocalAndPushesNothing()
    {
        signIn(kA);
        _vault->setAuthToken(std::nullopt);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("x"), QStringLiteral("Local"), at(1), at(4))));
        QCoro::waitFor(_vault->add(entry(QStringLiteral("y"), QStringLiteral("Local only"), at(2))));
        signIn(kA);
        const QJsonArray cloud{sealedJson(entry(QStringLiteral("x"), QStringLiteral("Cloud"), at(1), at(4)))};
        plantCopy(kA, cloud);

        QCoro::waitFor(_vault->syncFromCloud());
        QVERIFY(!_vault->isPushing());
        QCOMPARE(labels(_vault->entries()), (QStringList{QStringLiteral("Local"), QStringLiteral("Local only")}));
        QCOMPARE(copyOf(kA), std::optional<QJsonArray>(cloud));
    }

    void emptyCloudReordersAndSaves()
    {
        signIn(kA);
        _vault->setAuthToken(std::nullopt);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("Older"), at(1))));
        QCoro::waitFor(_vault->add(entry(QStringLiteral("2"), QStringLiteral("Newer"), at(2))));
        signIn(kA);
        plantCopy(kA, {});
        QCoro::waitFor(_vault->syncFromCloud());
        QCOMPARE(labels(_vault->entries()), (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
        QVERIFY(!_vault->isPushing());
        QCOMPARE(copyOf(kA), std::optional<QJsonArray>(QJsonArray()));
        // Saved in that order too.
        SecureCredentialsService again(*_prefs, _protection);
        QCoro::waitFor(again.ensureLoaded());
        QCOMPARE(labels(again.entries()), (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
    }

    // A cloud entry that cannot be read fails the whole pull: the local list
    // stays as it was and the log names no field value.
    void unreadableCloudEntryLeavesListUntouched_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("numeric id") << QByteArray(R"([{"id":"ok","label":"Fine","createdAt":"2026-03-01T09:00:00"},{"id":7,"label":"Bad","password":"leak-me"}])");
        QTest::newRow("no id") << QByteArray(R"([{"label":"Bad","password":"leak-me"}])");
    }
    void unreadableCloudEntryLeavesListUntouched()
    {
        QFETCH(QByteArray, list);
        signIn(kA);
        _vault->setAuthToken(std::nullopt);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("First"), at(1))));
        QCoro::waitFor(_vault->add(entry(QStringLiteral("2"), QStringLiteral("Second"), at(2))));
        signIn(kA);
        plantCopy(kA, QJsonDocument::fromJson(list).array());

        QCoro::waitFor(_vault->syncFromCloud());
        QCOMPARE(labels(_vault->entries()), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        const QString log = capturedLog().join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QStringLiteral("[Credentials] cloud pull failed: ")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("leak-me")));
        QVERIFY(!_vault->isPushing());
    }

    void failedOrRefusedPullChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("logged");
        QTest::newRow("500") << 500 << false;
        QTest::newRow("401") << 401 << false;
    }
    void failedOrRefusedPullChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(bool, logged);
        signIn(kA);
        _vault->setAuthToken(std::nullopt);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("Older"), at(1))));
        QCoro::waitFor(_vault->add(entry(QStringLiteral("2"), QStringLiteral("Newer"), at(2))));
        signIn(kA);
        _server->injectFault(QStringLiteral("/api/credentials"), 1, status);
        QCoro::waitFor(_vault->syncFromCloud());
        // Not even re-sorted: the pull stopped at the status.
        QCOMPARE(labels(_vault->entries()), (QStringList{QStringLiteral("Older"), QStringLiteral("Newer")}));
        QCOMPARE(capturedLog().join(QLatin1Char('\n')).contains(QStringLiteral("cloud pull failed")), logged);
    }

    void pullTimesOut()
    {
        signIn(kA);
        _vault->timings().cloudRequestMs = 200;
        _server->injectFault(QStringLiteral("/api/credentials"), 1, 0, 20'000);
        QCoro::waitFor(_vault->syncFromCloud());
        QVERIFY2(capturedLog().join(QLatin1Char('\n')).contains(QStringLiteral("[Credentials] cloud pull failed: request timed out")),
                 qPrintable(capturedLog().join(QLatin1Char('\n'))));
    }

    // A change made while a push is on its way reaches the copy with the
    // push that follows it.
    void changeDuringPushReachesTheCopy()
    {
        signIn(kA);
        _server->injectFault(QStringLiteral("/api/credentials"), 1, 0, 500);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("First"), at(1))));
        QVERIFY(_vault->isPushing());
        QCoro::waitFor(_vault->add(entry(QStringLiteral("2"), QStringLiteral("Second"), at(2))));
        QTRY_COMPARE_WITH_TIMEOUT(idsIn(copyOf(kA)), (QStringList{QStringLiteral("1"), QStringLiteral("2")}), kWaitMs);
        waitIdle();
    }

    // Logins belong to the account they were made or pulled under; a push
    // sends only the signed-in account's, and a login made signed out goes
    // with the first account it is pushed to.
    void oneAccountsLoginsNeverReachAnother()
    {
        signIn(kA);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("a1"), QStringLiteral("A's bank"), at(1))));
        QTRY_COMPARE_WITH_TIMEOUT(idsIn(copyOf(kA)), QStringList{QStringLiteral("a1")}, kWaitMs);
        waitIdle();

        // Sign-out: the token goes, the entries stay.
        _vault->setAuthToken(std::nullopt);
        _vault->setAccount(std::nullopt);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("n1"), QStringLiteral("Made signed out"), at(2))));

        plantCopy(kB, QJsonArray{entry(QStringLiteral("b1"), QStringLiteral("B's mail"), at(3)).toJson()});
        signIn(kB);
        QCoro::waitFor(_vault->syncFromCloud());
        waitIdle();
        QCoro::waitFor(_vault->add(entry(QStringLiteral("b2"), QStringLiteral("B's shop"), at(4))));
        waitIdle();

        QCOMPARE(idsIn(copyOf(kA)), QStringList{QStringLiteral("a1")});
        const QStringList bCopy = idsIn(copyOf(kB));
        QVERIFY2(!bCopy.contains(QStringLiteral("a1")), qPrintable(bCopy.join(',')));
        QVERIFY(bCopy.contains(QStringLiteral("n1")));
        QVERIFY(bCopy.contains(QStringLiteral("b1")));
        QVERIFY(bCopy.contains(QStringLiteral("b2")));
        // Everything is still on this device.
        QCOMPARE(_vault->entries().size(), 4);

        // Back to A: the login claimed by B stays out of A's copy.
        signIn(kA);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("a2"), QStringLiteral("A's shop"), at(5))));
        waitIdle();
        QCOMPARE(idsIn(copyOf(kA)), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));

        // Ownership survives a restart of the store.
        SecureCredentialsService again(*_prefs, _protection);
        QCoro::waitFor(again.ensureLoaded());
        for (const CredentialEntry &e : again.entries())
            QCOMPARE(e.account.value_or(QString()), e.id.startsWith(u'a') ? kA : kB);
    }

    // The copy on the back-end holds no vault value in the clear; a second
    // device restores it only with the passphrase, and a wrong one changes
    // nothing there or here.
    void sealedCopyRestoresOnlyWithThePassphrase()
    {
        const QString passphrase = QStringLiteral("correct horse battery");
        signIn(kA, false);
        CredentialEntry bank = entry(QStringLiteral("bank"), QStringLiteral("My bank"), at(1));
        bank.service = QStringLiteral("bank.example");
        bank.username = QStringLiteral("ann.user@bank.example");
        bank.password = QStringLiteral("S3cret-pw-xyz");
        bank.notes = QStringLiteral("PIN 4471 backup");
        bank.tags = QStringList{QStringLiteral("finance")};
        QCoro::waitFor(_vault->add(bank));
        waitIdle();
        // First use: nothing leaves until a passphrase is set.
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsNewPassphrase);
        QVERIFY(!copyOf(kA));
        QCOMPARE(QCoro::waitFor(_vault->provideCloudPassphrase(QStringLiteral("short"))),
                 SecureCredentialsService::PassphraseResult::tooShort);
        QCOMPARE(QCoro::waitFor(_vault->provideCloudPassphrase(passphrase)), SecureCredentialsService::PassphraseResult::ok);
        waitIdle();
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::open);
        const std::optional<QJsonArray> copy = copyOf(kA);
        QCOMPARE(idsIn(copy), QStringList{QStringLiteral("bank")});
        const QByteArray raw = rawText(copy);
        for (const char *secret : {"ann.user", "S3cret", "4471", "backup"})
            QVERIFY2(!raw.contains(secret), secret);
        // The copy names nothing: the label, the site and the tags are sealed
        // with the secrets; only the id stays outside.
        for (const char *name : {"My bank", "bank.example", "finance"})
            QVERIFY2(!raw.contains(name), name);
        const QJsonObject stored = copy->first().toObject();
        QCOMPARE(stored.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("sealed")}));
        QVERIFY(stored.value(QStringLiteral("sealed")).toString().startsWith(QLatin1String("zv1.")));
        // The passphrase is not kept on this device, nor the key in the clear.
        const QByteArray prefsText = [&] {
            _prefs->flush();
            QFile file(_prefs->filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!prefsText.contains(passphrase.toUtf8()));

        // A second profile on another device.
        OtherDevice b(*_server, kA);
        QVERIFY(b.loaded);
        SecureCredentialsService &other = b.vault;
        QCoro::waitFor(other.syncFromCloud());
        QCOMPARE(other.cloudLock(), SecureCredentialsService::CloudLock::needsPassphrase);
        QVERIFY(other.entries().isEmpty());
        // Its own changes wait too: the sealed copy is never overwritten.
        QCoro::waitFor(other.add(entry(QStringLiteral("local"), QStringLiteral("Made on B"), at(2))));
        QTRY_VERIFY_WITH_TIMEOUT(!other.isPushing(), kWaitMs);
        QCOMPARE(rawText(copyOf(kA)), raw);

        QCOMPARE(QCoro::waitFor(other.provideCloudPassphrase(QStringLiteral("correct horse battery!"))),
                 SecureCredentialsService::PassphraseResult::wrong);
        QCOMPARE(other.cloudLock(), SecureCredentialsService::CloudLock::needsPassphrase);
        QCOMPARE(ids(other.entries()), QStringList{QStringLiteral("local")});
        QCOMPARE(rawText(copyOf(kA)), raw);

        QCOMPARE(QCoro::waitFor(other.provideCloudPassphrase(passphrase)), SecureCredentialsService::PassphraseResult::ok);
        QTRY_VERIFY_WITH_TIMEOUT(!other.isPushing(), kWaitMs);
        QCOMPARE(other.cloudLock(), SecureCredentialsService::CloudLock::open);
        const QList<CredentialEntry> onB = other.entries();
        const auto restored = std::find_if(onB.cbegin(), onB.cend(),
                                           [](const CredentialEntry &e) { return e.id == QLatin1String("bank"); });
        QVERIFY(restored != onB.cend());
        QCOMPARE(restored->username, bank.username);
        QCOMPARE(restored->password, bank.password);
        QCOMPARE(restored->notes, bank.notes);
        QCOMPARE(restored->label, bank.label);
        QCOMPARE(restored->service, bank.service);
        QCOMPARE(restored->tags, bank.tags);
        // B's own login went up sealed with the same passphrase.
        QCOMPARE(idsIn(copyOf(kA)).size(), qsizetype(2));
        QVERIFY(!rawText(copyOf(kA)).contains("pw-local"));
        // The key stays on B for the next run (sealed by data protection).
        SecureCredentialsService again(b.prefs, b.protection);
        again.setBaseUrl(_server->baseUrl());
        QCoro::waitFor(again.ensureLoaded());
        again.setAccount(kA);
        again.setAuthToken(issueToken(_server->server(), kA));
        QCoro::waitFor(again.syncFromCloud());
        QCOMPARE(again.cloudLock(), SecureCredentialsService::CloudLock::open);
    }

    // The passphrase changes only with the current one: the copy is pulled,
    // sealed again under the new one and put back in one request, with what
    // only the copy held; from then on the copy opens with the new one only.
    void changedPassphraseResealsTheCopy()
    {
        using R = SecureCredentialsService::PassphraseResult;
        const QString current = QStringLiteral("shared test passphrase");
        const QString next = QStringLiteral("river quartz lantern 42");
        signIn(kA);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("Mail"), at(1))));
        waitIdle();
        // Another device added a login to the copy since this one last pulled.
        QJsonArray planted = copyOf(kA).value_or(QJsonArray());
        planted.append(fieldSealedJson(entry(QStringLiteral("2"), QStringLiteral("From the laptop"), at(2))));
        plantCopy(kA, planted);
        const QByteArray before = rawText(copyOf(kA));

        QCOMPARE(QCoro::waitFor(_vault->changeCloudPassphrase(current, QStringLiteral("12345678"))), R::tooWeak);
        QCOMPARE(QCoro::waitFor(_vault->changeCloudPassphrase(current + u'!', next)), R::wrong);
        QCOMPARE(rawText(copyOf(kA)), before);

        QCOMPARE(QCoro::waitFor(_vault->changeCloudPassphrase(current, next)), R::ok);
        waitIdle();
        const std::optional<QJsonArray> copy = copyOf(kA);
        QCOMPARE(idsIn(copy), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
        QVERIFY(!rawText(copy).contains("\"pw-"));
        for (const QJsonValue &v : *copy) {
            const std::optional<QByteArray> salt = saltIn(v);
            QVERIFY(salt && *salt != sharedKey().salt);
        }
        QVERIFY(ids(_vault->entries()).contains(QStringLiteral("2")));
        // This device seals its next change under the new key.
        QCoro::waitFor(_vault->add(entry(QStringLiteral("3"), QStringLiteral("Shop"), at(3))));
        waitIdle();
        QCOMPARE(idsIn(copyOf(kA)).size(), qsizetype(3));
        QCOMPARE(saltIn(copyOf(kA)->last()), saltIn(copy->first()));

        // Another device: the old passphrase no longer opens the copy, the new one does.
        OtherDevice b(*_server, kA);
        QVERIFY(b.loaded);
        SecureCredentialsService &other = b.vault;
        QCoro::waitFor(other.syncFromCloud());
        QCOMPARE(QCoro::waitFor(other.provideCloudPassphrase(current)), R::wrong);
        QCOMPARE(QCoro::waitFor(other.provideCloudPassphrase(next)), R::ok);
        QTRY_VERIFY_WITH_TIMEOUT(!other.isPushing(), kWaitMs);
        QCOMPARE(other.entries().size(), qsizetype(3));
    }

    // The new copy goes up in one request; when that request fails (dropped
    // halfway or refused) the back-end keeps the old copy, and this device
    // keeps the key that opens it.
    void failedPassphraseChangeKeepsTheOldCopy_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        QTest::newRow("dropped halfway") << true << 0;
        QTest::newRow("refused") << false << 500;
    }
    void failedPassphraseChangeKeepsTheOldCopy()
    {
        QFETCH(bool, drop);
        QFETCH(int, status);
        signIn(kA);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("1"), QStringLiteral("Mail"), at(1))));
        waitIdle();
        const QByteArray before = rawText(copyOf(kA));
        // The pull is answered; the put after it is not.
        _server->injectFault(QStringLiteral("/api/credentials"), 1, 0, 1);
        _server->injectFault(QStringLiteral("/api/credentials"), drop ? 3 : 1, status, 0, drop);
        QCOMPARE(QCoro::waitFor(_vault->changeCloudPassphrase(QStringLiteral("shared test passphrase"),
                                                              QStringLiteral("river quartz lantern 42"))),
                 SecureCredentialsService::PassphraseResult::failed);
        // A put with a body is not sent again after a drop: the spare drops go.
        _server->clearFaults();
        QVERIFY(!_vault->isPushing());
        QCOMPARE(rawText(copyOf(kA)), before);
        QVERIFY2(capturedLog().join(QLatin1Char('\n')).contains(QStringLiteral("[Credentials] replacing the cloud copy failed: ")),
                 qPrintable(capturedLog().join(QLatin1Char('\n'))));
        // The old key still opens the copy and seals the next change.
        QCoro::waitFor(_vault->syncFromCloud());
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::open);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("2"), QStringLiteral("Shop"), at(2))));
        waitIdle();
        const std::optional<QJsonArray> after = copyOf(kA);
        QCOMPARE(idsIn(after).size(), qsizetype(2));
        for (const QJsonValue &v : *after)
            QCOMPARE(saltIn(v), std::optional<QByteArray>(sharedKey().salt));
    }

    // A forgotten passphrase: the user learns how many entries only the copy
    // holds, then this device's entries replace the copy under a new
    // passphrase. A failed put changes nothing.
    void startOverReplacesTheCopyAfterCountingTheLoss()
    {
        using R = SecureCredentialsService::PassphraseResult;
        const QString next = QStringLiteral("river quartz lantern 42");
        // The copy from another device, under a passphrase this one does not know.
        plantCopy(kA, QJsonArray{sealedJson(entry(QStringLiteral("a"), QStringLiteral("Both"), at(1))),
                                 sealedJson(entry(QStringLiteral("b"), QStringLiteral("Cloud only"), at(2))),
                                 sealedJson(entry(QStringLiteral("c"), QStringLiteral("Cloud only too"), at(3)))});
        _vault->setAccount(kA);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("a"), QStringLiteral("Both"), at(1))));
        QCoro::waitFor(_vault->add(entry(QStringLiteral("d"), QStringLiteral("Here only"), at(4))));
        signIn(kA, false);
        QCoro::waitFor(_vault->syncFromCloud());
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsPassphrase);
        const QByteArray before = rawText(copyOf(kA));

        QCOMPARE(QCoro::waitFor(_vault->countCloudOnlyEntries()), std::optional<int>(2));
        QCOMPARE(QCoro::waitFor(_vault->startCloudOver(QStringLiteral("12345678"))), R::tooWeak);
        _server->injectFault(QStringLiteral("/api/credentials"), 1, 0, 1);
        _server->injectFault(QStringLiteral("/api/credentials"), 3, 0, 0, true);
        QCOMPARE(QCoro::waitFor(_vault->startCloudOver(next)), R::failed);
        _server->clearFaults();
        QCOMPARE(rawText(copyOf(kA)), before);
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::needsPassphrase);
        QVERIFY(!_vault->hasCloudKey());

        // Another device adds to the copy after the warning: more would be
        // lost than the user agreed to, so nothing is done until they see it.
        QJsonArray grown = copyOf(kA).value_or(QJsonArray());
        grown.append(sealedJson(entry(QStringLiteral("e"), QStringLiteral("Added meanwhile"), at(5))));
        plantCopy(kA, grown);
        const QByteArray grownText = rawText(copyOf(kA));
        QCOMPARE(QCoro::waitFor(_vault->startCloudOver(next, 2)), R::lossChanged);
        QCOMPARE(rawText(copyOf(kA)), grownText);
        QCOMPARE(QCoro::waitFor(_vault->countCloudOnlyEntries()), std::optional<int>(3));

        QCOMPARE(QCoro::waitFor(_vault->startCloudOver(next, 3)), R::ok);
        waitIdle();
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::open);
        QVERIFY(_vault->hasCloudKey());
        QStringList inCopy = idsIn(copyOf(kA));
        inCopy.sort();
        QCOMPARE(inCopy, (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
        QVERIFY(!rawText(copyOf(kA)).contains("\"pw-"));
        QCOMPARE(ids(_vault->entries()).size(), qsizetype(2));
        // Nothing is left that only the cloud holds.
        QCOMPARE(QCoro::waitFor(_vault->countCloudOnlyEntries()), std::optional<int>(0));
    }

    // A copy an earlier version left in the clear loses nothing by a start-over:
    // its logins are carried into the new sealed copy.
    void startOverKeepsACopyInTheClear()
    {
        plantCopy(kA, QJsonArray{entry(QStringLiteral("plain"), QStringLiteral("Old version"), at(1)).toJson()});
        _vault->setAccount(kA);
        QCoro::waitFor(_vault->add(entry(QStringLiteral("d"), QStringLiteral("Here only"), at(2))));
        signIn(kA, false);
        QCOMPARE(QCoro::waitFor(_vault->countCloudOnlyEntries()), std::optional<int>(0));
        QCOMPARE(QCoro::waitFor(_vault->startCloudOver(QStringLiteral("river quartz lantern 42"), 0)),
                 SecureCredentialsService::PassphraseResult::ok);
        waitIdle();
        QStringList inCopy = idsIn(copyOf(kA));
        inCopy.sort();
        QCOMPARE(inCopy, (QStringList{QStringLiteral("d"), QStringLiteral("plain")}));
        QVERIFY(!rawText(copyOf(kA)).contains("\"pw-"));
        QVERIFY(ids(_vault->entries()).contains(QStringLiteral("plain")));
    }

    // A copy an earlier version left in the clear is replaced by a sealed one
    // at once; a sealed value moved to another login does not open.
    void plainCopyIsReplacedAndMovedValuesDoNotOpen()
    {
        signIn(kA);
        plantCopy(kA, QJsonArray{entry(QStringLiteral("old"), QStringLiteral("Old"), at(1)).toJson()});
        QCoro::waitFor(_vault->syncFromCloud());
        waitIdle();
        QVERIFY(!rawText(copyOf(kA)).contains("pw-old"));
        QVERIFY(copyOf(kA)->first().toObject().value(QStringLiteral("sealed")).toString().startsWith(QLatin1String("zv1.")));
        QCOMPARE(_vault->entries().first().password, std::optional<QString>(QStringLiteral("pw-old")));

        // The back-end swaps the sealed password of one login into another,
        // in a copy of the older form and in one of the whole-entry form.
        for (const auto &seal : {fieldSealedJson, sealedJson}) {
            const QString field = seal == sealedJson ? QStringLiteral("sealed") : QStringLiteral("password");
            QJsonObject a = seal(entry(QStringLiteral("a"), QStringLiteral("A"), at(2)));
            QJsonObject b = seal(entry(QStringLiteral("b"), QStringLiteral("B"), at(3)));
            b.insert(field, a.value(field));
            plantCopy(kA, QJsonArray{a, b});
            capturedLog().clear();
            QCoro::waitFor(_vault->syncFromCloud());
            QCOMPARE(ids(_vault->entries()), QStringList{QStringLiteral("old")});
            QVERIFY(capturedLog().join(QLatin1Char('\n')).contains(QStringLiteral("[Credentials] cloud pull failed: ")));
        }
    }

    // A copy an older build wrote (the secrets sealed field by field, the
    // names in the clear) still opens; the next push seals each entry whole.
    void olderCopyOpensAndTheNextPushSealsEntriesWhole()
    {
        signIn(kA);
        CredentialEntry old = entry(QStringLiteral("old"), QStringLiteral("Old bank"), at(1));
        old.service = QStringLiteral("oldbank.example");
        old.tags = QStringList{QStringLiteral("money")};
        plantCopy(kA, QJsonArray{fieldSealedJson(old)});
        QVERIFY(rawText(copyOf(kA)).contains("Old bank"));
        QCoro::waitFor(_vault->syncFromCloud());
        waitIdle();
        QCOMPARE(_vault->cloudLock(), SecureCredentialsService::CloudLock::open);
        QCOMPARE(ids(_vault->entries()), QStringList{QStringLiteral("old")});
        QCOMPARE(_vault->entries().first().password, old.password);
        QCOMPARE(_vault->entries().first().tags, old.tags);

        QCoro::waitFor(_vault->add(entry(QStringLiteral("new"), QStringLiteral("New shop"), at(2))));
        waitIdle();
        const std::optional<QJsonArray> copy = copyOf(kA);
        QCOMPARE(idsIn(copy).size(), qsizetype(2));
        for (const char *name : {"Old bank", "oldbank.example", "money", "New shop"})
            QVERIFY2(!rawText(copy).contains(name), name);
        for (const QJsonValue &v : *copy)
            QCOMPARE(v.toObject().keys(), (QStringList{QStringLiteral("id"), QStringLiteral("sealed")}));
    }

    // The token goes only over https, or plain http to this machine.
    void plainHttpToAnotherHostIsRefused()
    {
        signIn(kA);
        _vault->setBaseUrl(QUrl(QStringLiteral("http://example.com")));
        QCoro::waitFor(_vault->syncFromCloud());
        QCoro::waitFor(_vault->syncToCloud());
        const QString log = capturedLog().join(QLatin1Char('\n'));
        QVERIFY(log.contains(QStringLiteral("cloud pull failed: refused: the back-end address must use https")));
        QVERIFY(log.contains(QStringLiteral("cloud push failed: refused: the back-end address must use https")));
    }

    void mergeTable_data()
    {
        QTest::addColumn<QList<CredentialEntry>>("local");
        QTest::addColumn<QList<CredentialEntry>>("cloud");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("changed");
        const auto e = [](const char *id, int minute, const char *label = "") {
            return entry(QString::fromLatin1(id), QString::fromLatin1(label), at(minute));
        };
        QTest::newRow("nothing") << QList<CredentialEntry>{} << QList<CredentialEntry>{} << QStringList{} << false;
        QTest::newRow("local only, reordered")
            << QList<CredentialEntry>{e("1", 1), e("2", 2)} << QList<CredentialEntry>{}
            << QStringList{"2", "1"} << false;
        QTest::newRow("cloud adds")
            << QList<CredentialEntry>{e("1", 1)} << QList<CredentialEntry>{e("2", 2)} << QStringList{"2", "1"} << true;
        QTest::newRow("equal stamps keep merge order")
            << QList<CredentialEntry>{e("1", 1), e("2", 1)} << QList<CredentialEntry>{e("3", 1)}
            << QStringList{"1", "2", "3"} << true;
        QTest::newRow("older cloud loses")
            << QList<CredentialEntry>{e("1", 5, "local")} << QList<CredentialEntry>{e("1", 4, "cloud")}
            << QStringList{"1"} << false;
        QTest::newRow("local duplicate id: later wins in place")
            << QList<CredentialEntry>{e("1", 1, "first"), e("2", 2), e("1", 3, "second")} << QList<CredentialEntry>{}
            << QStringList{"1", "2"} << true;
    }
    void mergeTable()
    {
        QFETCH(QList<CredentialEntry>, local);
        QFETCH(QList<CredentialEntry>, cloud);
        QFETCH(QStringList, expected);
        QFETCH(bool, changed);
        bool didChange = !changed;
        const QList<CredentialEntry> merged = SecureCredentialsService::mergeCloud(local, cloud, kA, &didChange);
        QCOMPARE(ids(merged), expected);
        QCOMPARE(didChange, changed);
    }

    // Same instant, other kind of time (UTC against local): counts as changed.
    void stampOfAnotherKindCountsAsChanged()
    {
        CredentialEntry local = entry(QStringLiteral("1"), QStringLiteral("L"), at(1));
        CredentialEntry cloud = local;
        cloud.createdAt = local.createdAt.toUTC();
        bool changed = false;
        const QList<CredentialEntry> merged = SecureCredentialsService::mergeCloud({local}, {cloud}, kA, &changed);
        QCOMPARE(merged.first().createdAt.timeSpec(), Qt::LocalTime);
        QVERIFY(!changed);
        CredentialEntry newer = local;
        newer.updatedAt = local.createdAt.toUTC().addSecs(60);
        SecureCredentialsService::mergeCloud({local}, {newer}, kA, &changed);
        QVERIFY(changed);
    }
};

QTEST_GUILESS_MAIN(TestVaultCloud)
#include "test_vault_cloud.moc"
