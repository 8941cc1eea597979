#include "platform/desktop_programs.h"

#include "platform/system_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

// Programs that run what their arguments name: an entry that starts one of
// them says nothing about what this call would start.
bool isLauncher(const QString &name)
{
    static const QSet<QString> names{
        QStringLiteral("env"),  QStringLiteral("sh"),    QStringLiteral("bash"),   QStringLiteral("dash"),
        QStringLiteral("zsh"),  QStringLiteral("fish"),  QStringLiteral("ksh"),    QStringLiteral("perl"),
        QStringLiteral("ruby"), QStringLiteral("node"),  QStringLiteral("nodejs"), QStringLiteral("java"),
        QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("xdg-open"), QStringLiteral("gio"),
        QStringLiteral("exo-open"), QStringLiteral("kioclient5"), QStringLiteral("pkexec"), QStringLiteral("sudo"),
    };
    static const QRegularExpression interpreter(QStringLiteral("^(python|pypy|lua|php|tclsh|wish)[0-9.]*$"));
    return names.contains(name) || interpreter.match(name).hasMatch();
}

QStringList applicationFolders()
{
    QStringList roots = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (roots.isEmpty())
        roots = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QStringList out;
    for (const QString &root : std::as_const(roots)) {
        const QString folder = QDir::cleanPath(root) + QStringLiteral("/applications");
        // The system's folders only: one the user can write is where a
        // planted entry would go.
        if (QFileInfo(folder).isDir() && SystemProgram::ownedByRootAlone(folder) && !out.contains(folder))
            out.append(folder);
    }
    return out;
}

// The program an Exec or TryExec value starts: its first word, past `env`
// and its NAME=value settings.
QString programOf(const QString &value)
{
    QStringList words;
    static const QRegularExpression word(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
    for (auto it = word.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append(m.captured(1).isNull() ? m.captured(2) : m.captured(1));
    }
    qsizetype i = 0;
    if (i < words.size() && QFileInfo(words.at(i)).fileName() == QLatin1String("env")) {
        ++i;
        while (i < words.size() && (words.at(i).contains(QLatin1Char('=')) || words.at(i).startsWith(QLatin1Char('-'))))
            ++i;
    }
    return i < words.size() ? words.at(i) : QString();
}

} // namespace

namespace DesktopPrograms {

bool isInstalled(const QString &programPath)
{
    const QString program = QFileInfo(programPath).canonicalFilePath();
    if (program.isEmpty() || !SystemProgram::ownedByRootAlone(program) || isLauncher(QFileInfo(program).fileName())
        || isLauncher(QFileInfo(programPath).fileName()))
        return false;
    // The main group of one entry: the programs it starts, and whether it
    // starts them in a terminal (a terminal program run with the display
    // runs whatever it is told to, as vim's `-c "!…"` does).
    struct Entry
    {
        QStringList programs;
        bool terminal = false;
    };
    const auto startsIt = [&program](const Entry &entry) {
        if (entry.terminal)
            return false;
        for (const QString &named : entry.programs) {
            if (named.isEmpty() || isLauncher(QFileInfo(named).fileName()))
                continue;
            const QString found = QFileInfo(named).isAbsolute() ? named : QStandardPaths::findExecutable(named);
            if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == program)
                return true;
        }
        return false;
    };
    for (const QString &folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly))
                continue;
            Entry entry;
            bool main = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    main = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                if (!main)
                    continue;
                if (line.startsWith(QStringLiteral("Exec=")) || line.startsWith(QStringLiteral("TryExec=")))
                    entry.programs.append(programOf(line.section(QLatin1Char('='), 1)));
                else if (line.startsWith(QStringLiteral("Terminal=")))
                    entry.terminal = line.section(QLatin1Char('='), 1).trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
            }
            if (startsIt(entry))
                return true;
        }
    }
    return false;
}

bool isDocumentOrAddress(const QString &argument)
{
    // An option changes what the program does; only what it opens may pass.
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
        return false;
    const QUrl url(argument, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return true;
    const QFileInfo file(argument);
    return file.isAbsolute() && file.isFile();
}

bool mayShowWindow(const QString &programPath, const QStringList &arguments)
{
    return std::all_of(arguments.cbegin(), arguments.cend(), isDocumentOrAddress) && isInstalled(programPath);
}

} // namespace DesktopPrograms
