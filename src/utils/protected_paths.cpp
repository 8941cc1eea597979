#include "utils/protected_paths.h"

#include "utils/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QStringList &extraRoots()
{
    static QStringList roots;
    return roots;
}

QString home()
{
    return QDir::homePath();
}

// Resolves symlinks of the part of the path that exists and appends the rest.
QString canonicalThroughParent(const QString &cleanAbsolute, int depth = 0)
{
    QString existing = cleanAbsolute;
    QStringList rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // A dangling link: writing through it creates its target, so the
        // target is where the path leads.
        if (info.isSymLink() && depth < 40 && !info.symLinkTarget().isEmpty()) {
            QString target = info.symLinkTarget();
            for (const QString &part : std::as_const(rest))
                target += QLatin1Char('/') + part;
            return canonicalThroughParent(QDir::cleanPath(target), depth + 1);
        }
        const QString parent = info.path();
        if (parent == existing)
            break;
        rest.prepend(info.fileName());
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    for (const QString &part : rest)
        canonical = QDir::cleanPath(canonical + QLatin1Char('/') + part);
    return canonical;
}

bool under(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

namespace ProtectedPaths {

QStringList roots()
{
    const QString h = home();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList raw{
        AppPaths::appSupportDir(),
        dataHome + QStringLiteral("/zarvo"),
        dataHome + QStringLiteral("/Zarvo"),
        configHome + QStringLiteral("/zarvo"),
        configHome + QStringLiteral("/Zarvo"),
        h + QStringLiteral("/.ssh"),
        h + QStringLiteral("/.gnupg"),
        dataHome + QStringLiteral("/keyrings"),
        h + QStringLiteral("/.local/share/keyrings"),
        h + QStringLiteral("/.password-store"),
        configHome + QStringLiteral("/chromium"),
        configHome + QStringLiteral("/google-chrome"),
        configHome + QStringLiteral("/google-chrome-beta"),
        configHome + QStringLiteral("/BraveSoftware"),
        configHome + QStringLiteral("/microsoft-edge"),
        h + QStringLiteral("/.mozilla"),
        h + QStringLiteral("/snap/chromium"),
        h + QStringLiteral("/snap/firefox"),
    };
    raw += extraRoots();
    QStringList out;
    for (const QString &r : raw) {
        if (r.isEmpty())
            continue;
        const QString resolved = canonicalThroughParent(QDir::cleanPath(r));
        if (!out.contains(resolved))
            out.append(resolved);
        // The link itself and where it points are both refused.
        const QString clean = QDir::cleanPath(r);
        if (!out.contains(clean))
            out.append(clean);
    }
    return out;
}

QString resolve(const QString &path, const QString &base)
{
    QString p = path.trimmed();
    if (p == QStringLiteral("~"))
        p = home();
    else if (p.startsWith(QStringLiteral("~/")))
        p = home() + p.mid(1);
    if (QDir::isRelativePath(p))
        p = (base.isEmpty() ? home() : base) + QLatin1Char('/') + p;
    return canonicalThroughParent(QDir::cleanPath(p));
}

bool isProtected(const QString &path, const QString &base)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString resolved = resolve(path, base);
    for (const QString &root : roots()) {
        if (under(resolved, root))
            return true;
    }
    return false;
}

QString namedIn(const QString &commandLine, const QString &base)
{
    // Words of the command, quotes and shell punctuation stripped; $HOME and
    // ${HOME} read as the home folder.
    QString text = commandLine;
    text.replace(QStringLiteral("${HOME}"), home());
    text.replace(QStringLiteral("$HOME"), home());
    static const QRegularExpression splitter(QStringLiteral("[\\s;&|<>()`'\"=,]+"));
    const QStringList words = text.split(splitter, Qt::SkipEmptyParts);
    const QStringList all = roots();
    for (const QString &word : words) {
        if (!word.contains(QLatin1Char('/')) && !word.startsWith(QLatin1Char('~')))
            continue;
        const QString resolved = resolve(word, base);
        for (const QString &root : all) {
            if (under(resolved, root))
                return root;
        }
        // A word that names a parent of a protected place (rm -r ~) reaches it too.
        for (const QString &root : all) {
            if (under(root, resolved) && resolved != QStringLiteral("/"))
                return root;
            if (resolved == QStringLiteral("/") && word.trimmed() == QStringLiteral("/"))
                return root;
        }
    }
    return {};
}

void setExtraRootsForTests(const QStringList &roots)
{
    extraRoots() = roots;
}

} // namespace ProtectedPaths
