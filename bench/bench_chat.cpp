// The chat's hot paths on a busy account: one typewriter tick while an
// answer is typed into a tab of 300 messages, the notify that follows
// (it computes the save signature over every tab), and the save of 20 tabs
// of 300 messages that runs at most once per 2 s.
#include "bench_support.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/chat/chat_texts.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A signed-out provider whose chat holds `tabs` tabs of `messages` messages
// each, with a streaming answer at the end of the selected tab.
struct Fixture : BenchSupport::StoreFixture
{
    ChatMessagePtr answer;

    Fixture(int tabs, int messages)
    {
        ChatController &chat = provider->chat();
        chat.timings().saveDelayMs = 24 * 3600 * 1000; // the benchmark triggers saves itself
        chat.currentChatTab();
        for (int t = 1; t < tabs; ++t)
            chat.addChatTab();
        for (const ChatTabPtr &tab : chat.chatTabs()) {
            for (int m = 0; m < messages; ++m) {
                ChatMessage message;
                message.text = QStringLiteral("메시지 %1: 회의 준비와 보고서 검토, then the weekly report draft").arg(m);
                message.isUser = m % 2 == 0;
                message.ts = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + m);
                chat.appendMessage(tab, message);
            }
        }
        answer = chat.postToCurrentTab(QString());
        chat.setMessageStreaming(answer, true);
    }
};

const QString &longAnswer()
{
    static const QString text = QString(QStringLiteral("오늘 할 일을 정리했어요. First the report, then the meeting. 😀 ")).repeated(40);
    return text;
}

// Two more code points of the answer, then the notify the typewriter asks
// for: throttled (the tick itself) or the notify that follows it.
void typeAnswer(benchmark::State &state, int tabs, bool fullNotify)
{
    Fixture f(tabs, 300);
    ChatController &chat = f.provider->chat();
    const QString &text = longAnswer();
    qsizetype shown = 0;
    for (auto _ : state) {
        shown = shown >= text.size() ? 0 : ChatTexts::advanceCodePoints(text, shown, 2);
        chat.setMessageText(f.answer, text.left(shown));
        if (fullNotify)
            f.provider->notifyListeners();
        else
            f.provider->_throttledNotify();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TypewriterTick_300Messages(benchmark::State &state)
{
    typeAnswer(state, 1, false);
}

void BM_NotifyWhileTyping_20Tabs300Messages(benchmark::State &state)
{
    typeAnswer(state, 20, true);
}

void BM_SaveChatTabs_20Tabs300Messages(benchmark::State &state)
{
    Fixture f(20, 300);
    ChatController &chat = f.provider->chat();
    for (auto _ : state) {
        chat.setMessageText(f.answer, QString::number(state.iterations()));
        chat._saveChatTabs();
    }
    state.SetItemsProcessed(state.iterations() * 20 * 301);
}

} // namespace

BENCHMARK(BM_TypewriterTick_300Messages);
BENCHMARK(BM_NotifyWhileTyping_20Tabs300Messages);
BENCHMARK(BM_SaveChatTabs_20Tabs300Messages)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
