#pragma once

#include "platform/sound_backend.h"

#include <QString>

// Loads the sound module from the program's folder, once per process.
namespace SoundModule {

// The module's file name.
QString fileName();

// The backend of this process: null when the module is missing or cannot
// load, which is then said once in the log; sound input and output then
// behave as on a machine without devices. Safe from any thread.
const SoundBackend *backend();

// The module in the given folder, without keeping the result; error tells
// why when there is none.
const SoundBackend *load(const QString &folder, QString *error = nullptr);

} // namespace SoundModule
