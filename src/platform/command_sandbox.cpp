#include "platform/command_sandbox.h"

#include "platform/process_runner.h"
#include "platform/python_runtime_bootstrap.h"
#include "platform/repository_guard.h"
#include "platform/sandbox_network.h"
#include "platform/system_program.h"
#include "utils/log.h"
#include "utils/protected_paths.h"
#include "utils/startup_places.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A probe that has not answered by then counts as a sandbox that cannot start.
constexpr int kProbeLimitMs = 10'000;
// How far into the home the search for repositories goes, and how many
// folders it may look at: a command's start must not wait on a large home.
constexpr int kRepositoryDepth = 4;
constexpr int kRepositoryFolders = 4'000;

bool under(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The namespaces every command gets, over the whole file system: read-only
// with a fresh /dev for a confined command, as it is for a desktop program
// (its window and its devices).
QStringList namespaces(bool desktop, bool detached)
{
    QStringList args = desktop ? QStringList{QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/")}
                               : QStringList{QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                                             QStringLiteral("--dev"), QStringLiteral("/dev")};
    args << QStringLiteral("--unshare-pid") << QStringLiteral("--proc") << QStringLiteral("/proc")
         << QStringLiteral("--new-session");
    // A detached program's starter exits as soon as it has started bwrap.
    // Tied to it, the sandbox's outer half ended whenever bwrap was quicker
    // than that exit, and left the inside running where no stop could find it.
    if (!detached)
        args << QStringLiteral("--die-with-parent");
    // A window needs the display's shared memory and its sockets, which live
    // in these two.
    if (!desktop)
        args << QStringLiteral("--unshare-ipc") << QStringLiteral("--unshare-net");
    return args;
}

// A socket a bus address names by path ("unix:path=/tmp/dbus-x,guid=..."):
// outside the sandbox's network namespace it would still answer.
QStringList busSockets()
{
    QStringList out;
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}) {
        for (const QString &address : qEnvironmentVariable(name).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            for (const QString &part : address.section(QLatin1Char(':'), 1).split(QLatin1Char(','))) {
                if (part.startsWith(QStringLiteral("path=")))
                    out.append(part.mid(5));
            }
        }
    }
    return out;
}

// Sockets in the shared temporary folder: a session bus started without a
// runtime folder, the X display's, a terminal multiplexer's, an agent's. A
// socket answers by its path across network namespaces, so each is covered:
// one in the folder itself, or the whole folder one level down that holds
// one. A folder, not the socket in it, since a folder that goes away
// meanwhile is made again by bwrap in /tmp, while a socket whose folder went
// away would fail the command's start. Looked for within bounds.
QStringList temporarySockets()
{
    constexpr int kLooked = 2'000;
    const auto isSocket = [](const QString &path) {
        struct stat st{};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
    };
    QStringList out;
    int looked = 0;
    const QFileInfoList entries = QDir(QStringLiteral("/tmp")).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (++looked > kLooked)
            break;
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            const QFileInfoList inner =
                QDir(path).entryInfoList(QDir::System | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
            looked += int(inner.size());
            if (std::any_of(inner.cbegin(), inner.cend(), [&](const QFileInfo &i) { return isSocket(i.absoluteFilePath()); }))
                out.append(path);
        } else if (isSocket(path)) {
            out.append(path);
        }
    }
    return out;
}

// The desktop's places: the user's runtime folder (buses, Wayland, sound),
// the X sockets and the X cookie, and every socket in the temporary folder.
QStringList desktopPlaces()
{
    QStringList places{QStringLiteral("/run/user/%1").arg(::getuid()), QStringLiteral("/tmp/.X11-unix")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        places.append(runtime);
    const QString cookie = qEnvironmentVariable("XAUTHORITY");
    places.append(cookie.isEmpty() ? QDir::homePath() + QStringLiteral("/.Xauthority") : cookie);
    places += busSockets();
    places += temporarySockets();
    return places;
}

// The app's own cache (its screenshots among it): no command of the
// agent's needs it.
QString ownCache()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/zarvo");
}

