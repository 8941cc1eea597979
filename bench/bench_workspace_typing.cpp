// Typing on the shown home screen of a user with 50 workspaces (pages of 40
// busy lines each, every other line with a time): a line typed into the
// current page key by key, then Enter, which starts the analysis at once;
// the model's answer (the local parser's reading, after a network's wait)
// lands, through to the notification's rebuild of the screen and the save.
// Everything runs from the event loop (the keys are posted), as in the app.
// Reports the longest stretch the UI thread was held in one turn of its
// loop, in its own processor time and in wall-clock time, while typing the
// line and from Enter to the analysis landed. Goal: no stretch over 16 ms.
//
// The home screen is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "ui_watch.h"

#include "app/zarvo_app.h"

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "screens/home_screen.h"
#include "services/calendar/alarm_service.h"
#include "services/core/preference_store.h"
#include "services/memo/ai_parser_service.h"
#include "utils/clock.h"
#include "utils/thread_pool_task.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWorkspaces = 50;
constexpr int kLinesEach = 40;

// A workspace's lines: the memo kinds in turn, and every other line a task
// with a clock time later today or tomorrow, so that each page holds alarms.
QString workspaceText(int workspace)
{
    QStringList lines;
    for (int l = 0; l < kLinesEach; ++l) {
        const int n = workspace * 1000 + l;
        lines << (l % 2 ? BenchSupport::memoLine(l, n) : QStringLiteral("내일 오후 %1시 회의 %2").arg(1 + l % 9).arg(n));
    }
    return lines.join(QLatin1Char('\n'));
}

// Runs the event loop until `done` holds, sleeping while nothing comes.
void loopUntil(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop for `ms` milliseconds of wall-clock time.
void loopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_WorkspaceTyping_50Workspaces(benchmark::State &state)
{
    BenchSupport::StoreFixture f([](PreferenceStore &store) {
        QJsonArray pages;
        for (int w = 0; w < kWorkspaces; ++w)
            pages.append(QJsonObject{{QStringLiteral("id"), QString::number(w + 1)},
                                     {QStringLiteral("title"), QStringLiteral("Workspace %1").arg(w + 1)},
                                     {QStringLiteral("text"), workspaceText(w)}});
        store.setString(QStringLiteral("zarvo_pages"), QString::fromUtf8(QJsonDocument(pages).toJson()));
    });
    ZarvoProvider &provider = *f.provider;
    MemoController &memo = provider.memo();
    // The pause before the analysis is the app's; the gap between two is
    // waived, so that each typing run gets its analysis at once.
    memo.timings().analysisGapMs = 0;
    // The model answers after a network's wait, with what the local parser
    // reads, as the app's analysis does: the list lands in a turn of its own.
    // The reading is worked out on a worker meanwhile, as the model works on
    // its server: the UI thread only takes the answer, as it does in the app.
    memo.setAiAnalyzer([](QString text) -> QCoro::Task<QList<TaskItem>> {
        const QDateTime now = Clock::now();
        std::function<QList<TaskItem>()> read = [text = std::move(text), now] {
            return AiParserService().parseNotesAt(text, now);
        };
        QCoro::Task<QList<TaskItem>> reading = onThreadPool(std::move(read));
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
        QList<TaskItem> answer = co_await std::move(reading);
        co_return answer;
    });
    provider._loadUserData();
    memo._primeTasksFromMemo();
    provider.alarms().scheduleAllAlarms(memo.rawTasks());

    // The palette, font and scroll bars the app gives every widget: Qt's own
    // style paints a tall scroll bar with gradients that its raster engine
    // splits over its thread pool, work the app never does.
    ZarvoApp::applyApplicationTheme(provider.isDarkMode());
    HomeScreen home(provider);
    home.resize(1280, 820);
    home.show();
    loopFor(1000);
    MemoEditor *editor = home.memoPad()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);

    double typingCpu = 0, typingWall = 0, analysisCpu = 0, analysisWall = 0;
    int run = 0;
    const auto post = [editor](int key, const QString &text) {
        QApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QApplication::postEvent(editor, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    };
    for (auto _ : state) {
        {
            // A line typed at the end of the page, a key every 60 ms (a brisk
            // typist, well inside the edit pause).
            BenchSupport::UiWatch watch;
            for (const QChar ch : QStringLiteral("오후 5시 전화 %1").arg(++run)) {
                post(Qt::Key_A, QString(ch));
                loopFor(60);
            }
            watch.stop();
            typingCpu = std::max(typingCpu, watch.longestBusyMs());
            typingWall = std::max(typingWall, watch.longestStallMs());
        }
        {
            // Enter ends the line and starts the analysis at once.
            const auto before = memo.lastAnalysisAt();
            BenchSupport::UiWatch watch;
            post(Qt::Key_Return, QStringLiteral("\r"));
            loopUntil([&] { return !memo.isAnalyzing() && memo.lastAnalysisAt() != before; });
            // The throttled notification, the rebuild it brings and the save.
            loopFor(400);
            watch.stop();
            analysisCpu = std::max(analysisCpu, watch.longestBusyMs());
            analysisWall = std::max(analysisWall, watch.longestStallMs());
        }
    }
    if (memo.tasks().isEmpty())
        state.SkipWithError("the analysis ended with no tasks");
    state.counters["pages"] = double(memo.pages().size());
    state.counters["alarms"] = double(provider.alarms().pendingCount());
    state.counters["typing_longest_ui_busy_ms"] = typingCpu;
    state.counters["typing_longest_ui_stall_ms"] = typingWall;
    state.counters["analysis_longest_ui_busy_ms"] = analysisCpu;
    state.counters["analysis_longest_ui_stall_ms"] = analysisWall;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkspaceTyping_50Workspaces)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else

#include <cstdio>

int main()
{
    std::puts("bench_workspace_typing measures the home screen and needs to be linked with zarvo_ui.");
    return 0;
}

#endif
