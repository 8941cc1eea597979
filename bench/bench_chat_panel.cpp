// The chat panel on a long tab: one typewriter step of a 5,000-character
// answer at the end of a 1,000-message tab (state change, notification,
// re-layout and repaint), opening such a tab from a short one, and drawing
// a 20 KB Markdown answer with code and tables.
//
// The panel is a widget: this program needs zarvo_ui. Linked only to
// zarvo_logic it builds as an empty program that says so.
#if __has_include(<QWidget>)

#include "bench_support.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_markdown.h"
#include "widgets/chat/chat_message_list.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <QPaintEvent>
// Counts what the list's viewport paints, to tell a row repaint from a
// whole-list repaint.
struct PaintMeter : QObject
{
    qint64 pixels = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent *>(e)->rect();
            pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

namespace {
constexpr int kMessages = 1000;
constexpr int kAnswerChars = 5000;

// What a long working session leaves in a tab: requests, step runs and
// answers with Markdown, links and sources.
void fillTab(ZarvoProvider &p, const ChatTabPtr &tab)
{
    ChatController &chat = p.chat();
    for (int i = 0; i < kMessages; ++i) {
        ChatMessage m;
        m.ts = QDateTime::currentDateTime();
        switch (i % 5) {
        case 0:
            m.isUser = true;
            m.text = QStringLiteral("Please look into item %1 and tell me what changed").arg(i);
            break;
        case 1:
            m.text = QStringLiteral("[step:thinking] Reading the request %1").arg(i);
            break;
        case 2:
            m.text = QStringLiteral("[step:analyzing] Checking page %1 · https://example.com/p/%1").arg(i);
            break;
        default:
            m.text = QStringLiteral("Here is **what changed** in item %1: the `status` moved to *done*, see "
                                    "https://example.com/items/%1 for details.\n\nSources:\n- https://news.example.com/%1")
                         .arg(i);
        }
        chat.appendMessage(tab, m);
    }
}

struct Fixture : BenchSupport::StoreFixture
{
    std::unique_ptr<AiChatBar> bar;
    ChatTabPtr longTab;
    ChatTabPtr shortTab;

    Fixture()
    {
        ChatController &chat = provider->chat();
        shortTab = chat.currentChatTab();
        chat.postAssistant(shortTab, QStringLiteral("hello"));
        longTab = chat.addChatTab(QStringLiteral("Long"));
        fillTab(*provider, longTab);
        bar = std::make_unique<AiChatBar>(*provider, true);
        bar->resize(720, 900);
        bar->show();
        settle();
    }

