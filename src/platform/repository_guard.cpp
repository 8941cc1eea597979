/*
 * Finds the git folders under the given roots and compares the hooks and program-running settings
 * in them before and after a command. take() runs first and stores hook names and "key=value"
 * strings by git folder; settle() walks the roots again afterwards, moves aside what the stored
 * sets lack and rewrites the configuration. Both must get the same roots, since the stored sets
 * are looked up by path. readOnlyPlaces() and checkable() use the same walk, gitFolders().
 * Settings are parsed with their line numbers because settle() cuts them out by line.
 */
#include "platform/repository_guard.h"

#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What one folder holds, as far as the search for repositories cares: its
// subfolders (links not followed) and whether it is a repository's own git
// folder, which holds HEAD, objects and refs. Read with one pass over its
// entries: the search looks at tens of thousands of folders before a
// command starts, and a stat of every entry would cost it most of its time.
struct FolderEntries
{
    std::vector<std::string> subfolders;
    bool gitFolder = false;
};

FolderEntries readFolder(const std::string &path)
{
    FolderEntries out;
    // O_NOFOLLOW refuses a path whose last part is a link, so a folder swapped for a link since it
    // was listed is not entered. A folder that cannot be opened gives an empty result.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return out;
    // Once this succeeds, dir owns fd and closedir() closes both; only on failure must fd be
    // closed by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    // Names are looked up relative to the open folder. The flag 0 follows links, so a HEAD that
    // links to a regular file counts as one, while a missing name or a dangling link gives false.
    const auto is = [fd](const char *name, mode_t type) {
        struct stat st;
        return ::fstatat(fd, name, &st, 0) == 0 && (st.st_mode & S_IFMT) == type;
    };
    bool head = false;
    bool objects = false;
    bool refs = false;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // git's own names are looked at whatever they are: HEAD may be a
        // link, and objects may lie elsewhere behind one.
        if (std::strcmp(name, "HEAD") == 0)
            head = is(name, S_IFREG);
        else if (std::strcmp(name, "objects") == 0)
            objects = is(name, S_IFDIR);
        else if (std::strcmp(name, "refs") == 0)
            refs = is(name, S_IFDIR);
        // readdir() usually supplies the type, which saves a stat. Some file systems answer
        // DT_UNKNOWN, and then the entry itself is asked, without following a link. Everything but
        // a folder may be called DT_REG here, because only DT_DIR is acted on.
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR)
            out.subfolders.emplace_back(name);
    }
    ::closedir(dir);
    // All three are needed: a folder with HEAD and refs but no objects is searched like an
    // ordinary one.
    out.gitFolder = head && objects && refs;
    return out;
}

// The configuration files of a git folder that git reads.
QStringList configFiles(const QString &git)
{
    return {git + QStringLiteral("/config"), git + QStringLiteral("/config.worktree")};
}

bool isBoolean(const QString &value)
{
    // The empty string is here because parse() gives an empty value to a key written without "=",
    // which git reads as true.
    static const QSet<QString> words{QString(), QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("yes"),
                                     QStringLiteral("no"),  QStringLiteral("on"),   QStringLiteral("off"),
                                     QStringLiteral("1"),   QStringLiteral("0")};
    return words.contains(value.trimmed().toLower());
}

// One setting of a configuration file and the lines it stands on.
struct Setting
{
    QString key; // lower case
    QString value;
    qsizetype firstLine = 0;
    qsizetype lastLine = 0;
    // The setting shares its first line with a section header ("[core] x = y").
    QString header;
};

