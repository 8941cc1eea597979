// The settings panel on a busy account (200 tasks, 50 Google events): the
// UI-thread time of one notification while the panel is open, when nothing
// it shows changed and when one row's value changed.
//
// The panel is a widget: this program needs zarvo_ui.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/google/session_controller.h"
#include "services/google/google_calendar_service.h"
#include "widgets/settings/settings_panel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// Sets up the account and an open settings panel outside the timed loops. The base fills the store
// first, then the provider loads it, and the panel is built last over data already in place. The
// panel refers to the provider, and as a member of the derived struct it is destroyed before the
// base releases that provider.
struct Fixture : BenchSupport::StoreFixture
{
    std::unique_ptr<SettingsPanel> panel;

    Fixture()
        : StoreFixture([](PreferenceStore &store) {
            BenchSupport::storeOnePage(store, BenchSupport::memoLines(200));
        })
    {
        // Ten minutes, so that no pause after an edit runs out while the figures are taken.
        provider->memo().timings().editPauseMs = 600'000;
        provider->_loadUserData();
        provider->memo()._primeTasksFromMemo();
        provider->session().googleCalendar().signInWithTokenForTests(QStringLiteral("tok"),
                                                                     QStringLiteral("kim@example.com"));
        QList<GoogleEvent> events;
        for (int i = 0; i < 50; ++i) {
            GoogleEvent e;
            e.title = QStringLiteral("Event %1").arg(i);
            // Fixed dates, one event a day at 09:00: i = 0 falls on 1 March 2026 and i = 49 on 19
            // April.
            e.date = QDateTime(QDate(2026, 3, 1).addDays(i), QTime(9, 0));
            events.append(e);
        }
        provider->calendar().setGoogleEventsForTests(events);
        panel = std::make_unique<SettingsPanel>(*provider);
        panel->resize(360, 900);
        panel->show();
        QCoreApplication::processEvents();
    }

    void settle()
    {
        // Layout requests are posted, not run at once. Delivering just that kind keeps their cost
        // inside the iteration without letting timers or other queued events in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        panel->repaint();
    }
};

} // namespace

static void BM_SettingsNotify_Unchanged_200Tasks50Events(benchmark::State &state)
{
    Fixture f;
    // Taken after the setup, so that the counter below leaves out what opening the panel applied.
    const int applied = f.panel->appliedCount();
    for (auto _ : state) {
        f.provider->notifyListeners();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    state.counters["tasks"] = double(f.provider->memo().tasks().size());
    // A total over all iterations of the run, not a figure per notification.
    state.counters["rebuilds"] = double(f.panel->appliedCount() - applied);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsNotify_Unchanged_200Tasks50Events)->Unit(benchmark::kMicrosecond);

static void BM_SettingsNotify_OneRowChanged_200Tasks50Events(benchmark::State &state)
{
    Fixture f;
    ChatController &chat = f.provider->chat();
    const int applied = f.panel->appliedCount();
    // Flipping the current value makes each round a real change; a constant would differ in the
    // first round at most.
    for (auto _ : state) {
        // The setter notifies; the panel updates the one row and repaints.
        chat.setDesktopAlarmEnabled(!chat.desktopAlarmEnabled());
        f.settle();
    }
    state.counters["tasks"] = double(f.provider->memo().tasks().size());
    state.counters["rebuilds"] = double(f.panel->appliedCount() - applied);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsNotify_OneRowChanged_200Tasks50Events)->Unit(benchmark::kMicrosecond);

static void BM_SettingsPanelBuild(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        // Built and destroyed within the iteration, so both are timed. It is never shown, so
        // painting is not part of the figure.
        SettingsPanel panel(*f.provider);
        panel.resize(360, 900);
        benchmark::DoNotOptimize(panel.appliedCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsPanelBuild)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else

#include <cstdio>

int main()
{
    std::puts("bench_settings_panel needs the UI library");
    return 0;
}

#endif
