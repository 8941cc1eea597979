/*
 * Resolves the named folder, then refuses it or finds it writable. The refusals come before the
 * look at the disk, so a forbidden place is reported as such even when it does not exist.
 */
#include "utils/working_folder.h"

#include "utils/protected_paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// True for the root itself too. The added slash keeps "/home/al" from holding "/home/alan".
bool under(const QString &path, const QString &root)
{
    return path == root || root == QLatin1String("/")
           || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

namespace WorkingFolder {

Check check(const QString &given, const QString &base)
{
    Check out;
    if (given.trimmed().isEmpty())
        return out;
    out.path = ProtectedPaths::resolve(given, base);
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath().isEmpty()
                             ? QDir::cleanPath(QDir::homePath())
                             : QFileInfo(QDir::homePath()).canonicalFilePath();
    // The arguments are turned round: this asks whether the home lies in the folder.
    if (under(home, out.path)) {
        out.verdict = Verdict::home;
        return out;
    }
    if (ProtectedPaths::isProtected(out.path)) {
        out.verdict = Verdict::protectedPlace;
        return out;
    }
    // Skips the home and its slash, so "/home/al/.config/x" is tested as ".config/x".
    if (under(out.path, home) && out.path.mid(home.size() + 1).startsWith(QLatin1Char('.'))) {
        out.verdict = Verdict::hiddenInHome;
        return out;
    }
    // A protected place inside the folder is hidden from the command when it
    // exists; one that does not exist yet could be made there.
    for (const QString &root : ProtectedPaths::roots()) {
        // A dangling link counts as there, though exists() follows it and says no.
        if (!QFileInfo::exists(root) && !QFileInfo(root).isSymLink() && under(root, out.path)) {
            out.verdict = Verdict::protectedPlace;
            return out;
        }
    }
    const QFileInfo info(out.path);
    if (info.isDir()) {
        out.verdict = Verdict::writable;
    } else if (!info.exists() && QFileInfo(info.path()).isDir()) {
        // Just the last folder may be lacking.
        out.verdict = Verdict::writable;
        out.toMake = true;
    } else {
        out.verdict = Verdict::missing;
    }
    return out;
}

} // namespace WorkingFolder
