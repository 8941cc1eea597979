#include "utils/protected_paths.h"

#include "utils/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QStringList &extraRoots()
{
    static QStringList roots;
    return roots;
}

// Files looked at when searching the protected folders for another name of
// a file: enough for any key folder, bounded for a browser profile.
constexpr qsizetype kLinkSearchLimit = 200'000;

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
        // Credential stores of the usual command-line tools and password
        // managers: a token in one of them is as good as the user's login.
        h + QStringLiteral("/.aws"),
        h + QStringLiteral("/.azure"),
        configHome + QStringLiteral("/gcloud"),
        h + QStringLiteral("/.kube"),
        h + QStringLiteral("/.docker/config.json"),
        h + QStringLiteral("/.netrc"),
        h + QStringLiteral("/.git-credentials"),
        configHome + QStringLiteral("/git/credentials"),
        configHome + QStringLiteral("/gh"),
        h + QStringLiteral("/.pgpass"),
        h + QStringLiteral("/.npmrc"),
        h + QStringLiteral("/.pypirc"),
        configHome + QStringLiteral("/Bitwarden"),
        configHome + QStringLiteral("/Bitwarden CLI"),
        configHome + QStringLiteral("/1Password"),
        configHome + QStringLiteral("/op"),
        h + QStringLiteral("/.op"),
        configHome + QStringLiteral("/keepassxc"),
        dataHome + QStringLiteral("/keepassxc"),
        // Every process's environment and memory, ours with its secrets among
        // them, and the kernel's view of the machine.
        QStringLiteral("/proc"),
        QStringLiteral("/sys"),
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
    // A file address reaches the same file as its path: "file:///home/u/%2Essh"
    // is ~/.ssh. Its percent escapes are decoded before any check.
    if (p.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        // The host ("localhost", or one a peer might map onto this
        // machine) is left aside: the path is what an opener would reach.
        const QUrl url(p);
        if (url.isValid() && !url.path().isEmpty())
            p = url.path(QUrl::FullyDecoded);
        else
            p = QUrl::fromPercentEncoding(p.mid(5).toUtf8());
    }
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
    const QStringList all = roots();
    for (const QString &root : all) {
        if (under(resolved, root))
            return true;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(resolved).constData(), &st) == 0)
        return isProtectedFile(st, all);
    return false;
}

bool isProtectedFile(const struct stat &st, const QStringList &protectedRoots)
{
    // A second name of a protected file reads and writes the same bytes.
    if (!S_ISREG(st.st_mode) || st.st_nlink <= 1)
        return false;
    const QStringList all = protectedRoots.isEmpty() ? roots() : protectedRoots;
    qsizetype seen = 0;
    for (const QString &root : all) {
        if (root == QLatin1String("/proc") || root == QLatin1String("/sys"))
            continue;
        const QFileInfo info(root);
        if (info.isFile() && !info.isSymLink()) {
            struct stat other {};
            if (::lstat(QFile::encodeName(root).constData(), &other) == 0 && other.st_dev == st.st_dev
                && other.st_ino == st.st_ino)
                return true;
            continue;
        }
        if (!info.isDir() || info.isSymLink())
            continue;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && seen < kLinkSearchLimit) {
            ++seen;
            struct stat other {};
            if (::lstat(QFile::encodeName(it.next()).constData(), &other) == 0 && other.st_dev == st.st_dev
                && other.st_ino == st.st_ino)
                return true;
        }
    }
    // Past the limit nothing is known: a file with other names is refused
    // rather than risked.
    return seen >= kLinkSearchLimit;
}

int openChecked(const QString &resolvedPath, int flags, mode_t mode)
{
    // Component by component from the root, never following a link: a
    // folder swapped for a link after the check makes the open fail instead
    // of leading somewhere else.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(resolvedPath));
    if (!native.startsWith('/')) {
        errno = EINVAL;
        return -1;
    }
    const QList<QByteArray> parts = native.mid(1).split('/');
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts.at(i).isEmpty())
            continue;
        const int next = ::openat(dir, parts.at(i).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0)
            return -1;
        dir = next;
    }
    const QByteArray last = parts.isEmpty() ? QByteArray() : parts.last();
    if (last.isEmpty()) {
        ::close(dir);
        errno = EISDIR;
        return -1;
    }
    // Truncation waits until the file is known to be no second name of a
    // protected file.
    const int fd = ::openat(dir, last.constData(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode);
    ::close(dir);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || isProtectedFile(st)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    if ((flags & O_TRUNC) && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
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
