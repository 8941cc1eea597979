/*
 * Copies one regular file in chunks between two descriptors, after checking both paths for
 * protection and resolving them. Missing parent folders of the destination are created. The
 * destination is opened without being emptied, both descriptors are compared, and only then is the
 * old content dropped and the source's nine permission bits applied. Errors inside the copy are
 * raised as exceptions and turned into one failure result at the end.
 */
#include "services/agent/tools/file_copy_tool.h"

#include "services/agent/tool_consent.h"
#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/protected_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

QString FileCopyTool::name() const
{
    return QStringLiteral("file_copy");
}

QString FileCopyTool::description() const
{
    return QStringLiteral("Copy a file from source to destination path.");
}

QJsonObject FileCopyTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("source"), QStringLiteral("string"), true, QStringLiteral("Source file path")},
        {QStringLiteral("destination"), QStringLiteral("string"), true, QStringLiteral("Destination file path")},
    });
}

QCoro::Task<ToolResult> FileCopyTool::execute(QJsonObject args)
{
    const QString source = ToolArgs::requiredString(args, QStringLiteral("source"));
    const QString destination = ToolArgs::requiredString(args, QStringLiteral("destination"));
    const S t = texts();

    // Both paths are checked before anything is touched, so a refused destination leaves no new
    // folder behind.
    for (const QString &p : {source, destination}) {
        if (const QString refusal = FileToolSupport::protectedRefusal(p, locale()); !refusal.isEmpty())
            co_return ToolResult::failure(refusal);
    }
    // The resolved paths are used for the file work, while the messages show the paths as the
    // caller wrote them.
    const QString realSource = FileToolSupport::resolvedPath(source);
    const QString realDestination = FileToolSupport::resolvedPath(destination);
    if (!QFileInfo(realSource).isFile())
        co_return ToolResult::failure(t.tx("FileCopyTool", "Source file not found: ") + source);

    try {
        const QString folder = QFileInfo(realDestination).absolutePath();
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
        // Both ends opened as checked: no link on the way is followed.
        const int in = ProtectedPaths::openChecked(realSource, O_RDONLY);
        if (in < 0) {
            // A permission error is answered with the consent refusal text; other errors take the
            // general copy error below.
            if (errno == EACCES)
                co_return ToolResult::failure(ToolConsent::refusalText(source, locale()));
            throw std::runtime_error(std::strerror(errno));
        }
        QFile from;
        // AutoCloseHandle gives the descriptor to the QFile, which closes it on each way out,
        // exceptions and early returns included.
        from.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        // O_TRUNC is left out on purpose: if both paths lead to the same file, truncating at open
        // would destroy the source before the comparison below.
        const int out = ProtectedPaths::openChecked(realDestination, O_WRONLY | O_CREAT, 0666);
        if (out < 0) {
            if (errno == EACCES)
                co_return ToolResult::failure(ToolConsent::refusalText(destination, locale()));
            throw std::runtime_error(std::strerror(errno));
        }
        QFile to;
        to.open(out, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        // A copy of a file onto itself is refused instead of emptying it.
        struct stat a {};
        struct stat b {};
        if (::fstat(in, &a) != 0 || ::fstat(out, &b) != 0)
            throw std::runtime_error(std::strerror(errno));
        // Device and inode together identify a file, so two hard links to it, or two spellings of
        // its path, are also recognised as the same.
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            throw std::runtime_error("source and destination are the same file");
        if (!S_ISREG(a.st_mode))
            throw std::runtime_error("the source is not a regular file");
        // A file at the destination is overwritten.
        if (::ftruncate(out, 0) != 0 || ::fchmod(out, a.st_mode & 0777) != 0)
            throw std::runtime_error(std::strerror(errno));
        // Reads up to 65536 bytes at a time: a file of 150000 bytes gives chunks of 65536, 65536
        // and 18928, then an empty one that ends the loop.
        QByteArray chunk;
        while (!(chunk = from.read(1 << 16)).isEmpty()) {
            if (to.write(chunk) != chunk.size())
                throw std::runtime_error(to.errorString().toStdString());
        }
        // An empty chunk means either the end or a read error; only the error state tells them
        // apart.
        if (from.error() != QFileDevice::NoError)
            throw std::runtime_error(from.errorString().toStdString());
        // QFile buffers writes, so a full disk may show only at the flush. Without this check the
        // copy could be reported as done with its last bytes lost.
        if (!to.flush())
            throw std::runtime_error(to.errorString().toStdString());
        co_return ToolResult::ok(t.tx("FileCopyTool", "File copied: ") + source + QStringLiteral(" → ") + destination);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("FileCopyTool", "File copy error: ") + QString::fromUtf8(e.what()));
    }
}
