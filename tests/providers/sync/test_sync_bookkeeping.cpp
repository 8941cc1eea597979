// Sync's bookkeeping on its own, over a store in memory: which pages a
// confirmed push leaves dirty, and what an unreadable stored entry costs.
#include "providers/sync/sync_bookkeeping.h"
#include "services/core/preference_store.h"
#include "utils/account_key.h"

#include "pool_hold.h"

#include <QTest>

#include <memory>

class TestSyncBookkeeping : public QObject
{
    Q_OBJECT

    std::unique_ptr<PreferenceStore> _prefs;

    SyncBookkeeping loaded()
    {
        SyncBookkeeping bookkeeping([this]() -> PreferenceStore & { return *_prefs; });
        bookkeeping.load(QStringLiteral("kim@example.com"));
        return bookkeeping;
    }

private Q_SLOTS:
    void init() { _prefs = std::make_unique<PreferenceStore>(QString()); }

    void confirmedPushLeavesOnlyLaterEditsDirty_data()
    {
        QTest::addColumn<QString>("now"); // the page's text when the answer comes; empty: the page was removed
        QTest::addColumn<bool>("dirty");
        QTest::newRow("unchanged since") << QStringLiteral("pushed text") << false;
        QTest::newRow("edited while on its way") << QStringLiteral("pushed text, and more") << true;
        QTest::newRow("removed while on its way") << QString() << false;
    }

    void confirmedPushLeavesOnlyLaterEditsDirty()
    {
        QFETCH(QString, now);
        QFETCH(bool, dirty);
        const QList<MemoPage> pushed{MemoPage{.id = QStringLiteral("1"), .text = QStringLiteral("pushed text")}};
        QList<MemoPage> current{MemoPage{.id = QStringLiteral("2"), .text = QStringLiteral("other")}};
        if (!now.isEmpty())
            current.prepend(MemoPage{.id = QStringLiteral("1"), .text = now});
        // The whole-state push and the pause path's push of texts agree.
        for (const bool whole : {true, false}) {
            SyncBookkeeping bookkeeping = loaded();
            bookkeeping.markDirty(QStringLiteral("1"));
            if (whole)
                bookkeeping.captureFromPush(pushed, current);
            else
                bookkeeping.captureTexts({{QStringLiteral("1"), QStringLiteral("pushed text")}}, current);
            QCOMPARE(bookkeeping.dirty().contains(QStringLiteral("1")), dirty);
            QCOMPARE(bookkeeping.baseline().value(QStringLiteral("1")), QStringLiteral("pushed text"));
            // What is stored is what the next start reads.
            QCOMPARE(loaded().dirty().ids(), bookkeeping.dirty().ids());
        }
    }

    // The baseline is stored once its encoding is back from the pool; a
    // flush (the quit) stores it at once, and an encoding that comes back
    // later never writes over a baseline stored after it.
    void baselineIsStoredOnceEncodedOrFlushed_data()
    {
        QTest::addColumn<bool>("flush");
        QTest::newRow("left to the pool") << false;
        QTest::newRow("flushed, then a later push") << true;
    }

    void baselineIsStoredOnceEncodedOrFlushed()
    {
        QFETCH(bool, flush);
        const auto pushed = [](const QString &text) { return QList<MemoPage>{MemoPage{.id = QStringLiteral("1"), .text = text}}; };
        SyncBookkeeping bookkeeping = loaded();
        {
            PoolHold hold;
            bookkeeping.captureFromPush(pushed(QStringLiteral("first push")), pushed(QStringLiteral("first push")));
            QVERIFY(loaded().baseline().isEmpty());
            if (flush) {
                bookkeeping.flush();
                QCOMPARE(loaded().baseline().value(QStringLiteral("1")), QStringLiteral("first push"));
                bookkeeping.captureFromPush(pushed(QStringLiteral("second push")), pushed(QStringLiteral("second push")));
                bookkeeping.flush();
                QCOMPARE(loaded().baseline().value(QStringLiteral("1")), QStringLiteral("second push"));
            }
        }
        QTRY_COMPARE(loaded().baseline().value(QStringLiteral("1")),
                     flush ? QStringLiteral("second push") : QStringLiteral("first push"));
        QCOMPARE(bookkeeping.baseline().value(QStringLiteral("1")),
                 flush ? QStringLiteral("second push") : QStringLiteral("first push"));
    }

    void unreadableEntryCountsAsNeverSynced()
    {
        _prefs->setString(AccountKey::forAccount(QStringLiteral("zarvo_synced_page_baseline"),
                                                QStringLiteral("kim@example.com")),
                         QStringLiteral(R"({"1":"same text","2":42})"));
        SyncBookkeeping bookkeeping = loaded();
        QCOMPARE(bookkeeping.baseline().keys(), QStringList{QStringLiteral("1")});
        QStringList undated;
        bookkeeping.markChanged({MemoPage{.id = QStringLiteral("1"), .text = QStringLiteral("same text")},
                                 MemoPage{.id = QStringLiteral("2"), .text = QStringLiteral("text")}},
                                [&](const QString &id) { undated << id; });
        QCOMPARE(bookkeeping.dirty().ids(), QStringList{QStringLiteral("2")});
        QCOMPARE(undated, QStringList{QStringLiteral("2")});
    }
};

QTEST_GUILESS_MAIN(TestSyncBookkeeping)
#include "test_sync_bookkeeping.moc"