// Each place hidden: a folder by an empty read-only one, anything else by an
// empty read-only file.
// exposedWritable: those bound here are taken off the list.
void hide(QStringList &args, const QStringList &places, const QStringList &exposed = {},
          QStringList *exposedWritable = nullptr)
{
    QStringList existing;
    for (const QString &p : places) {
        const QString c = canonical(p);
        if (!c.isEmpty() && !existing.contains(c))
            existing.append(c);
    }
    std::sort(existing.begin(), existing.end());
    QStringList outer;
    for (const QString &place : std::as_const(existing)) {
        if (std::none_of(outer.cbegin(), outer.cend(), [&](const QString &o) { return under(place, o); }))
            outer.append(place);
    }
    for (const QString &place : std::as_const(outer)) {
        if (QFileInfo(place).isDir()) {
            args << QStringLiteral("--tmpfs") << place;
            for (const QString &e : exposed) {
                if (under(e, place) && e != place)
                    args << QStringLiteral("--ro-bind") << e << e;
            }
            // Bound before the place turns read-only, which leaves the mounts
            // inside it as they are.
            if (exposedWritable) {
                for (const QString &e : std::as_const(*exposedWritable)) {
                    if (under(e, place) && e != place)
                        args << QStringLiteral("--bind") << e << e;
                }
                exposedWritable->removeIf([&](const QString &e) { return under(e, place) && e != place; });
            }
            args << QStringLiteral("--remount-ro") << place;
        } else {
            args << QStringLiteral("--ro-bind") << QStringLiteral("/dev/null") << place;
        }
    }
}

// The repositories' hook folders in the home (within bounds) and in the
// folder the command works in and above it.
QStringList hookFolders(const QString &workingDirectory)
{
    QStringList repositories;
    const auto addRepository = [&repositories](const QString &gitFolder) {
        if (QFileInfo(gitFolder).isDir() && !QFileInfo(gitFolder).isSymLink() && !repositories.contains(gitFolder))
            repositories.append(gitFolder);
    };
    for (QString dir = canonical(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
         !dir.isEmpty(); dir = dir == QLatin1String("/") ? QString() : QFileInfo(dir).path())
        addRepository(dir + QStringLiteral("/.git"));

    const QString home = canonical(QDir::homePath());
    if (!home.isEmpty() && home != QLatin1String("/")) {
        QList<QPair<QString, int>> queue{{home, 0}};
        int looked = 0;
        while (!queue.isEmpty() && looked < kRepositoryFolders) {
            const auto [dir, depth] = queue.takeFirst();
            ++looked;
            const QFileInfoList entries =
                QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
            for (const QFileInfo &entry : entries) {
                if (entry.fileName() == QLatin1String(".git"))
                    addRepository(entry.absoluteFilePath());
                else if (!entry.fileName().startsWith(QLatin1Char('.')) && depth + 1 < kRepositoryDepth)
                    queue.append({entry.absoluteFilePath(), depth + 1});
            }
        }
    }
    QStringList hooks;
    for (const QString &git : std::as_const(repositories)) {
        const QString folder = git + QStringLiteral("/hooks");
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
            hooks.append(folder);
    }
    return hooks;
}

// A desktop program the user drives writes where the user does, but the
// start-up places that exist and the repositories' hooks stay as they are.
void freezeStartupPlaces(QStringList &args, const QString &workingDirectory)
{
    QStringList places = StartupPlaces::places();
    places += hookFolders(workingDirectory);
    for (const QString &place : std::as_const(places)) {
        const QString c = canonical(place);
        if (c.isEmpty() || ProtectedPaths::isProtected(c))
            continue;
        args << QStringLiteral("--ro-bind") << c << c;
    }
}

// The user's cache folder: a command gets an empty one of its own.
QString cacheHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// Places a confined command never sees as they are: an empty folder of its
// own stands in for each.
QStringList privateFolders()
{
    QStringList out{QStringLiteral("/tmp"), QStringLiteral("/run")};
    const QString cache = canonical(cacheHome());
    if (!cache.isEmpty() && !out.contains(cache))
        out.append(cache);
    return out;
}

bool underAny(const QString &path, const QStringList &roots)
{
    return std::any_of(roots.cbegin(), roots.cend(), [&](const QString &r) { return under(path, r); });
}

// The X display's own socket and its cookie, as bwrap arguments: a local
// display only (":0", "unix:0"); one over the network is not given.
QStringList displayArguments()
{
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch m = local.match(qEnvironmentVariable("DISPLAY"));
    if (!m.hasMatch()) {
        zlog("Sandbox", QStringLiteral("no local X display to give: ") + qEnvironmentVariable("DISPLAY"));
        return {};
    }
    QStringList args;
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + m.captured(1);
    if (QFileInfo::exists(socket))
        args << QStringLiteral("--ro-bind") << socket << socket;
    const QString env = qEnvironmentVariable("XAUTHORITY");
    const QString cookie = canonical(env.isEmpty() ? QDir::homePath() + QStringLiteral("/.Xauthority") : env);
    if (!cookie.isEmpty() && !ProtectedPaths::isProtected(cookie))
        args << QStringLiteral("--ro-bind") << cookie << (env.isEmpty() ? cookie : env);
    return args;
}

} // namespace

const CommandSandbox &CommandSandbox::system()
{
    static const BubblewrapSandbox sandbox;
    return sandbox;
}

const QStringList &CommandSandbox::desktopEnvironment()
{
    static const QStringList names{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("AT_SPI_BUS_ADDRESS"),
                                   QStringLiteral("DISPLAY"),                  QStringLiteral("WAYLAND_DISPLAY"),
                                   QStringLiteral("XAUTHORITY"),               QStringLiteral("XDG_RUNTIME_DIR")};
    return names;
}

