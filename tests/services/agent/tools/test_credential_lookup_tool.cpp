// "get_credential": the texts the model gets, the flags in the metadata, and
// the handle that stands for the password.

#include "platform/data_protection.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/credential_lookup_tool.h"
#include "services/agent/tools/terminal_exec_tool.h"
#include "services/agent/tools/tool_args.h"
#include "services/core/preference_store.h"
#include "services/vault/secure_credentials_service.h"
#include "plain_protection.h"
#include "test_helpers.h"
#include "task_outcome.h"
#include "utils/redaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes a QJsonValue instead of a string so that tests can also pass null or an array.
QJsonObject query(const QJsonValue &q)
{
    QJsonObject args;
    args.insert(QStringLiteral("query"), q);
    return args;
}

} // namespace

// Each test gets its own store, vault and handles from init and reaches the tool through call. The
// handles find the vault through a callback, and the vault is built on the store, which fixes the
// order of building and tearing down. The values that Redaction masks are shared by the whole
// process and have to be cleared between tests.
class TestCredentialLookupTool : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    PlainProtection _protection;
    std::unique_ptr<PreferenceStore> _prefs;
    std::unique_ptr<SecureCredentialsService> _vault;
    std::unique_ptr<CredentialHandles> _handles;

    // Makes a new tool for each call, so whatever must last from one call to the next lives in
    // _handles and the vault. A raised error ends the process, so tests that expect one use
    // capture themselves.
    ToolResult call(const QJsonObject &args)
    {
        CredentialLookupTool tool(*_handles);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(args)));
        if (!out.value)
            qFatal("the tool raised: %s", qPrintable(out.message()));
        return *out.value;
    }

    // Waits until the vault has taken the entry, so a lookup on the next line can find it. nullopt
    // stands for a field the entry does not have.
    void add(const QString &label, std::optional<QString> service, std::optional<QString> user,
             std::optional<QString> password, std::optional<QString> notes = std::nullopt)
    {
        QCoro::waitFor(_vault->add(CredentialEntry::create(label, service, user, password, notes, {})));
    }

