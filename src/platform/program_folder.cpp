/*
 * Looks the folder up afresh on each call, so a test's override, or its removal, takes effect at
 * once.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>

namespace {

QString &testFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString ProgramFolder::path()
{
    if (!testFolder().isEmpty())
        return testFolder();
    return QCoreApplication::applicationDirPath();
}

void ProgramFolder::setForTests(const QString &folder)
{
    testFolder() = folder;
}
