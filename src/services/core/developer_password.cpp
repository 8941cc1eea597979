#include "services/core/developer_password.h"

#include "services/core/preference_store.h"
#include "utils/log.h"

#include <sodium.h>

#include <algorithm>

#ifndef ZARVO_DEVELOPER_PASSWORD_DEFAULT
#define ZARVO_DEVELOPER_PASSWORD_DEFAULT ""
#endif

namespace DeveloperPassword {

namespace {

bool sodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The same length and bytes, compared in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

QString hash(const QString &password)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits: the check runs on the UI thread when the user
    // presses OK, and the password is short; the delay below slows guessing.
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool hashStoredValue(PreferenceStore &prefs)
{
    const std::optional<QString> stored = prefs.getString(key(kKey));
    if (!stored || stored->isEmpty() || isHash(*stored))
        return true;
    const QString hashed = hash(*stored);
    if (hashed.isEmpty()) {
        zlog("DevMode", QStringLiteral("Hashing the stored developer password failed; it is kept as it was"));
        return false;
    }
    // Removed first, on its own: the store wipes removed values from its
    // files, whereas a value written over can linger in the write-ahead log.
    prefs.remove(key(kKey));
    prefs.flush();
    prefs.waitForWrites();
    prefs.setString(key(kKey), hashed);
    zlog("DevMode", QStringLiteral("Stored developer password replaced by its hash"));
    return true;
}

void store(PreferenceStore &prefs, const QString &password)
{
    if (password.isEmpty()) {
        prefs.remove(key(kKey));
        return;
    }
    const QString hashed = hash(password);
    // Never the clear value, not even when hashing failed.
    if (hashed.isEmpty())
        prefs.remove(key(kKey));
    else
        prefs.setString(key(kKey), hashed);
}

qint64 waitMs(const PreferenceStore *prefs, const QDateTime &now)
{
    if (!prefs)
        return 0;
    const qint64 failures = prefs->getInt(key(kFailuresKey)).value_or(0);
    const std::optional<qint64> failedAt = prefs->getInt(key(kFailedAtKey));
    if (failures <= 0 || !failedAt)
        return 0;
    const qint64 delay = std::min(kLongestDelayMs, kFirstDelayMs << std::min<qint64>(failures - 1, 20));
    const qint64 since = now.toMSecsSinceEpoch() - *failedAt;
    // A clock set back must not lock the user out for longer than the delay.
    if (since < 0)
        return delay;
    return std::max<qint64>(0, delay - since);
}

Check verify(PreferenceStore *prefs, const QString &entry, const QDateTime &now)
{
    if (waitMs(prefs, now) > 0)
        return Check::tooSoon;

    bool right = false;
    const QByteArray typed = entry.toUtf8();
    const QString env = qEnvironmentVariable("ZARVO_DEVELOPER_PASSWORD");
    const std::optional<QString> stored = prefs ? prefs->getString(key(kKey)) : std::nullopt;
    if (entry.isEmpty()) {
        right = false;
    } else if (!env.isEmpty()) {
        right = sameSecret(typed, env.toUtf8());
    } else if (stored && !stored->isEmpty()) {
        if (isHash(*stored) && sodiumReady()) {
            const QByteArray hashed = stored->toLatin1();
            right = crypto_pwhash_str_verify(hashed.constData(), typed.constData(), quint64(typed.size())) == 0;
        } else if (!isHash(*stored)) {
            // Written since start-up by something that bypassed store(): check it, then hash it.
            right = sameSecret(typed, stored->toUtf8());
            if (prefs)
                hashStoredValue(*prefs);
        }
    } else {
        right = sameSecret(typed, QByteArrayLiteral(ZARVO_DEVELOPER_PASSWORD_DEFAULT)) && typed.size() > 0;
    }

    if (prefs) {
        if (right) {
            prefs->remove(key(kFailuresKey));
            prefs->remove(key(kFailedAtKey));
        } else {
            prefs->setInt(key(kFailuresKey), prefs->getInt(key(kFailuresKey)).value_or(0) + 1);
            prefs->setInt(key(kFailedAtKey), now.toMSecsSinceEpoch());
        }
    }
    return right ? Check::accepted : Check::rejected;
}

} // namespace DeveloperPassword
