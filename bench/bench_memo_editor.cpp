// Typing into a long memo: one keystroke in the memo pad's editor with the
// keyword colouring on, through to the state object's edit handling and a
// repaint of the visible lines (also while a 20,000-line page still comes
// in); and the same keystroke followed by the analysis and the save that
// come when the typing pauses.
//
// The editor is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic (where the widget headers are not on the include path) it
// builds as an empty program that says so.
#if __has_include(<QPlainTextEdit>)

#include "bench_support.h"
#include "ui_watch.h"
#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "screens/home_screen.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/memo/memo_text_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <fstream>
#include <string>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Fixture : BenchSupport::StoreFixture
{
    std::unique_ptr<MemoPad> pad;

    // The caret on `caretLine`, the middle line when -1.
    explicit Fixture(int lines, int caretLine = -1)
    {
        // The analysis is not part of a keystroke; it runs seconds later.
        provider->memo().timings().editPauseMs = 600'000;
        QStringList text;
        for (int l = 0; l < lines; ++l)
            text << BenchSupport::memoLine(l, l);
        provider->memo().updateMemo(text.join(QLatin1Char('\n')));
        provider->memo().analysisDebounce()->stop();
        pad = std::make_unique<MemoPad>(*provider);
        pad->resize(900, 800);
        pad->show();
        // Every sixth line coloured, as a board keyword would.
        QHash<int, QColor> colours;
        for (int l = 0; l < lines; l += 6)
            colours.insert(l, QColor(0xD9, 0x77, 0x06));
        pad->editor()->setLineColors(colours);
        pad->editor()->setFocus();
        QTextCursor c = pad->editor()->textCursor();
        c.setPosition(pad->editor()->document()->findBlockByNumber(caretLine < 0 ? lines / 2 : caretLine).position());
        pad->editor()->setTextCursor(c);
        QApplication::processEvents();
    }

    [[gnu::noinline]] void type(QChar ch)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pad->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pad->editor(), &release);
        pad->editor()->viewport()->repaint();
        provider->memo().analysisDebounce()->stop();
    }
};

