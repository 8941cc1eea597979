#include "services/sync/page_merge.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

const QString kNone = QStringLiteral("<none>");
const QDateTime kT0 = QDateTime(QDate(2025, 3, 1), QTime(9, 0));

MemoPage page(const QString &id, const QString &text, std::optional<QDateTime> at = std::nullopt)
{
    MemoPage p;
    p.id = id;
    p.title = QStringLiteral("Page ") + id;
    p.text = text;
    p.updatedAt = at;
    return p;
}

std::optional<QDateTime> timeAt(int offsetSec)
{
    if (offsetSec < 0)
        return std::nullopt;
    return kT0.addSecs(offsetSec);
}

using Shape = QList<QPair<QString, QString>>; // (id, text) in order

Shape shapeOf(const QList<MemoPage> &pages)
{
    Shape shape;
    for (const MemoPage &p : pages)
        shape.append({p.id, p.text});
    return shape;
}

} // namespace

class TestPageMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One page through every rule: what the merged list holds, what the
    // baseline and the dirty set become, and which counters move.
    void mergeRules_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("server");    // kNone: the server lacks the page
        QTest::addColumn<QString>("baseline");  // kNone: no baseline entry
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<int>("localAt");       // seconds after T0; -1: no time
        QTest::addColumn<int>("serverAt");
        QTest::addColumn<QString>("result");    // kNone: the page is gone
        QTest::addColumn<QString>("baselineAfter");
        QTest::addColumn<bool>("dirtyAfter");
        QTest::addColumn<bool>("needPush");
        QTest::addColumn<QList<int>>("counters"); // accepted, conflicts, dirtyKept, tsWins, kept

        using C = QList<int>;
        // Rule 1: the server lacks it, and it is new, changed or dirty here.
        QTest::newRow("1 new here") << "a" << kNone << kNone << false << 5 << -1 << "a" << kNone << false << true << C{0, 0, 0, 0, 0};
        QTest::newRow("1 changed since synced") << "a2" << kNone << "a" << false << 5 << -1 << "a2" << "a" << false << true << C{0, 0, 0, 0, 0};
        QTest::newRow("1 dirty") << "a" << kNone << "a" << true << 5 << -1 << "a" << "a" << true << true << C{0, 0, 1, 0, 0};
        // Rule 2: unchanged here and gone from the server: deleted elsewhere.
        QTest::newRow("2 deleted elsewhere") << "a" << kNone << "a" << false << 5 << -1 << kNone << "a" << false << false << C{0, 0, 0, 0, 0};
        // Rule 3: same text: ours is kept and confirmed.
        QTest::newRow("3 same text") << "a" << "a" << kNone << true << 9 << 5 << "a" << "a" << false << false << C{0, 0, 0, 0, 0};
        // Rule 4: dirty beats everything else, even a newer server time.
        QTest::newRow("4 dirty") << "mine" << "theirs" << "old" << true << 1 << 9 << "mine" << "old" << true << true << C{0, 0, 1, 0, 0};
        QTest::newRow("4 blank but dirty") << "" << "theirs" << kNone << true << -1 << -1 << "" << kNone << true << true << C{0, 0, 1, 0, 0};
        // A blank page that never reached the server (a fresh install) takes
        // the server's page instead of blanking it.
        QTest::newRow("blank, never synced") << " " << "theirs" << kNone << false << 9 << 1 << "theirs" << "theirs" << false << false << C{1, 0, 0, 0, 0};
        // Rule 5: ours is newer.
        QTest::newRow("5 local newer") << "mine" << "theirs" << "old" << false << 9 << 1 << "mine" << "old" << false << true << C{0, 0, 0, 1, 0};
        // Rule 6: theirs is newer, even though ours changed since the baseline.
        QTest::newRow("6 server newer") << "mine" << "theirs" << "old" << false << 1 << 9 << "theirs" << "theirs" << false << false << C{1, 0, 0, 1, 0};
        QTest::newRow("6 server newer, no baseline") << "mine" << "theirs" << kNone << false << 1 << 9 << "theirs" << "theirs" << false << false << C{1, 0, 0, 1, 0};
        // Rule 7: no usable times; unchanged here since the baseline: theirs wins.
        QTest::newRow("7 no times") << "old" << "theirs" << "old" << false << -1 << -1 << "theirs" << "theirs" << false << false << C{1, 0, 0, 0, 1};
        QTest::newRow("7 equal times") << "old" << "theirs" << "old" << false << 4 << 4 << "theirs" << "theirs" << false << false << C{1, 0, 0, 0, 1};
        QTest::newRow("7 one time missing") << "old" << "theirs" << "old" << false << 4 << -1 << "theirs" << "theirs" << false << false << C{1, 0, 0, 0, 1};
        // Rule 8: both changed, nothing decides: ours stays and is sent.
        QTest::newRow("8 conflict") << "mine" << "theirs" << "old" << false << -1 << -1 << "mine" << "old" << false << true << C{0, 1, 0, 0, 1};
        QTest::newRow("8 conflict, no baseline") << "mine" << "theirs" << kNone << false << 4 << 4 << "mine" << kNone << false << true << C{0, 1, 0, 0, 1};
    }

    void mergeRules()
    {
        QFETCH(QString, local);
        QFETCH(QString, server);
        QFETCH(QString, baseline);
        QFETCH(bool, dirty);
        QFETCH(int, localAt);
        QFETCH(int, serverAt);
        QFETCH(QString, result);
        QFETCH(QString, baselineAfter);
        QFETCH(bool, dirtyAfter);
        QFETCH(bool, needPush);
        QFETCH(QList<int>, counters);

        const QString id = QStringLiteral("p");
        QList<MemoPage> serverPages;
        if (server != kNone) {
            MemoPage s = page(id, server, timeAt(serverAt));
            s.title = QStringLiteral("Server title");
            s.emoji = QStringLiteral("🚀");
            serverPages.append(s);
        }
        QHash<QString, QString> base;
        if (baseline != kNone)
            base.insert(id, baseline);
        DirtyPageSet dirtySet;
        if (dirty)
            dirtySet.insert(id);

        const PageMergeResult r = mergePages({page(id, local, timeAt(localAt))}, serverPages, base, dirtySet);

        if (result == kNone) {
            QVERIFY(r.pages.isEmpty());
        } else {
            QCOMPARE(r.pages.size(), 1);
            QCOMPARE(r.pages[0].text, result);
            // An accepted server page comes whole, with its own fields.
            const bool fromServer = result != local;
            QCOMPARE(r.pages[0].title, fromServer ? QStringLiteral("Server title") : QStringLiteral("Page p"));
            QCOMPARE(r.pages[0].emoji.has_value(), fromServer);
        }
        QHash<QString, QString> baseAfter = base;
        for (auto it = r.baselineUpdates.cbegin(); it != r.baselineUpdates.cend(); ++it)
            baseAfter.insert(it.key(), it.value());
        QCOMPARE(baseAfter.value(id, kNone), baselineAfter);
        QCOMPARE(dirty && !r.leftDirty.contains(id), dirtyAfter);
        QCOMPARE(r.needPush, needPush);
        QCOMPARE((QList<int>{r.accepted, r.conflicts, r.dirtyKept, r.tsWins, r.decidedByBaseline}), counters);
    }

    // Same text on both sides: the title, icon and colour of the side that
    // changed the page last stand, and nothing else of the merge moves.
    void sameTextKeepsNewerMetadata_data()
    {
        QTest::addColumn<int>("localAt"); // seconds after T0; -1: no time
        QTest::addColumn<int>("serverAt");
        QTest::addColumn<bool>("serverMeta");
        QTest::newRow("server renamed later") << 5 << 9 << true;
        QTest::newRow("local renamed later") << 9 << 5 << false;
        QTest::newRow("equal times") << 5 << 5 << false;
        QTest::newRow("only the server has a time") << -1 << 5 << true;
        QTest::newRow("only local has a time") << 5 << -1 << false;
        QTest::newRow("no times") << -1 << -1 << false;
    }

    void sameTextKeepsNewerMetadata()
    {
        QFETCH(int, localAt);
        QFETCH(int, serverAt);
        QFETCH(bool, serverMeta);
        const QString id = QStringLiteral("p");
        MemoPage local = page(id, QStringLiteral("same"), timeAt(localAt));
        local.title = QStringLiteral("Local name");
        MemoPage server = page(id, QStringLiteral("same"), timeAt(serverAt));
        server.title = QStringLiteral("Server name");
        server.emoji = QStringLiteral("🚀");
        server.colorValue = 0xFF112233u;
        DirtyPageSet dirty;
        dirty.insert(id);

        const PageMergeResult r = mergePages({local}, {server}, {}, dirty);

        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(r.pages[0].text, QStringLiteral("same"));
        QCOMPARE(r.pages[0].title, serverMeta ? server.title : local.title);
        QCOMPARE(r.pages[0].emoji.has_value(), serverMeta);
        QCOMPARE(r.pages[0].colorValue.has_value(), serverMeta);
        QCOMPARE(r.pages[0].updatedAt, serverMeta ? server.updatedAt : local.updatedAt);
        QCOMPARE(r.baselineUpdates.value(id), QStringLiteral("same"));
        QVERIFY(r.leftDirty.contains(id));
        QVERIFY(!r.needPush);
        QCOMPARE((QList<int>{r.accepted, r.conflicts, r.dirtyKept, r.tsWins, r.decidedByBaseline}), (QList<int>{0, 0, 0, 0, 0}));
        // What the page list shows changed exactly when the server's metadata won.
        QCOMPARE(::samePagesShown({local}, r.pages), !serverMeta);
    }

    void samePagesShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("time only") << "time" << true;
        QTest::newRow("title") << "title" << false;
        QTest::newRow("icon") << "icon" << false;
        QTest::newRow("colour") << "colour" << false;
        QTest::newRow("text") << "text" << false;
        QTest::newRow("one more page") << "more" << false;
    }

    void samePagesShown()
    {
        QFETCH(QString, change);
        QFETCH(bool, same);
        const QList<MemoPage> a{page(QStringLiteral("1"), QStringLiteral("one"), kT0)};
        QList<MemoPage> b = a;
        if (change == QLatin1String("time"))
            b[0].updatedAt = kT0.addSecs(60);
        else if (change == QLatin1String("title"))
            b[0].title = QStringLiteral("Other");
        else if (change == QLatin1String("icon"))
            b[0].emoji = QStringLiteral("📚");
        else if (change == QLatin1String("colour"))
            b[0].colorValue = 0xFF000000u;
        else if (change == QLatin1String("text"))
            b[0].text = QStringLiteral("two");
        else if (change == QLatin1String("more"))
            b.append(page(QStringLiteral("2"), QString()));
        QCOMPARE(::samePagesShown(a, b), same);
    }

    void serverOnlyPagesAreAppendedInServerOrder()
    {
        const QList<MemoPage> local{page(QStringLiteral("1"), QStringLiteral("one"))};
        MemoPage extra = page(QStringLiteral("9"), QStringLiteral("nine"), kT0);
        extra.colorValue = 0xFF112233u;
        const QList<MemoPage> server{extra, page(QStringLiteral("1"), QStringLiteral("one")),
                                     page(QStringLiteral("5"), QStringLiteral("five"))};
        const PageMergeResult r = mergePages(local, server, {}, {});
        QCOMPARE(shapeOf(r.pages), (Shape{{"1", "one"}, {"9", "nine"}, {"5", "five"}}));
        QCOMPARE(r.pages[1].colorValue, std::optional<quint32>(0xFF112233u));
        QCOMPARE(r.baselineUpdates.value(QStringLiteral("9")), QStringLiteral("nine"));
        QCOMPARE(r.baselineUpdates.value(QStringLiteral("5")), QStringLiteral("five"));
        QVERIFY(!r.needPush);
    }

    void repeatedServerIdKeepsFirstPlaceWithLastValue()
    {
        const QList<MemoPage> server = uniqueServerPages(
            {page(QStringLiteral("a"), QStringLiteral("first")), page(QStringLiteral("b"), QStringLiteral("b")),
             page(QStringLiteral("a"), QStringLiteral("second"))});
        QCOMPARE(shapeOf(server), (Shape{{"a", "second"}, {"b", "b"}}));
    }

    void dirtySetKeepsInsertionOrder()
    {
        DirtyPageSet set;
        QVERIFY(set.insert(QStringLiteral("3")));
        QVERIFY(set.insert(QStringLiteral("1")));
        QVERIFY(!set.insert(QStringLiteral("3")));
        QVERIFY(set.insert(QStringLiteral("2")));
        QVERIFY(set.remove(QStringLiteral("1")));
        QVERIFY(!set.remove(QStringLiteral("1")));
        QCOMPARE(set.ids(), (QStringList{"3", "2"}));
    }

    // merge(base, a, base) = a, merge(base, a, a) = a and merge(base, base, b)
    // = b over random edits, with and without times and dirty marks.
    void mergeProperties_data()
    {
        QTest::addColumn<bool>("withTimes");
        QTest::addColumn<bool>("markDirty");
        QTest::newRow("times, dirty") << true << true;
        QTest::newRow("times, clean") << true << false;
        QTest::newRow("no times, dirty") << false << true;
        QTest::newRow("no times, clean") << false << false;
    }

    void mergeProperties()
    {
        QFETCH(bool, withTimes);
        QFETCH(bool, markDirty);
        QRandomGenerator rng(20250301u + (withTimes ? 1 : 0) + (markDirty ? 2 : 0));
        for (int round = 0; round < 200; ++round) {
            const int n = 1 + int(rng.bounded(8));
            QList<MemoPage> base;
            QHash<QString, QString> baseline;
            for (int i = 0; i < n; ++i) {
                const QString id = QString::number(i + 1);
                MemoPage p = page(id, QStringLiteral("text %1 %2").arg(id).arg(rng.bounded(1000)),
                                  withTimes ? std::optional<QDateTime>(kT0) : std::nullopt);
                base.append(p);
                baseline.insert(id, p.text);
            }
            // One side's edits: changed texts (later times) and new pages.
            const auto edit = [&](const QString &tag, DirtyPageSet *dirty) {
                QList<MemoPage> out = base;
                for (MemoPage &p : out) {
                    if (rng.bounded(2) == 0) {
                        p.text += QStringLiteral(" edit ") + tag;
                        if (withTimes)
                            p.updatedAt = kT0.addSecs(1 + int(rng.bounded(100)));
                        if (dirty)
                            dirty->insert(p.id);
                    }
                }
                const int added = int(rng.bounded(3));
                for (int k = 0; k < added; ++k) {
                    const QString id = tag + QString::number(k);
                    out.append(page(id, QStringLiteral("new ") + id, withTimes ? std::optional<QDateTime>(kT0) : std::nullopt));
                    if (dirty)
                        dirty->insert(id);
                }
                return out;
            };

            DirtyPageSet dirtyA;
            const QList<MemoPage> a = edit(QStringLiteral("a"), markDirty ? &dirtyA : nullptr);
            QCOMPARE(shapeOf(mergePages(a, base, baseline, dirtyA).pages), shapeOf(a));
            QCOMPARE(shapeOf(mergePages(a, a, baseline, dirtyA).pages), shapeOf(a));

            // The other direction: nothing changed here, the server moved on
            // (edits, new pages and deletions).
            QList<MemoPage> b = edit(QStringLiteral("b"), nullptr);
            if (b.size() > 1 && rng.bounded(2) == 0)
                b.removeAt(int(rng.bounded(quint32(n))));
            QCOMPARE(shapeOf(mergePages(base, b, baseline, {}).pages), shapeOf(b));
        }
    }
};

QTEST_GUILESS_MAIN(TestPageMerge)
#include "test_page_merge.moc"
