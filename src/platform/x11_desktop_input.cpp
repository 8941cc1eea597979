/*
 * Drives the desktop over X11: it moves the pointer, presses keys, pastes through the clipboard,
 * and lists and activates windows. Each operation that talks to the X server itself opens its own
 * connection through DisplayHandle and closes it on leaving, so no two calls share one. Key
 * strings become Stroke values in parseKeys before the first key goes out, and type turns each
 * stroke into press and release events. The window queries and focus calls rest on listWindows,
 * which reads the properties a window manager keeps. Failures such as a missing display or an
 * unknown key are thrown as std::runtime_error.
 */
#include "platform/x11_desktop_input.h"

#include "platform/accessibility_bus.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Xlib's macros (None, Bool, Status, KeyPress, ...) clash with Qt's names:
// its headers come after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// Separate bits, so that a group's modifiers and a key's own can be joined: ^ and + together give
// 2 | 1 = 3.
enum Modifier : unsigned { ShiftMod = 1, CtrlMod = 2, AltMod = 4 };

// One key press and the modifiers held around it. The keysym is turned into a key code only when
// type sends it.
struct Stroke
{
    unsigned modifiers = 0;
    KeySym key = NoSymbol;
};

// Xlib's default error handler ends the process; a window that closes while
// we read its properties must only be skipped.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// Our own connection for one call, with errors ignored while it is open.
class DisplayHandle
{
public:
    DisplayHandle()
        : _display(XOpenDisplay(nullptr))
    {
        if (!_display)
            throw std::runtime_error("cannot open the X display");
        // Installed only once the display is open: when the constructor throws, the destructor
        // does not run and nothing would put the old handler back.
        _previous = XSetErrorHandler(ignoreXError);
    }
    ~DisplayHandle()
    {
        // X errors arrive later than the request that caused them. The sync collects them while
        // they are still ignored, before the previous handler returns.
        XSync(_display, False);
        XSetErrorHandler(_previous);
        XCloseDisplay(_display);
    }
    // A copy would close the same connection a second time.
    DisplayHandle(const DisplayHandle &) = delete;
    DisplayHandle &operator=(const DisplayHandle &) = delete;

    Display *get() const { return _display; }

private:
    Display *_display;
    XErrorHandler _previous = nullptr;
};


void needXTest(Display *d)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor))
        throw std::runtime_error("the X server has no XTEST extension");
}

// Latin-1 characters are their own keysyms; other characters are the code point with 0x01000000
// added, so U+20AC becomes 0x010020AC. Line breaks and tabs have no such keysym and become the
// keys that produce them.
KeySym keysymOfChar(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return static_cast<KeySym>(c);
    return static_cast<KeySym>(0x01000000u | c);
}

// A name in braces: a named key or one character.
KeySym keysymOfName(const QString &name)
{
    static const QHash<QString, KeySym> names = {
        {"ENTER", XK_Return},     {"TAB", XK_Tab},          {"ESC", XK_Escape},      {"ESCAPE", XK_Escape},
        {"BACKSPACE", XK_BackSpace}, {"BS", XK_BackSpace},  {"BKSP", XK_BackSpace},  {"DELETE", XK_Delete},
        {"DEL", XK_Delete},       {"INSERT", XK_Insert},    {"INS", XK_Insert},      {"HOME", XK_Home},
        {"END", XK_End},          {"UP", XK_Up},            {"DOWN", XK_Down},       {"LEFT", XK_Left},
        {"RIGHT", XK_Right},      {"PGUP", XK_Prior},       {"PGDN", XK_Next},       {"CAPSLOCK", XK_Caps_Lock},
        {"NUMLOCK", XK_Num_Lock}, {"SCROLLLOCK", XK_Scroll_Lock}, {"BREAK", XK_Break}, {"PRTSC", XK_Print},
        {"HELP", XK_Help},
    };
    const QString upper = name.toUpper();
    if (const auto it = names.constFind(upper); it != names.constEnd())
        return it.value();
    // The length test leaves {F} to the single-character case below. {F5} gives XK_F1 + 4, as the
    // function keysyms are consecutive, and {F25} ends in the exception.
    if (upper.size() >= 2 && upper.at(0) == QLatin1Char('F')) {
        bool ok = false;
        const int n = upper.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24)
            return XK_F1 + (n - 1);
    }
    // Counted in code points, so a character that takes two QChars still passes as one. The name
    // is used as written here, not in upper case, so {a} stays a small letter.
    const QList<uint> chars = name.toUcs4();
    if (chars.size() == 1)
        return keysymOfChar(chars.first());
    throw std::runtime_error(QStringLiteral("unknown key {%1}").arg(name).toStdString());
}

