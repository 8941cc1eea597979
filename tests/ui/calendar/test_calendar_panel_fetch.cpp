// The calendar panel asks Google itself: when it opens, when its month
// changes and every few minutes while it stays open — one fetch at a time,
// however fast the month changes. Requests are counted at the stand-in.

#include "backend_fixture.h"

#include "calendar_routes.h"
#include "providers/calendar/calendar_controller.h"
#include "services/calendar/calendar_event_rules.h"
#include "services/google/google_auth_client.h"
#include "utils/clock.h"
#include "widgets/calendar/calendar_panel.h"

#include <QScopeGuard>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

QJsonObject allDay(const QString &summary, const QDate &date)
{
    return QJsonObject{{QStringLiteral("summary"), summary},
                       {QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), CalendarEventRules::dateText(date)}}},
                       {QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), CalendarEventRules::dateText(date.addDays(1))}}}};
}

QStringList titlesOn(CalendarController &cal, const QDate &day)
{
    QStringList out;
    for (const GoogleEvent &e : cal.getGoogleEventsForDate(day.startOfDay()))
        out << e.title;
    return out;
}

} // namespace

class TestCalendarPanelFetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fetchesOnOpenOnMonthChangeAndWhileOpen()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        CalendarPanel panel(b.p());
        panel.resize(280, 700);
        const QDate month = panel.month();
        // Added elsewhere, three months on: out of the coming days' reach.
        const QDate far = month.addMonths(3).addDays(9);
        QVERIFY(QCoro::waitFor(b.google().calendar()->eventsInsert(allDay(QStringLiteral("Elsewhere"), far))).ok());
        counts.resetCounts();
        QCOMPARE(counts.lists, 0); // nothing while the panel is not shown

        // Open: the coming days and the shown month.
        panel.show();
        QTRY_COMPARE(counts.lists, 2);
        QTRY_VERIFY(!cal.panelFetchInFlight());

        // Month changes in quick succession: the running fetch is followed by
        // one more for the last month asked, never one per click.
        panel.nextMonth();
        panel.nextMonth();
        panel.nextMonth();
        QTRY_VERIFY(!cal.panelFetchInFlight());
        QCOMPARE(counts.lists, 6);
        QTRY_COMPARE(titlesOn(cal, far), QStringList{QStringLiteral("Elsewhere")});

        // While open, again every interval; hidden, never.
        cal.panelTimings().refreshMs = 20;
        panel.hide();
        panel.show();
        QVERIFY(panel.fetchTimer()->isActive());
        QCOMPARE(panel.fetchTimer()->interval(), 20);
        const int before = counts.lists;
        QVERIFY(QSignalSpy(panel.fetchTimer(), &QTimer::timeout).wait());
        QTRY_VERIFY(counts.lists >= before + 4);
        panel.hide();
        QVERIFY(!panel.fetchTimer()->isActive());
        QTRY_VERIFY(!cal.panelFetchInFlight());
    }

    // A Google that cannot be reached is offline, and the panel keeps its
    // events; once reachable, the next fetch brings the state back.
    void offlineKeepsWhatWasShown()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        CalendarPanel panel(b.p());
        panel.show();
        QTRY_VERIFY(calendarStandIn(b.server.server()).lists >= 2);
        QTRY_VERIFY(!cal.panelFetchInFlight());
        QCOMPARE(cal.googleLinkState(), LinkState::connected);

        b.server.injectFault(QStringLiteral("/calendar/v3/calendars/primary/events"), 8, 0, 0, true);
        QCoro::waitFor(cal.fetchForPanel(panel.month()));
        QCOMPARE(cal.googleLinkState(), LinkState::offline);
        b.server.clearFaults();
        QCoro::waitFor(cal.fetchForPanel(panel.month()));
        QCOMPARE(cal.googleLinkState(), LinkState::connected);
    }

    // Google refusing the token renewal a few times: refused, and the
    // panel's fetches stop asking until the user signs in again.
    void refusedRenewalStopsThePanelFetch()
    {
        BackendFixture b;
        b.signInGoogle();
        CalendarController &cal = b.p().calendar();
        cal.googleHealth().policy().maxRefusals = 2;
        CalendarStandIn &counts = calendarStandIn(b.server.server());
        // Hours later the access token has expired; the stand-in refuses a
        // renewal without a refresh token, as Google does.
        const QDateTime later = QDateTime::currentDateTime().addSecs(3 * 3600);
        Clock::setSource([later] { return later; });
        auto restore = qScopeGuard([] { Clock::setSource({}); });
        const QDate month(later.date().year(), later.date().month(), 1);
        QCoro::waitFor(cal.fetchForPanel(month));
        QCOMPARE(cal.googleLinkState(), LinkState::connected); // one refusal is not yet a verdict
        QCoro::waitFor(cal.fetchForPanel(month));
        QCOMPARE(cal.googleLinkState(), LinkState::refused);
        counts.resetCounts();
        QCoro::waitFor(cal.fetchForPanel(month));
        QCOMPARE(counts.lists, 0);
    }
};

QTEST_MAIN(TestCalendarPanelFetch)
#include "test_calendar_panel_fetch.moc"
