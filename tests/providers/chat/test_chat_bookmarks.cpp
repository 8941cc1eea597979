/*
 * Checks the chat's bookmark list from typed address to stored text and back. Each test builds a
 * fresh WorkspaceFixture, changes or seeds the list, compares what ChatController holds, and in
 * most cases loads the list again to see that the stored copy agrees. The load calls stand in for
 * a restart, so they come after the change under test. Helpers reduce bookmarks to ids or labels,
 * which makes each comparison cover order and number as well as content.
 */
#include "stored_prefs.h"
#include "workspace_fixture.h"

#include "providers/chat/chat_controller.h"
#include "models/model_json.h"
#include "providers/workspace/workspace_controller.h"

#include <QFile>
#include <QSignalSpy>
#include <QJsonObject>

namespace {
// Order and duplicates are kept, so comparing the result also checks sequence and length.
QStringList ids(const QList<Bookmark> &list)
{
    QStringList out;
    for (const Bookmark &b : list)
        out << b.id;
    return out;
}

QStringList labels(const QList<Bookmark> &list)
{
    QStringList out;
    for (const Bookmark &b : list)
        out << b.label;
    return out;
}

// The order matters: the loading tests compare the whole list, not a set of ids.
const QStringList kDefaults{"bm_gmail", "bm_notion", "bm_calendar", "bm_youtube"};
} // namespace