// SendKeys text into strokes; a modifier applies to the next key or group.
void parseKeys(const QList<uint> &text, qsizetype &i, qsizetype end, unsigned held, std::vector<Stroke> &out)
{
    // pending gathers prefixes for the next key or group only, while held comes from the enclosing
    // groups and lasts for the whole range. In "+(ab)c" the group is parsed with held = ShiftMod,
    // so a and b get Shift and c does not.
    unsigned pending = 0;
    while (i < end) {
        const char32_t c = text.at(i);
        if (c == U'+' || c == U'^' || c == U'%') {
            pending |= c == U'+' ? ShiftMod : c == U'^' ? CtrlMod : AltMod;
            ++i;
            continue;
        }
        const unsigned mods = held | pending;
        pending = 0;
        if (c == U'(') {
            qsizetype close = i + 1;
            int depth = 1;
            // Looks for the partner of this parenthesis: in "(a(b)c)" depth goes 1, 2, 1, 0, so
            // the last one closes the group.
            for (; close < end; ++close) {
                if (text.at(close) == U'(')
                    ++depth;
                else if (text.at(close) == U')' && --depth == 0)
                    break;
            }
            if (close >= end)
                throw std::runtime_error("unbalanced ( in the key string");
            ++i;
            // The inner call ends at close, so the closing parenthesis is not typed; i then moves
            // past it.
            parseKeys(text, i, close, mods, out);
            i = close + 1;
            continue;
        }
        if (c == U'{') {
            // "{}}" names the closing brace itself.
            qsizetype close = i + 2;
            while (close < end && text.at(close) != U'}')
                ++close;
            if (close >= end)
                throw std::runtime_error("unbalanced { in the key string");
            const QString inside = QString::fromUcs4(reinterpret_cast<const char32_t *>(text.constData() + i + 1),
                                                     close - i - 1);
            // A repeat count follows the last space: {LEFT 3} presses Left three times and {LEFT
            // 0} not at all. A space at position 0 does not count, which keeps "{ }" as the space
            // key. A count outside 0 to 100 stays part of the name, and keysymOfName then throws.
            const qsizetype space = inside.lastIndexOf(QLatin1Char(' '));
            int count = 1;
            QString name = inside;
            if (space > 0) {
                bool ok = false;
                const int n = inside.mid(space + 1).toInt(&ok);
                if (ok && n >= 0 && n <= 100) {
                    count = n;
                    name = inside.left(space);
                }
            }
            const KeySym key = keysymOfName(name);
            for (int k = 0; k < count; ++k)
                out.push_back({mods, key});
            i = close + 1;
            continue;
        }
        // Whatever has no special meaning is typed as itself, a ) or } without an opening partner
        // included; ~ stands for Enter.
        out.push_back({mods, c == U'~' ? static_cast<KeySym>(XK_Return) : keysymOfChar(c)});
        ++i;
    }
}

void sendKey(Display *d, KeyCode code, bool down)
{
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
}

KeyCode codeOf(Display *d, KeySym sym)
{
    // Xlib answers 0 when no key carries the keysym, and sending that code would press nothing.
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0)
        throw std::runtime_error(QStringLiteral("no key on this keyboard types U+%1")
                                     .arg(static_cast<qulonglong>(sym & 0xffffff), 4, 16, QLatin1Char('0'))
                                     .toStdString());
    return code;
}

