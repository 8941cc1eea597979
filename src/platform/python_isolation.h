#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ProcessRequest;

// How every Python the app starts is started: isolated from whatever a
// program the agent ran could have left for it. `-I` keeps the user's site
// folder (a planted `.pth` or usercustomize.py runs at every start), every
// PYTHON* variable and the script's and working folder's modules out, and
// the child gets an environment made for it, not the app's whole one (the
// app's secrets and anything set to steer a Python stay out).
namespace PythonIsolation {

// Further variables the child gets from the app's environment where set:
// tests name the ones their stand-in scripts read.
inline QStringList alsoPassed;

// The interpreter options that come before the script, `-c` or `-m`.
QStringList options();

// The variables the child gets: the search path, the user's home,
// language and folders, a proxy where one is set, and, for a script that
// drives the desktop, the display and the buses.
QList<QPair<QString, QString>> environment(bool desktop);

// The request made isolated: the options put first, the environment set.
void apply(ProcessRequest &request, bool desktop = false);

} // namespace PythonIsolation
