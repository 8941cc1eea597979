#include "platform/sound_module.h"

#include "platform/program_folder.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPromise>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The one load of the process. A mutex rather than std::call_once so that
// tests can start over, and so that loaded() can tell a load under way.
struct LoadState
{
    std::mutex mutex;
    std::condition_variable done;
    enum class Phase { idle, loading, loaded } phase = Phase::idle;
    const SoundBackend *backend = nullptr;
    QString error;     // why there is no backend
    bool told = false; // the error is in the log
    // Finished by the load; every loaded() asked before its end shares it.
    std::shared_ptr<QPromise<const SoundBackend *>> promise;
    QFuture<const SoundBackend *> future;
    std::function<const SoundBackend *()> loader; // tests
};

LoadState &state()
{
    static LoadState s;
    return s;
}

// Loads the module unless it has been loaded, or waits for the load under
// way on another thread.
const SoundBackend *loadOnce()
{
    LoadState &s = state();
    std::unique_lock lock(s.mutex);
    if (s.phase == LoadState::Phase::loading)
        s.done.wait(lock, [&s] { return s.phase == LoadState::Phase::loaded; });
    if (s.phase == LoadState::Phase::loaded)
        return s.backend;
    s.phase = LoadState::Phase::loading;
    const auto loader = s.loader;
    lock.unlock();
    // Loading maps libraries and runs their constructors: outside the lock,
    // which only says whether a load is under way.
    QString error;
    const SoundBackend *found = loader ? loader() : SoundModule::load(ProgramFolder::path(), &error);
    lock.lock();
    s.backend = found;
    s.error = error;
    s.phase = LoadState::Phase::loaded;
    const auto promise = std::move(s.promise);
    lock.unlock();
    s.done.notify_all();
    if (promise) {
        promise->addResult(found);
        promise->finish();
    }
    return found;
}

// Says once why there is no sound, on the thread that takes the answer
// (the shared pool's load has it said on the application's thread).
void sayWhyOnce()
{
    LoadState &s = state();
    QString error;
    {
        std::lock_guard lock(s.mutex);
        if (s.told || s.phase != LoadState::Phase::loaded || s.backend)
            return;
        s.told = true;
        error = s.error;
    }
    zlog("Audio", QStringLiteral("No sound devices: the sound module did not load: ") + error);
}

} // namespace

QString SoundModule::fileName()
{
    return QStringLiteral("zarvo-sound.so");
}

const SoundBackend *SoundModule::load(const QString &folder, QString *error)
{
    // An absolute path only: a bare name would send the loader through the
    // library search path.
    QLibrary library(folder + QLatin1Char('/') + fileName());
    // Never unloaded: the objects it made may outlive any one caller.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<SoundBackendEntry>(library.resolve(ZARVO_SOUND_BACKEND_SYMBOL));
    const SoundBackend *backend = entry ? entry() : nullptr;
    if (!backend || backend->abiVersion != SoundBackend::kAbiVersion) {
        if (error)
            *error = QStringLiteral("%1 is not a sound module of this version").arg(library.fileName());
        return nullptr;
    }
    return backend;
}

const SoundBackend *SoundModule::backend()
{
    const SoundBackend *found = loadOnce();
    sayWhyOnce();
    return found;
}

QFuture<const SoundBackend *> SoundModule::loaded()
{
    LoadState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.phase == LoadState::Phase::loaded)
        return QtFuture::makeReadyFuture(s.backend);
    if (!s.promise) {
        s.promise = std::make_shared<QPromise<const SoundBackend *>>();
        s.promise->start();
        s.future = s.promise->future();
        if (QCoreApplication *app = QCoreApplication::instance())
            s.future = s.future.then(app, [](const SoundBackend *found) {
                sayWhyOnce();
                return found;
            });
        // A load already under way on another thread (a synchronous
        // backend()) finishes the promise itself.
        if (s.phase == LoadState::Phase::idle)
            QThreadPool::globalInstance()->start([] { loadOnce(); });
    }
    return s.future;
}

bool SoundModule::isLoaded()
{
    LoadState &s = state();
    std::lock_guard lock(s.mutex);
    return s.phase == LoadState::Phase::loaded;
}

void SoundModule::resetForTests(std::function<const SoundBackend *()> loader)
{
    LoadState &s = state();
    std::lock_guard lock(s.mutex);
    Q_ASSERT(s.phase != LoadState::Phase::loading);
    s.phase = LoadState::Phase::idle;
    s.backend = nullptr;
    s.error.clear();
    s.told = false;
    s.promise.reset();
    s.future = {};
    s.loader = std::move(loader);
}
