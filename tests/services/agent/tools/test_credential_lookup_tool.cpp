// "get_credential": the texts the model gets, the flags in the metadata, and
// the handle that stands for the password.

#include "platform/data_protection.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/credential_lookup_tool.h"
#include "services/agent/tools/tool_args.h"
#include "services/core/preference_store.h"
#include "services/vault/secure_credentials_service.h"
#include "plain_protection.h"
#include "test_helpers.h"
#include "task_outcome.h"
#include "utils/redaction.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject query(const QJsonValue &q)
{
    QJsonObject args;
    args.insert(QStringLiteral("query"), q);
    return args;
}

} // namespace

class TestCredentialLookupTool : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    PlainProtection _protection;
    std::unique_ptr<PreferenceStore> _prefs;
    std::unique_ptr<SecureCredentialsService> _vault;
    std::unique_ptr<CredentialHandles> _handles;

    ToolResult call(const QJsonObject &args)
    {
        CredentialLookupTool tool(*_handles);
        const Outcome<ToolResult> out = QCoro::waitFor(capture(tool.execute(args)));
        if (!out.value)
            qFatal("the tool raised: %s", qPrintable(out.message()));
        return *out.value;
    }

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
        _handles->vault = [this] { return _vault.get(); };
    }

    void cleanup()
    {
        _handles.reset();
        _vault.reset();
        _prefs.reset();
        QFile::remove(_dir.filePath(QStringLiteral("prefs.json")));
        // The store itself: the database beside the old file name.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(_dir.filePath(QStringLiteral("prefs.db") + QLatin1String(suffix)));
        Redaction::clearForTests();
    }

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
        add(QStringLiteral("Mail"), QStringLiteral("mail.example.com"), QStringLiteral("me"), QStringLiteral("pw"));
        const ToolResult r = call(args);
        QVERIFY(!r.success());
        QCOMPARE(r.output(), QStringLiteral("query is required"));
        QVERIFY(!r.metadata());
    }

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
        QCOMPARE(call(query(QStringLiteral(" bank "))).output(), expected);
        add(QStringLiteral("Mail"), QStringLiteral("mail.example.com"), QStringLiteral("me"), QStringLiteral("pw"));
        const ToolResult r = call(query(QStringLiteral("bank")));
        QVERIFY(!r.success());
        QCOMPARE(r.output(), expected);
        _handles->vault = [] { return nullptr; };
        QCOMPARE(call(query(QStringLiteral("bank"))).output(), expected);
    }

    void matchGivesLinesHandleAndFlags()
    {
        add(QStringLiteral("Other"), QStringLiteral("other.example.org"), QStringLiteral("x"), QStringLiteral("x"));
        add(QStringLiteral("My bank"), QStringLiteral("bank.example.com"), QStringLiteral("kim"),
            QStringLiteral("s3cret!"), QStringLiteral("  OTP on phone \n"));
        const ToolResult r = call(query(QStringLiteral("bank.example.com")));
        QVERIFY(r.success());
        const QStringList lines = r.output().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), QStringLiteral("Found credential for \"bank.example.com\":"));
        QCOMPARE(lines.at(1), QStringLiteral("label: My bank"));
        QCOMPARE(lines.at(2), QStringLiteral("service: bank.example.com"));
        QCOMPARE(lines.at(3), QStringLiteral("username: kim"));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("password: [[vault:")));
        QCOMPARE(lines.at(5), QStringLiteral("notes: OTP on phone"));
        QVERIFY(!r.output().contains(QStringLiteral("s3cret!")));

        const QJsonObject m = *r.metadata();
        QCOMPARE(m.value("id").toString(), _vault->entries().at(1).id);
        QCOMPARE(m.value("label").toString(), QStringLiteral("My bank"));
        QCOMPARE(m.value("service").toString(), QStringLiteral("bank.example.com"));
        QCOMPARE(m.value("hasUsername"), QJsonValue(true));
        QCOMPARE(m.value("hasPassword"), QJsonValue(true));

        // The handle stands for the password until the run ends; meanwhile
        // the password is masked wherever it would be written.
        QString typed;
        QVERIFY(_handles->resolve(QStringLiteral("x") + lines.at(4).mid(10) + QStringLiteral("y"), &typed));
        QCOMPARE(typed, QStringLiteral("xs3cret!y"));
        QCOMPARE(Redaction::apply(QStringLiteral("pw s3cret!")), QStringLiteral("pw ••••"));
        _handles->endRun();
        QVERIFY(!_handles->resolve(lines.at(4).mid(10), &typed));
        QCOMPARE(Redaction::apply(QStringLiteral("s3cret!")), QStringLiteral("s3cret!"));
    }

    // Without service, user name or notes: the label and password lines only.
    void sparseEntry()
    {
        add(QStringLiteral("kakao work"), std::nullopt, std::nullopt, QStringLiteral("pw1"), QStringLiteral("   "));
        const ToolResult r = call(query(QStringLiteral("kakao")));
        QVERIFY(r.success());
        const QStringList lines = r.output().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1), QStringLiteral("label: kakao work"));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("password: ")));
        const QJsonObject m = *r.metadata();
        QVERIFY(m.value("service").isNull());
        QCOMPARE(m.value("hasUsername"), QJsonValue(false));
        QCOMPARE(m.value("hasPassword"), QJsonValue(true));
    }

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

QTEST_GUILESS_MAIN(TestCredentialLookupTool)
#include "test_credential_lookup_tool.moc"
