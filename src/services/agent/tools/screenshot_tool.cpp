/*
 * Grabs the primary screen, writes it as PNG to a file and reads that same file back for the
 * base64 text in the result's metadata. The file goes to the given savePath once the
 * protected-path check has let it pass, else to a private cache folder that is checked anew for
 * each such call. Failures from the capture onwards come back as failed results; a savePath that
 * is not a string raises instead.
 */
#include "services/agent/tools/screenshot_tool.h"

#include "services/agent/tools/file_tool_support.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/protected_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QScreen>

#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString ScreenshotTool::defaultFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                           + QStringLiteral("/zarvo/screenshots");
    if (!AppPaths::ensurePrivateDir(folder))
        return {};
    // Ours, a real folder and closed to others; anything else is not used.
    struct stat st {};
    // lstat looks at the entry itself, so a link put in the folder's place fails S_ISDIR even when
    // it leads to a real directory. The mask 077 covers the group and other bits: mode 0700
    // passes, while 0750 leaves 050 and is refused. An empty return makes execute fail rather than
    // write elsewhere.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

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
    // Read outside the try block, so a wrongly typed argument leaves the coroutine as an
    // exception. An empty string still counts as given and does not select the default folder.
    const std::optional<QString> given = ToolArgs::maybeString(args, QStringLiteral("savePath"));
    const S t = texts();
    const QString error = t.tx("ScreenshotTool", "Screenshot error: ");
    const QString failed = t.tx("ScreenshotTool", "Screenshot failed: ");
    if (given) {
        if (const QString refusal = FileToolSupport::protectedRefusal(*given, locale()); !refusal.isEmpty())
            co_return ToolResult::failure(refusal);
    }
    try {
        QString path;
        if (given) {
            path = FileToolSupport::resolvedPath(*given);
        } else {
            const QString folder = defaultFolder();
            if (folder.isEmpty())
                co_return ToolResult::failure(error + QStringLiteral("no private folder for screenshots"));
            path = folder + QStringLiteral("/zarvo_screenshot_") + QString::number(Clock::nowMs())
                   + QStringLiteral(".png");
        }
        // The cast gives null without an application object or with one that has no GUI, and
        // primaryScreen is then not called.
        QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
        if (!screen)
            co_return ToolResult::failure(error + QStringLiteral("no screen to capture"));
        const QImage image = screen->grabWindow(0).toImage();
        if (image.isNull())
            co_return ToolResult::failure(failed + QStringLiteral("the screen could not be read"));

        // The screen may show anything: the picture is the user's alone.
        const int fd = ProtectedPaths::openChecked(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            co_return ToolResult::failure(failed + QString::fromLocal8Bit(std::strerror(errno)));
        QFile file;
        // From a successful open on, the QFile owns the descriptor and closes it on every return;
        // when open fails it is still ours to close.
        if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            co_return ToolResult::failure(failed + file.errorString());
        }
        QImageWriter writer(&file, "png");
        if (!writer.write(image) || !file.flush())
            co_return ToolResult::failure(failed + writer.errorString());
        // The writer left the position at the end of the data. Reading back through the same
        // descriptor, hence O_RDWR, does not look the path up again.
        file.seek(0);
        const QByteArray bytes = file.readAll();
        QString base64 = QString::fromLatin1(bytes.toBase64());
        // The cap is a multiple of four, so a cut text still ends on a whole base64 group: 500,000
        // characters decode to the first 375,000 bytes of the PNG. The size below stays that of
        // the whole file.
        if (base64.size() > kBase64Cap)
            base64.truncate(kBase64Cap);

        QJsonObject metadata;
        metadata.insert(QStringLiteral("path"), path);
        metadata.insert(QStringLiteral("base64"), base64);
        metadata.insert(QStringLiteral("size"), bytes.size());
        const qint64 kb = std::llround(static_cast<double>(bytes.size()) / 1024.0);
        co_return ToolResult::ok(t.tx("ScreenshotTool", "Screenshot captured: ") + path + QStringLiteral(" (")
                                     + QString::number(kb) + QStringLiteral("KB)"),
                                 metadata);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(error + QString::fromUtf8(e.what()));
    }
}
