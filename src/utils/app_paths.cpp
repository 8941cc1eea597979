/*
 * Takes each folder from the test root while one is set, else from QStandardPaths, and creates it
 * on every call before its path is returned.
 */
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
// The getters and setRootForTests() share this one string; empty means production.
QString &testRoot()
{
    static QString root;
    return root;
}

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// The path comes back whether or not the folder could be made; a caller that must know asks
// ensurePrivateDir() itself.
QString ensuredPrivate(const QString &path)
{
    AppPaths::ensurePrivateDir(path);
    return path;
}
} // namespace

namespace AppPaths {

bool ensurePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    // Every folder of ours holds the user's data: nobody else may list or read it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QString appSupportDir()
{
    if (!testRoot().isEmpty())
        return ensuredPrivate(testRoot() + QStringLiteral("/support"));
    return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString zarvoDocumentsDir()
{
    // documentsDir() makes the parent without touching its permissions, so just the sub-folder is
    // narrowed to the owner.
    return ensuredPrivate(documentsDir() + QStringLiteral("/Zarvo"));
}

QString documentsDir()
{
    if (!testRoot().isEmpty())
        return ensured(testRoot() + QStringLiteral("/documents"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString tempDir()
{
    if (!testRoot().isEmpty())
        return ensured(testRoot() + QStringLiteral("/tmp"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

void setRootForTests(const QString &root)
{
    testRoot() = root;
}

} // namespace AppPaths
