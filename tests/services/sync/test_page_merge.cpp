/*
 * Checks the page merge between a device and the server: the text merge by line, the merge of
 * whole pages with their fields and order, and the test for whether a push without an answer was
 * stored. Most tests build pages with the helpers below, put the last synced state into a
 * Baseline, call the merge and compare the outcome with a table row. Two tests instead draw random
 * edits and track which lines each side added or removed, then check that set against the output.
 * In the push tests the verdict on the push decides which text becomes the baseline, and the merge
 * depends on that choice.
 */
#include "services/sync/page_merge.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

// Marks an absent page in the tables. An empty string would not do, since a page may exist with no
// text.
const QString kNone = QStringLiteral("<none>");
const QDateTime kT0 = QDateTime(QDate(2025, 3, 1), QTime(9, 0));

// The title comes from the id, so two pages built with the same id differ only in text and time.
// Icon, colour and task edits stay at their defaults, and a test that needs them sets them
// afterwards.
MemoPage page(const QString &id, const QString &text, std::optional<QDateTime> at = std::nullopt)
{
    MemoPage p;
    p.id = id;
    p.title = QStringLiteral("Page ") + id;
    p.text = text;
    p.updatedAt = at;
    return p;
}

// Lets a table column of ints express a missing time: -1 gives nullopt, while 5 gives 09:00:05 on
// the fixed day. An offset of 0 is a real time, equal to kT0.
std::optional<QDateTime> timeAt(int offsetSec)
{
    if (offsetSec < 0)
        return std::nullopt;
    return kT0.addSecs(offsetSec);
}

using Shape = QList<QPair<QString, QString>>; // (id, text) in order

// Reduces pages to what the order tests compare, so a failure shows ids and texts. Titles, times
// and the other fields are left out and need their own checks.
Shape shapeOf(const QList<MemoPage> &pages)
{
    Shape shape;
    for (const MemoPage &p : pages)
        shape.append({p.id, p.text});
    return shape;
}

// Joins without a trailing newline: {"a", "b"} becomes "a\nb". Rows that need a final newline or
// CR LF spell the string out instead. The literals are read as UTF-8, which the Korean row relies
// on.
QString lines(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *l : list)
        out << QString::fromUtf8(l);
    return out.join(QLatin1Char('\n'));
}

// The last state both sides agreed on, held in the two maps mergePages takes. Both are keyed by
// page id and filled together by add, so a page has either both entries or none; no entry means
// the page was never synced. Adding the same id again replaces its entry.
struct Baseline
{
    QHash<QString, QString> text;
    QHash<QString, PageMeta> meta;

