/*
 * Finds files by name in a folder and everything below it, and reports them newest first.
 * execute() compiles the pattern, checks the folder, then collects matches into a list of Found
 * until enough are there; only then does it sort them and build the text and the JSON metadata
 * from the same list. The sort therefore orders the matches that were kept, not all the matches in
 * the tree. As in the folder listing, WalkSlicer lets the event loop run during the walk and
 * ProtectedSkip leaves protected places out.
 */
#include "services/agent/tools/file_search_tool.h"

#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

// One match, with its file data taken during the walk so that sorting and output need no further
// disk access.
struct Found
{
    QString path;
    QString name;
    qint64 size = 0;
    QDateTime modified;
    // The isoStamp() of `modified`; both the sort key and the "modified" value in the metadata.
    QString modifiedText;
};

} // namespace

QString FileSearchTool::name() const
{
    return QStringLiteral("file_search");
}

QString FileSearchTool::description() const
{
    return QStringLiteral("Search for files by name pattern in a directory. Useful for finding specific files.");
}

QJsonObject FileSearchTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("directory"), QStringLiteral("string"), true, QStringLiteral("Directory to search in")},
        {QStringLiteral("pattern"), QStringLiteral("string"), true,
         QStringLiteral("Filename pattern (e.g. *.xlsx, report*, *.hwp)")},
        {QStringLiteral("maxResults"), QStringLiteral("integer"), false, QStringLiteral("Max results (default 20)")},
    });
}

QCoro::Task<ToolResult> FileSearchTool::execute(QJsonObject args)
{
    using namespace FileToolSupport;
    const QString directory = ToolArgs::requiredString(args, QStringLiteral("directory"));
    const QString pattern = ToolArgs::requiredString(args, QStringLiteral("pattern"));
    const qint64 maxResults = ToolArgs::optionalInt(args, QStringLiteral("maxResults"), 20);
    const S t = texts();

    try {
        // Compiled before the folder is looked at, so an invalid pattern is reported even when the
        // folder is missing or protected.
        const QRegularExpression expression = namePattern(pattern);
        if (const QString refusal = protectedRefusal(directory, locale()); !refusal.isEmpty())
            co_return ToolResult::failure(refusal);
        if (!QFileInfo(directory).isDir())
            co_return ToolResult::failure(t.tx("FileSearchTool", "Folder not found: ") + directory);

        // The first matches in listing order; the walk stops there, so a
        // large tree is never read to its end for a few results. One is
        // kept whatever maxResults says.
        const qint64 wanted = std::max<qint64>(maxResults, 1);
        QList<Found> found;
        // Files limits what is returned, not the descent: folders are entered but never matched by
        // name.
        QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        WalkSlicer slicer;
        const ProtectedSkip skip(directory);
        while (it.hasNext()) {
            if (slicer.due())
                co_await slicer.breathe();
            it.next();
            if (skip.skips(it.filePath()))
                continue;
            const QFileInfo info = it.fileInfo();
            // The System flag also lets through broken links and special files; isFile() drops
            // those.
            if (!info.isFile() || !expression.match(info.fileName()).hasMatch())
                continue;
            const QDateTime modified = info.lastModified();
            found.append(Found{QDir::toNativeSeparators(it.filePath()), info.fileName(), info.size(), modified,
                               isoStamp(modified)});
            // With maxResults 0 or -5, `wanted` is 1 and the walk ends at the first match.
            if (found.size() >= wanted)
                break;
        }
        if (found.isEmpty())
            co_return ToolResult::ok(t.tx("FileSearchTool", "No file matches the pattern \"%1\".").arg(pattern));

        // The stamps have a fixed width from year down to milliseconds, so comparing them as text
        // orders them by local clock time. Files with equal stamps stay in the order the walk met
        // them, and a file without a valid time has an empty stamp and goes last.
        std::stable_sort(found.begin(), found.end(),
                         [](const Found &a, const Found &b) { return a.modifiedText > b.modifiedText; });
        QStringList lines;
        QJsonArray files;
        for (const Found &f : std::as_const(found)) {
            // Each match takes two lines: name, size and time, then the indented path. The time is
            // cut to minutes here, while the metadata keeps the milliseconds.
            lines.append(QStringLiteral("📄 ") + f.name + QStringLiteral("  (") + sizeText(f.size) + QStringLiteral(")  ")
                         + shortStamp(f.modified) + QStringLiteral("\n   ") + f.path);
            QJsonObject item;
            item.insert(QStringLiteral("path"), f.path);
            item.insert(QStringLiteral("name"), f.name);
            item.insert(QStringLiteral("size"), f.size);
            item.insert(QStringLiteral("modified"), f.modifiedText);
            files.append(item);
        }
        QJsonObject metadata;
        metadata.insert(QStringLiteral("count"), found.size());
        metadata.insert(QStringLiteral("files"), files);
        co_return ToolResult::ok(t.tx("FileSearchTool", "Files found: %1").arg(found.size()) + QLatin1Char('\n')
                                     + lines.join(QLatin1Char('\n')),
                                 metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("FileSearchTool", "File search error: ") + QString::fromUtf8(e.what()));
    }
}
