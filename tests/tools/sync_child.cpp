// A signed-in device that makes one memo edit and then waits with the push
// still pending, until it is killed. The cloud-sync test kills it to show
// that the edit is pushed by the next start.
//   sync_child STORE EMAIL BACKEND TOKEN TEXT
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include "../support/provider_from_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<std::optional<QString>> giveToken(QString token)
{
    co_return token;
}

QCoro::Task<> run(ZarvoProvider &provider, QString text)
{
    co_await provider.sync()._initCloudSync();
    provider.memo().updateMemo(text);
    std::fputs("edited\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    const QString storePath = QString::fromLocal8Bit(argv[1]);
    const QString email = QString::fromLocal8Bit(argv[2]);
    const QUrl backend(QString::fromLocal8Bit(argv[3]));
    const QString token = QString::fromLocal8Bit(argv[4]);
    const QString text = QString::fromLocal8Bit(argv[5]);

    ZarvoProvider provider;
    startFromStore(provider, storePath, email);
    provider.memo().timings().editPauseMs = 600'000;
    SyncController &sync = provider.sync();
    sync.cloudSync().setBaseUrl(backend);
    // The push stays pending for as long as this process lives.
    sync.cloudSync().timings().debounceMs = 600'000;
    sync.setAccessTokenProvider([token] { return giveToken(token); });
    QTimer::singleShot(0, &app, [&] { run(provider, text); });
    return app.exec();
}