    void add(const MemoPage &p)
    {
        text.insert(p.id, p.text);
        meta.insert(p.id, PageMeta::of(p));
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot named X_data fills the table for X, which
// then runs once per row. The names and types in QFETCH must match those in addColumn, and the
// values of a row must follow the column order.
class TestPageMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The text merge: a side that changed alone wins; where both changed,
    // every line either side wrote stays, the later side's first.
    void textMerge_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("serverNewer");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<int>("conflicts");

        const QString abc = lines({"a", "b", "c"});
        // The time flag in this row and the next names the side that did not change. The change
        // must win all the same, so the flag may not decide anything when one side alone was
        // edited.
        QTest::newRow("only here") << abc << lines({"a", "B", "c"}) << abc << true << lines({"a", "B", "c"}) << 0;
        QTest::newRow("only there") << abc << abc << lines({"a", "b", "C"}) << false << lines({"a", "b", "C"}) << 0;
        // Both sides replaced b with x. Equal changes collapse into one line and count as no
        // conflict; without that the line would appear twice.
        QTest::newRow("same change") << abc << lines({"a", "x", "c"}) << lines({"a", "x", "c"}) << false
                                     << lines({"a", "x", "c"}) << 0;
        QTest::newRow("lines apart") << lines({"a", "b", "c", "d", "e"}) << lines({"A", "b", "c", "d", "e"})
                                     << lines({"a", "b", "c", "d", "E"}) << true << lines({"A", "b", "c", "d", "E"}) << 0;
        // Neighbouring lines are separate changes: each side's line wins, no
        // stale copy comes back.
        QTest::newRow("neighbouring lines") << abc << lines({"a", "B", "c"}) << lines({"a", "b", "C"}) << true
                                            << lines({"a", "B", "C"}) << 1;
        // Both sides replaced b, so b goes and both replacements stay. The flag sets only their
        // order: true puts theirs first, and the next row swaps the flag and gets mine first.
        QTest::newRow("same line, server newer") << abc << lines({"a", "mine", "c"}) << lines({"a", "theirs", "c"})
                                                 << true << lines({"a", "theirs", "mine", "c"}) << 1;
        QTest::newRow("same line, local newer") << abc << lines({"a", "mine", "c"}) << lines({"a", "theirs", "c"})
                                                << false << lines({"a", "mine", "theirs", "c"}) << 1;
        QTest::newRow("both append") << abc << lines({"a", "b", "c", "mine"}) << lines({"a", "b", "c", "theirs"})
                                     << false << lines({"a", "b", "c", "mine", "theirs"}) << 1;
        // Split at newlines, each text ends in an empty last line that all three share. The two
        // additions go before it, so the result ends in one newline and has no blank line between
        // theirs and mine.
        QTest::newRow("both append after a newline") << QStringLiteral("a\n") << QStringLiteral("a\nmine\n")
                                                     << QStringLiteral("a\ntheirs\n") << true
                                                     << QStringLiteral("a\ntheirs\nmine\n") << 1;
        // An edit beats a removal even when the removing side is later: local is newer here, yet
        // b2 stays. It still counts as a conflict, since both sides touched line b.
        QTest::newRow("removed here, changed there") << abc << lines({"a", "c"}) << lines({"a", "b2", "c"}) << false
                                                     << lines({"a", "b2", "c"}) << 1;
        // The server dropped d and this device changed a, with b and c untouched between them.
        // Both changes apply, the removal included, and no conflict is counted.
        QTest::newRow("removed there, other line changed here")
            << lines({"a", "b", "c", "d"}) << lines({"A", "b", "c", "d"}) << lines({"a", "b", "c"}) << true
            << lines({"A", "b", "c"}) << 0;
        QTest::newRow("both removed the same line") << abc << lines({"a", "c"}) << lines({"a", "c"}) << true
                                                    << lines({"a", "c"}) << 0;
        // With an empty base, both texts count as additions. The empty base must not leave a blank
        // line of its own in the result.
        QTest::newRow("never synced: both kept") << QString() << lines({"mine"}) << lines({"theirs"}) << true
                                                 << lines({"theirs", "mine"}) << 1;
        // Blank lines are equal to each other, so a line cannot be placed by its content alone.
        // The server's extra blank belongs after a and the local x at the end; the result has to
        // hold three blanks, not two or four.
        QTest::newRow("repeated blank lines") << lines({"a", "", "b", ""}) << lines({"a", "", "b", "", "x"})
                                              << lines({"a", "", "", "b", ""}) << false
                                              << lines({"a", "", "", "b", "", "x"}) << 0;
        // The carriage return stays part of its line, so the result keeps CR LF throughout.
        // Changing b and adding c right after it touch the same spot, hence one conflict, but the
        // old b does not come back.
        QTest::newRow("CR LF lines") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nB\r\n")
                                     << QStringLiteral("a\r\nb\r\nc\r\n") << false << QStringLiteral("a\r\nB\r\nc\r\n")
                                     << 1;
        // The edited line contains a full-width space, which must come through unchanged. The
        // unchanged second line separates the edit from the added third line, so there is no
        // conflict.
        QTest::newRow("Korean and wide spaces") << lines({"회의", "점심"}) << lines({"회의　준비", "점심"})
                                                << lines({"회의", "점심", "저녁"}) << false
                                                << lines({"회의　준비", "점심", "저녁"}) << 0;
    }

