// The completion memory on its own, over a store in memory: what it takes,
// what it hands back after a restart, and that each account has its own.
#include "providers/memo/completion_memory.h"
#include "services/core/preference_store.h"

#include <QTest>

class TestCompletionMemory : public QObject
{
    Q_OBJECT

    PreferenceStore _prefs{QString()};
    QString _account = QStringLiteral("kim");

    CompletionMemory makeMemory()
    {
        const auto key = [this](const QString &base) -> QString { return base + QLatin1Char('@') + _account; };
        return CompletionMemory(AccountStore{[this]() -> PreferenceStore & { return _prefs; }, key});
    }

private Q_SLOTS:
    void takesEachTextOnceAndKeepsItPerAccount()
    {
        CompletionMemory memory = makeMemory();
        memory.load();
        // add() says whether this completion put the text in, which decides
        // whether taking the completion back takes the text out again.
        QVERIFY(memory.add(QStringLiteral("  Buy   Milk ")));
        QVERIFY(!memory.add(QStringLiteral("buy milk")));
        QVERIFY(!memory.add(QStringLiteral("   ")));
        QVERIFY(memory.add(QStringLiteral("Pay rent")));
        QCOMPARE(memory.texts(), (QStringList{QStringLiteral("buy milk"), QStringLiteral("pay rent")}));

        CompletionMemory restarted = makeMemory();
        restarted.load();
        QCOMPARE(restarted.texts(), memory.texts());

        _account = QStringLiteral("lee");
        restarted.load();
        QVERIFY(restarted.texts().isEmpty());
        _account = QStringLiteral("kim");

        memory.forget(QStringLiteral("buy milk"));
        restarted.load();
        QCOMPARE(restarted.texts(), QStringList{QStringLiteral("pay rent")});
        // Cleared in memory, the account's store still holds it.
        memory.clear();
        QVERIFY(memory.texts().isEmpty());
        memory.load();
        QCOMPARE(memory.texts(), QStringList{QStringLiteral("pay rent")});
    }
};

QTEST_GUILESS_MAIN(TestCompletionMemory)
#include "test_completion_memory.moc"