// Presses the modifiers, then the key, and releases the modifiers in reverse order. All key codes
// are looked up before the first press, so a key the keyboard lacks throws while nothing is held
// down.
void type(Display *d, const Stroke &stroke)
{
    const KeyCode code = codeOf(d, stroke.key);
    unsigned mods = stroke.modifiers;
    // A character on the shifted level of its key ("A", "!") needs Shift.
    if (XkbKeycodeToKeysym(d, code, 0, 0) != stroke.key && XkbKeycodeToKeysym(d, code, 0, 1) == stroke.key)
        mods |= ShiftMod;
    std::vector<KeyCode> held;
    if (mods & CtrlMod)
        held.push_back(codeOf(d, XK_Control_L));
    if (mods & AltMod)
        held.push_back(codeOf(d, XK_Alt_L));
    if (mods & ShiftMod)
        held.push_back(codeOf(d, XK_Shift_L));
    for (KeyCode m : held)
        sendKey(d, m, true);
    sendKey(d, code, true);
    sendKey(d, code, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        sendKey(d, *it, false);
    // Sends the buffered events and waits until the server has handled them; without it they could
    // sit in the buffer during a caller's pause.
    XSync(d, False);
}

// A key code with no symbol on any level, to lend a character the keyboard
// has no key for; 0 when every key is taken.
KeyCode spareKeyCode(Display *d)
{
    int first = 0, last = 0;
    XDisplayKeycodes(d, &first, &last);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (!map)
        return 0;
    KeyCode spare = 0;
    // Searched from the highest code down. The map holds perCode keysyms for each code, one code
    // after another: with first = 8 and perCode = 7, the symbols of code 10 start at index 14.
    for (int code = last; code >= first && spare == 0; --code) {
        bool empty = true;
        for (int j = 0; j < perCode && empty; ++j)
            empty = map[(code - first) * perCode + j] == NoSymbol;
        if (empty)
            spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    return spare;
}

// Reads a window property as raw bytes; the result is empty when the property is missing, has
// another type, or the window is gone. The length limit counts 32-bit units, so at most 4 MiB are
// read.
QByteArray property(Display *d, Window w, Atom name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, 1 << 20, False, type, &actualType, &format, &count, &after, &data)
            != Success
        || !data)
        return {};
    // Xlib hands 32-bit items as longs.
    const int itemSize = format == 32 ? static_cast<int>(sizeof(long)) : format / 8;
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count) * itemSize);
    XFree(data);
    return bytes;
}

// Keeps the X id beside the public description, because activate needs the id and the description
// is built without it.
struct ListedWindow
{
    Window id = 0;
    DesktopWindow info;
};

std::vector<ListedWindow> listWindows(Display *d)
{
    const Window root = DefaultRootWindow(d);
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom wmName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
    const QByteArray ids = property(d, root, clientList, XA_WINDOW);
    // An empty list can simply mean that no window is open. Only when the property by which a
    // window manager announces itself is missing too does this count as having none.
    if (ids.isEmpty() && property(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW).isEmpty())
        throw std::runtime_error("no EWMH window manager is running");
    std::vector<ListedWindow> windows;
    // property returns 32-bit items as longs, so the ids are read in steps of sizeof(long): where
    // a long has 8 bytes, 24 bytes are three windows.
    const auto *list = reinterpret_cast<const long *>(ids.constData());
    for (qsizetype k = 0; k < ids.size() / qsizetype(sizeof(long)); ++k) {
        const Window w = static_cast<Window>(list[k]);
        QString title = QString::fromUtf8(property(d, w, wmName, utf8));
        // Some programs set only the older WM_NAME, which XFetchName reads. A window with neither
        // title, or one that closed after the list was read, is left out.
        if (title.isEmpty()) {
            char *name = nullptr;
            if (XFetchName(d, w, &name) && name) {
                title = QString::fromLocal8Bit(name);
                XFree(name);
            }
        }
        if (title.isEmpty())
            continue;
        // A window need not state its process; it is then listed with pid 0.
        const QByteArray pid = property(d, w, wmPid, XA_CARDINAL);
        const qint64 pidValue = pid.size() >= qsizetype(sizeof(long)) ? *reinterpret_cast<const long *>(pid.constData()) : 0;
        windows.push_back({w, DesktopWindow{pidValue, title}});
    }
    return windows;
}

// Hands out the paste text and notes when another program took it.
class PasteData : public QMimeData
{
public:
    explicit PasteData(std::function<void()> taken)
        : _taken(std::move(taken))
    {
    }

protected:
    // Qt fetches the content through here when a format is asked for, and this is how pasteText
    // learns that the text was delivered. Merely listing the formats does not come this way.
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        const QVariant value = QMimeData::retrieveData(mimeType, type);
        if (mimeType.startsWith(QLatin1String("text/")) && _taken)
            _taken();
        return value;
    }

private:
    std::function<void()> _taken;
};

