#pragma once

#include <QString>

class PreferenceStore;

// The password that opens developer mode. A setting like the OAuth client:
// the preference key below, overridden by the environment variable
// ZARVO_DEVELOPER_PASSWORD; without either, the value the build was
// configured with (CMake's ZARVO_DEVELOPER_PASSWORD, empty by default, and
// an empty password opens nothing).
namespace DeveloperPassword {

constexpr const char *kKey = "zarvo_developer_password";

// prefs may be null (then only the environment and the build count).
QString fromSettings(const PreferenceStore *prefs);
// Exact comparison, case and blanks included; never true for an empty
// setting or an empty entry.
bool matches(const QString &entry, const QString &password);

} // namespace DeveloperPassword
