/*
 * Tests the saved files panel against a real file store kept in a temporary folder, from saving a
 * file to its card, its menu, opening and deletion. StoreFixture points the application's root at
 * that folder and swaps the URL launcher for one that only records, so no outside application
 * starts. Tests save files through the fixture first and then build a panel, whose cards are
 * compared with the store. Changes made while a panel is open reach its cards later, so those
 * checks wait.
 */
#include "workspace_fixture.h"

#include "utils/url_launcher.h"
#include "services/files/file_storage_service.h"
#include "theme/app_theme.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/url_utils.h"
#include "widgets/chat/saved_files_panel.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/zarvo_style.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {
// Notes each URL and reports success without opening anything.
class RecordingLauncher final : public UrlLauncher
{
public:
    // Both launch methods append here, so a test sees what was opened and in which order,
    // whichever method the panel picks.
    QStringList opened;
    QCoro::Task<LaunchOutcome> launchExternal(QUrl url) override
    {
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
    QCoro::Task<LaunchOutcome> launchDefault(QUrl url) override
    {
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
};

// A provider whose file store lives in a folder of its own.
struct StoreFixture : WorkspaceFixture
{
    // Two separate folders: the store copies into root, while the originals stay in sources and
    // serve as files outside the store.
    QTemporaryDir root;
    QTemporaryDir sources;
    // The fixture keeps its own share of the launcher, so tests can still read the list after it
    // has been installed globally.
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();

    // The root must be set before init(), otherwise the store would start on the application's
    // usual folder.
    StoreFixture()
    {
        AppPaths::setRootForTests(root.path());
        p().fileStorage().init();
        setUrlLauncher(launcher);
    }
    // This body runs before the members are destroyed, so the global launcher and root are given
    // back while the temporary folders still exist.
    ~StoreFixture()
    {
        setUrlLauncher(nullptr);
        AppPaths::setRootForTests(QString());
    }
    FileStorageService &store() { return p().fileStorage(); }

    // Writes the original and saves it into the store. The file is closed first so that the bytes
    // are on disk when the store reads it; a refused save yields a default SavedFile.
    SavedFile save(const QString &name, const QByteArray &bytes)
    {
        const QString path = sources.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        const std::optional<SavedFile> saved = store().saveFile(path);
        return saved.value_or(SavedFile{});
    }
    // Writes a real, decodable image, unlike bytes given to save(). The result is dereferenced
    // directly, so the save has to succeed.
    SavedFile savePng(const QString &name)
    {
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString path = sources.filePath(name);
        img.save(path, "PNG");
        return *store().saveFile(path);
    }
};

// Draws the widget in the current theme and fails on an empty picture; a file is written only when
// ZARVO_SHOT_DIR is set. Pending events are handled first so the new style is applied before the
// grab.
void shoot(QWidget &w, const QString &name)
{
    ZarvoStyle::install(AppTheme::isDark);
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
    const QPixmap shot = w.grab();
    QVERIFY(!shot.isNull());
    if (!dir.isEmpty())
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Needs an open confirmation. A dismissed dialog may still be a child of the window, so the name
// alone is not enough and only a visible one is taken. A failed QVERIFY leaves just this helper,
// not the calling test.
void clickDelete(QWidget &window)
{
    QDialog *dialog = nullptr;
    for (QDialog *d : window.findChildren<QDialog *>(QStringLiteral("savedFileDeleteDialog")))
        if (d->isVisible())
            dialog = d;
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>(QStringLiteral("savedFileDeleteConfirm"))->click();
}
} // namespace

// The saved files panel: the empty state, the cards, opening and deleting.
class TestSavedFilesPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every test function and data row, failed ones included, so the theme
    // and style sheet set by one do not colour the next.
    void cleanup()
    {
        AppTheme::isDark = false;
        qApp->setStyleSheet(QString());
    }

    void emptyStateFollowsTheLocale_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("en") << false << "No saved files" << "Files attached in AI chat will be saved here";
        QTest::newRow("ko") << true << "저장된 파일이 없습니다" << "AI 채팅에서 파일을 첨부하면 여기에 저장됩니다";
    }
    // A fresh fixture has saved nothing, which is what brings up the empty state. The locale is
    // set before the panel is built.
    void emptyStateFollowsTheLocale()
    {
        QFETCH(bool, korean);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        StoreFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        SavedFilesPanel panel(f.p());
        panel.resize(420, 400);
        panel.show();
        QVERIFY(panel.showsEmptyState());
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("savedFilesEmptyTitle"))->text(), title);
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("savedFilesEmptyHint"))->text(), hint);
        shoot(panel, QStringLiteral("saved-empty-") + (korean ? "ko" : "en"));
    }

    // Month and day go without leading zeros, hour and minute with them: 7 March, 9:05 gives "3/7
    // 09:05". The year is not shown.
    void dateLabel_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("label");
        QTest::newRow("christmas") << QDateTime(QDate(2026, 12, 25), QTime(14, 7)) << "12/25 14:07";
        QTest::newRow("leading zeros") << QDateTime(QDate(2027, 3, 7), QTime(9, 5)) << "3/7 09:05";
        QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << "1/1 00:00";
    }
    void dateLabel()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, label);
        QCOMPARE(SavedFilesPanel::dateLabel(at), label);
    }

    // Values on both sides of each unit's edge. The unit is chosen from the byte count before
    // rounding: 1048575 / 1024 is 1023.999, still KB, and one decimal turns it into "1024.0 KB".
    void sizeLabels_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    }
    void sizeLabels()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(SavedFile::sizeLabelFor(bytes), label);
    }

    // A PNG shows its own picture, an unreadable one the picture mark, a
    // PDF the red mark, a ZIP the blue document; newest first.
    void cardsShowTheirKind()
    {
        StoreFixture f;
        // Saved in the reverse of the expected card order, as the newest comes first. The 2048
        // bytes give the "2.0 KB" checked below.
        f.save(QStringLiteral("notes.zip"), QByteArray(2048, 'z'));
        f.save(QStringLiteral("paper.pdf"), QByteArray("%PDF-1.4"));
        // The name promises a picture but the bytes cannot be decoded, which separates
        // brokenPicture from picture.
        f.save(QStringLiteral("broken.png"), QByteArray("not a png"));
        f.savePng(QStringLiteral("shot.png"));
        f.p().notifyListeners();
        // The files are saved once, and a new panel is built for each of the four theme and
        // language pairs, after both have been set.
        for (bool dark : {false, true}) {
            for (bool korean : {false, true}) {
                AppTheme::isDark = dark;
                f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
                SavedFilesPanel panel(f.p());
                panel.resize(420, 400);
                panel.show();
                QVERIFY(!panel.showsEmptyState());
                const QList<FileCard *> cards = panel.cards();
                QCOMPARE(cards.size(), 4);
                QCOMPARE(cards[0]->file().fileName, QStringLiteral("shot.png"));
                QCOMPARE(cards[0]->tile(), FileCard::Tile::picture);
                QCOMPARE(cards[1]->tile(), FileCard::Tile::brokenPicture);
                QCOMPARE(cards[2]->tile(), FileCard::Tile::pdf);
                QCOMPARE(cards[3]->tile(), FileCard::Tile::document);
                QCOMPARE(cards[3]->file().sizeLabel(), QStringLiteral("2.0 KB"));
                shoot(panel, QStringLiteral("saved-files-%1-%2").arg(dark ? "dark" : "light", korean ? "ko" : "en"));
            }
        }
    }

    // A tap on the card and the menu's first entry both open the file with
    // its default application; a file outside the store's folder, or one
    // made executable, is not handed over.
    void openingAFile()
    {
        StoreFixture f;
        const SavedFile pdf = f.save(QStringLiteral("paper.pdf"), QByteArray("%PDF-1.4"));
        f.p().notifyListeners();
        SavedFilesPanel panel(f.p());
        panel.resize(420, 400);
        panel.show();
        FileCard *card = panel.cards().first();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, card->height() / 2));
        // The menu is returned without waiting for a choice, so its entries can be triggered
        // directly.
        QMenu *menu = card->showMenu();
        QCOMPARE(menu->objectName(), QStringLiteral("savedFileMenu"));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Open"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Delete"));
        menu->actions()[0]->trigger();
        const QString url = QUrl::fromLocalFile(pdf.filePath).toString();
        // One URL from the click and one from the menu. Nothing waits here, so both launches must
        // be recorded by the time the calls return.
        QCOMPARE(f.launcher->opened, (QStringList{url, url}));
        // The stored copy has none of the four execute bits; the last case below sets one by hand.
        QVERIFY(!(QFileInfo(pdf.filePath).permissions()
                  & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther)));

        // The same record with only its path changed to the original in sources, so the refusal
        // can come only from where the file lies.
        SavedFile outside = pdf;
        outside.filePath = f.sources.filePath(QStringLiteral("paper.pdf"));
        panel.openFile(outside);
        SavedFile linked = pdf;
        // The link itself lies in the store's folder but leads to the file in sources. A check of
        // the path's text alone would let it through.
        linked.filePath = QFileInfo(pdf.filePath).absolutePath() + QStringLiteral("/link.pdf");
        QVERIFY(QFile::link(outside.filePath, linked.filePath));
        panel.openFile(linked);
        // Now the path is the right one and only the owner's execute bit has been added.
        QFile(pdf.filePath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        panel.openFile(pdf);
        // Still the two launches from before: none of the three refused files reached the
        // launcher.
        QCOMPARE(f.launcher->opened.size(), 2);
    }

    // The confirmation asks with the file's name; deleting the last file
    // turns the list into the empty state; a failed delete keeps the card.
    void deletingFiles()
    {
        StoreFixture f;
        const SavedFile kept = f.save(QStringLiteral("keep.txt"), QByteArray("k"));
        // Saved last, so gone.txt is the first card; the menu step below relies on that.
        const SavedFile gone = f.save(QStringLiteral("gone.txt"), QByteArray("g"));
        f.p().setLocale(AppLocale::ko);
        QWidget window;
        window.resize(500, 500);
        SavedFilesPanel panel(f.p(), &window);
        panel.resize(420, 400);
        window.show();
        QCOMPARE(panel.cards().size(), 2);

        // Dismissed: nothing deleted.
        QDialog *dialog = panel.confirmDelete(gone);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("파일 삭제"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("savedFileDeleteMessage"))->text(),
                 QStringLiteral("\"gone.txt\"을(를) 삭제하시겠습니까?"));
        shoot(*dialog, QStringLiteral("saved-delete-ko"));
        dialog->findChild<QPushButton *>(QStringLiteral("savedFileDeleteCancel"))->click();
        QCOMPARE(f.store().savedFiles().size(), 2);

        // Takes the path a user would, through the card's menu, where entry 1 is Delete.
        panel.cards().first()->showMenu()->actions()[1]->trigger();
        clickDelete(window);
        QCOMPARE(f.store().savedFiles().size(), 1);
        QVERIFY(!QFile::exists(gone.filePath));
        // The store has already dropped the file, but the panel rebuilds its cards later, so this
        // check waits where the store's did not.
        QTRY_COMPARE(panel.cards().size(), 1);

        // The copy turned into a folder that cannot be removed as a file.
        QFile::remove(kept.filePath);
        // A folder with something inside now stands at the copy's path, so neither removing a file
        // nor removing an empty folder can succeed.
        QVERIFY(QDir().mkpath(kept.filePath + QStringLiteral("/inner")));
        panel.confirmDelete(kept);
        clickDelete(window);
        // The store keeps its record when the removal fails, so the card stays and the user can
        // try again.
        QCOMPARE(f.store().savedFiles().size(), 1);
        QCOMPARE(panel.cards().size(), 1);
        QVERIFY(!panel.showsEmptyState());

        // With the folder gone, nothing is left at the path. The delete then goes through, so a
        // file that is already missing does not leave its card stuck.
        QDir(kept.filePath).removeRecursively();
        f.p().setLocale(AppLocale::en);
        dialog = panel.confirmDelete(kept);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete File"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("savedFileDeleteMessage"))->text(),
                 QStringLiteral("Delete \"keep.txt\"?"));
        clickDelete(window);
        QTRY_VERIFY(panel.showsEmptyState());
        QVERIFY(panel.cards().isEmpty());
    }

    // Accepts the stored copy and refuses four others: a file of the same name elsewhere, the
    // folder itself, a path that climbs out through "..", and a name inside the folder that does
    // not exist.
    void holdsOnlyFilesOfItsFolder()
    {
        StoreFixture f;
        const SavedFile saved = f.save(QStringLiteral("a.txt"), QByteArray("a"));
        QVERIFY(f.store().holdsFile(saved.filePath));
        QVERIFY(!f.store().holdsFile(f.sources.filePath(QStringLiteral("a.txt"))));
        QVERIFY(!f.store().holdsFile(f.store().folder()));
        QVERIFY(!f.store().holdsFile(f.store().folder() + QStringLiteral("/../a.txt")));
        QVERIFY(!f.store().holdsFile(f.store().folder() + QStringLiteral("/missing.txt")));
    }

    void reachableInADialog()
    {
        StoreFixture f;
        QWidget window;
        window.resize(600, 600);
        window.show();
        // Returns with the dialog already showing instead of blocking until it closes, so the test
        // can look inside and close it.
        QDialog *dialog = SavedFilesPanel::showInDialog(f.p(), &window);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->findChild<SavedFilesPanel *>());
        dialog->close();
    }
};

// Gives this test a main() of its own. The .moc file is included after it because the Q_OBJECT
// class is declared in a source file, not a header.
QTEST_MAIN(TestSavedFilesPanel)
#include "test_saved_files_panel.moc"