private Q_SLOTS:
    void init()
    {
        _prefs = std::make_unique<PreferenceStore>(_dir.filePath(QStringLiteral("prefs.json")));
        _vault = std::make_unique<SecureCredentialsService>(*_prefs, _protection);
        _handles = std::make_unique<CredentialHandles>();
        // Looks _vault up at each call instead of keeping the pointer, so the handles follow when
        // a test resets or replaces the vault.
        _handles->vault = [this] { return _vault.get(); };
    }

    // Goes in the reverse order of init, since the handles point to the vault and the vault uses
    // the store. The files are removed only after the store is gone. _dir is shared by all tests,
    // so entries left on disk would turn up in the next test's vault; -wal and -shm are the side
    // files SQLite keeps next to a database.
    void cleanup()
    {
        _handles.reset();
        _vault.reset();
        _prefs.reset();
        QFile::remove(_dir.filePath(QStringLiteral("prefs.json")));
        // The store itself: the database beside the old file name.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(_dir.filePath(QStringLiteral("prefs.db") + QLatin1String(suffix)));
        // Without this, a password such as "pw" from one test could still be masked in the text
        // another test compares.
        Redaction::clearForTests();
    }

    // Null and absent count as blank and give a failed result, while a value of another type, such
    // as an array, raises.
    void blankQueryIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("blanks") << query(QStringLiteral("  \t "));
        QTest::newRow("empty") << query(QString());
        QTest::newRow("null") << query(QJsonValue());
        QTest::newRow("absent") << QJsonObject();
    }
    void blankQueryIsRefused()
    {
        QFETCH(QJsonObject, args);
        // With an entry in the vault, the refusal is clearly due to the query and not to a lack of
        // entries.
        add(QStringLiteral("Mail"), QStringLiteral("mail.example.com"), QStringLiteral("me"), QStringLiteral("pw"));
        const ToolResult r = call(args);
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("query is required"));
        QVERIFY(!r.metadata());
    }

    // Calls the tool directly, because call would end the process on the raised error that is
    // expected here.
    void queryOfAnotherTypeIsAnArgumentError()
    {
        CredentialLookupTool tool(*_handles);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(query(QJsonArray{1}))));
        QVERIFY(!out.value);
    }

    // An empty vault, no match, or no vault at all: the same no-match text.
    void noMatchTellsTheModelWhatToDo()
    {
        const QString expected = QString::fromUtf8(
            "No credential matched \"bank\" in the user's vault. Ask the user to add one in Settings → 민감정보 보관함, "
            "or proceed without credentials.");
        // The query goes in with blanks around it and is quoted without them, so it is trimmed
        // before use.
        QCOMPARE(call(query(QStringLiteral(" bank "))).output(), expected);
        add(QStringLiteral("Mail"), QStringLiteral("mail.example.com"), QStringLiteral("me"), QStringLiteral("pw"));
        const ToolResult r = call(query(QStringLiteral("bank")));
        QVERIFY(!r.success());
        QCOMPARE(r.output(), expected);
        // Only this test sees the replaced callback, since init builds new handles for the next
        // one.
        _handles->vault = [] { return nullptr; };
        QCOMPARE(call(query(QStringLiteral("bank"))).output(), expected);
    }

    void matchGivesLinesHandleAndFlags()
    {
        // The entry that must not match is added first, so a lookup that just took the first entry
        // would fail. The id check below expects the second one, entries().at(1).
        add(QStringLiteral("Other"), QStringLiteral("other.example.org"), QStringLiteral("x"), QStringLiteral("x"));
        add(QStringLiteral("My bank"), QStringLiteral("bank.example.com"), QStringLiteral("kim"),
            QStringLiteral("s3cret!"), QStringLiteral("  OTP on phone \n"));
        const ToolResult r = call(query(QStringLiteral("bank.example.com")));
        QVERIFY(r.success());
        const QStringList lines = r.output().split(QLatin1Char('\n'));
        // One header, label and service in plain text, three lines with handles, and a closing
        // hint that names keyboard_type.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(0), QStringLiteral("Found credential for \"bank.example.com\":"));
        QCOMPARE(lines.at(1), QStringLiteral("label: My bank"));
        QCOMPARE(lines.at(2), QStringLiteral("service: bank.example.com"));
        // The user name, the password and the notes only as handles.
        QVERIFY(lines.at(3).startsWith(QStringLiteral("username: [[vault:")));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("password: [[vault:")));
        QVERIFY(lines.at(5).startsWith(QStringLiteral("notes: [[vault:")));
        QVERIFY(lines.at(6).contains(QStringLiteral("keyboard_type")));
        for (const char *value : {"kim", "s3cret!", "OTP on phone"})
            QVERIFY2(!r.output().contains(QString::fromUtf8(value)), value);
        // The metadata is a second way out for the password, so its JSON text is searched too.
        QVERIFY(!QJsonDocument(*r.metadata()).toJson().contains("s3cret!"));
        QString user;
        QString notes;
        // mid(10) skips "username: " and mid(7) skips "notes: ", which leaves the bare handle. The
        // notes come back without the blanks and line break they were saved with.
        QVERIFY(_handles->resolve(lines.at(3).mid(10), &user));
        QVERIFY(_handles->resolve(lines.at(5).mid(7), &notes));
        QCOMPARE(user, QStringLiteral("kim"));
        QCOMPARE(notes, QStringLiteral("OTP on phone"));

        const QJsonObject m = *r.metadata();
        QCOMPARE(m.value("id").toString(), _vault->entries().at(1).id);
        QCOMPARE(m.value("label").toString(), QStringLiteral("My bank"));
        QCOMPARE(m.value("service").toString(), QStringLiteral("bank.example.com"));
        QCOMPARE(m.value("hasUsername"), QJsonValue(true));
        QCOMPARE(m.value("hasPassword"), QJsonValue(true));

        // The handle stands for the password until the run ends; the vault's
        // values are masked wherever a line is written, run or no run.
        QString typed;
        // A handle is replaced inside other text as well: the x and y around it stay, giving
        // "xs3cret!y". "password: " is again ten characters long.
        QVERIFY(_handles->resolve(QStringLiteral("x") + lines.at(4).mid(10) + QStringLiteral("y"), &typed));
        QCOMPARE(typed, QStringLiteral("xs3cret!y"));
        QCOMPARE(Redaction::apply(QStringLiteral("pw s3cret!")), QStringLiteral("pw ••••"));
        _handles->endRun();
        QVERIFY(!_handles->resolve(lines.at(4).mid(10), &typed));
        QCOMPARE(Redaction::apply(QStringLiteral("s3cret! OTP on phone")), QStringLiteral("•••• ••••"));
    }

    // The filter follows the vault: every user name, password and note (and
    // each longer line of a note) is masked from the load on, a value that
    // an edit drops is written again, and a vault that goes takes its values
    // with it.
    void vaultValuesAreMaskedInEveryLine()
    {
        add(QStringLiteral("Bank"), QStringLiteral("bank.example"), QStringLiteral("kim.banker"),
            QStringLiteral("pw-1!"), QStringLiteral("PIN 4471\nok\nsecurity answer: Seoul"));
        // The note's lines are masked one by one, so "PIN 4471" and "security answer: Seoul" each
        // become dots although the slash between them is not in the note. "ok" is too short to be
        // masked and stays.
        QCOMPARE(Redaction::apply(QStringLiteral("user kim.banker pw pw-1! PIN 4471 / security answer: Seoul ok")),
                 QStringLiteral("user •••• pw •••• •••• / •••• ok"));
        CredentialEntry edited = _vault->entries().first();
        // Changes the user name to "lee" and drops the notes with nullopt. After the update
        // "kim.banker" and "PIN 4471" are therefore readable again, and "lee" is masked.
        edited = edited.copyWith(edited.label, edited.service, QStringLiteral("lee"), edited.password, std::nullopt, {});
        QCoro::waitFor(_vault->update(edited));
        QCOMPARE(Redaction::apply(QStringLiteral("kim.banker lee PIN 4471")), QStringLiteral("kim.banker •••• PIN 4471"));
        // Two letters would mask them inside every word of every line.
        edited = edited.copyWith(edited.label, edited.service, QStringLiteral("me"), edited.password, std::nullopt, {});
        QCoro::waitFor(_vault->update(edited));
        // "time" keeps its "me", and "lee", which the last edit replaced, is no longer masked.
        QCOMPARE(Redaction::apply(QStringLiteral("time lee")), QStringLiteral("time lee"));
        // Returns to a name long enough to be masked, so that the reloaded vault below has both a
        // user name and a password to show.
        edited = edited.copyWith(edited.label, edited.service, QStringLiteral("lee"), edited.password, std::nullopt, {});
        QCoro::waitFor(_vault->update(edited));

        // A second vault loaded from the same store knows the same values.
        _vault.reset();
        // Checks the gap between the two vaults. Without it, the masks seen at the end could be
        // left over from the first vault and not come from the second one's load.
        QCOMPARE(Redaction::apply(QStringLiteral("lee pw-1!")), QStringLiteral("lee pw-1!"));
        _vault = std::make_unique<SecureCredentialsService>(*_prefs, _protection);
        QCoro::waitFor(_vault->ensureLoaded());
        QCOMPARE(Redaction::apply(QStringLiteral("lee pw-1!")), QStringLiteral("•••• ••••"));
    }

    // Without service, user name or notes: the label and password lines only.
    void sparseEntry()
    {
        // Notes made of blanks count as none, so they get no line. The four lines are the header,
        // the label, the password handle and the closing hint. The query "kakao" is only part of
        // the label.
        add(QStringLiteral("kakao work"), std::nullopt, std::nullopt, QStringLiteral("pw1"), QStringLiteral("   "));
        const ToolResult r = call(query(QStringLiteral("kakao")));
        QVERIFY(r.success());
        const QStringList lines = r.output().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(1), QStringLiteral("label: kakao work"));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("password: [[vault:")));
        const QJsonObject m = *r.metadata();
        // QJsonObject gives an undefined value for a missing key, and isNull is false for that, so
        // the key must be there with an explicit null.
        QVERIFY(m.value("service").isNull());
        QCOMPARE(m.value("hasUsername"), QJsonValue(false));
        QCOMPARE(m.value("hasPassword"), QJsonValue(true));
    }

    // The terminal runs what it is given: a handle stays its own text and
    // never turns into the value on the way to the shell.
    void terminalNeverResolvesHandles()
    {
        const QString handle = _handles->issue(QStringLiteral("Pw-9931!"));
        TerminalExecTool terminal;
        QJsonObject args;
        // The single quotes keep the shell from treating the brackets as a pattern, and printf
        // '%s' prints its argument unchanged, so the output shows the text the command was given.
        args.insert(QStringLiteral("command"), QString(QStringLiteral("printf '%s' '") + handle + QStringLiteral("'")));
        const Outcome<ToolResult> out = QCoro::waitFor(capture(terminal.execute(args)));
        QVERIFY(out.value);
        QVERIFY2(out.value->output().contains(handle), qPrintable(out.value->output()));
        QVERIFY(!out.value->output().contains(QStringLiteral("Pw-9931!")));
    }

    // Two handles for the same value differ, so comparing handles does not tell whether the values
    // are equal. An unknown id fails, and an opening mark without an end fails the whole text even
    // after a valid handle. Text without handles passes through unchanged.
    void handlesAreOpaqueAndChecked()
    {
        const QString a = _handles->issue(QStringLiteral("one"));
        const QString b = _handles->issue(QStringLiteral("one"));
        QVERIFY(a != b);
        QString out;
        QVERIFY(!_handles->resolve(QStringLiteral("[[vault:0123]]"), &out));
        QVERIFY(!_handles->resolve(a + QStringLiteral(" [[vault:"), &out));
        QVERIFY(_handles->resolve(QStringLiteral("plain"), &out));
        QCOMPARE(out, QStringLiteral("plain"));
    }
};

// No window is involved, so an application without a GUI is enough to run the event loop.
QTEST_GUILESS_MAIN(TestCredentialLookupTool)
#include "test_credential_lookup_tool.moc"
