#pragma once

#include "l10n/strings.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// A failure of the runtime installation; its text is the user-facing message.
class PythonRuntimeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit PythonRuntimeError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// What may be installed, and the SHA-256 each download must have. Nothing
// without a pin is fetched: a package missing here is not installed, and the
// pip installer is not run without its checksum.
struct PythonPins
{
    QString pipInstallerSha256; // lower-case hex
    // Package name (lower case) → requirement lines for pip's hash-checking
    // mode: the package and everything it needs, each "name==version
    // --hash=sha256:<hex>".
    QHash<QString, QStringList> packages;

    // The installation's pins file: ZARVO_PYTHON_PINS, else
    // "<program folder>/python-pins.json"; none when it is absent or broken.
    // {"pipInstallerSha256": "...", "packages": {"name": ["line", ...]}}
    static PythonPins load();
    static PythonPins fromJson(const QByteArray &json);
};

// The Python interpreter the agent's scripts run in. On Linux the private
// runtime is a virtual environment made by Debian's python3 under
// "<XDG data home>/Zarvo/pyruntime", filled by pip from a pinned list in
// hash-checking mode. Interpreters are used by absolute path only.
class PythonRuntimeBootstrap
{
public:
    using LogCallback = std::function<void(const QString &)>;

    // Limits of the children it starts; tests shorten them.
    static inline int importTestMs = 10'000;
    static inline int installStepMs = 600'000;
    static inline int downloadMs = 600'000;
    static inline int lockPollMs = 200;
    // Debian's interpreter: makes the venv, and is the fallback candidate.
    static inline QString systemPython = QStringLiteral("/usr/bin/python3");
    // Chrome or Chromium installed on the system, by absolute path.
    static inline QStringList chromePaths = {
        QStringLiteral("/usr/bin/chromium"),      QStringLiteral("/usr/bin/google-chrome"),
        QStringLiteral("/usr/bin/google-chrome-stable"), QStringLiteral("/opt/google/chrome/chrome"),
    };

    // Where packages and the pip installer come from: the back-end's
    // endpoints, which live above this layer, so the app hands them down.
    // Unset, nothing is fetched and the install fails with a reason.
    struct PackageSources
    {
        QUrl index; // a "simple" package index, without a trailing "/"
        QUrl pipInstaller;
    };
    static inline std::function<PackageSources()> packageSources;

    // What the installed browser engine imports beyond the standard library;
    // each is also the name of the pip package that brings it. The engine
    // under "scripts" drives Chromium over the DevTools socket with the
    // standard library alone, so the list is empty and any Python 3 is
    // ready; an engine built on playwright would list "playwright", "httpx".
    static inline QStringList engineModules = {};

    // The managed interpreter when it imports the engine's modules, else
    // Debian's when it does; none otherwise. Installs nothing.
    static QCoro::Task<std::optional<QString>> resolveReadyPython();
    // A ready interpreter, installing or repairing the managed runtime first
    // when there is none. Raises PythonRuntimeError. Statuses and failures
    // come in the given language.
    static QCoro::Task<QString> ensureRuntime(LogCallback onLog = {}, S s = S::of(true));
    // The interpreter the agent's own scripts (Office, desktop control) run
    // in: a ready one, else the managed venv, made first when it is missing.
    // Those scripts import none of the browser packages, and playwright is
    // not packaged by Debian: requiring it would leave them without any
    // interpreter wherever its pinned download cannot be had.
    // Raises PythonRuntimeError when the venv cannot be made.
    static QCoro::Task<QString> ensureScriptRuntime(S s = S::of(true));
    // True when every module imports in the scripts' interpreter
    // (ensureScriptRuntime), installing the pinned packages first when one
    // does not. Raises only what ensureScriptRuntime raises.
    static QCoro::Task<bool> ensurePackages(QStringList packages, QStringList importNames = {});

    static QString _runtimeDir();
    static QString _managedPython();
    static QCoro::Task<bool> _hasDeps(QString python);
    static QCoro::Task<bool> _hasModule(QString python, QString module);
    static bool _systemChromeExists();

    // Tests only: another runtime folder (empty: the XDG one again) and
    // other pins (none: the installation's file again).
    static void setRuntimeDirForTests(const QString &dir);
    static void setPinsForTests(std::optional<PythonPins> pins);

private:
    static QCoro::Task<QString> _install(LogCallback onLog, S s);
    static QCoro::Task<> _makeVenv(S s);
    static QCoro::Task<> _installPip(QString python, LogCallback onLog, S s);
};
