#pragma once

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// A top-level window of the desktop as the window manager lists it.
struct DesktopWindow
{
    qint64 pid = 0; // 0 when the window does not say
    QString title;
};

// The field that has the keyboard focus, as the desktop's accessibility
// tree describes it.
struct FocusedField
{
    enum class Kind { password, text, other };
    Kind kind = Kind::other;
    QString windowTitle;
};

// The pointer, the keyboard and the window manager of the user's desktop, as
// the local agent's input tools use them. Every operation throws
// std::runtime_error when the desktop cannot be reached.
class DesktopInput
{
public:
    enum class Click { Left, Right, Double };

    virtual ~DesktopInput() = default;

    // Moves the pointer to (x, y) on the whole desktop, pauses, then clicks.
    virtual QCoro::Task<> click(int x, int y, Click kind) = 0;
    // One key string in SendKeys form: "+" Shift, "^" Ctrl, "%" Alt, "~" Enter,
    // "{NAME}" or "{NAME n}" a named key, "(...)" a group under modifiers,
    // any other character itself.
    virtual QCoro::Task<> sendKeys(QString keys) = 0;
    // Puts the text on the clipboard, pastes it with Ctrl+V into the focused
    // window, and puts the clipboard's previous text back.
    virtual QCoro::Task<> pasteText(QString text) = 0;
    // Types the text character by character with key events, never through
    // the clipboard: for secrets, which no clipboard manager may keep.
    virtual QCoro::Task<> typeText(QString text) = 0;
    // The windows with a title, in the window manager's order.
    virtual QList<DesktopWindow> windows() = 0;
    // Restores and activates the first window whose title contains the text
    // (case ignored); none when no title does.
    virtual std::optional<DesktopWindow> focusWindow(const QString &titlePart) = 0;
    // Restores and activates the first window of the process pid; none when
    // it has no window.
    virtual std::optional<DesktopWindow> focusWindowOfProcess(qint64 pid) = 0;
    // The window that has the focus now; none when no window has it.
    virtual std::optional<DesktopWindow> activeWindow() = 0;
    // The focused field; none when the desktop cannot tell (no
    // accessibility service), which counts as no fitting field.
    virtual QCoro::Task<std::optional<FocusedField>> focusedField() { co_return std::nullopt; }

    // The desktop of this session (X11).
    static DesktopInput &system();
};
