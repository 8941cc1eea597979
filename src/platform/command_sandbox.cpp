#include "platform/command_sandbox.h"

#include "platform/process_runner.h"
#include "platform/python_runtime_bootstrap.h"
#include "utils/log.h"
#include "utils/protected_paths.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A probe that has not answered by then counts as a sandbox that cannot start.
constexpr int kProbeLimitMs = 10'000;

bool under(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

const CommandSandbox &CommandSandbox::system()
{
    static const BubblewrapSandbox sandbox;
    return sandbox;
}

BubblewrapSandbox::BubblewrapSandbox(QString program)
    : _program(program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("bwrap")) : std::move(program))
{
}

bool BubblewrapSandbox::available() const
{
    if (_probed >= 0)
        return _probed == 1;
    _probed = 0;
    if (_program.isEmpty()) {
        zlog("Sandbox", QStringLiteral("bwrap not found: commands run without the sandbox"));
        return false;
    }
    // The same namespaces a real command gets: without user namespaces (or
    // the right to mount) bwrap refuses here, once, instead of on every command.
    QProcess probe;
    probe.setProgram(_program);
    probe.setArguments(QStringList{QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/"),
                                   QStringLiteral("--unshare-pid"), QStringLiteral("--proc"), QStringLiteral("/proc"),
                                   QStringLiteral("--tmpfs"), QStringLiteral("/sys"), QStringLiteral("--"),
                                   QStringLiteral("/bin/true")});
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.start();
    const bool ran = probe.waitForFinished(kProbeLimitMs);
    if (!ran)
        probe.kill();
    _probed = ran && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 ? 1 : 0;
    zlog("Sandbox", _probed ? QStringLiteral("bwrap answers: commands run in the sandbox")
                            : QStringLiteral("bwrap cannot start here: commands run without the sandbox: ")
                                  + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
    return _probed == 1;
}

QStringList BubblewrapSandbox::mountArguments() const
{
    QStringList args{QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/"),
                     QStringLiteral("--unshare-pid"), QStringLiteral("--proc"), QStringLiteral("/proc")};
    // Canonical places that exist, outermost first: a place inside one that
    // is already covered needs (and could get) no mount of its own.
    QStringList places;
    for (const QString &root : ProtectedPaths::roots()) {
        if (root == QLatin1String("/proc"))
            continue; // replaced by the sandbox's own
        const QFileInfo info(root);
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || canonical != root)
            continue; // a link: its target is in the list too
        places.append(canonical);
    }
    std::sort(places.begin(), places.end());
    QStringList outer;
    for (const QString &place : std::as_const(places)) {
        if (std::none_of(outer.cbegin(), outer.cend(), [&](const QString &o) { return under(place, o); }))
            outer.append(place);
    }
    // The scripts' own Python lives among our data; it is put back, read-only,
    // so the script tools can still run.
    QStringList exposed;
    const QString python = QFileInfo(PythonRuntimeBootstrap::_runtimeDir()).canonicalFilePath();
    if (!python.isEmpty())
        exposed.append(python);
    for (const QString &place : std::as_const(outer)) {
        if (QFileInfo(place).isDir()) {
            args << QStringLiteral("--tmpfs") << place;
            for (const QString &e : std::as_const(exposed)) {
                if (under(e, place) && e != place)
                    args << QStringLiteral("--ro-bind") << e << e;
            }
            args << QStringLiteral("--remount-ro") << place;
        } else
            args << QStringLiteral("--ro-bind") << QStringLiteral("/dev/null") << place;
    }
    return args;
}

QStringList CommandSandbox::secretEnvironment()
{
    // The app's own secrets (a client secret, a token) are no business of a
    // command the agent runs for the user.
    static const QRegularExpression secretish(QStringLiteral("SECRET|TOKEN|PASSWORD|PASSPHRASE|KEY"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        if (name.startsWith(QStringLiteral("ZARVO_")) && secretish.match(name).hasMatch())
            names.append(name);
    }
    return names;
}

ProcessRequest BubblewrapSandbox::wrap(ProcessRequest request) const
{
    request.unsetEnvironment += secretEnvironment();
    if (!available())
        return request;
    QStringList args = mountArguments();
    args << QStringLiteral("--") << request.program;
    args += request.arguments;
    request.program = _program;
    request.arguments = args;
    return request;
}