BubblewrapSandbox::BubblewrapSandbox(QString program, QString slirp)
    : _program(std::move(program))
    , _slirp(std::move(slirp))
{
}

bool BubblewrapSandbox::available() const
{
    if (_probed >= 0)
        return _probed == 1;
    _probed = 0;
    if (!QFileInfo(_program).isExecutable()) {
        zlog("Sandbox", QStringLiteral("bwrap not found at %1: commands run without the sandbox").arg(_program));
        return false;
    }
    if (SystemProgram::trusted(_program).isEmpty()) {
        zlog("Sandbox", QStringLiteral("bwrap at %1 could be replaced by the user; refused: commands run without "
                                       "the sandbox").arg(_program));
        return false;
    }
    // The same namespaces a real command gets: without user namespaces (or
    // the right to mount) bwrap refuses here, once, instead of on every command.
    QProcess probe;
    probe.setProgram(_program);
    QStringList args = namespaces(false, false);
    args << QStringLiteral("--tmpfs") << QStringLiteral("/sys") << QStringLiteral("--") << QStringLiteral("/bin/true");
    probe.setArguments(args);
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

bool BubblewrapSandbox::hasNetwork() const
{
    if (_network < 0) {
        const bool trusted = !SystemProgram::trusted(_slirp).isEmpty();
        const bool tun = ::access("/dev/net/tun", R_OK | W_OK) == 0;
        _network = trusted && tun ? 1 : 0;
        if (!_network) {
            _networkProblem = QString::fromUtf8(trusted ? QT_TRANSLATE_NOOP("SandboxNetwork", "this machine has no network device for it")
                                                        : QT_TRANSLATE_NOOP("SandboxNetwork", "no trusted network stack is installed"));
            zlog("Sandbox", QStringLiteral("Network: none — ") + _networkProblem
                                + (trusted ? QStringLiteral(" (/dev/net/tun)") : QStringLiteral(" (") + _slirp + QLatin1Char(')')));
        }
    }
    // A stack that did not come up for the last command counts as none
    // until one does.
    return _network == 1 && SandboxNetwork::lastProblem().isEmpty();
}

QString BubblewrapSandbox::networkProblem() const
{
    if (hasNetwork())
        return {};
    return _network == 1 ? SandboxNetwork::lastProblem() : _networkProblem;
}

QCoro::Task<> BubblewrapSandbox::checkNetwork() const
{
    if (_networkChecked || !available() || !hasNetwork())
        co_return;
    _networkChecked = true;
    // One command that does nothing, with the network every command gets:
    // a stack that cannot come up on this machine says so before the first
    // card, not in its output.
    ProcessRunner runner;
    runner.setSandbox(this);
    co_await runner.run(ProcessRequest{.program = QStringLiteral("/bin/true"),
                                       .timeoutMs = SandboxNetwork::readyLimitMs + 10'000});
}

QStringList BubblewrapSandbox::mountArguments(bool desktop, const QStringList &writable, bool detached,
                                              const QString &workingDirectory) const
{
    ProcessRequest request;
    request.workingDirectory = workingDirectory;
    request.desktopAccess = desktop;
    request.detached = detached;
    request.writable = writable;
    return mountArguments(request);
}

QStringList BubblewrapSandbox::mountArguments(const ProcessRequest &request) const
{
    const bool desktop = request.desktopAccess;
    const QStringList &writable = request.writable;
    const QString &workingDirectory = request.workingDirectory;
    QStringList args = namespaces(desktop, request.detached);
    QStringList places;
    for (const QString &root : ProtectedPaths::roots()) {
        if (root == QLatin1String("/proc"))
            continue; // replaced by the sandbox's own
        const QString c = canonical(root);
        if (c.isEmpty() || c != root)
            continue; // a link: its target is in the list too
        places.append(c);
    }
    // The scripts' own Python lives among our data; it is put back, read-only,
    // so the script tools can still run.
    QStringList exposed;
    const QString python = canonical(PythonRuntimeBootstrap::_runtimeDir());
    if (!python.isEmpty())
        exposed.append(python);

    if (desktop) {
        hide(args, {ownCache()});
        freezeStartupPlaces(args, workingDirectory);
        hide(args, places, exposed);
        return args;
    }

    // Everything is read-only already; what may be written is bound over it.
    const QStringList own = privateFolders();
    for (const QString &folder : own)
        args << QStringLiteral("--tmpfs") << folder;
    QStringList granted;
    for (const QString &path : writable) {
        const QString c = canonical(path);
        if (c.isEmpty() || c == QLatin1String("/") || ProtectedPaths::isProtected(c) || granted.contains(c))
            continue;
        granted.append(c);
        args << QStringLiteral("--bind") << c << c;
    }
    for (const QString &place : RepositoryGuard::readOnlyPlaces(granted))
        args << QStringLiteral("--ro-bind") << place << place;
    // The app's own folders for this child: written where they are, even
    // inside a hidden place, which keeps the rest of it hidden.
    QStringList ownData;
    for (const QString &path : request.ownWritable) {
        const QString c = canonical(path);
        if (!c.isEmpty() && c != QLatin1String("/") && !ownData.contains(c))
            ownData.append(c);
    }
    // Files that lie where the child sees an empty folder, shown read-only.
    for (const QString &path : request.readable) {
        const QString c = canonical(path);
        if (!c.isEmpty() && QFileInfo(c).isFile() && !ProtectedPaths::isProtected(c) && underAny(c, own))
            args << QStringLiteral("--ro-bind") << c << c;
    }
    // A place inside the private folders is gone already, unless a granted
    // path brought it back.
    const auto reachable = [&](const QStringList &list) {
        QStringList out;
        for (const QString &p : list) {
            const QString c = canonical(p);
            if (c.isEmpty() || !underAny(c, own) || underAny(c, granted))
                out.append(p);
        }
        return out;
    };
    hide(args, reachable(desktopPlaces()));
    hide(args, reachable(places), exposed, &ownData);
    // Those in no hidden place (or in one the private folders hid already).
    for (const QString &c : std::as_const(ownData))
        args << QStringLiteral("--bind") << c << c;
    if (request.displayAccess)
        args += displayArguments();
    return args;
}

QStringList BubblewrapSandbox::resolverArguments() const
{
    QFile file(hostResolverFile);
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList kept;
    bool loopback = false;
    for (const QString &line : lines) {
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (words.size() >= 2 && words.first() == QLatin1String("nameserver")) {
            const QHostAddress address(words.at(1));
            if (address.isLoopback())
                loopback = true;
            continue;
        }
        kept.append(line);
    }
    if (!loopback)
        return {};
    // The host's resolver answers on its own loopback, which is not the
    // sandbox's: the command asks the stack's, which forwards to the host's.
    QStringList generated{QStringLiteral("# Made by Zarvo for its sandbox: the stack's resolver stands in for this "
                                         "machine's own."),
                          QStringLiteral("nameserver ") + SandboxNetwork::kResolver};
    generated += kept;
    const QByteArray content = generated.join(QLatin1Char('\n')).trimmed().toUtf8() + '\n';
    const QString folder = ownCache() + QStringLiteral("/sandbox");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = folder + QStringLiteral("/resolv.conf");
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly) || current.readAll() != content) {
        current.close();
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) < 0 || !out.commit())
            return {};
    }
    // Bound where the host's file really is: /etc/resolv.conf is often a
    // link into /run, which the command sees empty.
    const QString target = canonical(hostResolverFile);
    return {QStringLiteral("--ro-bind"), path, target.isEmpty() ? hostResolverFile : target};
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