QClipboard *clipboard()
{
    // Without an application object, or with a plain QCoreApplication, there is no clipboard to
    // ask for; the test turns that into an exception.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no clipboard without a desktop session");
    return QGuiApplication::clipboard();
}

} // namespace

DesktopInput &DesktopInput::system()
{
    static X11DesktopInput input;
    return input;
}

// Moves the pointer first and waits, so that the window below it can react to its arrival before
// the press. A double click is two complete clicks with doubleClickGapMs between them.
QCoro::Task<> X11DesktopInput::click(int x, int y, Click kind)
{
    DisplayHandle display;
    Display *d = display.get();
    needXTest(d);
    // Screen -1 stands for the screen the pointer is on now.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
    co_await QCoro::sleepFor(std::chrono::milliseconds(pointerSettleMs));
    // X numbers the left button 1 and the right one 3.
    const unsigned button = kind == Click::Right ? 3 : 1;
    auto press = [d, button] {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
    };
    press();
    if (kind == Click::Double) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(doubleClickGapMs));
        press();
    }
}

QCoro::Task<> X11DesktopInput::sendKeys(QString keys)
{
    const QList<uint> text = keys.toUcs4();
    std::vector<Stroke> strokes;
    qsizetype i = 0;
    // Parsed in full before the display is opened: "ab{" throws before a or b is typed. A key the
    // keyboard lacks is noticed only in type, after the strokes before it have gone out.
    parseKeys(text, i, text.size(), 0, strokes);
    DisplayHandle display;
    needXTest(display.get());
    for (const Stroke &stroke : strokes)
        type(display.get(), stroke);
    co_return;
}

QCoro::Task<> X11DesktopInput::pasteText(QString text)
{
    QClipboard *board = clipboard();
    DisplayHandle display;
    needXTest(display.get());

    // The text is copied out now, because setting new data below replaces the object that before
    // points to.
    const QMimeData *before = board->mimeData();
    const bool hadText = before && before->hasText();
    const QString previous = hadText ? before->text() : QString();

    // The flag is shared, since the clipboard may keep the data and its callback after this
    // coroutine has ended.
    auto taken = std::make_shared<bool>(false);
    auto *data = new PasteData([taken] { *taken = true; });
    data->setText(text);
    board->setMimeData(data); // the clipboard owns it from here
    co_await QCoro::sleepFor(std::chrono::milliseconds(clipboardSettleMs));

    type(display.get(), Stroke{CtrlMod, XK_v});

    // The receiver asks us for the text only now; it must still be ours
    // when it does.
    QDeadlineTimer limit(pasteTakeLimitMs);
    // The awaited sleep lets the event loop run, and the event loop is what answers the receiver's
    // request; a blocking wait would keep the text from being delivered.
    while (!*taken && !limit.hasExpired())
        co_await QCoro::sleepFor(20ms);

    // Reached after the time limit as well, whether the text was taken or not.
    if (hadText)
        board->setText(previous);
    else
        board->clear();
}

QCoro::Task<> X11DesktopInput::typeText(QString text)
{
    const QList<uint> chars = text.toUcs4();
    DisplayHandle display;
    Display *d = display.get();
    needXTest(d);
    // Characters the keyboard lacks are typed on borrowed spare keys. A
    // receiver reads a key press with the mapping it knows when it gets to
    // it, which on a busy machine can be long after the press: each borrowed
    // key keeps its character until the whole text is typed and the
    // receiver has had time to read it, and the next character borrows
    // another key.
    QList<KeyCode> lent;
    // Clearing both levels makes the code empty again, so spareKeyCode can find it for a later
    // call.
    const auto giveBack = [d](KeyCode code) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, code, 2, none, 1);
    };
    // Runs on every way out, an exception included, so that no borrowed key keeps its character.
    // It is declared after display and lent, and therefore runs while both still exist.
    const auto giveAllBack = qScopeGuard([&] {
        for (const KeyCode code : std::as_const(lent))
            giveBack(code);
        XSync(d, False);
    });
    for (const uint c : chars) {
        const KeySym sym = keysymOfChar(c);
        if (XKeysymToKeycode(d, sym) != 0) {
            type(d, Stroke{0, sym});
            continue;
        }
        // spareKeyCode asks the server anew each time, so a key already lent no longer looks
        // empty. With maxLentKeys at 16, the seventeenth character that needs a key takes back the
        // oldest one, or an earlier character does when no empty key is left.
        KeyCode spare = lent.size() < maxLentKeys ? spareKeyCode(d) : 0;
        if (spare == 0 && !lent.isEmpty()) {
            // All borrowed: the oldest, typed longest ago, is lent again.
            spare = lent.takeFirst();
            giveBack(spare);
        }
        if (spare == 0)
            throw std::runtime_error("no free key to type a character this keyboard lacks");
        // The character goes on both levels, so the key gives the same one with or without Shift.
        KeySym borrowed[2] = {sym, sym};
        XChangeKeyboardMapping(d, spare, 2, borrowed, 1);
        // Noted before the coroutine next suspends, so that the guard gives this key back however
        // the call ends.
        lent.append(spare);
        XSync(d, False);
        sendKey(d, spare, true);
        sendKey(d, spare, false);
        XSync(d, False);
        co_await QCoro::sleepFor(std::chrono::milliseconds(spareKeySettleMs));
    }
    // Text typed wholly on the keyboard's own keys ends without this pause.
    if (!lent.isEmpty())
        co_await QCoro::sleepFor(std::chrono::milliseconds(spareKeyReturnMs));
}

