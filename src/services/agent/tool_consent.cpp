#include "services/agent/tool_consent.h"

#include "services/agent/local_agent_runtime.h"
#include "services/agent/tools/outside_program.h"
#include "services/agent/tools/process_start_tool.h"
#include "platform/desktop_programs.h"
#include "platform/repository_guard.h"
#include "utils/startup_places.h"
#include "utils/working_folder.h"
#include "services/ai/model_text.h"
#include "utils/protected_paths.h"
#include "utils/redaction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>

namespace {

// English source; the Korean comes from the translation files.
struct Label
{
    const char *en;
};

bool absent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// The arguments a card lists first, in this order; the rest follow by name.
const QStringList &leadingKeys()
{
    static const QStringList keys{
        QStringLiteral("command"),   QStringLiteral("target"),        QStringLiteral("arguments"),
        QStringLiteral("op"),        QStringLiteral("path"),          QStringLiteral("source"),
        QStringLiteral("destination"), QStringLiteral("recipient"),   QStringLiteral("filePath"),
        QStringLiteral("workspacePath"), QStringLiteral("workingDirectory"), QStringLiteral("titleContains"),
        QStringLiteral("prompt"),    QStringLiteral("message"),       QStringLiteral("text"),
        QStringLiteral("specialKey"), QStringLiteral("content"),
    };
    return keys;
}

QString labelOf(const QString &key, AppLocale locale)
{
    static const QHash<QString, Label> labels{
        {QStringLiteral("command"), {QT_TRANSLATE_NOOP("ToolConsent", "Command")}},
        {QStringLiteral("workingDirectory"), {QT_TRANSLATE_NOOP("ToolConsent", "Folder")}},
        {QStringLiteral("workspacePath"), {QT_TRANSLATE_NOOP("ToolConsent", "Folder")}},
        {QStringLiteral("target"), {QT_TRANSLATE_NOOP("ToolConsent", "Program")}},
        {QStringLiteral("arguments"), {QT_TRANSLATE_NOOP("ToolConsent", "Arguments")}},
        {QStringLiteral("path"), {QT_TRANSLATE_NOOP("ToolConsent", "Path")}},
        {QStringLiteral("content"), {QT_TRANSLATE_NOOP("ToolConsent", "Content")}},
        {QStringLiteral("append"), {QT_TRANSLATE_NOOP("ToolConsent", "Append")}},
        {QStringLiteral("source"), {QT_TRANSLATE_NOOP("ToolConsent", "Source")}},
        {QStringLiteral("destination"), {QT_TRANSLATE_NOOP("ToolConsent", "Destination")}},
        {QStringLiteral("text"), {QT_TRANSLATE_NOOP("ToolConsent", "Text")}},
        {QStringLiteral("specialKey"), {QT_TRANSLATE_NOOP("ToolConsent", "Key")}},
        {QStringLiteral("button"), {QT_TRANSLATE_NOOP("ToolConsent", "Button")}},
        {QStringLiteral("titleContains"), {QT_TRANSLATE_NOOP("ToolConsent", "Window title")}},
        {QStringLiteral("recipient"), {QT_TRANSLATE_NOOP("ToolConsent", "Recipient")}},
        {QStringLiteral("message"), {QT_TRANSLATE_NOOP("ToolConsent", "Message")}},
        {QStringLiteral("filePath"), {QT_TRANSLATE_NOOP("ToolConsent", "File")}},
        {QStringLiteral("prompt"), {QT_TRANSLATE_NOOP("ToolConsent", "Prompt")}},
        {QStringLiteral("op"), {QT_TRANSLATE_NOOP("ToolConsent", "Operation")}},
    };
    const auto it = labels.constFind(key);
    return it == labels.constEnd() ? key : S{locale}.tx("ToolConsent", it->en);
}

// Arguments whose text is the user's or the model's prose: the log gives
// their length only.
bool isProse(const QString &key)
{
    static const QSet<QString> keys{QStringLiteral("content"), QStringLiteral("text"), QStringLiteral("message"),
                                    QStringLiteral("prompt"),  QStringLiteral("paragraphs"), QStringLiteral("rows"),
                                    QStringLiteral("cells"),   QStringLiteral("heading"), QStringLiteral("query")};
    return keys.contains(key);
}

QStringList orderedKeys(const QJsonObject &args)
{
    QStringList keys;
    for (const QString &k : leadingKeys()) {
        if (args.contains(k))
            keys.append(k);
    }
    QStringList rest = args.keys();
    rest.sort();
    for (const QString &k : rest) {
        // Flags the runtime adds for itself are no part of what the user is asked.
        if (!keys.contains(k) && !k.startsWith(QStringLiteral("__")))
            keys.append(k);
    }
    return keys;
}

QString stringArg(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A program target is a path when it names a folder or the home folder;
// "firefox" or "notepad" is a program name the system looks up.
bool looksLikePath(const QString &s)
{
    if (s.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return true;
    return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\')) || s.startsWith(QLatin1Char('~'));
}

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ⏎ "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    text.replace(QLatin1Char('\r'), QStringLiteral(" ⏎ "));
    return text;
}

} // namespace

namespace ToolConsent {

QString declinedText(AppLocale locale)
{
    return S{locale}.tx("ToolConsent", "The user declined this step; it did not run.");
}

QString timedOutText(AppLocale locale)
{
    return S{locale}.tx("ToolConsent", "No answer in 2 minutes; it did not run.");
}

const QList<PathArgument> &pathArguments()
{
    using A = PathArgument::Access;
    static const QList<PathArgument> table{
        {QStringLiteral("file_list"), QStringLiteral("path"), A::read},
        {QStringLiteral("file_read"), QStringLiteral("path"), A::read},
        {QStringLiteral("file_search"), QStringLiteral("directory"), A::read},
        {QStringLiteral("file_write"), QStringLiteral("path"), A::write},
        {QStringLiteral("file_copy"), QStringLiteral("source"), A::read},
        {QStringLiteral("file_copy"), QStringLiteral("destination"), A::write},
        {QStringLiteral("screenshot"), QStringLiteral("savePath"), A::write},
        {QStringLiteral("terminal_exec"), QStringLiteral("workingDirectory"), A::folder},
        {QStringLiteral("process_start"), QStringLiteral("target"), A::open},
        {QStringLiteral("kakao_send"), QStringLiteral("filePath"), A::read},
        {QStringLiteral("cursor_dispatch"), QStringLiteral("workspacePath"), A::folder},
        {QStringLiteral("claude_code_dispatch"), QStringLiteral("workspacePath"), A::folder},
        {QStringLiteral("office_control"), QStringLiteral("path"), A::write},
    };
    return table;
}

namespace {

// An argument no table row names but whose name says it holds a path
// ("outputPath", "saveFile", "targetDir"): a tool that grows one later must
// not write through it unasked.
bool namesAPath(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("(path|file|dir|directory|folder|dest|destination|output)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(key).hasMatch();
}

struct NamedPath
{
    QString path;
    PathArgument::Access access;
};

QList<NamedPath> namedPaths(const QString &tool, const QJsonObject &args)
{
    QList<NamedPath> out;
    QSet<QString> listed;
    for (const PathArgument &row : pathArguments()) {
        if (row.tool != tool)
            continue;
        listed.insert(row.key);
        const QJsonValue v = args.value(row.key);
        if (!v.isString() || v.toString().trimmed().isEmpty())
            continue;
        // A program's name ("firefox") is looked up, not a place.
        if (row.access == PathArgument::Access::open && !looksLikePath(v.toString()))
            continue;
        out.append({v.toString(), row.access});
    }
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        if (listed.contains(it.key()) || !namesAPath(it.key()) || !it.value().isString()
            || it.value().toString().trimmed().isEmpty())
            continue;
        out.append({it.value().toString(), PathArgument::Access::write});
    }
    if (tool == QLatin1String("process_start")) {
        // A program's arguments may name what it opens or writes.
        for (const QJsonValue &a : args.value(QStringLiteral("arguments")).toArray()) {
            if (a.isString() && looksLikePath(a.toString()))
                out.append({a.toString(), PathArgument::Access::open});
        }
    }
    return out;
}

} // namespace

bool isReadOnly(const QString &tool, const QJsonObject &args)
{
    static const QSet<QString> reads{QStringLiteral("file_list"), QStringLiteral("file_search"),
                                     QStringLiteral("file_read"), QStringLiteral("screenshot"),
                                     QStringLiteral("get_credential")};
    // Any argument that names a place to write makes the call a write, on a
    // tool that otherwise only looks (a screenshot saved over ~/.bashrc).
    for (const NamedPath &p : namedPaths(tool, args)) {
        if (p.access != PathArgument::Access::read)
            return false;
    }
    if (reads.contains(tool))
        return true;
    if (tool == QLatin1String("desktop_control")) {
        const QJsonValue op = args.value(QStringLiteral("op"));
        return absent(op) || op == QJsonValue(QStringLiteral("perceive"));
    }
    return false;
}

QStringList pathsOf(const QString &tool, const QJsonObject &args)
{
    QStringList out;
    for (const NamedPath &p : namedPaths(tool, args))
        out.append(p.path);
    return out;
}

QString protectedPathIn(const QString &tool, const QJsonObject &args, const QString &base)
{
    for (const QString &p : pathsOf(tool, args)) {
        if (ProtectedPaths::isProtected(p, base))
            return p;
    }
    return {};
}

QString refusalText(const QString &path, AppLocale locale)
{
    return S{locale}.tx("ToolConsent", "⛔ A protected place; the agent may not touch it (Zarvo's data and keys, "
                                       "~/.ssh, ~/.gnupg, keyrings, browser profiles, cloud and developer tool "
                                       "credentials, /proc, /sys): ")
           + path;
}

QString titleOf(const QString &tool, AppLocale locale)
{
    static const QHash<QString, Label> titles{
        {QStringLiteral("terminal_exec"), {QT_TRANSLATE_NOOP("ToolConsent", "Run this command?")}},
        {QStringLiteral("process_start"), {QT_TRANSLATE_NOOP("ToolConsent", "Start this program?")}},
        {QStringLiteral("file_write"), {QT_TRANSLATE_NOOP("ToolConsent", "Write this file?")}},
        {QStringLiteral("file_copy"), {QT_TRANSLATE_NOOP("ToolConsent", "Copy this file?")}},
        {QStringLiteral("keyboard_type"), {QT_TRANSLATE_NOOP("ToolConsent", "Type this?")}},
        {QStringLiteral("mouse_click"), {QT_TRANSLATE_NOOP("ToolConsent", "Click here?")}},
        {QStringLiteral("window_focus"), {QT_TRANSLATE_NOOP("ToolConsent", "Switch to this window?")}},
        {QStringLiteral("desktop_control"), {QT_TRANSLATE_NOOP("ToolConsent", "Operate this app?")}},
        {QStringLiteral("office_control"), {QT_TRANSLATE_NOOP("ToolConsent", "Write or open this document?")}},
        {QStringLiteral("kakao_send"), {QT_TRANSLATE_NOOP("ToolConsent", "Send on KakaoTalk?")}},
        {QStringLiteral("cursor_dispatch"), {QT_TRANSLATE_NOOP("ToolConsent", "Send this job to Cursor?")}},
        {QStringLiteral("claude_code_dispatch"), {QT_TRANSLATE_NOOP("ToolConsent", "Run Claude Code here?")}},
        {QStringLiteral("send_email"), {QT_TRANSLATE_NOOP("ToolConsent", "Send this mail?")}},
    };
    const auto it = titles.constFind(tool);
    if (it != titles.constEnd())
        return S{locale}.tx("ToolConsent", it->en);
    return S{locale}.tx("ToolConsent", "Run this step?") + QStringLiteral(" (") + tool + QLatin1Char(')');
}

namespace {

// An argument as a shell would read it back: in double quotes, with the
// quote and the backslash escaped, so that "-c" "rm -rf ~/x" cannot pass for
// one harmless word.
QString quoted(const QString &argument)
{
    QString out = argument;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Lines as a file holds them: a final line feed ends the last line and
// opens none.
qsizetype lineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return text.count(QLatin1Char('\n')) + (text.endsWith(QLatin1Char('\n')) ? 0 : 1);
}

QString quotedArguments(const QJsonValue &value)
{
    QStringList items;
    for (const QJsonValue &item : value.toArray())
        items.append(quoted(LocalAgentRuntime::textForm(item)));
    return items.join(QLatin1Char(' '));
}

// A warning line more on the card; any warning withholds the run-wide allowance.
void addWarning(ApprovalRequest &request, const QString &line)
{
    request.warning = request.warning.isEmpty() ? line : request.warning + QLatin1Char('\n') + line;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What a copy's source holds as the card is shown: its bytes' hash, or for
// a file too big to read at once, what changes with every write to it.
QString sourceIdentity(const QString &resolved)
{
    constexpr qint64 kHashedUpTo = 64 * 1024 * 1024;
    QFile file(resolved);
    const QFileInfo info(resolved);
    if (info.size() <= kHashedUpTo && file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return QString::fromLatin1(hash.result().toHex());
    }
    return QStringLiteral("%1:%2:%3").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.metadataChangeTime().toMSecsSinceEpoch());
}

// What an allowance for the rest of the run covers: the exact command line
// in its folder, the exact program with its exact arguments, the paths the
// card names with the exact content written (or copied), or else the whole
// call.
QString scopeOf(const QString &tool, const QJsonObject &args, const QString &base)
{
    if (tool == QLatin1String("terminal_exec")) {
        const QString folder = stringArg(args, "workingDirectory");
        return stringArg(args, "command") + QLatin1Char('\n') + ProtectedPaths::resolve(folder.isEmpty() ? base : folder, base);
    }
    if (tool == QLatin1String("process_start"))
        return quoted(stringArg(args, "target")) + QLatin1Char(' ') + quotedArguments(args.value(QStringLiteral("arguments")));
    if (tool == QLatin1String("file_write") || tool == QLatin1String("file_copy")) {
        // An allowance to append one harmless line is no allowance to append
        // any other.
        QStringList parts;
        for (const QString &p : pathsOf(tool, args))
            parts.append(ProtectedPaths::resolve(p, base));
        if (tool == QLatin1String("file_write"))
            parts << QStringLiteral("append=") + LocalAgentRuntime::textForm(args.value(QStringLiteral("append")))
                  << QStringLiteral("content=") + sha256(stringArg(args, "content").toUtf8());
        else
            parts << QStringLiteral("source=") + sourceIdentity(ProtectedPaths::resolve(stringArg(args, "source"), base));
        return parts.join(QLatin1Char('\n'));
    }
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}

} // namespace

ApprovalRequest requestFor(const QString &tool, const QJsonObject &args, const QString &base, AppLocale locale)
{
    const S s{locale};
    ApprovalRequest request;
    request.tool = tool;
    request.title = titleOf(tool, locale);
    request.scope = scopeOf(tool, args, base);
    for (const QString &key : orderedKeys(args)) {
        const QJsonValue v = args.value(key);
        QString value = v.isArray() ? QString() : LocalAgentRuntime::textForm(v);
        if (tool == QLatin1String("process_start") && key == QLatin1String("arguments")) {
            // Each argument on its own, as the program will get it.
            value = quotedArguments(v);
        } else if (v.isArray()) {
            QStringList items;
            for (const QJsonValue &item : v.toArray())
                items.append(LocalAgentRuntime::textForm(item));
            // A document's paragraphs stay apart, as they will be written.
            value = items.join(key == QLatin1String("paragraphs") ? QLatin1Char('\n') : QLatin1Char(' '));
        }
        QString label = labelOf(key, locale);
        if (key == QLatin1String("content") && v.isString()) {
            // The whole text goes on the card; its size tells how much to read.
            label = s.tx("ToolConsent", "Content (%1 bytes, %2 lines)")
                        .arg(v.toString().toUtf8().size())
                        .arg(lineCount(v.toString()));
        }
        request.details.append(label + QStringLiteral(": ") + value);
    }
    if (tool == QLatin1String("terminal_exec")) {
        if (!args.contains(QStringLiteral("workingDirectory")))
            request.details.append(labelOf(QStringLiteral("workingDirectory"), locale) + QStringLiteral(": ") + base);
        // The one place the command may change: the user allows that, not
        // a folder the command later picks for itself.
        const WorkingFolder::Check folder = WorkingFolder::check(stringArg(args, "workingDirectory"), base);
        if (folder.verdict == WorkingFolder::Verdict::writable)
            request.details.append(folder.toMake ? s.tx("ToolConsent", "Writes only in: %1 (made first)").arg(folder.path)
                                                 : s.tx("ToolConsent", "Writes only in: %1").arg(folder.path));
        else
            request.details.append(s.tx("ToolConsent", "Writes: nothing — no folder to write in was named, so this "
                                                       "command can only read"));
    }

    QString named;
    if (tool == QLatin1String("terminal_exec")) {
        const QString folder = stringArg(args, "workingDirectory");
        named = ProtectedPaths::namedIn(stringArg(args, "command"), folder.isEmpty() ? base : folder);
    } else if (tool == QLatin1String("process_start")) {
        QStringList words{stringArg(args, "target")};
        for (const QJsonValue &a : args.value(QStringLiteral("arguments")).toArray())
            words.append(a.toString());
        named = ProtectedPaths::namedIn(words.join(QLatin1Char(' ')), base);
    }
    if (!named.isEmpty())
        request.warning = s.tx("ToolConsent", "This command names a protected place: ") + named;
    for (const NamedPath &p : namedPaths(tool, args)) {
        if (p.access != PathArgument::Access::write)
            continue;
        const QString resolved = ProtectedPaths::resolve(p.path, base);
        if (StartupPlaces::contains(resolved))
            addWarning(request, s.tx("ToolConsent", "This writes where programs start from (%1): what is written there "
                                                    "runs the next time you open a terminal, log in or commit.")
                                    .arg(resolved));
    }
    if (usesDesktop(tool, args) && !isReadOnly(tool, args))
        addWarning(request, s.tx("ToolConsent", "This program will see and control the screen and Zarvo's own window."));
    return request;
}

bool runsInSandbox(const QString &tool)
{
    static const QSet<QString> tools{QStringLiteral("terminal_exec"), QStringLiteral("process_start"),
                                     QStringLiteral("office_control"), QStringLiteral("desktop_control")};
    return tools.contains(tool);
}

bool usesDesktop(const QString &tool, const QJsonObject &args)
{
    if (tool == QLatin1String("desktop_control"))
        return true;
    if (tool == QLatin1String("office_control")) {
        const QString op = stringArg(args, "op");
        return op == QLatin1String("open") || op.endsWith(QStringLiteral("_com"))
               || args.value(QStringLiteral("open")) == QJsonValue(true);
    }
    if (tool == QLatin1String("process_start")) {
        const QString target = stringArg(args, "target");
        if (target.trimmed().isEmpty())
            return false;
        // A document or an address goes to the desktop's opener, which shows
        // it in the program the user chose for it.
        const std::optional<QString> program = ProcessStartTool::programOf(target);
        if (!program)
            return true;
        QStringList arguments;
        for (const QJsonValue &a : args.value(QStringLiteral("arguments")).toArray()) {
            if (!a.isString())
                return false;
            arguments.append(a.toString());
        }
        return DesktopPrograms::mayShowWindow(*program, arguments);
    }
    return false;
}

void markNoNetwork(ApprovalRequest &request, const QString &why, AppLocale locale)
{
    const S s{locale};
    // The reason is one of the sandbox's fixed ones, read in the card's language.
    request.details.append(why.isEmpty() ? s.tx("ToolConsent", "Network: none — the sandbox's network cannot start on this machine.")
                                         : s.tx("ToolConsent", "Network: none — %1").arg(s.tx("SandboxNetwork", why.toUtf8().constData())));
}

QString tooLargeToCheck(const QString &folder, AppLocale locale)
{
    if (RepositoryGuard::checkable(folder))
        return {};
    const S s{locale};
    return s.tx("ToolConsent", "The working folder %1 holds more folders than the sandbox checks for git repositories "
                               "(%2 folders, %3 levels deep), and a hook left in one it did not check would run outside "
                               "the sandbox; nothing ran. Name a smaller folder inside it as workingDirectory, or none to "
                               "let the command only read.")
        .arg(folder)
        .arg(RepositoryGuard::searchFolders)
        .arg(RepositoryGuard::searchDepth);
}

QString workingFolderRefusal(const QString &tool, const QJsonObject &args, const QString &base, AppLocale locale)
{
    if (tool != QLatin1String("terminal_exec"))
        return {};
    const S s{locale};
    const WorkingFolder::Check folder = WorkingFolder::check(stringArg(args, "workingDirectory"), base);
    const QString name = s.tx("ToolConsent", " Name the folder the command should write in as workingDirectory, or "
                                             "none to let it only read.");
    switch (folder.verdict) {
    case WorkingFolder::Verdict::none:
        return {};
    case WorkingFolder::Verdict::writable:
        return folder.toMake ? QString() : tooLargeToCheck(folder.path, locale);
    case WorkingFolder::Verdict::missing:
        return s.tx("ToolConsent", "The working folder %1 does not exist, nor the folder above it; nothing ran.")
                   .arg(folder.path) + name;
    case WorkingFolder::Verdict::home:
        return s.tx("ToolConsent", "The working folder %1 is the home folder or a folder above it, where a command "
                                   "may not write; nothing ran.").arg(folder.path) + name;
    case WorkingFolder::Verdict::protectedPlace:
        return s.tx("ToolConsent", "The working folder %1 is, holds or leads to a protected place; nothing ran.")
                   .arg(folder.path) + name;
    case WorkingFolder::Verdict::hiddenInHome:
        return s.tx("ToolConsent", "The working folder %1 is among the home's hidden settings folders, whose files "
                                   "other programs run; nothing ran.").arg(folder.path) + name;
    }
    return {};
}

QStringList outsideSandboxLines(const QString &program, AppLocale locale)
{
    const S s{locale};
    QStringList lines{s.tx("ToolConsent", "Runs outside the sandbox: %1").arg(program)};
    if (OutsideProgram::userCanReplace(program))
        lines << s.tx("ToolConsent", "Found in a folder you can write: %1").arg(QFileInfo(program).absolutePath());
    return lines;
}

void markOutsideSandbox(ApprovalRequest &request, const QString &program, AppLocale locale)
{
    for (const QString &line : outsideSandboxLines(program, locale))
        addWarning(request, line);
    request.allowForRunOffered = false;
}

void nameTypingTarget(ApprovalRequest &request, const TypingTarget &target, AppLocale locale)
{
    const S s{locale};
    const QString window = target.title.isEmpty() ? s.tx("ToolConsent", "(the window in front)") : target.title;
    request.details.append(target.program.isEmpty()
                               ? s.tx("ToolConsent", "Types into the window: %1").arg(window)
                               : s.tx("ToolConsent", "Types into the window: %1 — %2").arg(window, target.program));
    if (target.terminal) {
        addWarning(request, s.tx("ToolConsent", "This window is a terminal: what is typed runs there as a command, "
                                                "outside the sandbox."));
        request.allowForRunOffered = false;
    }
}

void markUnsandboxed(ApprovalRequest &request, AppLocale locale)
{
    addWarning(request, S{locale}.tx("ToolConsent", "This runs without the sandbox: it can reach every file you can, "
                                                    "Zarvo's keys included."));
    request.allowForRunOffered = false;
}

QString logSummary(const QString &tool, const QJsonObject &args)
{
    Q_UNUSED(tool);
    QStringList parts;
    for (const QString &key : orderedKeys(args)) {
        const QJsonValue v = args.value(key);
        QString value;
        if (isProse(key)) {
            const QString text = v.isString() ? v.toString() : LocalAgentRuntime::textForm(v);
            value = QLatin1Char('<') + QString::number(text.size()) + QStringLiteral(" chars>");
        } else {
            value = ModelText::cut(oneLine(LocalAgentRuntime::textForm(v)), 120);
        }
        parts.append(key + QStringLiteral(": ") + value);
    }
    return Redaction::apply(ModelText::cut(parts.join(QStringLiteral(", ")), 300));
}

} // namespace ToolConsent
