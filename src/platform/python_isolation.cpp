/*
 * Builds the interpreter options and a small environment, and puts both in front of what a request
 * already carries. The environment is a list of permitted names read from the app's own variables
 * at each call, so a change to alsoPassed shows in the next request.
 */
#include "platform/python_isolation.h"

#include "platform/process_runner.h"

namespace PythonIsolation {

QStringList options()
{
    // UTF-8 for standard input and output, as PYTHONUTF8 would have said
    // (which -I leaves unread).
    return {QStringLiteral("-I"), QStringLiteral("-X"), QStringLiteral("utf8")};
}

QList<QPair<QString, QString>> environment(bool desktop)
{
    // The user's search path: the programs a script starts (the desktop's
    // opener) are the ones the user would start.
    const QString path = qEnvironmentVariable("PATH");
    // PATH is the one variable the child gets in every case: unset or empty, it falls back to the
    // three standard folders.
    QList<QPair<QString, QString>> out{
        {QStringLiteral("PATH"), path.isEmpty() ? QStringLiteral("/usr/local/bin:/usr/bin:/bin") : path}};
    QStringList passed{QStringLiteral("HOME"),          QStringLiteral("USER"),          QStringLiteral("LOGNAME"),
                       QStringLiteral("LANG"),          QStringLiteral("LANGUAGE"),      QStringLiteral("LC_ALL"),
                       QStringLiteral("LC_CTYPE"),      QStringLiteral("LC_MESSAGES"),   QStringLiteral("TZ"),
                       QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_CACHE_HOME"),
                       QStringLiteral("http_proxy"),    QStringLiteral("https_proxy"),   QStringLiteral("no_proxy"),
                       QStringLiteral("HTTP_PROXY"),    QStringLiteral("HTTPS_PROXY"),   QStringLiteral("NO_PROXY")};
    if (desktop)
        passed << QStringLiteral("DISPLAY") << QStringLiteral("XAUTHORITY") << QStringLiteral("WAYLAND_DISPLAY")
               << QStringLiteral("DBUS_SESSION_BUS_ADDRESS") << QStringLiteral("AT_SPI_BUS_ADDRESS")
               << QStringLiteral("XDG_RUNTIME_DIR") << QStringLiteral("XDG_SESSION_TYPE")
               << QStringLiteral("XDG_CURRENT_DESKTOP");
    passed += alsoPassed;
    for (const QString &name : std::as_const(passed)) {
        // A variable set to an empty text still passes; only an unset one is left out.
        if (qEnvironmentVariableIsSet(name.toLatin1().constData()))
            out.append({name, qEnvironmentVariable(name.toLatin1().constData())});
    }
    return out;
}

void apply(ProcessRequest &request, bool desktop)
{
    // Python takes its own options only before the script, `-c` or `-m`, and hands later ones to
    // the script: `-m venv` becomes `-I -X utf8 -m venv`.
    request.arguments = options() + request.arguments;
    request.inheritEnvironment = false;
    request.environment = environment(desktop) + request.environment;
}

} // namespace PythonIsolation
