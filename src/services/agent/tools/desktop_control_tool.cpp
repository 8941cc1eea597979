/*
 * Each call becomes a run of a Python script that works on the desktop's accessibility tree, and
 * the script's JSON reply becomes both the text for the model and the result's metadata. Typing
 * takes a longer path first: terminal windows are refused unless approved, and a vault handle is
 * exchanged for its secret only after a perceive run has confirmed the window and the field. The
 * secret is written as its handle again in the answer. Script runs pass through one private
 * coroutine, which probes the accessibility bus beforehand.
 */
#include "services/agent/tools/desktop_control_tool.h"

#include "platform/accessibility_bus.h"
#include "platform/desktop_input.h"
#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/python_script_call.h"
#include "services/agent/tools/terminal_programs.h"
#include "services/agent/tools/tool_schema.h"
#include "utils/log.h"

#include <QJsonArray>

#include <exception>
#include <stdexcept>

namespace {

// Before the detail of a call that did not get its answer.
QString errorText(const S &t)
{
    return t.tx("DesktopControlTool", "Desktop control error: ");
}

// Before the reason of a call the script or the desktop turned down.
QString failedText(const S &t)
{
    return t.tx("DesktopControlTool", "Desktop control failed: ");
}

// The texts are matched by position, so their order must follow the members of FailureTexts; a
// swap would compile and show the wrong message.
PythonScriptCall::FailureTexts failureTexts(const S &t)
{
    return {t.tx("DesktopControlTool", "No desktop script: "),
            t.tx("DesktopControlTool", "Couldn't prepare the Python runtime: "),
            t.tx("DesktopControlTool", "Couldn't read the desktop result: "), errorText(t), failedText(t)};
}

// The literals hold characters outside ASCII, such as ✎, so they must be decoded as UTF-8.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A key that is missing and one set to JSON null count as the same, since a script may answer
// either way for "nothing".
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Every text inside a reply with the run's secrets written as handles again.
QJsonValue concealed(const QJsonValue &value, const CredentialHandles &handles)
{
    // Recurses through lists and objects, rebuilding each one with its strings concealed. Object
    // keys are kept, and numbers, booleans and null come back as they are.
    if (value.isString())
        return handles.conceal(value.toString());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(concealed(v, handles));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.constBegin(); it != in.constEnd(); ++it)
            out.insert(it.key(), concealed(it.value(), handles));
        return out;
    }
    return value;
}

bool typing(const QJsonObject &args)
{
    // The match is exact: a missing "op", a value that is not a string, or "Type" with a capital
    // all count as not typing.
    return args.value(QStringLiteral("op")) == QJsonValue(QStringLiteral("type"));
}

// The window op "type" reaches, found as the script finds it: the first
// whose title holds "window", else the one in front. Raises
// std::runtime_error when the desktop cannot be reached.
std::optional<DesktopWindow> typingWindow(DesktopInput &input, const QJsonObject &args)
{
    // A missing or non-string "window" becomes an empty text and goes straight to the window in
    // front. Otherwise case is ignored, so "note" finds "My Notes"; when no title matches, the
    // window in front is the answer as well.
    const QString wanted = args.value(QStringLiteral("window")).toString();
    if (!wanted.isEmpty()) {
        for (const DesktopWindow &window : input.windows()) {
            if (window.title.contains(wanted, Qt::CaseInsensitive))
                return window;
        }
    }
    return input.activeWindow();
}

