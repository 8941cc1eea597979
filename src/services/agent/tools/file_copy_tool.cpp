#include "services/agent/tools/file_copy_tool.h"

#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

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

    for (const QString &p : {source, destination}) {
        if (const QString refusal = FileToolSupport::protectedRefusal(p); !refusal.isEmpty())
            co_return ToolResult::failure(refusal);
    }
    const QString realSource = FileToolSupport::resolvedPath(source);
    const QString realDestination = FileToolSupport::resolvedPath(destination);
    if (!QFileInfo(realSource).isFile())
        co_return ToolResult::failure(QStringLiteral("원본 파일이 존재하지 않습니다: ") + source);

    try {
        const QString folder = QFileInfo(realDestination).absolutePath();
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
        // A file at the destination is overwritten; a copy of a file onto
        // itself is refused by the library instead of emptying the file.
        std::error_code error;
        std::filesystem::copy_file(nativePath(realSource), nativePath(realDestination),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            throw std::runtime_error(error.message());
        co_return ToolResult::ok(QStringLiteral("파일 복사 완료: ") + source + QStringLiteral(" → ") + destination);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(QStringLiteral("파일 복사 오류: ") + QString::fromUtf8(e.what()));
    }
}
