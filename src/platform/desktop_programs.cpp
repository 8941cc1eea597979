#include "platform/desktop_programs.h"

#include "platform/system_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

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
    for (const QString &folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile entry(it.next());
            if (entry.size() > 256 * 1024 || !entry.open(QIODevice::ReadOnly))
                continue;
            bool main = false;
            while (!entry.atEnd()) {
                const QString line = QString::fromUtf8(entry.readLine()).trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    main = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                if (!main || !(line.startsWith(QStringLiteral("Exec=")) || line.startsWith(QStringLiteral("TryExec="))))
                    continue;
                const QString named = programOf(line.section(QLatin1Char('='), 1));
                if (named.isEmpty() || isLauncher(QFileInfo(named).fileName()))
                    continue;
                const QString found = QFileInfo(named).isAbsolute() ? named : QStandardPaths::findExecutable(named);
                if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == program)
                    return true;
            }
        }
    }
    return false;
}

} // namespace DesktopPrograms
