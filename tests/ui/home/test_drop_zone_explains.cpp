// The multi-agent zone takes task drags only; a click on it explains how it
// is used instead of doing nothing.

#include "paint_count.h"
#include "workspace_fixture.h"

#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/home/browser_agent_drop_zone.h"
#include "widgets/home/top_bar.h"

#include <QTest>

namespace {
// The bar beneath the zone, in one colour, so that what the zone leaves
// unpainted reads as that colour.
void fillWith(QWidget &host, const QColor &color)
{
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, color);
    host.setPalette(palette);
}
} // namespace

class TestDropZoneExplains : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickExplainsInTheUsersLanguage_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QString>("start");
        QTest::newRow("en") << AppLocale::en << QStringLiteral("Drag a task card here");
        QTest::newRow("ko") << AppLocale::ko << QStringLiteral("할일 카드를 여기로 끌어다 놓으면");
    }
    void clickExplainsInTheUsersLanguage()
    {
        QFETCH(AppLocale, locale);
        QFETCH(QString, start);
        BoardFixture f;
        f.p().setLocale(locale);
        BrowserAgentDropZone zone(f.p());
        zone.resize(320, 38);
        zone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zone));
        QVERIFY(zone.shownExplanation().isEmpty());
        // A right click is no request for help.
        QTest::mouseClick(&zone, Qt::RightButton);
        QVERIFY(zone.shownExplanation().isEmpty());
        QTest::mouseClick(&zone, Qt::LeftButton);
        QVERIFY2(zone.shownExplanation().startsWith(start), qPrintable(zone.shownExplanation()));
        QVERIFY(zone.shownExplanation().contains(QString::number(BrowserAgentDropZone::kRunLimit)));
    }

    // At rest, a notification that changes nothing the top bar shows does
    // not repaint the zone in it: at home these come all the time, and each
    // repaint woke the idle app.
    void restingZoneIsNotRepaintedByNotifications()
    {
        BoardFixture f;
        TopBar bar(f.p());
        bar.resize(1280, 56);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        PaintCount zone;
        zone.watch(bar.dropZone());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        zone.painted.clear();
        for (int i = 0; i < 3; ++i) {
            Q_EMIT f.p().changed();
            QCoreApplication::processEvents();
        }
        QCOMPARE(zone.of(bar.dropZone()), 0);
        // The counter sees a real repaint.
        bar.dropZone()->update();
        QTRY_VERIFY(zone.of(bar.dropZone()) > 0);
        // A theme change still repaints the bar.
        PaintCount whole;
        whole.watch(&bar);
        f.p().toggleDarkMode();
        Q_EMIT f.p().changed();
        QTRY_VERIFY(whole.of(&bar) > 0);
    }

    // At rest the zone is an outline to drop on, not a filled box like a
    // search field: inside its border, away from its marks, the bar beneath
    // shows through.
    void atRestTheBarShowsThrough_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void atRestTheBarShowsThrough()
    {
        QFETCH(bool, dark);
        BoardFixture f;
        if (f.p().isDarkMode() != dark)
            f.p().toggleDarkMode();
        AppTheme::isDark = dark;
        const QColor beneath = AppTheme::current(dark).background;
        QWidget host;
        fillWith(host, beneath);
        host.resize(400, 38);
        BrowserAgentDropZone zone(f.p(), &host);
        zone.setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage picture = host.grab().toImage();
        AppTheme::isDark = false;
        // The row above the text, between the rounded corners.
        for (int x = 12; x < zone.width() - 12; ++x)
            QCOMPARE(picture.pixelColor(x * picture.width() / host.width(), 5 * picture.height() / host.height()).rgb(),
                     beneath.rgb());
    }

    // The box is drawn once per look and size, and still follows both: its
    // outline runs along the zone's right edge at every width.
    void theFrameFollowsTheZonesSize()
    {
        BoardFixture f;
        AppTheme::isDark = false;
        const QColor beneath = AppTheme::current(false).background;
        QWidget host;
        fillWith(host, beneath);
        host.resize(520, 38);
        BrowserAgentDropZone zone(f.p(), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (const int width : {400, 300, 500}) {
            zone.setGeometry(0, 0, width, 38);
            const QImage picture = host.grab().toImage();
            const qreal scale = qreal(picture.width()) / host.width();
            const auto outlined = [&](int x) {
                for (int y = 12; y < 26; ++y)
                    if (picture.pixelColor(int(x * scale), int(y * scale)).rgb() != beneath.rgb())
                        return true;
                return false;
            };
            QVERIFY2(outlined(width - 2), qPrintable(QString::number(width)));
            QVERIFY2(!outlined(width + 4), qPrintable(QString::number(width)));
        }
    }
};

QTEST_MAIN(TestDropZoneExplains)
#include "test_drop_zone_explains.moc"
