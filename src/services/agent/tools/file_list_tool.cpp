/*
 * Answers one tool call with a text listing of a folder: the path is checked, walked with a
 * QDirIterator, and each entry that is kept becomes one line. execute() is a coroutine that gives
 * up the thread between entries through WalkSlicer, while ProtectedSkip drops entries in protected
 * places and namePattern() filters by name. A refusal or a missing folder returns a failure before
 * the walk; an exception after that becomes a "File list error: " result. The walk stops at
 * kMaxLines, so the answer holds the first entries met, unsorted.
 */
#include "services/agent/tools/file_list_tool.h"

#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <optional>
#include <stdexcept>

namespace {

constexpr qsizetype kMaxLines = 100;

} // namespace

QString FileListTool::name() const
{
    return QStringLiteral("file_list");
}

QString FileListTool::description() const
{
    return QStringLiteral("List files and directories at a given path. Use to explore the user's file system.");
}

QJsonObject FileListTool::parameterSchema() const
{
    // Names and types must agree with the ToolArgs reads in execute(); the default named in the
    // text is applied there, not here.
    return ToolSchema::build({
        {QStringLiteral("path"), QStringLiteral("string"), true,
         QStringLiteral("Directory path to list (e.g. C:\\Users\\user\\Documents)")},
        {QStringLiteral("recursive"), QStringLiteral("boolean"), false,
         QStringLiteral("Whether to list recursively (default false)")},
        {QStringLiteral("pattern"), QStringLiteral("string"), false,
         QStringLiteral("Glob pattern to filter (e.g. *.xlsx, *.pptx)")},
    });
}

QCoro::Task<ToolResult> FileListTool::execute(QJsonObject args)
{
    using namespace FileToolSupport;
    const QString path = ToolArgs::requiredString(args, QStringLiteral("path"));
    const bool recursive = ToolArgs::optionalBool(args, QStringLiteral("recursive"), false);
    const std::optional<QString> pattern = ToolArgs::maybeString(args, QStringLiteral("pattern"));
    const S t = texts();

    // Comes before isDir(), so a protected path is refused and not reported as missing.
    if (const QString refusal = protectedRefusal(path, locale()); !refusal.isEmpty())
        co_return ToolResult::failure(refusal);
    if (!QFileInfo(path).isDir())
        co_return ToolResult::failure(t.tx("FileListTool", "Folder not found: ") + path);

    try {
        // An unreadable folder would otherwise come out of the iterator looking empty.
        if (!QFileInfo(path).isReadable())
            throw std::runtime_error("Permission denied");
        // Built at the first entry: an invalid pattern on an empty folder
        // still gives the empty answer.
        std::optional<QRegularExpression> expression;
        QStringList lines;
        // Without FollowSymlinks a linked folder is listed but not entered, which ProtectedSkip
        // relies on.
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        WalkSlicer slicer;
        const ProtectedSkip skip(path);
        while (it.hasNext()) {
            // Tested at the top of the loop, so entries dropped by a `continue` use up the slice
            // too.
            if (slicer.due())
                co_await slicer.breathe();
            it.next();
            if (skip.skips(it.filePath()))
                continue;
            const QFileInfo info = it.fileInfo();
            const bool isDir = info.isDir();
            if (pattern) {
                if (!expression)
                    expression = namePattern(*pattern);
                // A folder's name is the empty text here, so only a pattern
                // that matches nothing at all ("*") lets folders through.
                const QString entryName = isDir ? QString() : info.fileName();
                // Only the output is filtered, not the descent: a recursive "*.txt" still lists
                // docs/a.txt although docs itself gets no line.
                if (!expression->match(entryName).hasMatch())
                    continue;
            }
            QString entryPath = it.filePath();
            entryPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Only regular files have a size; for a folder the field is empty, which leaves four
            // spaces between path and time.
            lines.append((isDir ? QStringLiteral("[DIR]") : QStringLiteral("[FILE]")) + QLatin1Char(' ') + entryPath
                         + QStringLiteral("  ") + (info.isFile() ? sizeText(info.size()) : QString())
                         + QStringLiteral("  ") + shortStamp(info.lastModified()));
            if (lines.size() >= kMaxLines)
                break;
        }
        if (lines.isEmpty())
            co_return ToolResult::ok(t.tx("FileListTool", "The folder is empty, or no file matches the pattern."));
        QJsonObject metadata;
        // Counts the lines returned, so it is at most kMaxLines.
        metadata.insert(QStringLiteral("count"), lines.size());
        metadata.insert(QStringLiteral("path"), path);
        co_return ToolResult::ok(t.tx("FileListTool", "Entries: %1").arg(lines.size()) + QLatin1Char('\n')
                                     + lines.join(QLatin1Char('\n')),
                                 metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("FileListTool", "File list error: ") + QString::fromUtf8(e.what()));
    }
}