// The sidebar's bookmark store: adding, removing, the workspace filter and
// reading a stored list back.
class TestChatBookmarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before addBookmark() and then calls that test once for each row. QFETCH
    // finds columns by name, so a column renamed here must be renamed there too.
    void addBookmark_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("storedLabel"); // empty: nothing added
        QTest::addColumn<QString>("storedUrl");
        QTest::newRow("bare domain, no name") << "" << "example.com" << "https://example.com"
                                              << "https://example.com";
        QTest::newRow("http stays") << "" << "http://a.b" << "http://a.b" << "http://a.b";
        QTest::newRow("https stays, name trimmed") << "  Docs " << " https://x.io/d " << "Docs" << "https://x.io/d";
        QTest::newRow("starts with http") << "" << "httpbin.org" << "httpbin.org" << "httpbin.org";
        // A blank address is refused even with a label given, and it is the one refusal for which
        // no reason is expected.
        QTest::newRow("blank address") << "Name" << "   " << "" << "";
        QTest::newRow("localhost with a port") << "" << "localhost:8080/x" << "https://localhost:8080/x"
                                               << "https://localhost:8080/x";
        QTest::newRow("an address by number") << "" << "http://192.168.0.1/" << "http://192.168.0.1/"
                                              << "http://192.168.0.1/";
        // Refused: no web address.
        QTest::newRow("words with spaces") << "" << "not a url" << "" << "";
        // A single word without a dot is refused, while localhost in the row above passes, so the
        // dot is not the whole rule.
        QTest::newRow("one word, no host") << "" << "notes" << "" << "";
        QTest::newRow("another scheme") << "" << "javascript://x.io/%0Aalert(1)" << "" << "";
        QTest::newRow("file address") << "" << "file:///etc/passwd" << "" << "";
        QTest::newRow("a newline inside") << "" << "a.io\nb.io" << "" << "";
        QTest::newRow("a bidi mark inside") << "" << QStringLiteral("exa\u202Emple.com") << "" << "";
        QTest::newRow("host without a name") << "" << "https://" << "" << "";
        QTest::newRow("a dot at the end only") << "" << "example." << "" << "";
    }
    void addBookmark()
    {
        QFETCH(QString, label);
        QFETCH(QString, url);
        QFETCH(QString, storedLabel);
        QFETCH(QString, storedUrl);
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // The fixture may start with bookmarks of its own, so sizes are compared with this count
        // and not with zero.
        const qsizetype before = chat.bookmarks().size();
        QSignalSpy changed(&f.p(), &ZarvoProvider::changed);
        const bool added = chat.addBookmark(label, url);
        // An empty storedLabel marks a refused row. An accepted row can't have one, because a
        // missing name is replaced by the address.
        QCOMPARE(added, !storedLabel.isEmpty());
        // The reason is given for what is refused, never for a blank address.
        QCOMPARE(ChatController::bookmarkRefusal(url, f.p().s()).has_value(), !added && !url.trimmed().isEmpty());
        // A refusal must leave the list as long as it was. The checks below read the new last
        // entry, so they make no sense for such a row.
        if (storedLabel.isEmpty()) {
            QCOMPARE(chat.bookmarks().size(), before);
            return;
        }
        QCOMPARE(chat.bookmarks().size(), before + 1);
        // New bookmarks go to the end, so the last entry is the one just added.
        const Bookmark &b = chat.bookmarks().last();
        QCOMPARE(b.label, storedLabel);
        QCOMPARE(b.url, storedUrl);
        QVERIFY(b.id.startsWith(QStringLiteral("bm_")));
        // The new bookmark is bound to the workspace active at that moment, which is "1" in a
        // plain fixture.
        QCOMPARE(b.workspaceId, std::optional<QString>(QStringLiteral("1")));
        // The signal may have come already or may still be on its way. QSignalSpy::wait() waits
        // for a further emission, so calling it alone would time out if the signal had already
        // arrived.
        QVERIFY(changed.count() > 0 || changed.wait());
        // Written at once, keys in their order, and read back the same.
        const QString stored = f.prefs().getString(QStringLiteral("zarvo_bookmarks")).value_or(QString());
        // Matching the end, closing bracket included, checks the new entry without depending on
        // those before it. The four values go in through one arg() call, so a percent sign inside
        // a value is not taken for a placeholder.
        QVERIFY2(stored.endsWith(QStringLiteral("{\"id\":\"%1\",\"label\":\"%2\",\"url\":\"%3\",\"createdAt\":\"%4\",\"workspaceId\":\"1\"}]")
                                     .arg(b.id, storedLabel, storedUrl, ModelJson::writeDateTime(b.createdAt))),
                 qPrintable(stored));
        // Reading the stored text back replaces what is in memory, so the last entry is asked for
        // again instead of going through b.
        chat._loadBookmarks();
        QCOMPARE(chat.bookmarks().last().url, storedUrl);
    }

    // Made in workspace 2: hidden in 1, shown in the all-projects view; one
    // bound to no workspace shows everywhere; one made in the all-projects
    // view shows only there.
    void visibleBookmarksFollowTheWorkspace()
    {
        WorkspaceFixture f({QStringLiteral("a"), QStringLiteral("b")});
        ChatController &chat = f.p().chat();
        WorkspaceController &ws = f.p().workspaces();
        // Replacing the list first keeps other bookmarks out of the label comparisons. This one is
        // built without a workspace, which makes it the entry shown everywhere.
        chat.setBookmarks({Bookmark(QStringLiteral("free"), QStringLiteral("Free"), QStringLiteral("https://f.io"))});
        // The switch must come before the add, since a bookmark takes the workspace active when it
        // is made.
        ws.setActiveWorkspace(QStringLiteral("2"));
        chat.addBookmark(QStringLiteral("Two"), QStringLiteral("two.io"));
        ws.enterAllProjects();
        chat.addBookmark(QStringLiteral("All"), QStringLiteral("all.io"));
        QCOMPARE(labels(chat.visibleBookmarks()), (QStringList{"Free", "Two", "All"}));
        ws.setActiveWorkspace(QStringLiteral("1"));
        QCOMPARE(labels(chat.visibleBookmarks()), (QStringList{"Free"}));
        ws.setActiveWorkspace(QStringLiteral("2"));
        QCOMPARE(labels(chat.visibleBookmarks()), (QStringList{"Free", "Two"}));
        // Removing workspace 2 takes its bookmark with it, for good.
        ws.removeWorkspace(QStringLiteral("2"));
        // This reads the unfiltered list, so "Two" is gone and not merely hidden by the current
        // view.
        QCOMPARE(labels(chat.bookmarks()), (QStringList{"Free", "All"}));
        // Loading again proves that the removal reached the store; otherwise "Two" would come back
        // here.
        chat._loadBookmarks();
        QCOMPARE(labels(chat.bookmarks()), (QStringList{"Free", "All"}));
    }

    // Removing the four defaults and starting again shows an empty list.
    void removedDefaultsStayRemoved()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        f.p()._loadLeftSidebarState();
        QCOMPARE(ids(chat.bookmarks()), kDefaults);
        // The loop runs over the constant and not over the chat's list, which shrinks with each
        // removal.
        for (const QString &id : kDefaults)
            chat.removeBookmark(id);
        QVERIFY(chat.bookmarks().isEmpty());
        // The second load must tell a stored empty list from a missing key, because the missing
        // key brings the four defaults back.
        f.p()._loadLeftSidebarState();
        QVERIFY(chat.bookmarks().isEmpty());
        QVERIFY(chat.visibleBookmarks().isEmpty());
    }

    void bookmarksLoad_data()
    {
        QTest::addColumn<QString>("stored"); // "<none>": no key
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("setAside");
        // It has neither createdAt nor workspaceId, so the rows using it also show that an entry
        // loads without them.
        const QString good = QStringLiteral("{\"id\":\"a\",\"label\":\"A\",\"url\":\"https://a.io\"}");
        QTest::newRow("missing") << "<none>" << kDefaults << false;
        QTest::newRow("not JSON") << "[{" << kDefaults << true;
        QTest::newRow("an object") << QStringLiteral("{\"id\":\"x\"}") << kDefaults << true;
        // Reading stops at the first bad entry: "a" is kept, the numeric id fails, and the
        // well-formed "later" is dropped. The defaults follow, giving five ids.
        QTest::newRow("a bad entry after a good one")
            << "[" + good + ",{\"id\":3},{\"id\":\"later\",\"label\":\"L\",\"url\":\"u\"}]" << QStringList{"a"} + kDefaults
            << true;
        QTest::newRow("not an object after a good one") << "[" + good + ",7]" << QStringList{"a"} + kDefaults << true;
        // The entry "b" has no label and no url, yet it counts as readable and nothing is set
        // aside.
        QTest::newRow("a list") << "[" + good + ",{\"id\":\"b\",\"workspaceId\":\"2\"}]" << QStringList{"a", "b"} << false;
        QTest::newRow("empty list") << "[]" << QStringList{} << false;
    }
    void bookmarksLoad()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        QFETCH(bool, setAside);
        WorkspaceFixture f({QString()}, [&](PreferenceStore &prefs) {
            if (stored != QLatin1String("<none>"))
                prefs.setString(QStringLiteral("zarvo_bookmarks"), stored);
        });
        f.p()._loadLeftSidebarState();
        // The fetched local named ids hides the helper function, so the helper is called with a
        // leading "::".
        QCOMPARE(::ids(f.p().chat().bookmarks()), ids);
        // An unreadable list lies beside the store before anything writes
        // over its key; what shows now is what the next start reads.
        const QJsonObject all = storedOnDisk(f.prefs());
        QStringList aside;
        for (const QString &key : all.keys())
            if (key.startsWith(QStringLiteral("zarvo_bookmarks.corrupt")))
                aside << all.value(key).toString();
        // Comparing whole lists demands exactly one copy holding the original text unchanged, or
        // none for a readable store.
        QCOMPARE(aside, setAside ? QStringList{stored} : QStringList{});
        // For a damaged row this second load must give the same ids as the first. With "[{"
        // stored, both loads give the four defaults.
        f.p().chat()._loadBookmarks();
        QCOMPARE(::ids(f.p().chat().bookmarks()), ids);
    }

    void removeTakesEveryBookmarkWithTheId()
    {
        WorkspaceFixture f;
        ChatController &chat = f.p().chat();
        // The two entries with id "x" stand on either side of "y", so a removal that stops at the
        // first match would leave label "3" behind.
        chat.setBookmarks({Bookmark(QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("https://1.io")),
                           Bookmark(QStringLiteral("y"), QStringLiteral("2"), QStringLiteral("https://2.io")),
                           Bookmark(QStringLiteral("x"), QStringLiteral("3"), QStringLiteral("https://3.io"))});
        chat.removeBookmark(QStringLiteral("x"));
        QCOMPARE(labels(chat.bookmarks()), QStringList{"2"});
    }
};

// The Q_OBJECT class is declared in a .cpp, so the moc output has to be included below for its
// meta-object code to be built.
QTEST_MAIN(TestChatBookmarks)
#include "test_chat_bookmarks.moc"
