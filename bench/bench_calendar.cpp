// The calendar panel with a crowded calendar: 10,000 local entries, 50
// Google events and 500 dated tasks. One month-grid rebuild (marks, today,
// the selected day, repaint) has a frame's budget of 16 ms; the whole
// panel's refresh (grid and the list of every item) is measured beside it.
//
// The panel is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/calendar_days.h"
#include "services/core/preference_store.h"
#include "utils/clock.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_panel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// With the strides used below, 10,000 entries put 111 or 112 on each of the 90 days that spreadDay
// covers, and 500 task lines put 5 or 6 on each.
constexpr int kEntries = 10'000;
constexpr int kGoogle = 50;
constexpr int kTaskLines = 500;

// The days of the shown month and the two around it, in turn.
QDate spreadDay(int i)
{
    // Counts from the first of the previous month and wraps after 90 days, so the last day reached
    // depends on the month lengths: in August, offset 0 is 1 July and offset 89 is 28 September.
    // Callers multiply i by 7, 13 or 17, which share no factor with 90, so 90 successive items
    // land on 90 different days.
    const QDate today = Clock::now().date();
    return QDate(today.year(), today.month(), 1).addMonths(-1).addDays(i % 90);
}

struct Fixture : BenchSupport::StoreFixture
{
    // Built over the provider held by the base. Derived members are destroyed before the base, so
    // the panel goes while its provider still exists.
    std::unique_ptr<CalendarPanel> panel;
    int tasks = 0;

    // The lambda fills the store during base construction; the body then loads from it, adds
    // Google events and only then builds the panel, so that the panel starts with the full data.
    Fixture()
        : StoreFixture([](PreferenceStore &store) {
            QStringList text;
            for (int l = 0; l < kTaskLines; ++l) {
                const QDate d = spreadDay(l * 7);
                // The date is written as month/day without a year, so the memo parser has to turn
                // it into a deadline.
                text << QStringLiteral("%1/%2 일정 %3").arg(d.month()).arg(d.day()).arg(l);
            }
            BenchSupport::storeOnePage(store, text);

            QList<CalendarEvent> entries;
            entries.reserve(kEntries);
            for (int i = 0; i < kEntries; ++i) {
                CalendarEvent e;
                e.id = QStringLiteral("evt_%1").arg(i);
                e.taskDisplayText = QStringLiteral("Entry %1").arg(i);
                e.taskRawText = e.taskDisplayText;
                e.date = CalendarDays::localMidnight(spreadDay(i * 13));
                e.createdAt = e.date;
                entries.append(e);
            }
            store.setString(QStringLiteral("zarvo_calendar_events"), CalendarEvent::encodeList(entries));
        })
    {
        // Ten minutes, set before the load, to keep the edit pause from ending inside a
        // measurement.
        provider->memo().timings().editPauseMs = 600'000;
        provider->_loadUserData();
        provider->memo()._primeTasksFromMemo();
        QList<GoogleEvent> google;
        for (int i = 0; i < kGoogle; ++i) {
            GoogleEvent e;
            e.title = QStringLiteral("Google %1").arg(i);
            // Start times run from 09:30 to 16:30 and repeat after eight events.
            e.date = QDateTime(spreadDay(i * 17), QTime(9 + i % 8, 30));
            google.append(e);
        }
        provider->calendar().setGoogleEventsForTests(google);
        for (const TaskItem &t : provider->memo().rawTasks())
            tasks += t.deadline ? 1 : 0;
        panel = std::make_unique<CalendarPanel>(*provider);
        panel->resize(280, 900);
        panel->show();
        // Delivers the events queued by showing the panel, so the first timed pass does not pay
        // for them.
        QCoreApplication::processEvents();
    }

    bool ready(benchmark::State &state) const
    {
        // Stored entries must all come back, but the parser may miss up to a tenth of the lines:
        // 450 dated tasks are enough.
        if (provider->calendar().calendarEvents().size() != kEntries || tasks < kTaskLines * 9 / 10) {
            state.SkipWithError("the store or the memo gave too few items");
            return false;
        }
        return true;
    }

    void count(benchmark::State &state) const
    {
        state.counters["entries"] = double(kEntries);
        state.counters["tasks"] = double(tasks);
        // Call this after the timed loop, when the iteration count is final. With all 500 tasks
        // dated, one iteration counts as 10,550 items.
        state.SetItemsProcessed(state.iterations() * (kEntries + kGoogle + tasks));
    }
};

} // namespace

static void BM_CalendarGridRebuild_10kEntries(benchmark::State &state)
{
    Fixture f;
    if (!f.ready(state))
        return;
    CalendarMonthGrid *grid = f.panel->grid();
    for (auto _ : state) {
        grid->rebuild();
        // repaint() paints at once, whereas update() would only queue the painting and leave it
        // outside the measurement.
        grid->repaint();
    }
    f.count(state);
}
BENCHMARK(BM_CalendarGridRebuild_10kEntries)->Unit(benchmark::kMillisecond);

static void BM_CalendarMonthMarks_10kEntries(benchmark::State &state)
{
    Fixture f;
    if (!f.ready(state))
        return;
    const QDate first = f.panel->month();
    const CalendarController &cal = f.provider->calendar();
    // Computes the marks without any painting, to show their share of the rebuild. The end day is
    // inclusive: first plus 30 days in a month of 31.
    for (auto _ : state)
        benchmark::DoNotOptimize(CalendarDays::markDays(first, first.addDays(first.daysInMonth() - 1), cal.googleEvents(),
                                                        f.provider->memo().rawTasks(), cal.calendarEvents()));
    f.count(state);
}
BENCHMARK(BM_CalendarMonthMarks_10kEntries)->Unit(benchmark::kMillisecond);

static void BM_CalendarPanelRefresh_10kEntries(benchmark::State &state)
{
    Fixture f;
    if (!f.ready(state))
        return;
    for (auto _ : state) {
        f.panel->refresh();
        f.panel->repaint();
    }
    f.count(state);
}
BENCHMARK(BM_CalendarPanelRefresh_10kEntries)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_calendar needs the widget library (zarvo_ui)");
    // Exits with success, so a script running every benchmark does not count the absent widget
    // library as a failure.
    return 0;
}
#endif
