#include "services/core/developer_password.h"

#include "services/core/preference_store.h"

#ifndef ZARVO_DEVELOPER_PASSWORD_DEFAULT
#define ZARVO_DEVELOPER_PASSWORD_DEFAULT ""
#endif

namespace DeveloperPassword {

QString fromSettings(const PreferenceStore *prefs)
{
    const QString env = qEnvironmentVariable("ZARVO_DEVELOPER_PASSWORD");
    if (!env.isEmpty())
        return env;
    if (prefs)
        if (std::optional<QString> stored = prefs->getString(QString::fromLatin1(kKey)))
            return *stored;
    return QString::fromUtf8(ZARVO_DEVELOPER_PASSWORD_DEFAULT);
}

bool matches(const QString &entry, const QString &password)
{
    return !password.isEmpty() && !entry.isEmpty() && entry == password;
}

} // namespace DeveloperPassword