    void settle()
    {
        bar->messageList()->layoutNow();
        bar->repaint();
    }
};

// An answer as models write them: paragraphs of a few sentences (a blank
// line after every `paragraph` characters), or one unbroken paragraph when
// `paragraph` is 0.
QString answerText(int chars, int paragraph)
{
    QString s;
    s.reserve(chars);
    static const QString words = QStringLiteral("The **agent** checked `the file` and found https://example.com/x, ok. ");
    int sinceBreak = 0;
    while (s.size() < chars) {
        s += words;
        sinceBreak += int(words.size());
        if (paragraph > 0 && sinceBreak >= paragraph) {
            s += QStringLiteral("\n\n");
            sinceBreak = 0;
        }
    }
    s.truncate(chars);
    return s;
}
} // namespace

// state.range(0): characters per paragraph of the answer (0: one paragraph).
static void BM_ChatTypewriterTick_1000Messages(benchmark::State &state)
{
    Fixture f;
    ChatController &chat = f.provider->chat();
    const ChatMessagePtr answer = chat.postAssistant(f.longTab, QString());
    chat.setMessageStreaming(answer, true);
    f.provider->notifyListeners();
    // The reader follows the answer at the end of the list, so each step
    // repaints what it changes on screen.
    for (int i = 0; i < 3; ++i) {
        f.settle();
        f.bar->messageList()->scrollToBottom();
        QCoreApplication::processEvents();
    }
    const QString full = answerText(kAnswerChars, int(state.range(0)));
    PaintMeter meter;
    f.bar->messageList()->viewport()->installEventFilter(&meter);
    int shown = 0;
    qint64 tA = 0, tB = 0, tC = 0;
    const int builtBefore = f.bar->messageList()->layoutsBuilt();
    for (auto _ : state) {
        if (shown >= full.size()) {
            state.PauseTiming();
            shown = 0;
            state.ResumeTiming();
        }
        shown += 2;
        QElapsedTimer t; t.start();
        chat.setMessageText(answer, full.left(shown));
        f.provider->notifyListeners();
        tA += t.nsecsElapsed(); t.restart();
        // Layout and what the loop would deliver before the next step (the
        // list's new height, the repaint of the changed lines).
        f.bar->messageList()->layoutNow();
        QCoreApplication::sendPostedEvents();
        // The reader follows the answer: the list keeps its end in view as
        // the answer grows a line (the panel's own follow is an animation,
        // which this loop does not run).
        f.bar->messageList()->scrollToBottom();
        tB += t.nsecsElapsed(); t.restart();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        tC += t.nsecsElapsed();
    }
    state.counters["paintedPixelsPerTick"] = double(meter.pixels) / double(state.iterations());
    state.counters["notify_us"] = tA / 1000.0 / state.iterations();
    state.counters["layout_us"] = tB / 1000.0 / state.iterations();
    state.counters["paint_us"] = tC / 1000.0 / state.iterations();
    state.counters["messages"] = kMessages;
    state.counters["rowLayoutsPerTick"] =
        double(f.bar->messageList()->layoutsBuilt() - builtBefore) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
// Every run types the whole answer out: 2,500 steps of two characters.
BENCHMARK(BM_ChatTypewriterTick_1000Messages)
    ->Arg(400)
    ->Arg(0)
    ->Iterations(kAnswerChars / 2)
    ->Unit(benchmark::kMicrosecond);

static void BM_ChatOpenTab_1000Messages(benchmark::State &state)
{
    Fixture f;
    ChatController &chat = f.provider->chat();
    const int longIndex = int(chat.chatTabs().indexOf(f.longTab));
    const int shortIndex = int(chat.chatTabs().indexOf(f.shortTab));
    for (auto _ : state) {
        state.PauseTiming();
        chat.switchChatTab(shortIndex);
        f.provider->notifyListeners();
        f.settle();
        state.ResumeTiming();
        chat.switchChatTab(longIndex);
        f.provider->notifyListeners();
        f.settle();
    }
    state.counters["messages"] = kMessages;
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ChatOpenTab_1000Messages)->Unit(benchmark::kMillisecond);

// A model's long answer: headings, lists, fenced code and tables, 20 KB.
static QString richAnswer(int bytes)
{
    static const QString section = QStringLiteral(
        "## Step\n\nThe **agent** read `config.yaml` and found *two* issues; see [the docs](https://example.com/d).\n\n"
        "- first item with `code`\n  - nested ~~old~~ new\n1. ordered\n2. second\n\n"
        "```cpp\nint main() {\n    return run(argc, argv);\n}\n```\n\n"
        "| name | value | note |\n|---|--:|:-:|\n| a | 1 | ok |\n| b | 22 | **bold** |\n\n> A quoted remark.\n\n");
    QString s;
    while (s.toUtf8().size() < bytes)
        s += section;
    return s;
}

// What a reader waits for when a long answer is drawn anew (a tab opened,
// a new width or theme): parsing and writing the answer, laying out what a
// 900 px view of it shows and painting that view, as the chat does.
// state.range(0) is where the view stands: 0 at the answer's start (laid
// out from the top as far as the view reaches), 1 at its end (as a tab
// opens with the answer last: its last blocks written and laid out on their
// own, tail_ms). The rest is laid out afterwards in idle slices: rest_ms is
// that work, slices their number. whole_ms is the whole render (write, full
// layout and the paint) for comparison.
static void BM_RenderMarkdownAnswerFirstPaint_20KB(benchmark::State &state)
{
    const QString text = richAnswer(20 * 1024);
    // As the chat draws an answer: its body face and line height, at the
    // text width of a 720 px panel (the list's 706 px less the row's sides).
    const QFont font = AppTheme::font(13, QFont::Medium);
    const ChatMarkdown::Style style{font, Qt::black, Qt::blue, Qt::lightGray, 150};
    constexpr int kTextWidth = 706 - 14 - 40;
    constexpr int kViewHeight = 900;
    QImage view(kTextWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    qint64 tW = 0, tP = 0, tRest = 0, tTail = 0;
    int slices = 0;
    qreal estimateError = 0;
    const bool atEnd = state.range(0) == 1;
    for (auto _ : state) {
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        doc.setDocumentMargin(0);
        doc.setDefaultFont(font);
        QElapsedTimer t; t.start();
        const QList<MarkdownBlocks::Block> blocks = MarkdownBlocks::parse(text, style.linkRule);
        ChatMarkdown::writeBlocks(doc, blocks, style);
        tW += t.nsecsElapsed(); t.restart();
        int next = 0;
        const qreal estimate = ChatMarkdown::startLazyLayout(doc, kTextWidth, next);
        QTextDocument tail;
        if (atEnd) {
            QElapsedTimer tt; tt.start();
            tail.setUndoRedoEnabled(false);
            tail.setDocumentMargin(0);
            tail.setDefaultFont(font);
            ChatMarkdown::writeMarkdownTail(tail, blocks, style, ChatMarkdown::tailChars(doc, estimate, kViewHeight));
            tail.setTextWidth(kTextWidth);
            tail.size();
            tTail += tt.nsecsElapsed();
        }
        {
            QPainter p(&view);
            QAbstractTextDocumentLayout::PaintContext ctx;
            QTextDocument &shown = atEnd ? tail : doc;
            const qreal top = atEnd ? tail.size().height() - kViewHeight : 0;
            p.translate(0, -top);
            ctx.clip = QRectF(0, top, kTextWidth, kViewHeight);
            shown.documentLayout()->draw(&p, ctx);
        }
        tP += t.nsecsElapsed();
        state.PauseTiming();
        t.restart();
        do
            ++slices;
        while (!ChatMarkdown::layOutSlice(doc, next, ChatMessageList::kLayoutSliceMs));
        tRest += t.nsecsElapsed();
        estimateError += std::abs(estimate - doc.size().height()) / doc.size().height();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["write_ms"] = tW / 1e6 / n;
    state.counters["firstLayoutAndPaint_ms"] = tP / 1e6 / n;
    state.counters["tail_ms"] = tTail / 1e6 / n;
    state.counters["rest_ms"] = tRest / 1e6 / n;
    state.counters["whole_ms"] = (tW + tP + tRest) / 1e6 / n;
    state.counters["slices"] = slices / n;
    state.counters["estimateError_pct"] = 100 * estimateError / n;
    state.counters["bytes"] = double(text.toUtf8().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderMarkdownAnswerFirstPaint_20KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return BenchSupport::runWidgetBenchmarks<QApplication>(argc, argv);
}

#else
#include <cstdio>
int main()
{
    std::puts("bench_chat_panel needs the widget library (zarvo_ui)");
    return 0;
}
#endif