// The failure of a "type" call whose window is a terminal the user did not
// allow; none when the text may go. Asked again at the moment of typing:
// after a card for a harmless window the model could bring a terminal to
// the front.
std::optional<ToolResult> terminalRefusal(DesktopInput &input, const QJsonObject &args, bool approved, const S &t)
{
    if (approved)
        return std::nullopt;
    // A desktop that cannot be queried refuses the call too: the exception becomes a failure
    // result, so nothing is typed when the window's kind is unknown.
    try {
        const std::optional<DesktopWindow> window = typingWindow(input, args);
        if (!TerminalPrograms::targetOf(window).terminal)
            return std::nullopt;
        return ToolResult::failure(
            errorText(t)
            + t.tx("DesktopControlTool", "the window (%1) is a terminal, and typing into it was not approved")
                  .arg(window->title));
    } catch (const std::exception &e) {
        return ToolResult::failure(errorText(t) + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Only the input falls back to a default here. The handles may stay null, which execute checks
// before using them, and the runner is passed on as given.
DesktopControlTool::DesktopControlTool(CredentialHandles *handles, ProcessRunner *runner, DesktopInput *input)
    : _handles(handles)
    , _runner(runner)
    , _input(input ? input : &DesktopInput::system())
{
}

QString DesktopControlTool::name() const
{
    return QStringLiteral("desktop_control");
}

QString DesktopControlTool::description() const
{
    return s("Fast desktop GUI control via Windows UI Automation (the desktop equivalent of a web DOM). Prefer this "
             "over screenshot+mouse_click for native apps (Explorer, Settings, HWP, dialogs): it is faster and "
             "resolution-independent. FIRST call op=\"perceive\" to get the interactive elements of the foreground "
             "window (each: [index] role: name, ✎=editable). Then op=\"click\"/\"invoke\"/\"type\" with that index on "
             "the SAME window. op=\"type\" needs text. Pass \"window\" to target a window whose title contains it.");
}

QJsonObject DesktopControlTool::parameterSchema() const
{
    // Only "op" is required, because perceive needs neither an index nor a text.
    return ToolSchema::build({
        {s("op"), s("string"), true, s("perceive first, then click/invoke/type by index"),
         {s("perceive"), s("click"), s("invoke"), s("type")}},
        {s("index"), s("integer"), false, s("Element index from the latest perceive")},
        {s("text"), s("string"), false, s("Text to set (op=type)")},
        {s("window"), s("string"), false, s("Optional: target window whose title contains this")},
    });
}

QString DesktopControlTool::_scriptPath()
{
    return PythonScriptCall::scriptPath(QStringLiteral("zarvo_desktop.py"));
}

QString DesktopControlTool::perceiveListing(const QJsonObject &reply, AppLocale locale)
{
    // A reply without "elements" is a valid empty listing, giving a header with 0 elements; a
    // present value of another type raises.
    const QJsonValue window = reply.value(QStringLiteral("window"));
    const QJsonValue given = reply.value(QStringLiteral("elements"));
    if (!absent(given) && !given.isArray())
        throw std::runtime_error("\"elements\" is not a list");
    const QJsonArray elements = given.toArray();
    QStringList lines;
    // Both values go into one arg call, so a window title that itself contains "%2" is not taken
    // for a placeholder.
    lines.append(S{locale}
                     .tx("DesktopControlTool", "window=\"%1\" · %2 elements")
                     .arg(absent(window) ? QString() : PythonScriptCall::plainText(window),
                          QString::number(elements.size())));
    for (const QJsonValue &value : elements) {
        if (!value.isObject())
            throw std::runtime_error("an element is not an object");
        const QJsonObject element = value.toObject();
        const bool editable = element.value(QStringLiteral("editable")) == QJsonValue(true);
        // An editable element 4 with role "entry" and name "City" reads "[4]✎ entry: City"; one
        // that is not editable has a space in place of the mark, as in "[4]  button: OK".
        lines.append(QLatin1Char('[') + PythonScriptCall::plainText(element.value(QStringLiteral("i")))
                     + QLatin1Char(']') + (editable ? QStringLiteral("✎") : QStringLiteral(" ")) + QLatin1Char(' ')
                     + PythonScriptCall::plainText(element.value(QStringLiteral("role"))) + QStringLiteral(": ")
                     + PythonScriptCall::plainText(element.value(QStringLiteral("name"))));
    }
    QString text = lines.join(QLatin1Char('\n'));
    // Trailing spaces and line ends are cut, for example the space after the colon when the last
    // element has no name. Spaces at the start of the text are kept.
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\n')))
        --end;
    text.truncate(end);
    return text;
}

QCoro::Task<ToolResult> DesktopControlTool::execute(QJsonObject args)
{
    // A vault handle in the text of "type" is typed as its value, as the
    // keyboard tool does; what the script answers goes back with the value
    // written as the handle again.
    const QJsonValue text = args.value(QStringLiteral("text"));
    // The script gets the model's arguments, not the runtime's.
    const bool approved = TerminalPrograms::approved(args);
    // The flag is read before it is removed; in the other order an approved call would look
    // unapproved.
    args.remove(TerminalPrograms::kApprovedFlag);
    if (!typing(args))
        co_return co_await run(std::move(args));
    const S t = texts();
    const QString error = errorText(t);
    // Text without a handle needs only the terminal check and goes to the script unchanged.
    if (!text.isString() || !CredentialHandles::mentionsHandle(text.toString())) {
        if (const std::optional<ToolResult> refused = terminalRefusal(*_input, args, approved, t))
            co_return *refused;
        co_return co_await run(std::move(args));
    }
    // Without a handle store, or when the handle is only part of a longer text, nothing is issued
    // and the call fails here, before any script run.
    const std::optional<CredentialHandles::Issued> issued = _handles ? _handles->whole(text.toString()) : std::nullopt;
    if (!issued)
        co_return ToolResult::failure(
            error + t.tx("DesktopControlTool", "a vault handle is typed only as the whole text of the call"));
    if (issued->field == CredentialHandles::Field::notes)
        co_return ToolResult::failure(error + t.tx("DesktopControlTool", "vault notes are not typed"));
    // What the index names now, looked at before the value goes anywhere:
    // the window must be the entry's site and the element a field of the
    // value's kind.
    QJsonObject look;
    // The look must target the same window as the typing, so "window" is copied only when given;
    // an absent one leaves both runs to the script's own default.
    look.insert(QStringLiteral("op"), QStringLiteral("perceive"));
    if (args.contains(QStringLiteral("window")))
        look.insert(QStringLiteral("window"), args.value(QStringLiteral("window")));
    const ToolResult seen = co_await run(look);
    if (!seen.success())
        co_return seen;
    // On success, run puts the script's raw reply in the metadata, which gives access to the roles
    // and indexes without parsing the listing text.
    const QJsonObject listing = seen.metadata().value_or(QJsonObject());
    const QString window = PythonScriptCall::plainText(listing.value(QStringLiteral("window")));
    if (!CredentialHandles::siteMatches(issued->site, window))
        co_return ToolResult::failure(
            error + t.tx("DesktopControlTool", "the window (%2) is not the entry's site (%1)").arg(issued->site, window));
    // The index is compared as a JSON value, so the text "3" does not match the number 3. With no
    // match the role stays empty, which the check below refuses.
    const QJsonValue index = args.value(QStringLiteral("index"));
    QString role;
    for (const QJsonValue &element : listing.value(QStringLiteral("elements")).toArray()) {
        if (element.toObject().value(QStringLiteral("i")) == index)
            role = element.toObject().value(QStringLiteral("role")).toString();
    }
    // A password goes only into a "password text" element, so it cannot land in a field that shows
    // it; the other kinds need a plain "text" or "entry" role.
    const bool fits = issued->field == CredentialHandles::Field::password
                          ? role == QLatin1String("password text")
                          : (role == QLatin1String("text") || role == QLatin1String("entry"));
    if (!fits)
        co_return ToolResult::failure(
            error
            + t.tx("DesktopControlTool", "element %1 is a \"%2\", not a field for this value")
                  .arg(PythonScriptCall::plainText(index), role));
    // The terminal check comes after the perceive run, because the window in front may have
    // changed while that run was awaited.
    if (const std::optional<ToolResult> refused = terminalRefusal(*_input, args, approved, t))
        co_return *refused;
    // The secret enters the arguments only here, after every refusal above; moving this up would
    // put it in reach of a call that is then turned down.
    args.insert(QStringLiteral("text"), issued->secret);
    const ToolResult done = co_await run(std::move(args));
    // Output and metadata are both concealed, whether the run succeeded or failed, because the
    // script's answer may repeat what was typed. The handle store cannot be null here: without it
    // nothing would have been issued.
    std::optional<QJsonObject> metadata;
    if (done.metadata())
        metadata = concealed(*done.metadata(), *_handles).toObject();
    co_return ToolResult(done.success(), _handles->conceal(done.output()), metadata);
}

std::optional<TypingTarget> DesktopControlTool::typingTarget(const QJsonObject &args) const
{
    // No value means the call types nothing. A typing call on a desktop that cannot be reached
    // gives a default target instead, so the two cases stay distinguishable for the caller.
    if (!typing(args))
        return std::nullopt;
    try {
        return TerminalPrograms::targetOf(typingWindow(*_input, args));
    } catch (const std::exception &) {
        return TypingTarget{};
    }
}

QString DesktopControlTool::noAccessibilityText(AppLocale locale)
{
    const S t{locale};
    return failedText(t)
           + t.tx("DesktopControlTool", "the desktop's accessibility service is not running. Start a desktop session "
                                        "with the accessibility bus (at-spi2-core), or use screenshot and "
                                        "mouse/keyboard tools instead.");
}

QString DesktopControlTool::lateAccessibilityText(AppLocale locale)
{
    const S t{locale};
    return failedText(t)
           + t.tx("DesktopControlTool", "the accessibility service did not answer in time. Try again in a moment, or "
                                        "use screenshot and mouse/keyboard tools instead.");
}

// The arguments are taken by value because the coroutine suspends at the probe and at the script
// call, and still reads "op" afterwards.
QCoro::Task<ToolResult> DesktopControlTool::run(QJsonObject args)
{
    // Without the accessibility bus the script dies inside AT-SPI's own
    // start-up and answers nothing; the model is told what is missing instead.
    const AccessibilityBus::Probe bus = co_await AccessibilityBus::probe();
    if (!bus.available) {
        zlog("DesktopTool", QStringLiteral("no accessibility bus: ") + bus.detail);
        // A timeout gets the text that suggests trying again; other failures get the one that says
        // the service is not running.
        co_return ToolResult::failure(bus.timedOut ? lateAccessibilityText(locale()) : noAccessibilityText(locale()));
    }
    // The script reads the accessibility tree through AT-SPI's GObject
    // bindings (Debian's python3-gi), the Linux counterpart of uiautomation.
    const QStringList package{s("PyGObject")};
    const QStringList module{s("gi")};
    const S t = texts();
    const PythonScriptCall::ScriptCall done =
        co_await PythonScriptCall::call(_scriptPath(), args, package, module,
                                        QStringLiteral("[DesktopTool] uiautomation 준비 경고: "), _runner, locale());
    // Failures of the script call itself end here, so the code below can take the reply as an
    // answer to the requested operation.
    const std::optional<ToolResult> failure = PythonScriptCall::failureOf(done, failureTexts(t));
    if (failure)
        co_return *failure;
    const QJsonObject &reply = done.reply;
    try {
        const QJsonValue opValue = args.value(QStringLiteral("op"));
        if (!absent(opValue) && !opValue.isString())
            throw std::runtime_error("\"op\" is not a text");
        // A call without "op" is reported as a perceive.
        const QString op = absent(opValue) ? QStringLiteral("perceive") : opValue.toString();
        if (op == QLatin1String("perceive"))
            co_return ToolResult::ok(perceiveListing(reply, locale()), reply);
        const QJsonValue target = reply.value(QStringLiteral("target"));
        // The other operations answer in one line, such as "click done: [3] OK"; an absent target
        // leaves the last part empty.
        co_return ToolResult::ok(t.tx("DesktopControlTool", "%1 done: [%2] %3")
                                     .arg(op, PythonScriptCall::plainText(reply.value(QStringLiteral("index"))),
                                          absent(target) ? QString() : PythonScriptCall::plainText(target)),
                                 reply);
    } catch (const std::exception &e) {
        co_return ToolResult::failure(errorText(t) + QString::fromUtf8(e.what()));
    }
}
