// The multi-agent zone takes task drags only; a click on it explains how it
// is used instead of doing nothing.

#include "workspace_fixture.h"

#include "widgets/home/browser_agent_drop_zone.h"

#include <QTest>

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
};

QTEST_MAIN(TestDropZoneExplains)
#include "test_drop_zone_explains.moc"