// A value as git reads it: quotes removed, escapes applied, a comment
// outside quotes cut off, the ends trimmed.
QString valueOf(QStringView raw)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('"')) {
            // Quotes switch the state and are not copied. From "a;b" ; note the first semicolon is
            // kept, being inside quotes, the second ends the value, and trimming leaves a;b.
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            // The character after the backslash is consumed here, so an escaped quote is copied
            // and does not switch the quoted state.
            const QChar n = raw.at(++i);
            if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else if (n != QLatin1Char('\n'))
                out += n;
        } else if (!quoted && (c == QLatin1Char('#') || c == QLatin1Char(';'))) {
            break;
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

// The settings of a configuration file's text, in the order they stand.
QList<Setting> parse(const QStringList &lines)
{
    QList<Setting> out;
    // Carries over from line to line: a setting belongs to the last header read, and one before
    // any header is skipped.
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype first = i;
        QString text = lines.at(i);
        // A line ending in a backslash goes on in the next one.
        while (text.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            text.chop(1);
            text += lines.at(++i);
        }
        QStringView rest = QStringView(text).trimmed();
        QString header;
        if (rest.startsWith(QLatin1Char('['))) {
            const qsizetype close = rest.indexOf(QLatin1Char(']'));
            if (close < 0)
                continue;
            const QStringView inside = rest.mid(1, close - 1).trimmed();
            const qsizetype quote = inside.indexOf(QLatin1Char('"'));
            if (quote >= 0) {
                QString sub = inside.mid(quote + 1).toString();
                if (sub.endsWith(QLatin1Char('"')))
                    sub.chop(1);
                sub.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                sub.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                // Only the section name is lowered; git treats a quoted subsection as
                // case-sensitive. [Remote "Origin"] becomes remote.Origin.
                section = inside.left(quote).trimmed().toString().toLower() + QLatin1Char('.') + sub;
            } else {
                // "[section.subsection]": the old form, read in lower case.
                section = inside.toString().toLower();
            }
            // Kept so that settle() can put the header back when it removes a setting standing on
            // the same line.
            header = rest.left(close + 1).toString();
            rest = rest.mid(close + 1).trimmed();
        }
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('#')) || rest.startsWith(QLatin1Char(';')) || section.isEmpty())
            continue;
        qsizetype n = 0;
        while (n < rest.size() && (rest.at(n).isLetterOrNumber() || rest.at(n) == QLatin1Char('-')))
            ++n;
        if (n == 0)
            continue;
        // The line [core] Pager = less gives the key core.pager, the value less and the header
        // [core]. On a line of its own the header stays empty.
        Setting setting;
        setting.key = section + QLatin1Char('.') + rest.left(n).toString().toLower();
        const QStringView after = rest.mid(n).trimmed();
        setting.value = after.startsWith(QLatin1Char('=')) ? valueOf(after.mid(1)) : QString();
        setting.firstLine = first;
        setting.lastLine = i;
        setting.header = header;
        out.append(setting);
    }
    return out;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    // A configuration of megabytes is no one's; it is not read whole.
    if (file.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return {};
    // Text ending in a newline yields a last empty line, so joining the lines with newlines again
    // restores the same ending.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

QSet<QString> codeSettings(const QString &git)
{
    QSet<QString> out;
    for (const QString &path : configFiles(git)) {
        for (const Setting &s : parse(readLines(path))) {
            // Key and value are stored together, so a known key given a new value counts as a new
            // setting in settle().
            if (RepositoryGuard::runsCode(s.key, s.value))
                out.insert(s.key + QLatin1Char('=') + s.value);
        }
    }
    return out;
}

QSet<QString> hookNames(const QString &git)
{
    QSet<QString> out;
    // Hidden and system entries are asked for too, as Qt otherwise leaves out dot files and broken
    // links. Only names are kept, not contents: hook folders that already exist are covered by
    // readOnlyPlaces().
    const QFileInfoList entries = QDir(git + QStringLiteral("/hooks"))
                                      .entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // git runs a hook only by its own name; the examples it writes end in ".sample".
        if (!entry.fileName().endsWith(QStringLiteral(".sample")))
            out.insert(entry.fileName());
    }
    return out;
}

QString setAsideFolder(const QString &git, QString &made)
{
    // The caller's variable remembers the folder, so everything set aside from one git folder in
    // one run lands under the same time stamp. Nothing is created until something has to move.
    if (made.isEmpty()) {
        made = git + QStringLiteral("/zarvo-set-aside/")
               + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        QDir().mkpath(made);
    }
    return made;
}

} // namespace