bool BubblewrapSandbox::failedBeforeCommand(const ProcessOutcome &outcome) const
{
    // bwrap sets up the namespace's loopback before the command exists; on a
    // kernel busy creating and tearing down network namespaces that request
    // can fail for a moment ("loopback: Failed RTM_NEWADDR: No child
    // processes").
    const bool failed = outcome.finished() && outcome.exitCode == 1 && outcome.stdoutText.isEmpty()
                        && outcome.stderrText.startsWith(QStringLiteral("bwrap: loopback: "));
    if (failed)
        zlog("Sandbox", QStringLiteral("the sandbox's network namespace failed to set up: ")
                            + outcome.stderrText.trimmed().left(120));
    return failed;
}

ProcessRequest BubblewrapSandbox::wrap(ProcessRequest request) const
{
    request.unsetEnvironment += secretEnvironment();
    if (!available())
        return request;
    const bool desktop = request.desktopAccess;
    QStringList args = mountArguments(request);
    if (!desktop) {
        for (const QString &name : desktopEnvironment()) {
            const bool display = name == QLatin1String("DISPLAY") || name == QLatin1String("XAUTHORITY");
            if (!(request.displayAccess && display))
                request.unsetEnvironment.append(name);
        }
        if (hasNetwork() || !request.loopback.isEmpty()) {
            // Without a stack of its own the command still reaches the
            // loopback ports it was given, and nothing else.
            const std::shared_ptr<SandboxNetwork> network
                = SandboxNetwork::create(hasNetwork() ? _slirp : QString(), request.loopback);
            args += network->bwrapArguments();
            if (hasNetwork())
                args += resolverArguments();
            request.companion = network;
        }
    }
    args << QStringLiteral("--") << request.program;
    args += request.arguments;
    request.program = _program;
    request.arguments = args;
    return request;
}
