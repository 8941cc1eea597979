// Typing into a long memo: one keystroke in the memo pad's editor with the
// keyword colouring on, through to the state object's edit handling and a
// repaint of the visible lines; and the same keystroke followed by the
// analysis and the save that come when the typing pauses.
//
// The editor is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic (where the widget headers are not on the include path) it
// builds as an empty program that says so.
#if __has_include(<QPlainTextEdit>)

#include "bench_support.h"
#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBlock>

#include <benchmark/benchmark.h>

namespace {

struct Fixture : BenchSupport::StoreFixture
{
    std::unique_ptr<MemoPad> pad;

    explicit Fixture(int lines)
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
        c.setPosition(pad->editor()->document()->findBlockByNumber(lines / 2).position());
        pad->editor()->setTextCursor(c);
        QApplication::processEvents();
    }

    void type(QChar ch)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pad->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pad->editor(), &release);
        pad->editor()->viewport()->repaint();
        provider->memo().analysisDebounce()->stop();
    }
};

void BM_MemoEditor_Keystroke_10kLines(benchmark::State &state)
{
    Fixture f(10'000);
    for (auto _ : state)
        f.type(QLatin1Char('a'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_Keystroke_10kLines)->Unit(benchmark::kMillisecond);

void BM_MemoEditor_Keystroke_200Lines(benchmark::State &state)
{
    Fixture f(200);
    for (auto _ : state)
        f.type(QLatin1Char('a'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_Keystroke_200Lines)->Unit(benchmark::kMillisecond);

// A keystroke and what it brings on the UI thread once the typing pauses:
// the analysis of the page (the local reading, as when the model does not
// answer), the coalesced save of the pages and the event processing after.
// "analysis_max_ms" is the longest single such round: the stall a user who
// types again at that moment would feel.
void BM_MemoEditor_KeystrokeThenAnalysis_10kLines(benchmark::State &state)
{
    Fixture f(10'000);
    MemoController &memo = f.provider->memo();
    double worst = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        f.type(QLatin1Char('a'));
        clock.start();
        memo._analyzeWithGemini();
        memo.savePagesNow();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["tasks"] = double(memo.tasks().size());
    state.counters["analysis_max_ms"] = worst;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_KeystrokeThenAnalysis_10kLines)->Unit(benchmark::kMillisecond);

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
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoEditor_KeywordChange_10kLines)->Unit(benchmark::kMillisecond);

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
