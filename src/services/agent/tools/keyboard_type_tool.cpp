#include "services/agent/tools/keyboard_type_tool.h"

#include "platform/desktop_input.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <QHash>
#include <QJsonValue>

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

std::optional<QString> KeyboardTypeTool::targetWindowTitle(const QJsonObject &args) const
{
    const QJsonValue text = args.value(QStringLiteral("text"));
    if (!text.isString() || !CredentialHandles::mentionsHandle(text.toString()))
        return std::nullopt;
    try {
        const std::optional<DesktopWindow> window = _input->activeWindow();
        return window ? window->title : QString();
    } catch (const std::exception &) {
        return QString();
    }
}

QCoro::Task<QString> KeyboardTypeTool::refuseSecret(QString text)
{
    // A value goes only whole, only into its own site's window, and only
    // into the kind of field it is for: a page that talks the model into
    // typing a password elsewhere gets nothing.
    const std::optional<CredentialHandles::Issued> issued = _handles ? _handles->whole(text) : std::nullopt;
    if (!issued)
        co_return QStringLiteral("자격 증명 핸들은 이 실행에서 받은 핸들 하나만, 다른 글자 없이 입력할 수 있습니다 — a vault "
                                 "handle is typed only as the whole text of the call");
    if (issued->field == CredentialHandles::Field::notes)
        co_return QStringLiteral("메모는 입력할 수 없습니다 — vault notes are not typed");
    const std::optional<DesktopWindow> window = _input->activeWindow();
    if (!window || !CredentialHandles::siteMatches(issued->site, window->title))
        co_return QStringLiteral("앞에 있는 창이 이 항목의 사이트(%1)가 아닙니다 — the window in front (%2) is not the "
                                 "entry's site")
            .arg(issued->site, window ? window->title : QString());
    const std::optional<FocusedField> field = co_await _input->focusedField();
    const bool fits = field
                      && (issued->field == CredentialHandles::Field::password
                              ? field->kind == FocusedField::Kind::password
                              : field->kind == FocusedField::Kind::text);
    if (!fits)
        co_return issued->field == CredentialHandles::Field::password
            ? QStringLiteral("포커스된 칸이 비밀번호 칸이 아닙니다 — the focused field is not a password field")
            : QStringLiteral("포커스된 칸이 아이디 입력 칸이 아닙니다 — the focused field is not a text field");
    co_return QString();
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
                const QString refusal = co_await refuseSecret(text);
                if (!refusal.isEmpty())
                    co_return ToolResult::failure(QStringLiteral("키보드 입력 오류: ") + refusal);
                co_await _input->typeText(_handles->whole(text)->secret);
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
