#pragma once

#include <QString>

// The folder of the installed program: the scripts and settings files the
// installation brings lie under it. Nothing is ever loaded from the working
// folder, which the user (or a downloaded file) may have chosen.
namespace ProgramFolder {

QString path();
// Tests only: puts another folder in place of the executable's; an empty
// text restores it.
void setForTests(const QString &folder);

} // namespace ProgramFolder