// A key typed into the head of a 20,000-line page while the rest of the
// page is still coming in (a pad made for each run, its first paint done
// before the clock runs): the key is applied to the page where it falls,
// and costs what a key costs on a short page, not a read of the page.
void BM_MemoEditor_KeystrokeWhilePageLoads_20kLines(benchmark::State &state)
{
    constexpr int kLines = 20'000;
    BenchSupport::StoreFixture f;
    MemoController &memo = f.provider->memo();
    memo.timings().editPauseMs = 600'000;
    memo.updateMemo(BenchSupport::memoLines(kLines).join(QLatin1Char('\n')));
    memo.analysisDebounce()->stop();
    int loading = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pad = std::make_unique<MemoPad>(*f.provider);
        pad->resize(900, 800);
        pad->show();
        pad->editor()->setFocus();
        QTextCursor c = pad->editor()->textCursor();
        c.setPosition(pad->editor()->document()->findBlockByNumber(5).position());
        pad->editor()->setTextCursor(c);
        pad->editor()->viewport()->repaint();
        loading += pad->editor()->document()->blockCount() < kLines ? 1 : 0;
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(pad->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(pad->editor(), &release);
        pad->editor()->viewport()->repaint();
        state.PauseTiming();
        memo.analysisDebounce()->stop();
        pad.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    // Every run's key must have met a page still coming in.
    if (loading != int(state.iterations()))
        state.SkipWithError("the page was in before the key");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_KeystrokeWhilePageLoads_20kLines)->Unit(benchmark::kMillisecond);

void BM_MemoEditor_Keystroke_10kLines(benchmark::State &state)
{
    Fixture f(10'000);
    for (auto _ : state)
        f.type(QLatin1Char('a'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_Keystroke_10kLines)->Unit(benchmark::kMillisecond);

// With the caret on the first line every line of the page lies after the
// edit: what a keystroke does in proportion to the page shows in full here.
void BM_MemoEditor_Keystroke_10kLines_CaretOnLine1(benchmark::State &state)
{
    Fixture f(10'000, 0);
    for (auto _ : state)
        f.type(QLatin1Char('a'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_Keystroke_10kLines_CaretOnLine1)->Unit(benchmark::kMillisecond);

// The references of the one above, in the same run: the editor class the
// memo editor is built on and the plain text editor of bench/home.sh's bare
// window, bare, with the same page, size and caret.
template<typename Editor>
void bareKeystrokes(benchmark::State &state)
{
    QStringList text;
    for (int l = 0; l < 10'000; ++l)
        text << BenchSupport::memoLine(l, l);
    Editor editor;
    editor.setPlainText(text.join(QLatin1Char('\n')));
    editor.resize(900, 800);
    editor.show();
    editor.setFocus();
    QTextCursor c = editor.textCursor();
    c.setPosition(0);
    editor.setTextCursor(c);
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &release);
        editor.viewport()->repaint();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareTextEdit_Keystroke_10kLines_CaretOnLine1(benchmark::State &state)
{
    bareKeystrokes<QTextEdit>(state);
}
BENCHMARK(BM_BareTextEdit_Keystroke_10kLines_CaretOnLine1)->Unit(benchmark::kMillisecond);

void BM_BarePlainTextEdit_Keystroke_10kLines_CaretOnLine1(benchmark::State &state)
{
    bareKeystrokes<QPlainTextEdit>(state);
}
BENCHMARK(BM_BarePlainTextEdit_Keystroke_10kLines_CaretOnLine1)->Unit(benchmark::kMillisecond);

// Measuring a 20,000-line page's lines, what the editor does in its idle
// steps in the first seconds after a page is shown (the memo's own lines,
// in the memo's face and width). Held heap afterwards: what the layout keeps.
void BM_MemoEditor_MeasurePage_20kLines(benchmark::State &state)
{
    const QString text = BenchSupport::memoLines(20'000).join(QLatin1Char('\n'));
    MemoEditor editor;
    editor.resize(900, 800);
    QTextDocument blank;
    size_t heldBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument doc;
        doc.setPlainText(text);
        editor.showDocument(&doc);
        auto *layout = qobject_cast<MemoTextLayout *>(doc.documentLayout());
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        layout->layoutAll();
        state.PauseTiming();
        heldBytes = mallinfo2().uordblks - before;
        editor.showDocument(&blank);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 20'000);
    state.counters["held_kb"] = double(heldBytes) / 1024;
}
BENCHMARK(BM_MemoEditor_MeasurePage_20kLines)->Unit(benchmark::kMillisecond);

void BM_MemoEditor_Keystroke_200Lines(benchmark::State &state)
{
    Fixture f(200);
    for (auto _ : state)
        f.type(QLatin1Char('a'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_Keystroke_200Lines)->Unit(benchmark::kMillisecond);

// A keystroke and what it brings once the typing pauses: the analysis of
// the page (the local reading, as when the model does not answer; a long
// page is read off the UI thread), the coalesced save of the pages and the
// event processing after. Each round lasts until the analysis has landed.
// "round_max_ms" is the longest round in wall-clock time, "round_ui_cpu_max_ms"
// the most processor time the UI thread spent in one.
void BM_MemoEditor_KeystrokeThenAnalysis_10kLines(benchmark::State &state)
{
    Fixture f(10'000);
    MemoController &memo = f.provider->memo();
    double worst = 0;
    double worstCpu = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        f.type(QLatin1Char('a'));
        clock.start();
        const double cpuBefore = threadCpuMs();
        // Awaited to the end: an analysis still under way when the next
        // keystroke comes would be measured in that one's round, or not at all.
        QCoro::waitFor(memo._analyzeWithGemini());
        while (memo.isAnalyzing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        memo.savePagesNow();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        worstCpu = std::max(worstCpu, threadCpuMs() - cpuBefore);
    }
    if (memo.tasks().isEmpty())
        state.SkipWithError("the analysis ended with no tasks");
    state.counters["tasks"] = double(memo.tasks().size());
    state.counters["round_max_ms"] = worst;
    state.counters["round_ui_cpu_max_ms"] = worstCpu;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_KeystrokeThenAnalysis_10kLines)->Unit(benchmark::kMillisecond);

// The same round seen turn by turn: the longest stretch the UI thread was
// held without turning its event loop while the analysis started, landed,
// ran its follow-up steps and the pages were saved (encoded on a worker
// when the save's timer fires, stored in a turn of its own). The keystroke
// itself is not in it.
// "turn_max_ms" is the longest such stretch in processor time over all
// rounds, "turn_median_ms" the median of each round's longest.
void BM_MemoEditor_AnalysisTurn_10kLines(benchmark::State &state)
{
    Fixture f(10'000);
    MemoController &memo = f.provider->memo();
    std::vector<double> longest;
    for (auto _ : state) {
        f.type(QLatin1Char('a'));
        QApplication::processEvents();
        BenchSupport::UiWatch watch;
        QCoro::waitFor(memo._analyzeWithGemini());
        while (memo.isAnalyzing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The coalesced save of the edit, encoded on a worker and stored in
        // a turn of its own, as the app saves.
        while (memo.pagesSavePending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        watch.stop();
        longest.push_back(watch.longestBusyMs());
    }
    if (memo.tasks().isEmpty())
        state.SkipWithError("the analysis ended with no tasks");
    std::sort(longest.begin(), longest.end());
    state.counters["tasks"] = double(memo.tasks().size());
    state.counters["turn_max_ms"] = longest.empty() ? 0 : longest.back();
    state.counters["turn_median_ms"] = longest.empty() ? 0 : longest[longest.size() / 2];
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_AnalysisTurn_10kLines)->Unit(benchmark::kMillisecond);

// A new keyword on the board: the bands of every matching line are set again.
void BM_MemoEditor_KeywordChange_10kLines(benchmark::State &state)
{
    Fixture f(10'000);
    QHash<int, QColor> a, b;
    for (int l = 0; l < 10'000; l += 6)
        a.insert(l, QColor(0xD9, 0x77, 0x06));
    for (int l = 3; l < 10'000; l += 6)
        b.insert(l, QColor(0x16, 0xA3, 0x4A));
    bool flip = false;
    for (auto _ : state) {
        f.pad->editor()->setLineColors(flip ? a : b);
        f.pad->editor()->viewport()->repaint();
        flip = !flip;
        // What the editor does between two changes (its idle steps) runs
        // between them here too, off the clock.
        state.PauseTiming();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_KeywordChange_10kLines)->Unit(benchmark::kMillisecond);

double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// What the home holds with a page of N lines once its analysis has landed:
// the memory a line costs. Run each size in a process of its own for the
// figure (--benchmark_filter=.../10000); "rss_mb" is the process's resident
// set then, "rss_mb_before" before the home was made. The second argument 1
// puts the general document layout back under the memo editors (the
// reference: what the page cost before the memo had a layout of its own).
void BM_Home_RssAfterAnalysis(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const bool generalLayout = state.range(1) == 1;
    for (auto _ : state) {
        const double before = residentMb();
        BenchSupport::StoreFixture f;
        MemoController &memo = f.provider->memo();
        memo.timings().editPauseMs = 600'000;
        QStringList text;
        for (int l = 0; l < lines; ++l)
            text << BenchSupport::memoLine(l, l);
        memo.updateMemo(text.join(QLatin1Char('\n')));
        text.clear();
        memo.analysisDebounce()->stop();
        auto home = std::make_unique<HomeScreen>(*f.provider);
        if (generalLayout) {
            for (MemoEditor *editor : home->findChildren<MemoEditor *>())
                editor->document()->setDocumentLayout(nullptr);
        }
        home->resize(1280, 800);
        home->show();
        QCoro::waitFor(memo._analyzeWithGemini());
        while (memo.isAnalyzing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What the first frames and the idle work after them settle on.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        memo.savePagesNow();
        const double settled = residentMb();
        // Then 300 keys typed on the page's first line: what typing adds.
        MemoEditor *shown = nullptr;
        for (MemoEditor *editor : home->findChildren<MemoEditor *>()) {
            if (editor->isVisible())
                shown = editor;
        }
        if (shown) {
            shown->setFocus();
            shown->moveCursor(QTextCursor::Start);
            for (int k = 0; k < 300; ++k) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QApplication::sendEvent(shown, &press);
                memo.analysisDebounce()->stop();
                QApplication::processEvents();
            }
        }
        state.counters["rss_mb"] = settled;
        state.counters["rss_mb_after_typing"] = residentMb();
        state.counters["rss_mb_before"] = before;
        state.counters["tasks"] = double(memo.tasks().size());
        if (lines > 0 && memo.tasks().isEmpty())
            state.SkipWithError("the analysis ended with no tasks");
    }
}
BENCHMARK(BM_Home_RssAfterAnalysis)
    ->Args({0, 0})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}

#else

#include <cstdio>

int main()
{
    std::puts("bench_memo_editor measures the memo pad's editor and needs to be linked with zarvo_ui.");
    return 0;
}

#endif
