// The briefing card on a busy account (200 tasks, 50 Google events): the
// UI-thread time of one notification while the card is open (the counters
// are counted again each time), and of building the card.
//
// The card is a widget: this program needs zarvo_ui.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "widgets/briefing/morning_briefing_overlay.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

struct Fixture : BenchSupport::StoreFixture
{
    // Parent of the cards the benches make. As a member of the derived struct it is destroyed
    // before the base's provider, so a card still owned by it goes while the provider it was given
    // exists.
    std::unique_ptr<QWidget> window;

    Fixture()
        : StoreFixture([](PreferenceStore &store) {
            BenchSupport::storeOnePage(store, BenchSupport::memoLines(200));
        })
    {
        provider->memo().timings().editPauseMs = 600'000;
        provider->_loadUserData();
        provider->memo()._primeTasksFromMemo();
        QList<GoogleEvent> events;
        for (int i = 0; i < 50; ++i) {
            GoogleEvent e;
            e.title = QStringLiteral("Event %1").arg(i);
            // One event a day at 9:00 on fixed dates, not dates counted from today: i = 0 is 1
            // March 2026 and i = 49 is 19 April.
            e.date = QDateTime(QDate(2026, 3, 1).addDays(i), QTime(9, 0));
            events.append(e);
        }
        provider->calendar().setGoogleEventsForTests(events);
        provider->briefing().setStateForTests(true, false, QString(600, QLatin1Char('w')), false);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        window->show();
        QCoreApplication::processEvents();
    }
};

} // namespace

static void BM_BriefingCardNotify_200Tasks50Events(benchmark::State &state)
{
    Fixture f;
    // No delete is needed: the window owns the card and takes it down when the fixture goes out of
    // scope.
    auto *card = new MorningBriefingOverlay(*f.provider, f.window.get());
    card->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        f.provider->notifyListeners();
        // The loop never returns to the event loop, so layouts queued by the notification are run
        // here by hand and count in its time. Painting is not asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    state.counters["tasks"] = double(f.provider->memo().tasks().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BriefingCardNotify_200Tasks50Events)->Unit(benchmark::kMicrosecond);

static void BM_BriefingCardBuild(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        // The card has a parent and a unique_ptr. That works because it dies first, at the end of
        // each iteration, and a destroyed child leaves its parent's list. Its teardown is
        // therefore timed too.
        auto card = std::make_unique<MorningBriefingOverlay>(*f.provider, f.window.get());
        card->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Paints at once instead of queueing an update, so the first paint falls inside the
        // iteration.
        card->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BriefingCardBuild)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else

#include <cstdio>

int main()
{
    std::puts("bench_briefing needs the UI library");
    return 0;
}

#endif
