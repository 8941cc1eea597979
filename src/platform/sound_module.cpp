#include "platform/sound_module.h"

#include "platform/program_folder.h"
#include "utils/log.h"

#include <QLibrary>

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
    static const SoundBackend *const loaded = [] {
        QString error;
        const SoundBackend *found = load(ProgramFolder::path(), &error);
        if (!found)
            zlog("Audio", QStringLiteral("No sound devices: the sound module did not load: ") + error);
        return found;
    }();
    return loaded;
}
