#include "services/agent/tools/file_write_tool.h"

#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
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

    if (const QString refusal = FileToolSupport::protectedRefusal(path); !refusal.isEmpty())
        co_return ToolResult::failure(refusal);
    const QString real = FileToolSupport::resolvedPath(path);
    try {
        const QString folder = QFileInfo(real).absolutePath();
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
        QFile file(real);
        const QIODevice::OpenMode mode = append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate);
        if (!file.open(mode))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = content.toUtf8();
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString());
        file.close();

        const QString length = QString::number(content.size());
        zlog("FileWrite", QStringLiteral("Written ") + length + QStringLiteral(" chars to ") + path);
        QJsonObject metadata;
        metadata.insert(QStringLiteral("path"), path);
        metadata.insert(QStringLiteral("size"), content.size());
        co_return ToolResult::ok(QStringLiteral("파일 ") + (append ? QStringLiteral("추가") : QStringLiteral("저장"))
                                     + QStringLiteral(" 완료: ") + path + QStringLiteral(" (") + length
                                     + QStringLiteral("자)"),
                                 metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(QStringLiteral("파일 쓰기 오류: ") + QString::fromUtf8(e.what()));
    }
}
