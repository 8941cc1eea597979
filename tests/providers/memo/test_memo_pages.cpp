// The page list on its own, over a store in memory: which page stays shown
// while another is held for its undo notice and put back, and what the
// store and the cloud see meanwhile.
#include "providers/memo/memo_pages.h"
#include "providers/memo/memo_timings.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "pool_hold.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

QStringList idsOf(const QList<MemoPage> &pages)
{
    QStringList ids(pages.size());
    std::transform(pages.cbegin(), pages.cend(), ids.begin(), [](const MemoPage &page) { return page.id; });
    return ids;
}

} // namespace

class TestMemoPages : public QObject
{
    Q_OBJECT

    PreferenceStore _prefs{QString()};
    MemoTimings _timings;

    // Pages "1" .. "count", each with a line of text, the page at current shown.
    std::unique_ptr<MemoPages> makePages(int count, int current)
    {
        auto pages = std::make_unique<MemoPages>(
            AccountStore{[this]() -> PreferenceStore & { return _prefs; },
                         [](const QString &base) -> QString { return base + QStringLiteral("@kim"); }},
            _timings);
        QList<MemoPage> list;
        for (int i = 1; i <= count; ++i) {
            MemoPage page;
            page.id = QString::number(i);
            page.text = QStringLiteral("task on page %1").arg(i);
            list << page;
        }
        pages->replaceFromSync(list);
        pages->setCurrentIndex(current);
        return pages;
    }

    QString storedText() const
    {
        return _prefs.getString(QString::fromLatin1(PrefKeys::pages) + QStringLiteral("@kim")).value_or(QString());
    }

    // Edits the shown page and asks for a save, then waits for the
    // coalesced save to begin.
    void editAndWaitForTheSave(MemoPages &pages, const QString &text)
    {
        pages.current()->text = text;
        pages.requestSave();
        QTimer *saveTimer = nullptr;
        for (QTimer *timer : pages.findChildren<QTimer *>())
            if (timer != pages.removalTimer())
                saveTimer = timer;
        QVERIFY(saveTimer && saveTimer->isActive());
        QSignalSpy fired(saveTimer, &QTimer::timeout);
        QVERIFY(fired.wait());
    }

private Q_SLOTS:
    void init()
    {
        _timings.undoPageRemovalMs = 600'000;
        _timings.pagesSaveMs = 0;
        _prefs.remove(QString::fromLatin1(PrefKeys::pages) + QStringLiteral("@kim"));
    }

    // The coalesced save is encoded on a worker: the store has it once the
    // worker is back, and not while the pool cannot run it.
    void coalescedSaveLandsOnceEncoded()
    {
        auto pages = makePages(2, 1);
        {
            PoolHold hold;
            editAndWaitForTheSave(*pages, QStringLiteral("written while the pool was busy"));
            QVERIFY(!storedText().contains(QStringLiteral("written while the pool was busy")));
            QVERIFY(pages->savePending());
        }
        QTRY_VERIFY(storedText().contains(QStringLiteral("written while the pool was busy")));
        QVERIFY(!pages->savePending());
        QVERIFY(storedText().contains(QStringLiteral("task on page 1")));
    }

    // saveNow (a quit, an account switch) writes a save still encoding at
    // once, and the encoding that comes back later never writes over what
    // was stored after it.
    void saveNowWritesASaveStillEncoding_data()
    {
        QTest::addColumn<bool>("editedAgain");
        QTest::newRow("nothing pending after it") << false;
        QTest::newRow("a later edit pending") << true;
    }

    void saveNowWritesASaveStillEncoding()
    {
        QFETCH(bool, editedAgain);
        auto pages = makePages(2, 0);
        PoolHold hold;
        editAndWaitForTheSave(*pages, QStringLiteral("first edit"));
        if (editedAgain) {
            pages->current()->text = QStringLiteral("second edit");
            pages->requestSave();
        }
        pages->saveNow();
        const QString expected = editedAgain ? QStringLiteral("second edit") : QStringLiteral("first edit");
        QVERIFY(storedText().contains(expected));
        QVERIFY(storedText().contains(QStringLiteral("task on page 2")));
        hold.release();
        QVERIFY(storedText().contains(expected));
        if (editedAgain)
            QVERIFY(!storedText().contains(QStringLiteral("first edit")));
    }

    void heldPageComesBackWhereItStood_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("held");
        QTest::newRow("before the shown page") << 4 << 2 << 0;
        QTest::newRow("after the shown page") << 4 << 1 << 3;
        QTest::newRow("the shown page") << 3 << 1 << 1;
        QTest::newRow("the shown last page") << 3 << 2 << 2;
        QTest::newRow("shown index past the end") << 3 << 7 << 0;
    }

    void heldPageComesBackWhereItStood()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, held);
        auto pages = makePages(count, current);
        const QStringList before = idsOf(pages->pages());
        const QString shown = pages->current()->id;
        const QString heldId = before.at(held);

        pages->holdRemoval(held, false);
        QVERIFY(!idsOf(pages->pages()).contains(heldId));
        QCOMPARE(pages->pendingRemoval()->wasCurrent, heldId == shown);
        if (heldId != shown)
            QCOMPARE(pages->current()->id, shown);
        // The store and the cloud keep the page where it stood.
        QCOMPARE(idsOf(pages->forSync()), before);
        pages->saveNow();

        const std::optional<PendingPageRemoval> back = pages->restoreRemoval();
        QVERIFY(back);
        QCOMPARE(back->page.id, heldId);
        QCOMPARE(idsOf(pages->pages()), before);
        QCOMPARE(pages->pages().at(back->index).id, heldId);
        if (heldId != shown)
            QCOMPARE(pages->current()->id, shown);
        QVERIFY(!pages->pendingRemoval());
        QVERIFY(!pages->removalTimer()->isActive());
    }

    // A pull while a page is held: the cloud's form of the page is what is
    // kept, where the cloud has it, and it stays out of view.
    void pullWhileHeldKeepsTheCloudsForm()
    {
        auto pages = makePages(3, 0);
        pages->holdRemoval(1, false);
        QList<MemoPage> pulled = pages->forSync();
        std::swap(pulled[1], pulled[2]);
        pulled[2].text = QStringLiteral("changed on the other device");
        pages->replaceFromSync(pulled);
        QCOMPARE(idsOf(pages->pages()), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        QCOMPARE(idsOf(pages->forSync()), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
        QCOMPARE(pages->pendingRemoval()->page.text, QStringLiteral("changed on the other device"));
        // The notice goes: the page is gone everywhere.
        QSignalSpy due(pages.get(), &MemoPages::removalDue);
        pages->removalTimer()->start(0);
        QVERIFY(due.wait());
        QVERIFY(pages->releaseRemoval());
        QCOMPARE(idsOf(pages->forSync()), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    }
};

QTEST_GUILESS_MAIN(TestMemoPages)
#include "test_memo_pages.moc"
