/*
 * Pins down the JSON around agent tools: the form of a result, the schema built from a parameter
 * list, and how arguments are read. Expected objects are written as JSON text and compared as
 * parsed objects, so key order and spacing do not matter. The argument tests set apart three
 * cases: a usable value, an absent or null one that takes the default if it is optional, and a
 * wrong type that throws ToolArgumentError.
 */
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_result.h"
#include "services/agent/tools/tool_schema.h"
#include "task_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Text that does not parse gives an empty object and no error, so a typing mistake in an expected
// value shows up as a failed comparison.
QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestAgentTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultJson()
    {
        const QJsonObject bare = ToolResult::ok(QStringLiteral("done")).toJson();
        // The full key list is compared to show that "metadata" is left out when none was given.
        // QJsonObject returns its keys sorted, hence "output" first.
        QCOMPARE(bare.keys(), QStringList({"output", "success"}));
        QCOMPARE(bare.value("success").toBool(), true);
        QJsonObject metadata;
        metadata.insert("count", 2);
        const QJsonObject full = ToolResult::failure(QStringLiteral("no"), metadata).toJson();
        // The fallback is true, so a missing or non-boolean "success" fails here and cannot pass
        // for false.
        QCOMPARE(full.value("success").toBool(true), false);
        QCOMPARE(full.value("metadata").toObject(), metadata);
    }

    void schemaForm()
    {
        // Each entry gives name, type, whether it is required, a description and, optionally, the
        // allowed values.
        const QJsonObject schema = ToolSchema::build({
            {"path", "string", true, "Where"},
            {"tags", "array", false, "Tags"},
            {"mode", "string", false, "Mode", {"a", "b"}},
            {"count", "integer", true, "How many"},
        });
        QCOMPARE(schema.value("type").toString(), QStringLiteral("object"));
        QCOMPARE(schema.value("required").toArray(), QJsonArray({"path", "count"}));
        const QJsonObject props = schema.value("properties").toObject();
        QCOMPARE(props.value("path").toObject(), parsed(R"({"type":"string","description":"Where"})"));
        // An array parameter gets string items although the entry does not say so.
        QCOMPARE(props.value("tags").toObject(), parsed(R"({"type":"array","items":{"type":"string"},"description":"Tags"})"));
        QCOMPARE(props.value("mode").toObject(), parsed(R"({"type":"string","enum":["a","b"],"description":"Mode"})"));
        // With no required parameter the key is absent altogether, not an empty list.
        QVERIFY(!ToolSchema::build({{"savePath", "string", false, "Optional"}}).contains("required"));
    }

    void integerArguments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        // Read only in accepted rows; the rejected ones carry 0 because every row must fill each
        // column.
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << QByteArray(R"({"n": 3})") << true << qint64(3);
        QTest::newRow("negative") << QByteArray(R"({"n": -2})") << true << qint64(-2);
        QTest::newRow("absent takes the default") << QByteArray(R"({})") << true << qint64(7);
        QTest::newRow("null takes the default") << QByteArray(R"({"n": null})") << true << qint64(7);
        QTest::newRow("fraction") << QByteArray(R"({"n": 3.5})") << false << qint64(0);
        // Qt's JSON reader keeps no trace of the point in a whole number.
        QTest::newRow("whole number with a point") << QByteArray(R"({"n": 3.0})") << true << qint64(3);
        // The exponent changes nothing here: 2.5e0 is 2.5, which is no whole number.
        QTest::newRow("exponent with a fraction") << QByteArray(R"({"n": 2.5e0})") << false << qint64(0);
        QTest::newRow("text") << QByteArray(R"({"n": "3"})") << false << qint64(0);
        QTest::newRow("boolean") << QByteArray(R"({"n": true})") << false << qint64(0);
    }
    void integerArguments()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        QFETCH(qint64, value);
        const QJsonObject args = QJsonDocument::fromJson(json).object();
        // The default 7 appears in none of the JSON rows, so getting 7 back proves that the
        // default was used.
        if (accepted)
            QCOMPARE(ToolArgs::optionalInt(args, "n", 7), value);
        else
            QVERIFY_THROWS_EXCEPTION(ToolArgumentError, ToolArgs::optionalInt(args, "n", 7));
    }

    void textAndFlagArguments()
    {
        const QJsonObject args = QJsonDocument::fromJson(R"({"s": "x", "b": false, "n": null, "num": 1})").object();
        QCOMPARE(ToolArgs::requiredString(args, "s"), QStringLiteral("x"));
        // The fallback is the opposite of the stored value, so a reader that ignored the argument
        // would return true and fail.
        QCOMPARE(ToolArgs::optionalBool(args, "b", true), false);
        QCOMPARE(ToolArgs::optionalBool(args, "missing", true), true);
        QCOMPARE(ToolArgs::optionalString(args, "n", "d"), QStringLiteral("d"));
        // Null counts as absent: the optional reader above falls back to "d" for the same key,
        // while a required one has nothing to fall back on.
        QVERIFY_THROWS_EXCEPTION(ToolArgumentError, ToolArgs::requiredString(args, "n"));
        QVERIFY_THROWS_EXCEPTION(ToolArgumentError, ToolArgs::requiredString(args, "missing"));
        // A number is not turned into text, and a present value of the wrong type does not fall
        // back to the default.
        QVERIFY_THROWS_EXCEPTION(ToolArgumentError, ToolArgs::optionalString(args, "num", "d"));
        QVERIFY_THROWS_EXCEPTION(ToolArgumentError, ToolArgs::optionalBool(args, "s", true));
    }
};

QTEST_GUILESS_MAIN(TestAgentTool)
#include "test_agent_tool.moc"
