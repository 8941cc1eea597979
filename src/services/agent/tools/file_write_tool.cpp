/*
 * Writes or appends text to a file and creates the folders above it when they are missing. The
 * path is first checked against the protected places and resolved, then opened through
 * ProtectedPaths::openChecked(), and the resulting descriptor is handed to a QFile that writes the
 * UTF-8 bytes. Success is logged and reported only after the data has been flushed. Errors inside
 * the try block come back as a "File write error: " result, except for a refusal, which has its
 * own text.
 */
#include "services/agent/tools/file_write_tool.h"

#include "services/agent/tool_consent.h"
#include "services/agent/tools/file_tool_support.h"
#include "utils/protected_paths.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>

QString FileWriteTool::name() const
{
    return QStringLiteral("file_write");
}

QString FileWriteTool::description() const
{
    return QStringLiteral("Write or create a text file. Can create new files or overwrite existing ones.");
}

QJsonObject FileWriteTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("path"), QStringLiteral("string"), true, QStringLiteral("Full path to write to")},
        {QStringLiteral("content"), QStringLiteral("string"), true, QStringLiteral("Content to write")},
        {QStringLiteral("append"), QStringLiteral("boolean"), false,
         QStringLiteral("Append instead of overwrite (default false)")},
    });
}

QCoro::Task<ToolResult> FileWriteTool::execute(QJsonObject args)
{
    const QString path = ToolArgs::requiredString(args, QStringLiteral("path"));
    const QString content = ToolArgs::requiredString(args, QStringLiteral("content"));
    const bool append = ToolArgs::optionalBool(args, QStringLiteral("append"), false);
    const S t = texts();

    if (const QString refusal = FileToolSupport::protectedRefusal(path, locale()); !refusal.isEmpty())
        co_return ToolResult::failure(refusal);
    // Folder creation and opening both use this resolved path; the log, the messages and the
    // metadata show the path as given.
    const QString real = FileToolSupport::resolvedPath(path);
    try {
        // O_CREAT creates only the file itself, so its folder has to exist first. mkpath() also
        // succeeds when the folder is already there.
        const QString folder = QFileInfo(real).absolutePath();
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
        // What was checked is what is written: no link on the way is
        // followed, and a second name of a protected file is not truncated.
        const int fd = ProtectedPaths::openChecked(real, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
        if (fd < 0) {
            if (errno == EACCES)
                co_return ToolResult::failure(ToolConsent::refusalText(path, locale()));
            throw std::runtime_error(std::strerror(errno));
        }
        QFile file;
        // The mode must fit the flags the descriptor was opened with. The QFile owns the
        // descriptor only once open() has succeeded, hence the close by hand on failure.
        if (!file.open(fd, append ? QIODevice::Append : QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw std::runtime_error(file.errorString().toStdString());
        }
        const QByteArray bytes = content.toUtf8();
        // write() may only fill QFile's buffer, so a full disk can first show up in flush().
        // Without it success could be reported for text that never reached the file.
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString());
        file.close();

        // Counts UTF-16 units, not the bytes written: "한글" counts as 2 although it takes six bytes
        // in UTF-8.
        const QString length = QString::number(content.size());
        zlog("FileWrite", QStringLiteral("Written ") + length + QStringLiteral(" chars to ") + path);
        QJsonObject metadata;
        metadata.insert(QStringLiteral("path"), path);
        metadata.insert(QStringLiteral("size"), content.size());
        const QString done = append ? t.tx("FileWriteTool", "Appended to the file: %1 (%2 characters)")
                                    : t.tx("FileWriteTool", "Saved the file: %1 (%2 characters)");
        // Both values go into one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        co_return ToolResult::ok(done.arg(path, length), metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("FileWriteTool", "File write error: ") + QString::fromUtf8(e.what()));
    }
}
