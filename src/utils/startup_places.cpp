#include "utils/startup_places.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool under(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// Canonical where it exists, else clean: a place written later is named the
// way the file tools resolve it.
QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}

QString configHome()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QFileInfo(set).isAbsolute() ? set : QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

namespace StartupPlaces {

const QStringList &shellFiles()
{
    // bash and sh (login, interactive, logout, Debian's aliases file), zsh,
    // and the X session's own start-up scripts.
    static const QStringList names{
        QStringLiteral(".bashrc"),   QStringLiteral(".bash_profile"), QStringLiteral(".bash_login"),
        QStringLiteral(".bash_logout"), QStringLiteral(".bash_aliases"), QStringLiteral(".profile"),
        QStringLiteral(".zshrc"),    QStringLiteral(".zshenv"),       QStringLiteral(".zprofile"),
        QStringLiteral(".zlogin"),   QStringLiteral(".zlogout"),      QStringLiteral(".xprofile"),
        QStringLiteral(".xsessionrc"), QStringLiteral(".xinitrc"),
    };
    return names;
}

QStringList places()
{
    const QString home = QDir::homePath();
    QStringList out;
    const auto add = [&out](const QString &p) {
        const QString c = canonical(p);
        if (!out.contains(c))
            out.append(c);
    };
    for (const QString &name : shellFiles())
        add(home + QLatin1Char('/') + name);
    add(home + QStringLiteral("/.local/bin"));
    const QString homeCanonical = canonical(home);
    for (const QString &folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QFileInfo(folder).isAbsolute())
            continue;
        if (under(QDir::cleanPath(folder), home) || under(canonical(folder), homeCanonical))
            add(folder);
    }
    const QString config = configHome();
    add(config + QStringLiteral("/autostart"));
    add(config + QStringLiteral("/systemd/user"));
    add(config + QStringLiteral("/environment.d"));
    // The home itself is no start-up place, even when it is on the search path.
    out.removeAll(homeCanonical);
    return out;
}

bool contains(const QString &resolvedPath)
{
    const QString path = QDir::cleanPath(resolvedPath);
    if (path.contains(QStringLiteral("/.git/hooks/")) || path.endsWith(QStringLiteral("/.git/hooks")))
        return true;
    for (const QString &place : places()) {
        if (under(path, place))
            return true;
    }
    return false;
}

} // namespace StartupPlaces
