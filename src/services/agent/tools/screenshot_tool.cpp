#include "services/agent/tools/screenshot_tool.h"

#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <exception>

QString ScreenshotTool::name() const
{
    return QStringLiteral("screenshot");
}

QString ScreenshotTool::description() const
{
    return QStringLiteral("Take a screenshot of the current screen. Returns the image as a base64 PNG. Use this to "
                          "see what is currently displayed on the screen.");
}

QJsonObject ScreenshotTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("savePath"), QStringLiteral("string"), false,
         QStringLiteral("Optional path to save the screenshot file")},
    });
}

QCoro::Task<ToolResult> ScreenshotTool::execute(QJsonObject args)
{
    const std::optional<QString> given = ToolArgs::maybeString(args, QStringLiteral("savePath"));
    try {
        const QString path = given ? *given
                                   : QDir::tempPath() + QStringLiteral("/zarvo_screenshot_")
                                         + QString::number(Clock::nowMs()) + QStringLiteral(".png");
        QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
        if (!screen)
            co_return ToolResult::failure(QStringLiteral("스크린샷 오류: no screen to capture"));
        const QImage image = screen->grabWindow(0).toImage();
        if (image.isNull())
            co_return ToolResult::failure(QStringLiteral("스크린샷 실패: the screen could not be read"));

        QImageWriter writer(path, "png");
        if (!writer.write(image))
            co_return ToolResult::failure(QStringLiteral("스크린샷 실패: ") + writer.errorString());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            co_return ToolResult::failure(QStringLiteral("스크린샷 실패: ") + file.errorString());
        const QByteArray bytes = file.readAll();
        QString base64 = QString::fromLatin1(bytes.toBase64());
        if (base64.size() > kBase64Cap)
            base64.truncate(kBase64Cap);

        QJsonObject metadata;
        metadata.insert(QStringLiteral("path"), path);
        metadata.insert(QStringLiteral("base64"), base64);
        metadata.insert(QStringLiteral("size"), bytes.size());
        const qint64 kb = std::llround(static_cast<double>(bytes.size()) / 1024.0);
        co_return ToolResult::ok(QStringLiteral("스크린샷 캡처 완료: ") + path + QStringLiteral(" (")
                                     + QString::number(kb) + QStringLiteral("KB)"),
                                 metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(QStringLiteral("스크린샷 오류: ") + QString::fromUtf8(e.what()));
    }
}
