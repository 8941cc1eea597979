#pragma once

#include "platform/desktop_input.h"

// The X11 desktop: XTest for pointer and keys, EWMH for the window list and
// activation, the Qt clipboard for pasting. Works on a real display or Xvfb
// with a window manager.
class X11DesktopInput : public DesktopInput
{
public:
    // Pauses that give the receiving program time to see each step.
    static inline int pointerSettleMs = 50;   // after moving, before pressing
    static inline int doubleClickGapMs = 80;  // between the two clicks of a double click
    static inline int clipboardSettleMs = 100; // after setting the clipboard, before Ctrl+V
    // How long a paste waits for the focused program to take the text before
    // the previous clipboard text is put back.
    static inline int pasteTakeLimitMs = 5'000;
    // The pause after a character typed on a borrowed spare key, and how long
    // the borrowed keys keep their characters after the last one, so that a
    // busy receiver still reads them as typed.
    static inline int spareKeySettleMs = 50;
    static inline int spareKeyReturnMs = 1'000;
    // At most this many keys are borrowed at once; the oldest is lent again.
    static inline int maxLentKeys = 16;

    QCoro::Task<> click(int x, int y, Click kind) override;
    QCoro::Task<> sendKeys(QString keys) override;
    QCoro::Task<> pasteText(QString text) override;
    QCoro::Task<> typeText(QString text) override;
    QList<DesktopWindow> windows() override;
    std::optional<DesktopWindow> focusWindow(const QString &titlePart) override;
    std::optional<DesktopWindow> focusWindowOfProcess(qint64 pid) override;
    std::optional<DesktopWindow> activeWindow() override;
    // From the accessibility tree (AT-SPI): the focused object of the
    // active window and its role.
    QCoro::Task<std::optional<FocusedField>> focusedField() override;
};
