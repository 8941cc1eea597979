#include "utils/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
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
} // namespace

namespace AppPaths {

QString appSupportDir()
{
    if (!testRoot().isEmpty())
        return ensured(testRoot() + QStringLiteral("/support"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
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
