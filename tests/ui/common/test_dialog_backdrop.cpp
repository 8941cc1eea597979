/*
 * Shows real widgets under the application-wide theme and reads back geometry and single pixels of
 * what they paint. Tests that run in both themes take the flag from a data row and apply the theme
 * before building widgets. Because the theme outlives a test, cleanup puts the light one back
 * after each run. The backdrop is never handed a window or dialog; the tests ask it which scrim
 * lies over a given window.
 */
#include "app/zarvo_app.h"
#include "theme/app_theme.h"
#include "widgets/common/dialog_backdrop.h"

#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

// The application-wide look the palette cannot give: the dialogs' scrim and
// shadow, scroll bars and context menus, in both themes.
class TestDialogBackdrop : public QObject
{
    Q_OBJECT

private:
    // A _data slot that calls this makes its test run twice. The column name and type must match
    // the QFETCH in the test.
    static void themeRows()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Renders the widget with its children only. An open dialog is a window of its own and never
    // appears in the picture, so the pixel shows the page and its scrim.
    static QColor pixelAt(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at); }

private Q_SLOTS:
    void cleanup()
    {
        AppTheme::isDark = false;
        ZarvoApp::applyApplicationTheme(false);
    }

    void scrimDimsTheWindowWhileADialogIsUp_data()
    {
        themeRows();
    }

    void scrimDimsTheWindowWhileADialogIsUp()
    {
        QFETCH(bool, dark);
        AppTheme::isDark = dark;
        ZarvoApp::applyApplicationTheme(dark);
        DialogBackdrop backdrop;
        QWidget window;
        window.resize(800, 600);
        window.setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor before = pixelAt(&window, {20, 20});

        // The dialog deletes itself once reject() closes it, so the pointer must not be used after
        // that call.
        auto *dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(300, 200);
        // open() returns at once; exec() would block here until the dialog closed.
        dialog->open();
        QTRY_VERIFY(backdrop.scrimOver(&window));
        QWidget *scrim = backdrop.scrimOver(&window);
        QVERIFY(scrim->isVisible());
        QCOMPARE(scrim->geometry(), window.rect());
        // The page under the scrim is darker than before, in either theme.
        const QColor dimmed = pixelAt(&window, {20, 20});
        QVERIFY2(dimmed.lightness() < before.lightness(),
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.name(), dimmed.name())));

        // The window grows while the dialog is up: the scrim follows.
        window.resize(900, 650);
        QTRY_COMPARE(scrim->geometry(), window.rect());

        dialog->reject();
        QTRY_VERIFY(!backdrop.scrimOver(&window));
        QCOMPARE(pixelAt(&window, {20, 20}), before);
    }

    // A dialog that paints its own barrier over the window gets no second one.
    void translucentDialogKeepsItsOwnBarrier()
    {
        DialogBackdrop backdrop;
        QWidget window;
        window.resize(400, 300);
        window.show();
        // Declared after its parent window, so it is destroyed first; the other way round the
        // window would delete an object on the stack.
        QDialog dialog(&window, Qt::FramelessWindowHint | Qt::Dialog);
        dialog.setAttribute(Qt::WA_TranslucentBackground);
        dialog.open();
        QVERIFY(dialog.isVisible());
        QVERIFY(!backdrop.scrimOver(&window));
    }

    void scrollBarsAreThinWithoutArrows_data()
    {
        themeRows();
    }

    void scrollBarsAreThinWithoutArrows()
    {
        QFETCH(bool, dark);
        ZarvoApp::applyApplicationTheme(dark);
        QPlainTextEdit edit;
        // Far more lines than 200 px can hold, so the vertical bar has to appear.
        edit.setPlainText(QString(QStringLiteral("line\n")).repeated(200));
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QScrollBar *bar = edit.verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY2(bar->width() <= 10, qPrintable(QString::number(bar->width())));
        // QScrollBar::initStyleOption() is protected, so the option is filled by hand from the
        // bar's state.
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = Qt::Vertical;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        opt.singleStep = bar->singleStep();
        opt.subControls = QStyle::SC_All;
        for (auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            QVERIFY(bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, control, bar).isEmpty());
        // The track is clear: what lies behind the bar shows through it,
        // not the platform's grey groove.
        const QImage shot = edit.grab().toImage();
        // The view is at its top, so the handle sits at the upper end and a point 2 px above the
        // lower end lies on bare track.
        const QPoint onTrack = bar->mapTo(&edit, QPoint(bar->width() / 2, bar->height() - 2));
        QCOMPARE(shot.pixelColor(onTrack), AppTheme::current(dark).scaffold);
    }

    void contextMenusTakeTheTheme_data()
    {
        themeRows();
    }

    void contextMenusTakeTheTheme()
    {
        QFETCH(bool, dark);
        ZarvoApp::applyApplicationTheme(dark);
        const ThemeData theme = AppTheme::current(dark);
        QMenu menu;
        menu.addAction(QStringLiteral("이름·아이콘 변경"));
        menu.addAction(QStringLiteral("삭제"));
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QImage shot = menu.grab().toImage();
        // Half way down, column 0 is the left border, clear of the corners. The fill must have
        // begun by (2, 2), so the border covers at most columns 0 and 1.
        QCOMPARE(shot.pixelColor(0, menu.height() / 2), theme.cardBorder);
        QCOMPARE(shot.pixelColor(2, 2), theme.surface);
        menu.close();
    }
};

QTEST_MAIN(TestDialogBackdrop)
#include "test_dialog_backdrop.moc"
