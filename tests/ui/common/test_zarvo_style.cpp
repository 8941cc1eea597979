/*
 * Checks the application's style by its results: where a scroll bar's parts lie, how it answers
 * the mouse, and which colours end up in an image of a scroll bar or menu. The style is installed
 * for the whole application, so it is shared by all cases; the suite starts in light, and a case
 * that installs another brightness returns to light before its checks. Expected colours are
 * compared with a small tolerance through near(), and translucent paint on a solid ground is
 * worked out by over().
 */
#include "theme/app_theme.h"
#include "widgets/common/zarvo_style.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// A colour painted over a transparent image reads back premultiplied and
// rounded; two colours this close are the same paint.
bool near(QColor a, QColor b, int tolerance = 3)
{
    // Alpha is compared as well. The tolerance covers rounding: red 17 at alpha 51 is stored as 17
    // * 51 / 255 = 3.4, so 3, and reads back as 3 * 255 / 51 = 15, which is 2 off.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Mixes each channel by the top colour's alpha: black at 0.25 over white gives 0.75. The result is
// opaque and the lower colour's alpha is ignored, so the lower colour must be solid.
QColor over(QColor top, const QColor &under)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace

class TestZarvoStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ZarvoStyle::install(false); }

    // The track has no arrow buttons: a press at its very end pages, and a
    // drag of the handle over half the track scrolls half the range.
    void scrollBarIsAThinTrackWithoutArrows()
    {
        QScrollArea area;
        area.resize(200, 300);
        // 400 lines are far taller than the 300 px area, so the bar has a range to scroll.
        area.setWidget(new QLabel(QStringLiteral("line\n").repeated(400)));
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(bar->width(), ZarvoStyle::kScrollBarExtent);

        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 1));
        // From 0, one press moves a full page; an arrow button at that spot would move a single
        // step.
        QCOMPARE(bar->value(), bar->pageStep());

        bar->setValue(0);
        // The bar's own way of filling this option is protected, so the fields the style needs for
        // placing the handle are copied by hand.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = 0;
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QCOMPARE(handle.top(), 0);
        // The handle can only move over the part of the track it does not cover. With a 300 px bar
        // and a 40 px handle that is 260 px, so a drag of 130 should reach half the maximum.
        const int travel = bar->height() - handle.height();
        QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
        QTest::mouseMove(bar, handle.center() + QPoint(0, travel / 2));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, handle.center() + QPoint(0, travel / 2));
        // Allows 2% of the range, as one pixel of travel stands for several units of value.
        QVERIFY2(qAbs(bar->value() - bar->maximum() / 2) <= bar->maximum() / 50, qPrintable(QString::number(bar->value())));
    }

    // The handle is drawn in the brightness the style was installed with,
    // and darker while the pointer is on it.
    void handleFollowsThemeAndPointer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("expected");
        // The pointer changes only the alpha, 51 to 97 in light and 56 to 102 in dark, so the
        // check depends on near() comparing it.
        QTest::newRow("light") << false << false << QColor(17, 24, 39, 51);
        QTest::newRow("light, under the pointer") << false << true << QColor(17, 24, 39, 97);
        QTest::newRow("dark") << true << false << QColor(255, 255, 255, 56);
        QTest::newRow("dark, under the pointer") << true << true << QColor(255, 255, 255, 102);
    }
    void handleFollowsThemeAndPointer()
    {
        QFETCH(bool, dark);
        QFETCH(bool, active);
        QFETCH(QColor, expected);
        ZarvoStyle::install(dark);
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, ZarvoStyle::kScrollBarExtent, 200);
        option.orientation = Qt::Vertical;
        // A page as large as the range makes the handle half the track, 100 / (100 + 100) of 200
        // px. From the top it covers y 0 to 99, so the samples at y 50 fall beside and on it.
        option.maximum = 100;
        option.pageStep = 100;
        option.subControls = QStyle::SC_All;
        option.state = QStyle::State_Enabled | (active ? QStyle::State_MouseOver : QStyle::State_None);
        option.activeSubControls = active ? QStyle::SC_ScrollBarSlider : QStyle::SC_None;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read.
            QPainter p(&image);
            qApp->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p);
        }
        // Back to light before the checks, because a failed one returns at once and would leave
        // dark installed for later cases.
        ZarvoStyle::install(false);
        QVERIFY(near(image.pixelColor(0, 50), Qt::transparent)); // the handle is inset from the track
        const QColor handle = image.pixelColor(4, 50);
        QVERIFY2(near(handle, expected), qPrintable(handle.name(QColor::HexArgb)));
    }

    // Menus wear the theme: its surface, its border, and the accent's tint
    // behind the chosen item.
    void menusWearTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void menusWearTheTheme()
    {
        QFETCH(bool, dark);
        ZarvoStyle::install(dark);
        const ThemeData theme = AppTheme::current(dark);
        QMenu menu;
        QAction *first = menu.addAction(QStringLiteral("Copy"));
        menu.addAction(QStringLiteral("Paste"));
        // popup() returns at once, where exec() would block until the menu closed.
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.setActiveAction(first);
        const QImage image = menu.grab().toImage();
        ZarvoStyle::install(false);
        const QRect item = menu.actionGeometry(first);
        QCOMPARE(item.height(), QFontMetrics(menu.font()).height() + 2 * ZarvoStyle::kItemPadV);
        QVERIFY(near(image.pixelColor(0, image.height() / 2), theme.cardBorder));
        QVERIFY(near(image.pixelColor(2, image.height() - 3), theme.surface));
        QColor tint = theme.secondary;
        tint.setAlphaF(dark ? 0.22f : 0.12f);
        // Samples just inside the left edge of the highlight. The accent is painted translucent,
        // so the expected colour is its mix with the menu's surface.
        QVERIFY(near(image.pixelColor(item.left() + ZarvoStyle::kItemMargin + 3, item.center().y()), over(tint, theme.surface)));
    }
};

QTEST_MAIN(TestZarvoStyle)
#include "test_zarvo_style.moc"
