/*
 * Checks how automation recipes are read from JSON, filled with defaults and written back.
 * decodeList takes the stored text and drops entries that do not fit, fromEngine makes a recipe
 * from a recording, and fromJson reads a single object. The name given to an untitled recipe
 * depends on the string table passed in. The last test works on single parameters and on which of
 * them count as passwords.
 */
#include "l10n/strings.h"
#include "models/automation_recipe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestAutomationRecipe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedDefaults()
    {
        // Text that is not JSON and JSON that is not an array both give an empty list.
        QCOMPARE(AutomationRecipe::decodeList(QStringLiteral("not json")).size(), 0);
        QCOMPARE(AutomationRecipe::decodeList(QStringLiteral("{\"a\":1}")).size(), 0);
        // Each array mixes a good entry with a wrong one: the 1, the 2 in params and the "y" in
        // steps are dropped, which leaves one of each. The runCount of 2.7 is cut to 2, and the
        // unreadable date leaves lastRunAt unset.
        const QList<AutomationRecipe> list = AutomationRecipe::decodeList(QStringLiteral(
            "[1, {\"start_url\":\"https://a.example/\",\"params\":[{\"key\":\"q\"},2],\"steps\":[{\"x\":1},\"y\"],"
            "\"runCount\":2.7,\"lastRunAt\":\"nope\"}]"));
        QCOMPARE(list.size(), 1);
        const AutomationRecipe &r = list.first();
        // The entry has no id, so one is made for it.
        QVERIFY(r.id.startsWith(QStringLiteral("rcp_")));
        QCOMPARE(r.title, QStringLiteral("자동화"));
        QCOMPARE(r.startUrl, QStringLiteral("https://a.example/"));
        QCOMPARE(r.params.size(), 1);
        QCOMPARE(r.steps.size(), 1);
        QCOMPARE(r.runCount, 2);
        QVERIFY(!r.lastRunAt);
    }

    void engineRecipe()
    {
        const AutomationRecipe r = AutomationRecipe::fromEngine(
            QJsonObject{{"title", "   "}, {"startUrl", "https://b.example/"}, {"steps", QJsonArray{QJsonObject{}}}});
        // A title of only spaces counts as none.
        QCOMPARE(r.title, QStringLiteral("녹화한 자동화"));
        QCOMPARE(r.startUrl, QStringLiteral("https://b.example/"));
        // Named in the user's language when made.
        QCOMPARE(AutomationRecipe::fromEngine(QJsonObject{{"title", ""}}, S::of(false)).title,
                 QStringLiteral("Recorded automation"));
        QCOMPARE(AutomationRecipe::fromEngine(QJsonObject{{"title", ""}}, S::of(true)).title, QStringLiteral("녹화한 자동화"));
        QCOMPARE(AutomationRecipe::fromJson(QJsonObject{}, S::of(false)).title, QStringLiteral("Automation"));
        // Without a string table the Korean names apply.
        QCOMPARE(AutomationRecipe::fromJson(QJsonObject{}).title, QStringLiteral("자동화"));
        QCOMPARE(r.runCount, 0);
        QVERIFY(!r.workspaceId);
    }

    void roundTrip()
    {
        AutomationRecipe r = AutomationRecipe::fromEngine(QJsonObject{
            {"title", "t"}, {"params", QJsonArray{QJsonObject{{"key", "k"}, {"label", "L"}}}}, {"steps", QJsonArray{QJsonObject{{"s", 1}}}}});
        // Fills the optional fields, with a run 60 seconds after updatedAt, so that the round trip
        // has them to carry.
        r.lastRunAt = r.updatedAt.addSecs(60);
        r.runCount = 3;
        r.workspaceId = QStringLiteral("ws");
        const QList<AutomationRecipe> back = AutomationRecipe::decodeList(AutomationRecipe::encodeList({r}));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().toJson(), r.toJson());
        const QJsonObject param = r.params.first().toJson();
        // An example that was not given is left out instead of being stored empty.
        QVERIFY(!param.contains(QStringLiteral("example")));
    }

    // A login's field keeps its kind across saving and loading; an unknown
    // kind is no login. Which parameters the run dialog hides as passwords:
    // a marked one, and in macros recorded before marks, one named so.
    void loginFields_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("password");
        QTest::newRow("marked password") << QJsonObject{{"key", "pw"}, {"login", "password"}} << QStringLiteral("password") << true;
        QTest::newRow("marked user name") << QJsonObject{{"key", "username"}, {"login", "username"}} << QStringLiteral("username") << false;
        QTest::newRow("unknown kind") << QJsonObject{{"key", "q"}, {"login", "pin"}} << QString() << false;
        QTest::newRow("unmarked, named as a password") << QJsonObject{{"key", "user_password"}} << QString() << true;
        QTest::newRow("unmarked, labelled in Korean") << QJsonObject{{"key", "p2"}, {"label", "비밀번호"}} << QString() << true;
        QTest::newRow("unmarked search field") << QJsonObject{{"key", "q"}, {"label", "검색어"}} << QString() << false;
    }

    void loginFields()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, login);
        QFETCH(bool, password);
        const RecipeParam p = RecipeParam::fromJson(stored);
        QCOMPARE(p.login, login);
        QCOMPARE(p.isPassword(), password);
        QCOMPARE(RecipeParam::fromJson(p.toJson()).login, login);
        // An empty login leaves the key out, so the row with the kind "pin" is saved without any
        // login.
        QCOMPARE(p.toJson().contains(QStringLiteral("login")), !login.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAutomationRecipe)
#include "test_automation_recipe.moc"