QList<DesktopWindow> X11DesktopInput::windows()
{
    DisplayHandle display;
    QList<DesktopWindow> out;
    for (const ListedWindow &w : listWindows(display.get()))
        out.append(w.info);
    return out;
}

namespace {

// Source 2 (a pager, acting for the user) lets the window manager restore a
// minimised window and give it focus.
void activate(Display *d, Window w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // EWMH has this request sent to the root window with these two masks, where the window manager
    // receives it; the window meant is named inside the event.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XMapRaised(d, w);
    XSync(d, False);
}

// Takes the first match in the order of _NET_CLIENT_LIST, which EWMH defines as oldest window
// first, and leaves later matches alone. The result names the window that was asked to come
// forward; nothing here waits until it has the focus.
std::optional<DesktopWindow> focusFirst(const std::function<bool(const DesktopWindow &)> &wanted)
{
    DisplayHandle display;
    Display *d = display.get();
    for (const ListedWindow &w : listWindows(d)) {
        if (!wanted(w.info))
            continue;
        activate(d, w.id);
        return w.info;
    }
    return std::nullopt;
}

} // namespace

// An empty titlePart is contained in every title and so picks the first listed window.
std::optional<DesktopWindow> X11DesktopInput::focusWindow(const QString &titlePart)
{
    return focusFirst([&](const DesktopWindow &w) { return w.title.contains(titlePart, Qt::CaseInsensitive); });
}

std::optional<DesktopWindow> X11DesktopInput::focusWindowOfProcess(qint64 pid)
{
    return focusFirst([pid](const DesktopWindow &w) { return w.pid == pid; });
}

std::optional<DesktopWindow> X11DesktopInput::activeWindow()
{
    DisplayHandle display;
    Display *d = display.get();
    const QByteArray active =
        property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
    if (active.size() < qsizetype(sizeof(long)))
        return std::nullopt;
    const Window id = static_cast<Window>(*reinterpret_cast<const long *>(active.constData()));
    // EWMH uses 0 for "no window is active".
    if (id == 0)
        return std::nullopt;
    // Title and pid come from the list, so an active window that listWindows leaves out, for want
    // of a title for instance, gives nullopt.
    for (const ListedWindow &w : listWindows(d))
        if (w.id == id)
            return w.info;
    return std::nullopt;
}

// Asks the accessibility bus and needs no X connection of its own. A focused object that is
// neither a password nor a text field is reported as other; nullopt is kept for when the bus names
// no focus.
QCoro::Task<std::optional<FocusedField>> X11DesktopInput::focusedField()
{
    const std::optional<AccessibilityBus::Focus> focus = co_await AccessibilityBus::focus();
    if (!focus)
        co_return std::nullopt;
    FocusedField field;
    field.windowTitle = focus->windowName;
    switch (focus->role) {
    case AccessibilityBus::kRolePasswordText:
        field.kind = FocusedField::Kind::password;
        break;
    case AccessibilityBus::kRoleText:
    case AccessibilityBus::kRoleEntry:
        field.kind = FocusedField::Kind::text;
        break;
    default:
        field.kind = FocusedField::Kind::other;
        break;
    }
    co_return field;
}
