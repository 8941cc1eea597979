#include "services/agent/tools/keyboard_type_tool.h"

#include "platform/desktop_input.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <QHash>

#include <exception>

namespace {

constexpr qsizetype kTextShown = 50;

} // namespace

KeyboardTypeTool::KeyboardTypeTool(DesktopInput *input, CredentialHandles *handles)
    : _input(input ? input : &DesktopInput::system())
    , _handles(handles)
{
}

QString KeyboardTypeTool::name() const
{
    return QStringLiteral("keyboard_type");
}

QString KeyboardTypeTool::description() const
{
    return QStringLiteral("Type text using the keyboard. Can also send special keys like Enter, Tab, Ctrl+C, etc.");
}

QJsonObject KeyboardTypeTool::parameterSchema() const
{
    return ToolSchema::build({
        {QStringLiteral("text"), QStringLiteral("string"), false, QStringLiteral("Text to type")},
        {QStringLiteral("specialKey"), QStringLiteral("string"), false,
         QStringLiteral("Special key combo (e.g. Enter, Tab, Ctrl+A, Ctrl+S, Ctrl+C, Ctrl+V, Alt+F4, Escape)")},
    });
}

QString KeyboardTypeTool::_convertToSendKeys(const QString &key)
{
    static const QHash<QString, QString> table = {
        {"enter", "{ENTER}"},   {"tab", "{TAB}"},     {"escape", "{ESC}"},       {"esc", "{ESC}"},
        {"backspace", "{BACKSPACE}"}, {"delete", "{DELETE}"}, {"home", "{HOME}"}, {"end", "{END}"},
        {"up", "{UP}"},         {"down", "{DOWN}"},   {"left", "{LEFT}"},        {"right", "{RIGHT}"},
        {"ctrl+a", "^a"},       {"ctrl+c", "^c"},     {"ctrl+v", "^v"},          {"ctrl+s", "^s"},
        {"ctrl+z", "^z"},       {"ctrl+x", "^x"},     {"ctrl+n", "^n"},          {"ctrl+o", "^o"},
        {"ctrl+p", "^p"},       {"ctrl+w", "^w"},     {"alt+f4", "%{F4}"},       {"alt+tab", "%{TAB}"},
        {"f1", "{F1}"},         {"f2", "{F2}"},       {"f3", "{F3}"},            {"f4", "{F4}"},
        {"f5", "{F5}"},
    };
    return table.value(key.toLower().trimmed(), key);
}

QCoro::Task<ToolResult> KeyboardTypeTool::execute(QJsonObject args)
{
    const QString specialKey = ToolArgs::optionalString(args, QStringLiteral("specialKey"), QString());
    const QString text = ToolArgs::optionalString(args, QStringLiteral("text"), QString());
    try {
        if (!specialKey.isEmpty()) {
            co_await _input->sendKeys(_convertToSendKeys(specialKey));
            co_return ToolResult::ok(QStringLiteral("특수키 입력 완료: ") + specialKey);
        }
        if (!text.isEmpty()) {
            if (CredentialHandles::mentionsHandle(text)) {
                QString typed;
                if (!_handles || !_handles->resolve(text, &typed))
                    co_return ToolResult::failure(QStringLiteral("키보드 입력 오류: 이 실행에서 받은 자격 증명 핸들이 아닙니다"));
                co_await _input->typeText(typed);
            } else {
                co_await _input->pasteText(text);
            }
            QString shown = text;
            if (shown.size() > kTextShown) {
                qsizetype n = kTextShown;
                if (shown.at(n - 1).isHighSurrogate())
                    --n;
                shown = shown.left(n) + QStringLiteral("...");
            }
            co_return ToolResult::ok(QStringLiteral("텍스트 입력 완료: \"") + shown + QStringLiteral("\""));
        }
        co_return ToolResult::failure(QStringLiteral("text 또는 specialKey 중 하나는 필수입니다."));
    } catch (const std::exception &e) {
        co_return ToolResult::failure(QStringLiteral("키보드 입력 오류: ") + QString::fromUtf8(e.what()));
    }
}
