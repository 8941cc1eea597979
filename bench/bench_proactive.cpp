// The proactive assistant's work on the UI thread: one detection over a
// crowded page (1,000 open tasks, none due soon, and 50 Google events spread
// over the next weeks without a clash, so every situation is tried to the
// end), one rebuild of the bubble overlay when the state notifies, and the
// mini chat card's turn list rebuilt with 40 turns after a reply.
//
// The overlay is a widget: this program needs zarvo_ui.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "utils/clock.h"
#include "widgets/proactive/bubble_chat.h"
#include "widgets/proactive/proactive_bubble_overlay.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTasks = 1'000;
constexpr int kEvents = 50;
constexpr int kTurns = 40;

struct Fixture : BenchSupport::StoreFixture
{
    Fixture()
    {
        provider->_loadUserData();
        const QDate today = Clock::now().date();
        QList<TaskItem> tasks;
        for (int i = 0; i < kTasks; ++i) {
            TaskItem t;
            t.id = QStringLiteral("t%1").arg(i);
            t.displayText = t.rawText = QStringLiteral("Task %1").arg(i);
            // Due 20 to 59 days out, or undated.
            if (i % 3)
                t.deadline = today.addDays(20 + i % 40).startOfDay();
            tasks << t;
        }
        provider->memo().applySyncedTasks(tasks);
        QList<GoogleEvent> events;
        for (int i = 0; i < kEvents; ++i) {
            GoogleEvent e;
            e.title = QStringLiteral("Event %1").arg(i);
            // Two a day from the day after tomorrow, at different hours.
            e.date = QDateTime(today.addDays(2 + i / 2), QTime(9 + i % 2 * 4, 0));
            events << e;
        }
        provider->calendar().setGoogleEventsForTests(events);
    }
};

} // namespace

static void BM_ProactiveDetect_1kTasks50Events(benchmark::State &state)
{
    Fixture f;
    ProactiveController &pro = f.provider->proactive();
    if (pro._detectProactiveTrigger()) {
        state.SkipWithError("the page was meant to hold no situation");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pro._detectProactiveTrigger());
    state.SetItemsProcessed(state.iterations() * (kTasks + kEvents));
}
BENCHMARK(BM_ProactiveDetect_1kTasks50Events)->Unit(benchmark::kMicrosecond);

static void BM_BubbleOverlayNotify_5Messages(benchmark::State &state)
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.provider->proactive()._notifyIncoming(QStringLiteral("Notice %1").arg(i), QStringLiteral("Gmail | line"));
    QWidget window;
    window.resize(1280, 800);
    auto *overlay = new ProactiveBubbleOverlay(*f.provider, &window);
    overlay->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        f.provider->notifyListeners();
        window.repaint();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BubbleOverlayNotify_5Messages)->Unit(benchmark::kMicrosecond);

static void BM_BubbleChatTurns_40(benchmark::State &state)
{
    Fixture f;
    auto turns = std::make_shared<QList<BubbleTurn>>();
    for (int i = 0; i < kTurns; ++i)
        turns->append(BubbleTurn{i % 2 == 1, QStringLiteral("Turn %1: a line of a few words that wraps once or twice in the card").arg(i)});
    const ProactiveMessage message{QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("ctx")};
    for (auto _ : state) {
        BubbleChat card(*f.provider, message, turns);
        card.show();
        card.repaint();
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_BubbleChatTurns_40)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_proactive needs the widget library (zarvo_ui)");
    return 0;
}
#endif
