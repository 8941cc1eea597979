/*
 * Sends keyboard input to whichever window is in front when the call runs, after checks that may
 * refuse it. execute takes a special key or, failing that, a text; both must pass refuseTerminal,
 * and a text that mentions a credential handle must pass refuseSecret first. Both checks answer
 * with a string: an empty one lets the input through, any other becomes a failure result.
 * typingTarget reports the window for a call without typing, while the checks in execute look at
 * the front window afresh.
 */
#include "services/agent/tools/keyboard_type_tool.h"

#include "platform/desktop_input.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/terminal_programs.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"

#include <QHash>
#include <QJsonValue>

#include <exception>

namespace {

// Counted in UTF-16 units, as QString counts. It limits the echo in the result, not what is typed.
constexpr qsizetype kTextShown = 50;

} // namespace

// The tool deletes neither object, so both must outlive it. Without handles, a text that mentions
// a handle is refused, because nothing can resolve it.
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
    // Neither field is marked required because one of them is enough; execute answers a failure
    // when both are missing or empty.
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
    // The lookup uses the lowered, trimmed key, but the fallback is the key as given: "Ctrl+S" is
    // found as "ctrl+s" and yields "^s", while "{F6}" is not in the table and passes through as it
    // stands.
    return table.value(key.toLower().trimmed(), key);
}

std::optional<TypingTarget> KeyboardTypeTool::typingTarget(const QJsonObject &args) const
{
    // An argument counts only as a non-empty string, so {"text": ""} alone is not a typing call.
    const auto given = [&args](const char *name) {
        const QJsonValue value = args.value(QLatin1String(name));
        return value.isString() && !value.toString().isEmpty();
    };
    if (!given("text") && !given("specialKey"))
        return std::nullopt;
    try {
        return TerminalPrograms::targetOf(_input->activeWindow());
    } catch (const std::exception &) {
        // A failed window lookup still returns a target, a default one. nullopt is kept for calls
        // that type nothing.
        return TypingTarget{};
    }
}

QString KeyboardTypeTool::refuseTerminal(const QJsonObject &args) const
{
    // Asked again at the moment of typing: after a card for a harmless
    // window the model could bring a terminal to the front.
    if (TerminalPrograms::approved(args))
        return QString();
    const std::optional<DesktopWindow> window = _input->activeWindow();
    if (!TerminalPrograms::targetOf(window).terminal)
        return QString();
    return texts()
        .tx("KeyboardTypeTool", "the window in front (%1) is a terminal, and typing into it was not approved")
        .arg(window->title);
}

QCoro::Task<QString> KeyboardTypeTool::refuseSecret(QString text)
{
    // A value goes only whole, only into its own site's window, and only
    // into the kind of field it is for: a page that talks the model into
    // typing a password elsewhere gets nothing.
    const S t = texts();
    // A missing handle store ends like a handle that does not resolve: with no issued entry there
    // is no site or field to check, so nothing is typed.
    const std::optional<CredentialHandles::Issued> issued = _handles ? _handles->whole(text) : std::nullopt;
    if (!issued)
        co_return t.tx("KeyboardTypeTool", "a vault handle is typed only as the whole text of the call");
    if (issued->field == CredentialHandles::Field::notes)
        co_return t.tx("KeyboardTypeTool", "vault notes are not typed");
    const std::optional<DesktopWindow> window = _input->activeWindow();
    // No window at all counts as a mismatch and leaves the title empty in the message. The
    // two-argument arg() fills both places in one pass, so a "%1" inside a window title is not
    // replaced.
    if (!window || !CredentialHandles::siteMatches(issued->site, window->title))
        co_return t.tx("KeyboardTypeTool", "the window in front (%2) is not the entry's site (%1)")
            .arg(issued->site, window ? window->title : QString());
    const std::optional<FocusedField> field = co_await _input->focusedField();
    // A password needs a password field; what else is left, notes being refused above, needs a
    // text field. When no focused field is reported, nothing fits.
    const bool fits = field
                      && (issued->field == CredentialHandles::Field::password
                              ? field->kind == FocusedField::Kind::password
                              : field->kind == FocusedField::Kind::text);
    if (!fits)
        co_return issued->field == CredentialHandles::Field::password
            ? t.tx("KeyboardTypeTool", "the focused field is not a password field")
            : t.tx("KeyboardTypeTool", "the focused field is not a text field");
    co_return QString();
}

QCoro::Task<ToolResult> KeyboardTypeTool::execute(QJsonObject args)
{
    const QString specialKey = ToolArgs::optionalString(args, QStringLiteral("specialKey"), QString());
    const QString text = ToolArgs::optionalString(args, QStringLiteral("text"), QString());
    const S t = texts();
    try {
        // The key wins when both are given: {"specialKey": "Enter", "text": "hi"} presses Enter
        // and leaves "hi" untyped.
        if (!specialKey.isEmpty()) {
            const QString refusal = refuseTerminal(args);
            if (!refusal.isEmpty())
                co_return ToolResult::failure(t.tx("KeyboardTypeTool", "Keyboard input error: ") + refusal);
            co_await _input->sendKeys(_convertToSendKeys(specialKey));
            co_return ToolResult::ok(t.tx("KeyboardTypeTool", "Special key pressed: ") + specialKey);
        }
        if (!text.isEmpty()) {
            const bool secret = CredentialHandles::mentionsHandle(text);
            QString refusal;
            if (secret) {
                const QString why = co_await refuseSecret(text);
                refusal = why;
            }
            // Handles need this check as well. It comes after the awaited one, so it judges the
            // window that is in front once that wait is over.
            if (refusal.isEmpty())
                refusal = refuseTerminal(args);
            if (!refusal.isEmpty())
                co_return ToolResult::failure(t.tx("KeyboardTypeTool", "Keyboard input error: ") + refusal);
            // The dereference relies on refuseSecret, which lets a text pass only when whole(text)
            // had a value.
            if (secret)
                co_await _input->typeText(_handles->whole(text)->secret);
            else
                co_await _input->pasteText(text);
            // The echo is made from the text of the call, so for a secret the result shows the
            // handle and not its value.
            QString shown = text;
            if (shown.size() > kTextShown) {
                qsizetype n = kTextShown;
                // A cut between the halves of a surrogate pair would leave a broken character.
                // With an emoji at units 49 and 50, at(49) is its high half, so n drops to 49 and
                // the emoji is left out whole.
                if (shown.at(n - 1).isHighSurrogate())
                    --n;
                shown = shown.left(n) + QStringLiteral("...");
            }
            co_return ToolResult::ok(t.tx("KeyboardTypeTool", "Text typed: \"%1\"").arg(shown));
        }
        co_return ToolResult::failure(t.tx("KeyboardTypeTool", "Either text or specialKey is required."));
    } catch (const std::exception &e) {
        co_return ToolResult::failure(t.tx("KeyboardTypeTool", "Keyboard input error: ") + QString::fromUtf8(e.what()));
    }
}