    void textMerge()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(QString, server);
        QFETCH(bool, serverNewer);
        QFETCH(QString, merged);
        QFETCH(int, conflicts);
        const TextMerge r = mergeText(base, local, server, serverNewer);
        QCOMPARE(r.text, merged);
        QCOMPARE(r.conflicts, conflicts);
    }

    // Whole pages: which side's page stands, what is removed, what is new.
    void pageRules_data()
    {
        QTest::addColumn<QString>("local");    // kNone: this device lacks the page
        QTest::addColumn<QString>("server");   // kNone: the server lacks it
        QTest::addColumn<QString>("baseline"); // kNone: never synced from here
        QTest::addColumn<QString>("result");   // kNone: the page is gone
        QTest::addColumn<bool>("needPush");

        // needPush is true when the merged result differs from what the server holds. Here the
        // server lacks the page; in the next row it already has it, so there is nothing to send.
        QTest::newRow("new here") << "a" << kNone << kNone << "a" << true;
        QTest::newRow("new on the server") << kNone << "a" << kNone << "a" << false;
        // The local text equals the baseline, so nothing here was edited since the last sync and
        // the server's removal stands. In the next row a2 differs from the baseline a: the edit
        // outweighs the removal, and the page must be pushed back.
        QTest::newRow("removed there") << "a" << kNone << "a" << kNone << false;
        QTest::newRow("removed there, edited here") << "a2" << kNone << "a" << "a2" << true;
        // The page is gone from the result, but the server still has it, so a push is needed to
        // carry the removal. If the server's text had moved on from the baseline, as in the next
        // row, the page would return here instead.
        QTest::newRow("removed here") << kNone << "a" << "a" << kNone << true;
        QTest::newRow("removed here, edited there") << kNone << "a2" << "a" << "a2" << false;
        QTest::newRow("unchanged") << "a" << "a" << "a" << "a" << false;
        QTest::newRow("edited there") << "a" << "a2" << "a" << "a2" << false;
        QTest::newRow("edited here") << "a2" << "a" << "a" << "a2" << true;
        // Without a baseline both texts would normally be kept. A local page holding only a space
        // has nothing worth keeping, so the server's text stands alone and no push follows.
        QTest::newRow("blank, never synced") << " " << "theirs" << kNone << "theirs" << false;
    }

    void pageRules()
    {
        QFETCH(QString, local);
        QFETCH(QString, server);
        QFETCH(QString, baseline);
        QFETCH(QString, result);
        QFETCH(bool, needPush);
        const QString id = QStringLiteral("p");
        QList<MemoPage> localPages;
        if (local != kNone)
            localPages.append(page(id, local));
        QList<MemoPage> serverPages;
        if (server != kNone)
            serverPages.append(page(id, server));
        Baseline base;
        if (baseline != kNone)
            base.add(page(id, baseline));
        // The pages here carry no times, so these rows are settled by presence and by comparison
        // with the baseline, not by which side is later.
        const PageMergeResult r = mergePages(localPages, serverPages, base.text, base.meta);
        if (result == kNone) {
            QVERIFY(r.pages.isEmpty());
        } else {
            QCOMPARE(r.pages.size(), 1);
            QCOMPARE(r.pages[0].text, result);
        }
        QCOMPARE(r.needPush, needPush);
    }

    // Title, icon and colour are merged apart from the text and from each
    // other: a rename never carries stale text, a text edit never reverts a
    // rename, whatever the device clocks say.
    void fieldsMergeApart_data()
    {
        QTest::addColumn<bool>("renameHere");
        QTest::addColumn<bool>("renameThere");
        QTest::addColumn<bool>("editHere");
        QTest::addColumn<bool>("editThere");
        QTest::addColumn<int>("localAt");
        QTest::addColumn<int>("serverAt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        // This row and the next differ only in the times, 1 against 20 seconds and the reverse,
        // and expect the same result. Each field was changed on one side only, so the times must
        // not matter.
        QTest::newRow("renamed there, text here, there later") << false << true << true << false << 1 << 20
                                                              << "There" << lines({"a", "here"});
        QTest::newRow("renamed there, text here, here later") << false << true << true << false << 20 << 1 << "There"
                                                             << lines({"a", "here"});
        QTest::newRow("renamed here, text there, there later") << true << false << false << true << 1 << 20 << "Here"
                                                              << lines({"a", "there"});
        // Both titles differ from the baseline, so the time decides: 1 here against 20 there gives
        // There, and the reversed times in the next row give Here.
        QTest::newRow("both renamed, there later") << true << true << false << false << 1 << 20 << "There" << "a";
        QTest::newRow("both renamed, here later") << true << true << false << false << 20 << 1 << "Here" << "a";
    }

    void fieldsMergeApart()
    {
        QFETCH(bool, renameHere);
        QFETCH(bool, renameThere);
        QFETCH(bool, editHere);
        QFETCH(bool, editThere);
        QFETCH(int, localAt);
        QFETCH(int, serverAt);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const MemoPage base = page(QStringLiteral("p"), QStringLiteral("a"), kT0);
        MemoPage local = base;
        MemoPage server = base;
        local.updatedAt = timeAt(localAt);
        server.updatedAt = timeAt(serverAt);
        // A rename here also sets the icon, and a rename there also sets the colour. When both
        // sides rename, the titles collide but icon and colour do not, so both of those must
        // survive whichever title wins.
        if (renameHere) {
            local.title = QStringLiteral("Here");
            local.emoji = QStringLiteral("🏠");
        }
        if (renameThere) {
            server.title = QStringLiteral("There");
            server.colorValue = 0xFF112233u;
        }
        if (editHere)
            local.text = lines({"a", "here"});
        if (editThere)
            server.text = lines({"a", "there"});
        // The baseline holds the fields as they were before either side changed them. Comparing
        // with it shows which side changed a field; without it the times would have to decide.
        Baseline b;
        b.add(base);
        const PageMergeResult r = mergePages({local}, {server}, b.text, b.meta);
        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(r.pages[0].title, title);
        QCOMPARE(r.pages[0].text, text);
        // Icon and colour were each changed on one side only.
        QCOMPARE(r.pages[0].emoji.has_value(), renameHere);
        QCOMPARE(r.pages[0].colorValue.has_value(), renameThere);
    }

    // Task edits merge line by line: each side's own edits and removals
    // stand; a line both sides edited differently takes the later side's.
    void taskEditsMergeByLine()
    {
        // Builds an edit that differs only in its details, so two edits compare equal exactly when
        // their details do.
        const auto edit = [](const char *details) {
            TaskUserEdit e;
            e.details = QString::fromUtf8(details);
            return e;
        };
        // The task edits are keyed by the text of a line on the page, hence the keys a to d
        // matching the four lines.
        MemoPage base = page(QStringLiteral("p"), lines({"a", "b", "c", "d"}), kT0);
        // Both edits start on both sides. The merge can therefore tell a removal of c there from
        // an edit that was never there, and a change of d from an addition.
        base.taskEdits = {{QStringLiteral("c"), edit("c0")}, {QStringLiteral("d"), edit("d0")}};
        MemoPage local = base;
        MemoPage server = base;
        local.updatedAt = timeAt(1);
        server.updatedAt = timeAt(20);
        local.taskEdits.insert(QStringLiteral("a"), edit("here"));    // only here
        server.taskEdits.insert(QStringLiteral("b"), edit("there"));  // only there
        server.taskEdits.remove(QStringLiteral("c"));                 // removed there
        local.taskEdits.insert(QStringLiteral("d"), edit("d here"));  // both, there later
        server.taskEdits.insert(QStringLiteral("d"), edit("d there"));
        Baseline b;
        b.add(base);
        const PageMergeResult r = mergePages({local}, {server}, b.text, b.meta);
        QCOMPARE(r.pages.size(), 1);
        // The entry for c is missing because local still held the baseline's c0 while the server
        // removed it. For d both sides moved away from d0, and the server's time of 20 beats 1.
        const TaskUserEdits expected{{QStringLiteral("a"), edit("here")},
                                     {QStringLiteral("b"), edit("there")},
                                     {QStringLiteral("d"), edit("d there")}};
        QCOMPARE(r.pages[0].taskEdits, expected);
        // The server lacks the edit on a, so the merged page has to be sent. The one conflict is
        // d; a, b and c were each changed on a single side.
        QVERIFY(r.needPush);
        QCOMPARE(r.conflicts, 1);
        // The merged edits survive the page's stored form.
        QCOMPARE(MemoPage::fromJson(r.pages[0].toJson()).taskEdits, expected);
    }

    // Without a baseline entry the times decide a differing field.
    void fieldsWithoutBaselineFollowTheLaterEdit_data()
    {
        QTest::addColumn<int>("localAt");
        QTest::addColumn<int>("serverAt");
        QTest::addColumn<bool>("serverMeta");
        QTest::newRow("server later") << 5 << 9 << true;
        QTest::newRow("local later") << 9 << 5 << false;
        // A tie goes to this device, so the server must be strictly later to win.
        QTest::newRow("equal times") << 5 << 5 << false;
        // A side with a time wins over a side without one. When neither has a time, as in the next
        // row, the local fields stay.
        QTest::newRow("only the server has a time") << -1 << 5 << true;
        QTest::newRow("no times") << -1 << -1 << false;
    }

    void fieldsWithoutBaselineFollowTheLaterEdit()
    {
        QFETCH(int, localAt);
        QFETCH(int, serverAt);
        QFETCH(bool, serverMeta);
        MemoPage local = page(QStringLiteral("p"), QStringLiteral("same"), timeAt(localAt));
        local.title = QStringLiteral("Local name");
        MemoPage server = page(QStringLiteral("p"), QStringLiteral("same"), timeAt(serverAt));
        server.title = QStringLiteral("Server name");
        server.emoji = QStringLiteral("🚀");
        // Empty maps mean no page has a baseline entry. The texts are equal, so only the title and
        // icon are left to decide.
        const PageMergeResult r = mergePages({local}, {server}, {}, {});
        QCOMPARE(r.pages.size(), 1);
        QCOMPARE(r.pages[0].title, serverMeta ? server.title : local.title);
        // The local page has no icon. When local wins, that absence wins too, and the server's
        // icon is not carried over.
        QCOMPARE(r.pages[0].emoji.has_value(), serverMeta);
        // Keeping the local title leaves the server out of date, so a push is needed exactly when
        // the server's fields lose.
        QCOMPARE(r.needPush, !serverMeta);
    }

    // The server's order stands; a page only here follows the page it
    // followed here, so both devices end with one order.
    void orderFollowsTheServer()
    {
        const QList<MemoPage> local{page(QStringLiteral("1"), QStringLiteral("one")),
                                    page(QStringLiteral("new"), QStringLiteral("only here")),
                                    page(QStringLiteral("2"), QStringLiteral("two"))};
        const QList<MemoPage> server{page(QStringLiteral("2"), QStringLiteral("two")),
                                     page(QStringLiteral("1"), QStringLiteral("one")),
                                     page(QStringLiteral("9"), QStringLiteral("nine"))};
        // Only pages 1 and 2 were synced before. Page new is therefore an addition here and not a
        // removal there, and 9 is an addition there and not a removal here.
        Baseline b;
        b.add(server[0]);
        b.add(server[1]);
        const PageMergeResult r = mergePages(local, server, b.text, b.meta);
        // The server's order 2, 1, 9 is the frame. Locally new came right after 1, so it goes
        // behind 1 and ahead of 9, although page 2 followed it on this device.
        QCOMPARE(shapeOf(r.pages),
                 (Shape{{"2", "two"}, {"1", "one"}, {"new", "only here"}, {"9", "nine"}}));
        // Two pages lack a baseline entry, but the count covers only one of them. The push is
        // needed because the server does not have page new.
        QCOMPARE(r.added, 1);
        QVERIFY(r.needPush);
    }

    void samePagesShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("nothing") << "" << true;
        // A differing time alone must count as the same, since it changes nothing among the fields
        // compared in the other rows.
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
        // Starts as an equal copy, and the branches below alter one thing at most. The empty
        // change matches no branch and leaves both lists equal.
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
        // The leading :: is required: inside the class the plain name finds this test slot, which
        // hides the free function.
        QCOMPARE(::samePagesShown(a, b), same);
    }

    void repeatedServerIdKeepsFirstPlaceWithLastValue()
    {
        // Page a occurs twice. Its place comes from the first occurrence and its text from the
        // last, so the list becomes a with second, then b.
        const QList<MemoPage> server = uniqueServerPages(
            {page(QStringLiteral("a"), QStringLiteral("first")), page(QStringLiteral("b"), QStringLiteral("b")),
             page(QStringLiteral("a"), QStringLiteral("second"))});
        QCOMPARE(shapeOf(server), (Shape{{"a", "second"}, {"b", "b"}}));
    }

    void dirtySetKeepsInsertionOrder()
    {
        // insert and remove report whether the set changed. Inserting 3 again returns false and
        // does not move it to the end, and removing 1 twice returns false the second time. What is
        // left is 3, 2 in order of first insertion.
        DirtyPageSet set;
        QVERIFY(set.insert(QStringLiteral("3")));
        QVERIFY(set.insert(QStringLiteral("1")));
        QVERIFY(!set.insert(QStringLiteral("3")));
        QVERIFY(set.insert(QStringLiteral("2")));
        QVERIFY(set.remove(QStringLiteral("1")));
        QVERIFY(!set.remove(QStringLiteral("1")));
        QCOMPARE(set.ids(), (QStringList{"3", "2"}));
    }

    // Random line edits on both sides of one text, every line unique: every
    // line either side wrote survives; a starting line survives exactly when
    // neither side removed or replaced it.
    void randomConcurrentLineEditsLoseNothing_data()
    {
        QTest::addColumn<bool>("serverNewer");
        QTest::newRow("server newer") << true;
        QTest::newRow("local newer") << false;
    }

    void randomConcurrentLineEditsLoseNothing()
    {
        QFETCH(bool, serverNewer);
        // A fixed seed makes each run draw the same edits, so a reported round can be reproduced.
        // The two rows use different seeds and so cover different histories.
        QRandomGenerator rng(20250301u + (serverNewer ? 1 : 0));
        // The counter is never reset, so no generated line repeats across rounds or sides. The
        // checks below depend on this: a line found in the output can only be the one that was
        // written.
        int serial = 0;
        for (int round = 0; round < 300; ++round) {
            QStringList base;
            const int n = int(rng.bounded(12));
            for (int i = 0; i < n; ++i)
                base << QStringLiteral("b%1").arg(++serial);
            // Applies one to four random edits to a copy of the lines, so base stays intact for
            // the other side. An empty list can only take an insertion, whatever kind was drawn,
            // because there is nothing to replace or remove.
            const auto edit = [&](QStringList side, QSet<QString> &removed, QSet<QString> &added) {
                const int edits = 1 + int(rng.bounded(4));
                for (int e = 0; e < edits; ++e) {
                    const int kind = int(rng.bounded(3));
                    if (kind == 0 || side.isEmpty()) {
                        const QString line = QStringLiteral("n%1").arg(++serial);
                        // bounded excludes its upper limit, so size + 1 allows every place from
                        // the front to behind the last line. It also keeps the argument above zero
                        // for an empty list.
                        side.insert(int(rng.bounded(quint32(side.size() + 1))), line);
                        added.insert(line);
                    } else {
                        const int at = int(rng.bounded(quint32(side.size())));
                        removed.insert(side[at]);
                        // A line this side added and then replaced or removed again is no longer
                        // expected in the result. Without this the check for lost lines would fail
                        // on it.
                        added.remove(side[at]);
                        if (kind == 1) {
                            side[at] = QStringLiteral("c%1").arg(++serial);
                            added.insert(side[at]);
                        } else {
                            side.removeAt(at);
                        }
                    }
                }
                return side;
            };
            QSet<QString> removedL, addedL, removedS, addedS;
            const QStringList local = edit(base, removedL, addedL);
            const QStringList server = edit(base, removedS, addedS);
            const QString merged =
                mergeText(base.join(QLatin1Char('\n')), local.join(QLatin1Char('\n')), server.join(QLatin1Char('\n')),
                          serverNewer)
                    .text;
            // Splitting an empty string gives one empty line, so an empty merge is turned into an
            // empty list by hand.
            const QStringList out = merged.isEmpty() ? QStringList() : merged.split(QLatin1Char('\n'));
            const QSet<QString> outSet(out.cbegin(), out.cend());
            QCOMPARE(outSet.size(), out.size()); // nothing doubled
            for (const QString &line : addedL | addedS)
                QVERIFY2(outSet.contains(line), qPrintable(QStringLiteral("lost %1 in round %2").arg(line).arg(round)));
            // The check runs both ways: an untouched starting line must be there, and one that
            // either side removed or replaced must be gone, even if the other side left it alone.
            for (const QString &line : base) {
                const bool touched = removedL.contains(line) || removedS.contains(line);
                QVERIFY2(outSet.contains(line) == !touched,
                         qPrintable(QStringLiteral("%1 in round %2").arg(line).arg(round)));
            }
            // merge(base, x, base) = x and merge(base, base, x) = x.
            QCOMPARE(mergeText(base.join(QLatin1Char('\n')), local.join(QLatin1Char('\n')), base.join(QLatin1Char('\n')),
                               serverNewer)
                         .text,
                     local.join(QLatin1Char('\n')));
        }
    }

    // A push whose answer was lost: a later pull tells whether the server
    // stored it, and only then does what it carried count as the server's.
    void unansweredPushWasStored_data()
    {
        QTest::addColumn<QString>("baseline");
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<qint64>("serverVersion");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("stored");
        const QString before = lines({"a", "b"});
        const QString pushed = lines({"a", "b", "x", "y"});
        // The push in these rows was made on version 5. A server still at 5 has taken nothing
        // since, so the push cannot have been stored.
        QTest::newRow("nothing newer") << before << pushed << qint64(5) << before << false;
        // Version 6 is the one right after the push's base, so it is either the push itself or
        // another device's. Only the exact text proves the push: the same lines in another order,
        // two rows down, do not count.
        QTest::newRow("the next version is the push") << before << pushed << qint64(6) << pushed << true;
        QTest::newRow("the next version is another device's") << before << pushed << qint64(6) << lines({"a", "b", "z"}) << false;
        QTest::newRow("the next version holds the push's lines in another order")
            << before << pushed << qint64(6) << lines({"a", "b", "y", "x"}) << false;
        // From version 7 on, others may have built on the push, so an exact match is no longer
        // required. The line y was not in the baseline and came with the push, so finding it is
        // enough even though x is gone.
        QTest::newRow("built on: one of its lines removed there")
            << before << pushed << qint64(7) << lines({"a", "b", "y"}) << true;
        // With x and y both gone the server looks as it did before the push. The answer is then
        // false, the side on which no line typed here is dropped.
        QTest::newRow("built on: both of its lines removed there (cannot tell)")
            << before << pushed << qint64(7) << before << false;
        QTest::newRow("others only") << before << pushed << qint64(8) << lines({"z", "a", "b"}) << false;
        // The push removed a and added x. The server holds x but also still a, so the evidence
        // contradicts itself and the push does not count as stored.
        QTest::newRow("its line there, but a line it removed as well")
            << before << lines({"b", "x"}) << qint64(7) << lines({"a", "b", "x"}) << false;
        // The only line the push added is blank, and a blank line may come from anyone. The next
        // row is alike: another device could have removed b on its own, so its absence proves
        // nothing.
        QTest::newRow("a blank line says nothing") << before << lines({"a", "b", ""}) << qint64(7) << lines({"a", "", "b"}) << false;
        QTest::newRow("a removal alone says nothing") << before << lines({"a"}) << qint64(7) << lines({"a"}) << false;
    }

    void unansweredPushWasStored()
    {
        QFETCH(QString, baseline);
        QFETCH(QString, pushed);
        QFETCH(qint64, serverVersion);
        QFETCH(QString, server);
        QFETCH(bool, stored);
        // The push holds the version it was based on, the pages it carried and, by page id, their
        // texts before it.
        UnansweredPush push{5, {page(QStringLiteral("1"), pushed)}, {{QStringLiteral("1"), baseline}}};
        QCOMPARE(::unansweredPushWasStored(push, serverVersion, {page(QStringLiteral("1"), server)}), stored);
    }

    // A page new with the push, found on the server later, was stored by it.
    void unansweredPushOfANewPageWasStoredWhenTheServerHoldsIt()
    {
        // Page 1 is the same before and after the push, so it gives no evidence. Page 2 has no
        // earlier text, which marks it as new with the push.
        UnansweredPush push{5, {page(QStringLiteral("1"), QStringLiteral("a")), page(QStringLiteral("2"), QStringLiteral("n"))},
                            {{QStringLiteral("1"), QStringLiteral("a")}}};
        // The page's presence is what counts: the server's copy of page 2 is empty by now, and the
        // push still counts as stored. The next check leaves page 2 out, and nothing else speaks
        // for the push.
        QVERIFY(::unansweredPushWasStored(push, 7, {page(QStringLiteral("1"), QStringLiteral("a")), page(QStringLiteral("2"), QString())}));
        QVERIFY(!::unansweredPushWasStored(push, 7, {page(QStringLiteral("1"), QStringLiteral("a"))}));
    }

    // The case the two-desktop soak found: this device pushed a line, the
    // server stored it but the answer was lost, the other device removed it.
    // Merged from the baseline before the push, the line counted as added
    // here and came back; merged from the stored push, it stays removed.
    void lineRemovedAfterAnUnansweredPushStaysRemoved()
    {
        const QString before = lines({"a", "b"});
        const QString pushed = lines({"a", "b", "x", "y"});
        // Local is exactly what was pushed, with nothing typed since, so it can serve both as the
        // pushed page and as the new baseline.
        const MemoPage local = page(QStringLiteral("1"), pushed, timeAt(10));
        const MemoPage server = page(QStringLiteral("1"), lines({"a", "b", "y"}), timeAt(20));
        const UnansweredPush push{5, {local}, {{QStringLiteral("1"), before}}};
        QVERIFY(::unansweredPushWasStored(push, 7, {server}));
        Baseline settled;
        // With the pushed text as baseline, local shows no change and the server alone removed x,
        // so the removal stands. The result equals the server's page, and nothing has to be sent
        // back.
        settled.add(local);
        const PageMergeResult r = mergePages({local}, {server}, settled.text, settled.meta);
        QCOMPARE(shapeOf(r.pages), (Shape{{QStringLiteral("1"), lines({"a", "b", "y"})}}));
        QVERIFY(!r.needPush);
    }

    // Random histories around a push whose answer was lost: stored or not,
    // the other device edits on what the server holds, this device goes on
    // typing. Merged from what the pull settles: no line either side added
    // is lost (a push that was not stored is never taken for stored), and
    // once the server shows the push was stored, no line the other device
    // removed comes back.
    void randomUnansweredPushesNeitherLoseNorBringBack()
    {
        QRandomGenerator rng(20261217u);
        int serial = 0;
        int storedRounds = 0;
        int settledRounds = 0;
        // Works like the edit step of the other random test, except that it draws from zero to
        // most edits, so a side may stay as it was. The sets are added to and not cleared, so two
        // calls can build up one history.
        const auto edit = [&](QStringList side, QSet<QString> &removed, QSet<QString> &added, int most) {
            const int edits = int(rng.bounded(quint32(most + 1)));
            for (int e = 0; e < edits; ++e) {
                const int kind = int(rng.bounded(3));
                if (kind == 0 || side.isEmpty()) {
                    const QString line = QStringLiteral("n%1").arg(++serial);
                    side.insert(int(rng.bounded(quint32(side.size() + 1))), line);
                    added.insert(line);
                } else {
                    const int at = int(rng.bounded(quint32(side.size())));
                    removed.insert(side[at]);
                    added.remove(side[at]);
                    if (kind == 1) {
                        side[at] = QStringLiteral("c%1").arg(++serial);
                        added.insert(side[at]);
                    } else {
                        side.removeAt(at);
                    }
                }
            }
            return side;
        };
        const auto join = [](const QStringList &l) { return l.join(QLatin1Char('\n')); };
        for (int round = 0; round < 2000; ++round) {
            QStringList base;
            const int n = int(rng.bounded(10));
            for (int i = 0; i < n; ++i)
                base << QStringLiteral("b%1").arg(++serial);
            QSet<QString> removedHere, addedHere, removedThere, addedThere;
            const QStringList pushed = edit(base, removedHere, addedHere, 4);
            const bool stored = rng.bounded(2) == 0;
            // The other device's versions after the push (or after the base).
            const int versionsThere = int(rng.bounded(4));
            const QStringList seenThere = stored ? pushed : base;
            // Without a version from the other device the limit is 0, which always draws zero
            // edits. The server then holds exactly what that device would have seen: the pushed
            // text or the base.
            const QStringList server = edit(seenThere, removedThere, addedThere, versionsThere == 0 ? 0 : 4);
            // Typing goes on from the pushed text and uses the same sets as the push. A line
            // pushed and then removed here leaves addedHere, so it is not demanded from the merge.
            const QStringList local = edit(pushed, removedHere, addedHere, 2);
            // A stored push takes one version and each version from the other device one more:
            // stored with two of them gives 5 + 1 + 2 = 8. Not stored and with none it stays 5.
            const qint64 version = 5 + (stored ? 1 : 0) + versionsThere;

            const MemoPage localPage = page(QStringLiteral("1"), join(local), timeAt(10));
            const MemoPage serverPage = page(QStringLiteral("1"), join(server), timeAt(20));
            const UnansweredPush push{5, {page(QStringLiteral("1"), join(pushed), timeAt(5))}, {{QStringLiteral("1"), join(base)}}};
            const bool settled = ::unansweredPushWasStored(push, version, {serverPage});
            // Only a server holding exactly what was pushed may be taken for
            // the push when it was another device's.
            QVERIFY2(stored || !settled || pushed == server,
                     qPrintable(QStringLiteral("round %1 took a push that was not stored for stored").arg(round)));
            storedRounds += stored ? 1 : 0;
            settledRounds += settled ? 1 : 0;
            Baseline baseline;
            // The verdict picks the baseline: the pushed page once the push counts as stored,
            // otherwise the text from before it.
            baseline.add(settled ? push.pages.first() : page(QStringLiteral("1"), join(base)));
            const PageMergeResult r = mergePages({localPage}, {serverPage}, baseline.text, baseline.meta);
            QCOMPARE(r.pages.size(), 1);
            const QStringList out = r.pages.first().text.isEmpty() ? QStringList() : r.pages.first().text.split(QLatin1Char('\n'));
            const QSet<QString> outSet(out.cbegin(), out.cend());
            QCOMPARE(outSet.size(), out.size());
            // This device never saw these lines, so it cannot have removed them and each must be
            // in the result.
            for (const QString &line : addedThere)
                QVERIFY2(outSet.contains(line), qPrintable(QStringLiteral("lost %1 in round %2").arg(line).arg(round)));
            for (const QString &line : addedHere) {
                // Only a line the other device saw can have been removed there.
                if (removedThere.contains(line))
                    continue;
                QVERIFY2(outSet.contains(line), qPrintable(QStringLiteral("lost %1 in round %2").arg(line).arg(round)));
            }
            for (const QString &line : removedThere) {
                // The round left out is a stored push that could not be recognised. The merge then
                // starts from the older base, where a pushed line counts as added here, so one
                // removed there may come back.
                if (settled || !stored)
                    QVERIFY2(!outSet.contains(line),
                             qPrintable(QStringLiteral("%1 came back in round %2").arg(line).arg(round)));
            }
        }
        // The histories reach every case: stored and settled, stored and not
        // told apart, not stored.
        QVERIFY(settledRounds > 0);
        // At least one stored push must have gone unrecognised, or the exception made above would
        // never be exercised.
        QVERIFY(storedRounds > settledRounds);
        QVERIFY(storedRounds < 2000);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPageMerge)
#include "test_page_merge.moc"
