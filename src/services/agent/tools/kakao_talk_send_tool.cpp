/*
 * Sends a file, a message or both by operating the KakaoTalk window with keys and the clipboard.
 * execute() finds the messenger's process by its windows, brings it to the front, opens the chat
 * room through the search, and then pastes the file and after it the message. The steps must run
 * in this order, since each paste goes to whatever the step before has opened. No step reads a
 * result back from the messenger, so fixed pauses give it time to react, and a "Sent" answer means
 * that the keys were sent. If the window loses the foreground, ForegroundLost ends the sequence.
 */
#include "services/agent/tools/kakao_talk_send_tool.h"

#include "platform/clipboard_offer.h"
#include "platform/desktop_input.h"
#include "platform/process_table.h"
#include "services/agent/tools/desktop_app_keys.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QFileInfo>

#include <exception>
#include <optional>

namespace {

const QString kProcess = QStringLiteral("KakaoTalk");
constexpr qsizetype kMessageShown = 50;

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// The tool does not own the input: one passed in must outlive it, and a null pointer selects the
// shared system one.
KakaoTalkSendTool::KakaoTalkSendTool(DesktopInput *input)
    : _input(input ? input : &DesktopInput::system())
{
}

QString KakaoTalkSendTool::name() const
{
    return QStringLiteral("kakao_send");
}

QString KakaoTalkSendTool::description() const
{
    return s("Send a message or file via KakaoTalk desktop app. Finds the KakaoTalk window, opens a chat room, and "
             "sends content. Requires KakaoTalk PC to be running and logged in.");
}

QJsonObject KakaoTalkSendTool::parameterSchema() const
{
    return ToolSchema::build({
        {s("recipient"), s("string"), true, s("Chat room name or person name to send to")},
        {s("message"), s("string"), false, s("Text message to send (optional if sending file)")},
        {s("filePath"), s("string"), false, s("File path to send (optional if sending message)")},
    });
}

// Goes through the windows of the display, not the process list, and takes the first whose process
// name is exactly kProcess. An exception while listing counts as no messenger found, so callers
// need no handling of their own.
std::optional<qint64> KakaoTalkSendTool::processOnDisplay() const
{
    try {
        for (const DesktopWindow &window : _input->windows())
            if (window.pid > 0 && ProcessTable::nameOf(window.pid) == kProcess)
                return window.pid;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// An empty result means a window was found. Otherwise the process list only decides which of two
// reasons is given: running without a window here, or not running.
std::optional<QString> KakaoTalkSendTool::missingMessenger() const
{
    if (processOnDisplay())
        return std::nullopt;
    const S t = texts();
    // Running, but elsewhere or without a window: not one the keys reach.
    if (ProcessTable::findOwn(kProcess))
        return t.tx("KakaoTalkSendTool", "Can't find the KakaoTalk window.");
    return t.tx("KakaoTalkSendTool", "KakaoTalk is not running. Start KakaoTalk first.");
}

// Empty when no messenger has a window here, and also when the program of its process cannot be
// told.
std::optional<QString> KakaoTalkSendTool::outsideProgram(const QJsonObject &) const
{
    const std::optional<qint64> pid = processOnDisplay();
    const QString program = pid ? ProcessTable::executableOf(*pid) : QString();
    return program.isEmpty() ? std::nullopt : std::optional<QString>(program);
}

std::optional<QString> KakaoTalkSendTool::unavailable(const QJsonObject &args) const
{
    // Argument failures and nothing to send are the call's own.
    if (!args.value(QStringLiteral("recipient")).isString()
        || (!args.contains(QStringLiteral("message")) && !args.contains(QStringLiteral("filePath"))))
        return std::nullopt;
    return missingMessenger();
}

QCoro::Task<ToolResult> KakaoTalkSendTool::execute(QJsonObject args)
{
    const QString recipient = ToolArgs::requiredString(args, QStringLiteral("recipient"));
    const std::optional<QString> message = ToolArgs::maybeString(args, QStringLiteral("message"));
    const std::optional<QString> filePath = ToolArgs::maybeString(args, QStringLiteral("filePath"));
    const S t = texts();
    if (!message && !filePath)
        co_return ToolResult::failure(t.tx("KakaoTalkSendTool", "Either message or filePath is required."));
    // Used twice: handed to DesktopAppKeys and returned when ForegroundLost is caught.
    const QString stopped = t.tx("KakaoTalkSendTool", "Stopped sending: the KakaoTalk window is not in front.");

    try {
        if (const std::optional<QString> missing = missingMessenger())
            co_return ToolResult::failure(*missing);
        // Looked up again because missingMessenger() returns only a reason. The window may have
        // closed in between, so pid is tested once more before use.
        const std::optional<qint64> pid = processOnDisplay();

        // Open the chat room: the messenger's search, the name, Enter.
        if (!pid || !_input->focusWindowOfProcess(*pid))
            co_return ToolResult::failure(t.tx("KakaoTalkSendTool", "Can't find the KakaoTalk window."));
        DesktopAppKeys keys(*_input, kProcess, false, stopped);
        // The fixed pauses add up to 3100 until the chat room counts as open, with 1700 more for a
        // file and 600 for a message, besides the wait for the window to come to the front.
        co_await DesktopAppKeys::wait(200);
        co_await keys.waitUntilInFront();
        co_await DesktopAppKeys::wait(500);
        // One offer serves the name, the file and the message in turn, and lives until the sending
        // is over. Each content must be pasted before the next one is offered.
        ClipboardOffer offer;
        co_await keys.send(QStringLiteral("^f"));
        co_await DesktopAppKeys::wait(500);
        // The clipboard carries Hangul where typed keys would not.
        offer.offerText(recipient);
        co_await DesktopAppKeys::wait(100);
        co_await keys.paste(offer);
        co_await DesktopAppKeys::wait(800);
        // Enter opens the room found for the pasted name; without it the next paste would not
        // reach a chat.
        co_await keys.send(QStringLiteral("~"));
        co_await DesktopAppKeys::wait(1000);

        // The file always goes before the message.
        if (filePath && !filePath->isEmpty()) {
            // Checked after the room has been opened; a missing file ends the call here, so the
            // message is not sent either.
            if (!QFileInfo(*filePath).isFile())
                co_return ToolResult::failure(t.tx("KakaoTalkSendTool", "The file to send does not exist: ") + *filePath);
            // The messenger is another process with its own working folder, so a relative path
            // would not mean the same file there.
            offer.offerFiles({QFileInfo(*filePath).absoluteFilePath()});
            co_await DesktopAppKeys::wait(200);
            co_await keys.paste(offer);
            co_await DesktopAppKeys::wait(1000);
            co_await keys.send(QStringLiteral("~")); // confirms the file-send dialog
            co_await DesktopAppKeys::wait(500);
            zlog("KakaoTalk", QStringLiteral("File sent: ") + *filePath + QStringLiteral(" to ") + recipient);
        }
        if (message && !message->isEmpty()) {
            // After a file this adds to the 500 above, so the message is offered 800 after the
            // file dialog was confirmed.
            co_await DesktopAppKeys::wait(300);
            offer.offerText(*message);
            co_await DesktopAppKeys::wait(100);
            co_await keys.paste(offer);
            co_await DesktopAppKeys::wait(200);
            co_await keys.send(QStringLiteral("~"));
            zlog("KakaoTalk", QStringLiteral("Message sent to ") + recipient);
        }

        QStringList lines;
        if (filePath)
            lines.append(t.tx("KakaoTalkSendTool", "File: ") + *filePath);
        if (message) {
            QString shown = *message;
            // Shortens only the text in the answer; the full message has already been pasted.
            if (shown.size() > kMessageShown) {
                qsizetype n = kMessageShown;
                // Avoids cutting a surrogate pair in half. If unit 50 is the first half of an
                // emoji, n drops to 49 and the whole emoji is left out.
                if (shown.at(n - 1).isHighSurrogate())
                    --n;
                shown = shown.left(n) + QStringLiteral("...");
            }
            lines.append(t.tx("KakaoTalkSendTool", "Message: ") + QLatin1Char('"') + shown + QLatin1Char('"'));
        }
        QJsonObject meta;
        meta.insert(QStringLiteral("recipient"), recipient);
        meta.insert(QStringLiteral("hasFile"), filePath.has_value());
        meta.insert(QStringLiteral("hasMessage"), message.has_value());
        co_return ToolResult::ok(t.tx("KakaoTalkSendTool", "Sent on KakaoTalk [%1]").arg(recipient) + QLatin1Char('\n')
                                     + lines.join(QLatin1Char('\n')),
                                 meta);
    } catch (const ForegroundLost &) {
        co_return ToolResult::failure(stopped);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("KakaoTalkSendTool", "KakaoTalk send error: ") + QString::fromUtf8(e.what()));
    }
}