namespace RepositoryGuard {

QStringList gitFolders(const QString &root, bool *complete)
{
    QStringList out;
    if (complete)
        *complete = true;
    // A root that does not exist has no canonical path; the list is then empty and the search
    // counts as complete.
    const QString start = QFileInfo(root).canonicalFilePath();
    if (start.isEmpty())
        return out;
    // Folders wait with their depth and are taken from the front, so shallow ones are read before
    // deep ones and the folder limit falls on the deepest. For a root with a submodule: root 0,
    // .git 1, .git/modules 2, .git/modules/lib 3.
    std::deque<std::pair<std::string, int>> queue;
    queue.emplace_back(QFile::encodeName(start).toStdString(), 0);
    int looked = 0;
    while (!queue.empty() && looked < searchFolders) {
        // Moved out before pop_front() destroys the element.
        auto [dir, depth] = std::move(queue.front());
        queue.pop_front();
        ++looked;
        FolderEntries entries = readFolder(dir);
        if (entries.gitFolder) {
            out.append(QFile::decodeName(QByteArray::fromStdString(dir)));
            // Submodules keep their repositories inside the outer one's.
            if (std::find(entries.subfolders.cbegin(), entries.subfolders.cend(), "modules") != entries.subfolders.cend()) {
                if (depth + 1 < searchDepth)
                    queue.emplace_back(dir + "/modules", depth + 1);
                else if (complete)
                    *complete = false;
            }
            // Nothing else inside a git folder is searched, which spares the many folders under
            // objects.
            continue;
        }
        // With a searchDepth of 48, depths 0 to 47 are read. A folder at 47 is still checked for
        // being a git folder, but any subfolders it has stay unseen and make the search
        // incomplete.
        if (depth + 1 >= searchDepth) {
            if (!entries.subfolders.empty() && complete)
                *complete = false;
            continue;
        }
        for (std::string &name : entries.subfolders)
            queue.emplace_back(dir + '/' + name, depth + 1);
    }
    // Folders still waiting mean that the limit on their number ended the loop.
    if (!queue.empty() && complete)
        *complete = false;
    return out;
}

bool checkable(const QString &root)
{
    bool complete = true;
    // Only the flag matters here; the list is dropped.
    gitFolders(root, &complete);
    return complete;
}

QStringList readOnlyPlaces(const QStringList &roots)
{
    QStringList out;
    for (const QString &root : roots) {
        for (const QString &git : gitFolders(root)) {
            QStringList places = configFiles(git);
            places.append(git + QStringLiteral("/hooks"));
            for (const QString &place : std::as_const(places)) {
                const QFileInfo info(place);
                // Places that do not exist are left out, and a place reached through two
                // overlapping roots is listed once.
                if (info.exists() && !info.isSymLink() && !out.contains(place))
                    out.append(place);
            }
        }
    }
    return out;
}

bool runsCode(const QString &key, const QString &value)
{
    const QString k = key.toLower();
    const QString section = k.section(QLatin1Char('.'), 0, 0);
    const QString name = k.section(QLatin1Char('.'), -1);
    // The section is the part before the first dot and the name the part after the last, so dots
    // inside a subsection do no harm. Two dots or more mean a subsection: diff.tex.command runs a
    // program, diff.command does not count.
    const bool hasSubsection = k.count(QLatin1Char('.')) >= 2;
    if (section == QLatin1String("core")) {
        if (name == QLatin1String("fsmonitor"))
            return !isBoolean(value); // true/false name git's own daemon
        return name == QLatin1String("hookspath") || name == QLatin1String("pager")
               || name == QLatin1String("sshcommand") || name == QLatin1String("editor")
               || name == QLatin1String("askpass") || name == QLatin1String("gitproxy");
    }
    // An alias for a git command, such as status, is harmless text to this check; a leading "!"
    // makes git pass the rest to a shell.
    if (section == QLatin1String("alias"))
        return value.trimmed().startsWith(QLatin1Char('!'));
    // The whole section counts, whatever the name. An included file can hold further settings, and
    // configFiles() does not list it.
    if (section == QLatin1String("filter") || section == QLatin1String("include")
        || section == QLatin1String("includeif"))
        return true;
    // pager.log = true only switches paging on; a value that is not a boolean names the program to
    // use.
    if (section == QLatin1String("pager"))
        return !isBoolean(value);
    if (section == QLatin1String("diff"))
        return name == QLatin1String("external") || (hasSubsection && (name == QLatin1String("textconv")
                                                                        || name == QLatin1String("command")));
    if (section == QLatin1String("merge"))
        return hasSubsection && name == QLatin1String("driver");
    if (section == QLatin1String("sequence"))
        return name == QLatin1String("editor");
    // The name is the last part, so this matches gpg.program as well as gpg.ssh.program.
    if (section == QLatin1String("gpg"))
        return name == QLatin1String("program");
    if (section == QLatin1String("credential"))
        return name == QLatin1String("helper");
    if (section == QLatin1String("uploadpack"))
        return name == QLatin1String("packobjectshook");
    if (section == QLatin1String("remote"))
        return name == QLatin1String("uploadpack") || name == QLatin1String("receivepack");
    if (section == QLatin1String("difftool") || section == QLatin1String("mergetool") || section == QLatin1String("man")
        || section == QLatin1String("browser"))
        return name == QLatin1String("cmd") || name == QLatin1String("path");
    if (section == QLatin1String("web"))
        return name == QLatin1String("browser");
    return false;
}

Snapshot take(const QStringList &roots)
{
    Snapshot snapshot;
    for (const QString &root : roots) {
        for (const QString &git : gitFolders(root)) {
            // A git folder gets an entry even when its sets are empty. Overlapping roots just
            // store the same folder again.
            snapshot.hooks.insert(git, hookNames(git));
            snapshot.settings.insert(git, codeSettings(git));
        }
    }
    return snapshot;
}

QStringList settle(const Snapshot &before, const QStringList &roots, bool *complete)
{
    QStringList said;
    if (complete)
        *complete = true;
    for (const QString &root : roots) {
        // gitFolders() sets its flag afresh on each call, so each root gets its own and the
        // caller's is only ever lowered. One incomplete root is enough to make the whole answer
        // false.
        bool whole = true;
        const QStringList found = gitFolders(root, &whole);
        if (!whole && complete)
            *complete = false;
        for (const QString &git : found) {
            QString aside;
            // A git folder the snapshot does not know gives an empty set, so every hook in a
            // repository made by the command counts as added. The settings below work the same
            // way.
            const QSet<QString> knownHooks = before.hooks.value(git);
            for (const QString &hook : hookNames(git)) {
                if (knownHooks.contains(hook))
                    continue;
                const QString from = git + QStringLiteral("/hooks/") + hook;
                const QString to = setAsideFolder(git, aside) + QStringLiteral("/hooks/") + hook;
                QDir().mkpath(QFileInfo(to).path());
                // If the rename fails, the hook is copied and the original removed; both must
                // succeed for it to count as moved.
                if (QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from))) {
                    said.append(QStringLiteral("hook %1 → %2").arg(from, to));
                } else {
                    // Kept nowhere else, it must still not run: it loses
                    // the right to run instead.
                    QFile::setPermissions(from, QFile::ReadOwner | QFile::WriteOwner);
                    said.append(QStringLiteral("hook %1 (could not be moved; no longer executable)").arg(from));
                }
            }
            const QSet<QString> knownSettings = before.settings.value(git);
            for (const QString &path : configFiles(git)) {
                QStringList lines = readLines(path);
                if (lines.isEmpty())
                    continue;
                QList<Setting> dropped;
                for (const Setting &s : parse(lines)) {
                    // With core.pager=less in the snapshot, core.pager=other is not found there
                    // and is dropped, while an unchanged line stays.
                    if (runsCode(s.key, s.value) && !knownSettings.contains(s.key + QLatin1Char('=') + s.value))
                        dropped.append(s);
                }
                if (dropped.isEmpty())
                    continue;
                const QString copy = setAsideFolder(git, aside) + QLatin1Char('/') + QFileInfo(path).fileName();
                // QFile::copy() does not overwrite, so an earlier file of that name has to go
                // first. The copy is made before any line is cut and holds the text as the command
                // left it.
                QFile::remove(copy);
                QFile::copy(path, copy);
                // From the last to the first, so earlier line numbers hold.
                for (auto it = dropped.crbegin(); it != dropped.crend(); ++it) {
                    // For [core] pager = x the line is removed and [core] put back in its place,
                    // so the settings below it keep their section.
                    lines.remove(it->firstLine, it->lastLine - it->firstLine + 1);
                    if (!it->header.isEmpty())
                        lines.insert(it->firstLine, it->header);
                    said.append(QStringLiteral("setting %1 = %2 in %3 (the file as it was: %4)")
                                    .arg(it->key, it->value, path, copy));
                }
                // Written through a temporary file that takes the place of the configuration at
                // commit(), so git does not meet a half-written one.
                QSaveFile out(path);
                if (!out.open(QIODevice::WriteOnly) || out.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0
                    || !out.commit()) {
                    // The file could not be written again: it goes aside whole.
                    QFile::remove(path);
                    said.append(QStringLiteral("%1 could not be rewritten and was removed (kept as %2)").arg(path, copy));
                }
            }
        }
    }
    // The log names how many, never what: a setting's value can hold anything.
    if (!said.isEmpty())
        zlog("Sandbox", QStringLiteral("set aside %1 hook(s) or setting(s) a command added to a repository").arg(said.size()));
    return said;
}

} // namespace RepositoryGuard
