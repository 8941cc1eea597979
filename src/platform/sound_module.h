#pragma once

#include "platform/sound_backend.h"

#include <QFuture>
#include <QString>

#include <functional>

// Loads the sound module from the program's folder, once per process.
namespace SoundModule {

// The module's file name.
QString fileName();

// The backend of this process: null when the module is missing or cannot
// load, which is then said once in the log; sound input and output then
// behave as on a machine without devices. Safe from any thread; a caller
// that comes while another thread loads the module waits for that load.
const SoundBackend *backend();

// The same backend without waiting for it: the module loads on the shared
// pool when nothing has loaded it yet (it maps Qt Multimedia and its
// libraries, a few milliseconds no event loop should spend), and every
// caller shares that one load. Finished at once once loaded. Awaited with
// QCoro, the coroutine goes on on the thread that awaited it. Never block
// the application's thread on it (backend() is the call that waits): a
// module that did not load is said in the log on that thread first.
QFuture<const SoundBackend *> loaded();

// True once backend() answers without loading or waiting.
bool isLoaded();

// The module in the given folder, without keeping the result; error tells
// why when there is none.
const SoundBackend *load(const QString &folder, QString *error = nullptr);

// Tests: forgets the process's backend and loads the next one with loader
// (the module from the program's folder again when empty). Only while no
// load is under way.
void resetForTests(std::function<const SoundBackend *()> loader);

} // namespace SoundModule
