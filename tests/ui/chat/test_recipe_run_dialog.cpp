// The dialog that asks a macro's values before a replay: a login's fields
// are offered from the vault by handle, so neither the dialog nor the job it
// starts holds the saved values; without a saved login a password is typed
// hidden.

#include "platform/command_sandbox.h"
#include "backend_fixture.h"
#include "test_paths.h"
#include "models/automation_recipe.h"
#include "models/credential_entry.h"
#include "platform/python_isolation.h"
#include "providers/browser/browser_agent_controller.h"
#include "providers/browser/browser_local_controller.h"
#include "providers/chat/chat_controller.h"
#include "services/browser/chrome_session.h"
#include "services/browser/zarvo_hybrid_cua_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/vault/secure_credentials_service.h"
#include "theme/app_theme.h"
#include "widgets/chat/recipe_list.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Assigned to LocalEngineSetup::readyPython below. With no co_await it answers without waiting,
// and always with the same path, so the test needs a Python interpreter there.
QCoro::Task<std::optional<QString>> systemPython()
{
    co_return QStringLiteral("/usr/bin/python3");
}

} // namespace

// One data-driven test that follows a macro from its stored form through the dialog to the job the
// engine receives.
class TestRecipeRunDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The saved column decides which half of the checks runs. The dark column is read by no check;
    // it only sets the theme the dialog is drawn in.
    void loginFieldsGoByHandle_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("dark");
        QTest::newRow("saved login, Korean") << true << true << false;
        QTest::newRow("saved login, English, dark") << true << false << true;
        QTest::newRow("no saved login") << false << false << false;
    }

    // Replaces the engine script with a fake that logs its job, stores a recipe, answers the
    // dialog, and then reads the log to see what was handed over.
    void loginFieldsGoByHandle()
    {
        QFETCH(bool, saved);
        QFETCH(bool, korean);
        QFETCH(bool, dark);
        // The theme flag is static and would leak into the next row. The guard resets it even when
        // a failed QVERIFY leaves the function early.
        AppTheme::isDark = dark;
        const auto light = qScopeGuard([] { AppTheme::isDark = false; });
        BackendFixture f;
        QTemporaryDir engines;
        QTemporaryDir chromeProfile;
        // The variable is set in this process and its name listed in alsoPassed, since the fake
        // has to leave jobs.log in this very folder, where the test looks for it.
        qputenv("FAKE_ENGINE_DIR", engines.path().toUtf8());
        PythonIsolation::alsoPassed = {QStringLiteral("FAKE_ENGINE_DIR")};
        LocalEngineSetup::scriptDir = engines.path();
        LocalEngineSetup::readyPython = systemPython;
        // The exchange with the script is what these tests are about; the
        // sandbox it runs in has its own (test_engine_sandbox).
        LocalEngineSetup::sandbox = [] { return static_cast<const CommandSandbox *>(nullptr); };
        ChromeSession::chromePaths = {};
        ChromeSession::profileDir = chromeProfile.path();
        // Declared after the temporary folders, so it runs before they are deleted and scriptDir
        // does not keep pointing at a removed folder.
        const auto restore = qScopeGuard([] {
            LocalEngineSetup::scriptDir.clear();
            ChromeSession::chromePaths.clear();
        });
        // The fake takes the real script's file name, because the engine is looked up in
        // scriptDir. QFile::copy refuses to overwrite, which is no obstacle in a fresh folder.
        QVERIFY(QFile::copy(TestPaths::fakes() + QStringLiteral("/fake_browser_engine.py"),
                            engines.filePath(QStringLiteral("zarvo_hybrid_cua.py"))));
        // accessToken() hands out a reference to the callback, so assigning to it supplies a token
        // with no sign-in.
        f.p().browserLocal().accessToken() = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("google-token"); };
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);

        // Distinctive values that occur in no label or placeholder, so finding one in a field can
        // only mean that the saved login was shown.
        const QString user = QStringLiteral("kim.saved.user");
        const QString password = QStringLiteral("pw-Saved-778812");
        SecureCredentialsService &vault = f.p().credentials();
        // The vault is loaded before anything is added; waitFor runs the event loop until the task
        // is done.
        QCoro::waitFor(vault.ensureLoaded());
        if (saved)
            QCoro::waitFor(vault.add(CredentialEntry::create(QStringLiteral("Bank"), QStringLiteral("bank.example"), user,
                                                             password, std::nullopt, {})));
        // Two parameters carry a "login" role and the third only an example, so both kinds of
        // field appear. The host of start_url, bank.example, is also the site of the vault entry.
        const AutomationRecipe r = AutomationRecipe::fromEngine(QJsonObject{
            {"title", "bank.example 잔액 조회"},
            {"start_url", "https://bank.example/login"},
            {"params", QJsonArray{QJsonObject{{"key", "username"}, {"label", "아이디"}, {"login", "username"}},
                                  QJsonObject{{"key", "password"}, {"label", "비밀번호"}, {"login", "password"}},
                                  QJsonObject{{"key", "q"}, {"label", "검색어"}, {"example", "잔액"}}}},
            {"steps", QJsonArray{QJsonObject{}}}});
        // Written under the user's own key and then loaded back, because runRecipe gets only an id
        // and the recipe must already be in the controller's list.
        f.p().storage().prefs().setString(f.p()._userKey(QStringLiteral("zarvo_recipes")), AutomationRecipe::encodeList({r}));
        f.p().browserLocal()._loadRecipes();

        QWidget window;
        window.resize(600, 500);
        // The list is a child of the window but lives on the stack. Being declared later it is
        // destroyed first, so the window does not delete it a second time.
        RecipeList recipes(f.p(), [] { return QColor(0x3B, 0x82, 0xF6); }, &window);
        window.show();
        // The call has to return while the dialog is still open, since the test goes on to fill it
        // in.
        recipes.runRecipe(r.id);
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("recipeRunDialog"));
        QVERIFY(dialog);
        // The checks by index rely on the fields coming in the order of the recipe's parameters:
        // username, password, q.
        const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
        QCOMPARE(fields.size(), 3);
        for (QLineEdit *field : fields) {
            QVERIFY(!field->text().contains(password) && !field->placeholderText().contains(password));
            QVERIFY(!field->text().contains(user) && !field->placeholderText().contains(user));
        }
        if (saved) {
            // A saved login's fields are read-only and show a sentence with the entry's name,
            // Bank, in place of the value.
            QVERIFY(fields[0]->isReadOnly() && fields[1]->isReadOnly());
            QCOMPARE(fields[0]->text(), korean ? QStringLiteral("🔑 저장된 로그인의 아이디 (Bank)")
                                               : QStringLiteral("🔑 Saved login's username (Bank)"));
            QCOMPARE(fields[1]->text(), korean ? QStringLiteral("🔑 저장된 로그인의 비밀번호 (Bank)")
                                               : QStringLiteral("🔑 Saved login's password (Bank)"));
        } else {
            QVERIFY(!fields[0]->isReadOnly() && !fields[1]->isReadOnly());
            QCOMPARE(fields[0]->echoMode(), QLineEdit::Normal);
            QCOMPARE(fields[1]->echoMode(), QLineEdit::Password);
            // A login's field shows no example: what was typed in the recording may be a login's.
            QVERIFY(fields[0]->placeholderText().isEmpty());
            QTest::keyClicks(fields[0], QStringLiteral("typed-user"));
            QTest::keyClicks(fields[1], QStringLiteral("typed-pw"));
        }
        QCOMPARE(fields[2]->placeholderText(), QStringLiteral("잔액"));
        // A look at it, when ZARVO_SHOT_DIR names a folder.
        if (const QString shots = qEnvironmentVariable("ZARVO_SHOT_DIR"); !shots.isEmpty())
            dialog->grab().save(shots + QStringLiteral("/recipe-run-fields-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','))));
        // The example is only a placeholder and not a value, so q needs typed text to reach the
        // job.
        QTest::keyClicks(fields[2], QStringLiteral("deposit"));
        dialog->accept();

        const QString jobs = engines.filePath(QStringLiteral("jobs.log"));
        // The log is written by another process. Waiting for a size above zero as well avoids
        // reading a file that exists but is still empty.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(jobs) && QFile(jobs).size() > 0, 60'000);
        QFile log(jobs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The JSON is the second tab-separated part: from "x\t{...}" value(1) takes "{...}".
        // Without a tab it gives an empty array, hence an empty object, and the comparisons below
        // fail.
        const QJsonObject job = QJsonDocument::fromJson(log.readAll().trimmed().split('\t').value(1)).object();
        const QJsonObject params = job.value(QStringLiteral("params")).toObject();
        QCOMPARE(params.value(QStringLiteral("q")).toString(), QStringLiteral("deposit"));
        if (saved) {
            // The job's parameters hold handles naming the login's parts, not the user name or
            // password themselves.
            QCOMPARE(params.value(QStringLiteral("username")).toString(), QStringLiteral("{vault:username}"));
            QCOMPARE(params.value(QStringLiteral("password")).toString(), QStringLiteral("{vault:password}"));
            // The values travel once, in the secrets the engine checks before typing.
            QCOMPARE(job.value(QStringLiteral("secrets")).toObject().size(), 2);
        } else {
            QCOMPARE(params.value(QStringLiteral("username")).toString(), QStringLiteral("typed-user"));
            QCOMPARE(params.value(QStringLiteral("password")).toString(), QStringLiteral("typed-pw"));
        }
        // The replay ends before the fixture goes.
        const auto ended = [&] {
            // Either mark counts as the end, since a replay that finishes with a warning is over
            // too; this wait does not judge the outcome.
            for (const ChatMessagePtr &m : f.p().chat().currentChatTab()->messages)
                if (m->text.startsWith(QStringLiteral("✅")) || m->text.startsWith(QStringLiteral("⚠️")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 60'000);
    }
};

QTEST_MAIN(TestRecipeRunDialog)
#include "test_recipe_run_dialog.moc"
