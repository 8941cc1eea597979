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
        QCOMPARE(AutomationRecipe::decodeList(QStringLiteral("not json")).size(), 0);
        QCOMPARE(AutomationRecipe::decodeList(QStringLiteral("{\"a\":1}")).size(), 0);
        const QList<AutomationRecipe> list = AutomationRecipe::decodeList(QStringLiteral(
            "[1, {\"start_url\":\"https://a.example/\",\"params\":[{\"key\":\"q\"},2],\"steps\":[{\"x\":1},\"y\"],"
            "\"runCount\":2.7,\"lastRunAt\":\"nope\"}]"));
        QCOMPARE(list.size(), 1);
        const AutomationRecipe &r = list.first();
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
        QCOMPARE(r.title, QStringLiteral("녹화한 자동화"));
        QCOMPARE(r.startUrl, QStringLiteral("https://b.example/"));
        // Named in the user's language when made.
        QCOMPARE(AutomationRecipe::fromEngine(QJsonObject{{"title", ""}}, S::of(false)).title,
                 QStringLiteral("Recorded automation"));
        QCOMPARE(AutomationRecipe::fromEngine(QJsonObject{{"title", ""}}, S::of(true)).title, QStringLiteral("녹화한 자동화"));
        QCOMPARE(AutomationRecipe::fromJson(QJsonObject{}, S::of(false)).title, QStringLiteral("Automation"));
        QCOMPARE(AutomationRecipe::fromJson(QJsonObject{}).title, QStringLiteral("자동화"));
        QCOMPARE(r.runCount, 0);
        QVERIFY(!r.workspaceId);
    }

    void roundTrip()
    {
        AutomationRecipe r = AutomationRecipe::fromEngine(QJsonObject{
            {"title", "t"}, {"params", QJsonArray{QJsonObject{{"key", "k"}, {"label", "L"}}}}, {"steps", QJsonArray{QJsonObject{{"s", 1}}}}});
        r.lastRunAt = r.updatedAt.addSecs(60);
        r.runCount = 3;
        r.workspaceId = QStringLiteral("ws");
        const QList<AutomationRecipe> back = AutomationRecipe::decodeList(AutomationRecipe::encodeList({r}));
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.first().toJson(), r.toJson());
        const QJsonObject param = r.params.first().toJson();
        QVERIFY(!param.contains(QStringLiteral("example")));
    }
};

QTEST_GUILESS_MAIN(TestAutomationRecipe)
#include "test_automation_recipe.moc"
