// A signed-in device with its window open: it types one line into the memo
// and says "edited", with the line's debounced push still far off; on "go"
// from its input it leaves the way HOW says. The quit test then looks for the
// line on the server.
//   quit_child STORE EMAIL BACKEND TOKEN TEXT HOW LIMIT_MS
// HOW: "close" closes the window; "signal" waits for the test's SIGTERM or
// SIGINT instead of "go"; "loop" ends the event loop directly; "session"
// answers a session end and then dies at once, as a session manager may make
// it. LIMIT_MS is how long the way out waits for the push.
#include "app/main_window.h"
#include "app/quit_guard.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include "../support/provider_from_store.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

QCoro::Task<std::optional<QString>> giveToken(QString token)
{
    co_return token;
}

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void leave(MainWindow &window, QuitGuard &guard, const QString &how)
{
    if (how == QLatin1String("close")) {
        window.close();
    } else if (how == QLatin1String("loop")) {
        QCoreApplication::exit(0);
    } else if (how == QLatin1String("session")) {
        const bool inTime = guard.saveAndWait(QStringLiteral("Desktop session ending"));
        say(inTime ? "saved" : "gave up");
        ::_exit(0);
    }
}

QCoro::Task<> run(ZarvoProvider &provider, QString text)
{
    co_await provider.sync()._initCloudSync();
    provider.memo().updateMemo(text);
    say("edited");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 8)
        return 2;
    const QString storePath = QString::fromLocal8Bit(argv[1]);
    const QString email = QString::fromLocal8Bit(argv[2]);
    const QUrl backend(QString::fromLocal8Bit(argv[3]));
    const QString token = QString::fromLocal8Bit(argv[4]);
    const QString text = QString::fromLocal8Bit(argv[5]);
    const QString how = QString::fromLocal8Bit(argv[6]);
    const int limitMs = QString::fromLocal8Bit(argv[7]).toInt();

    ZarvoProvider provider;
    startFromStore(provider, storePath, email);
    provider.memo().timings().editPauseMs = 600'000;
    SyncController &sync = provider.sync();
    sync.cloudSync().setBaseUrl(backend);
    // Only the way out can push the line.
    sync.cloudSync().timings().debounceMs = 600'000;
    sync.setAccessTokenProvider([token] { return giveToken(token); });

    MainWindow window;
    QuitGuard guard(provider);
    guard.setPushLimitMs(limitMs);
    guard.install(&window);
    QObject::connect(&guard, &QuitGuard::saved, [](bool inTime) { say(inTime ? "saved" : "gave up"); });
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[16];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0 || how == QLatin1String("signal")) {
            input.setEnabled(false);
            return;
        }
        input.setEnabled(false);
        leave(window, guard, how);
    });
    QTimer::singleShot(0, &app, [&] { run(provider, text); });
    const int code = app.exec();
    say("exited");
    return code;
}
