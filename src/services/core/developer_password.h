#pragma once

#include <QDateTime>
#include <QString>

class PreferenceStore;

// The password that opens developer mode. A setting like the OAuth client:
// the preference key below, overridden by the environment variable
// ZARVO_DEVELOPER_PASSWORD; without either, the value the build was
// configured with (CMake's ZARVO_DEVELOPER_PASSWORD, empty by default, and
// an empty password opens nothing).
//
// The preference store never keeps the password itself: it holds an
// Argon2id hash (crypto_pwhash_str), and a clear value left by an earlier
// version is replaced by its hash at start-up. Wrong entries make the next
// one wait longer, across restarts.
namespace DeveloperPassword {

constexpr const char *kKey = "zarvo_developer_password";
constexpr const char *kFailuresKey = "zarvo_developer_password_failures";
constexpr const char *kFailedAtKey = "zarvo_developer_password_failed_at";

// The first wait after a wrong entry; it doubles with each further one, up
// to the longest.
constexpr qint64 kFirstDelayMs = 1000;
constexpr qint64 kLongestDelayMs = 15 * 60 * 1000;

// Whether a stored value is a hash this module wrote.
bool isHash(const QString &stored);
// An Argon2id hash of the password in crypto_pwhash_str's form; empty when
// hashing failed (out of memory).
QString hash(const QString &password);

// Replaces a clear value under kKey by its hash. True when the store now
// holds no clear password (also when there was none).
bool hashStoredValue(PreferenceStore &prefs);
// Stores the hash of a new password (an empty one removes the setting).
void store(PreferenceStore &prefs, const QString &password);

// The answer to one entry.
enum class Check { accepted, rejected, tooSoon };

// How long the user must still wait before an entry is checked; 0 when
// one may be made now. prefs may be null (then nothing is counted).
qint64 waitMs(const PreferenceStore *prefs, const QDateTime &now);
// Checks an entry against the setting: the environment, else the stored
// hash, else the build's value. Exact (case and blanks count), never true for
// an empty setting or entry. A wrong entry lengthens the wait; a right one
// clears it; an entry during the wait is not checked.
Check verify(PreferenceStore *prefs, const QString &entry, const QDateTime &now);

} // namespace DeveloperPassword
