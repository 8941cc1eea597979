// A signed-in device with its window open whose chat types out a long
// answer. It says "typing" once the answer has been posted and STEPS steps
// of the typing have been shown, then goes on typing slowly until the test
// ends it (SIGTERM through the way out, or SIGKILL).
//   answer_child STORE EMAIL ANSWER_FILE STEPS
#include "app/main_window.h"
#include "app/quit_guard.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include "../support/provider_from_store.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cstdio>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString storePath = QString::fromLocal8Bit(argv[1]);
    const QString email = QString::fromLocal8Bit(argv[2]);
    QFile answerFile(QString::fromLocal8Bit(argv[3]));
    if (!answerFile.open(QIODevice::ReadOnly))
        return 2;
    const QString answer = QString::fromUtf8(answerFile.readAll());
    const int steps = QString::fromLocal8Bit(argv[4]).toInt();

    ZarvoProvider provider;
    startFromStore(provider, storePath, email);

    MainWindow window;
    QuitGuard guard(provider);
    guard.setPushLimitMs(200);
    guard.install(&window);
    window.show();

    ChatController &chat = provider.chat();
    int shown = 0;
    // Slow enough that the whole answer takes far longer than any test waits.
    chat.typewriterPause() = [&shown, steps](int) -> QCoro::Task<> {
        if (++shown == steps)
            say("typing");
        co_await QCoro::sleepFor(std::chrono::milliseconds(25));
    };
    QTimer::singleShot(0, &app, [&] {
        ChatMessage question;
        question.text = QStringLiteral("Tell me everything");
        question.isUser = true;
        const ChatTabPtr tab = chat.currentChatTab();
        chat.appendMessage(tab, question);
        provider.notifyListeners();
        const ChatMessagePtr message = chat.postTypedAnswer(tab, answer);
        provider.notifyListeners();
        if (steps == 0)
            say("typing");
        chat._streamToMessage(message, answer);
    });
    const int code = app.exec();
    say("exited");
    return code;
}
