/*
 * Plays a desktop from state the test fills in and logs keys, pastes and typed text in separate
 * lists. The input and window calls pass through reach() first, so an unreachable desktop records
 * nothing. Focusing a window stores it in front, which activeWindow() then reports.
 */
#pragma once

#include "platform/desktop_input.h"

#include <QStringList>

#include <stdexcept>

// A desktop laid out by the test, recording what would reach its keyboard.
class FakeDesktopInput : public DesktopInput
{
public:
    QList<DesktopWindow> windowList;
    std::optional<DesktopWindow> front;
    std::optional<FocusedField> focused;
    // Every call raises, as the X11 desktop does when it cannot be reached.
    bool unreachable = false;

    QStringList keys;
    QStringList pasted;
    QStringList typed;

    // Position and button are dropped, so untouched() stays true after a click.
    QCoro::Task<> click(int, int, Click) override
    {
        reach();
        co_return;
    }
    QCoro::Task<> sendKeys(QString k) override
    {
        reach();
        keys << k;
        co_return;
    }
    QCoro::Task<> pasteText(QString text) override
    {
        reach();
        pasted << text;
        co_return;
    }
    QCoro::Task<> typeText(QString text) override
    {
        reach();
        typed << text;
        co_return;
    }
    QList<DesktopWindow> windows() override
    {
        reach();
        return windowList;
    }
    // The first match in windowList order wins: "note" picks "Notes" over a later "Notepad". An
    // empty titlePart matches the first window, and no match leaves front as it was.
    std::optional<DesktopWindow> focusWindow(const QString &titlePart) override
    {
        for (const DesktopWindow &w : windows()) {
            if (w.title.contains(titlePart, Qt::CaseInsensitive))
                return front = w;
        }
        return std::nullopt;
    }
    std::optional<DesktopWindow> focusWindowOfProcess(qint64 pid) override
    {
        for (const DesktopWindow &w : windows()) {
            if (w.pid == pid)
                return front = w;
        }
        return std::nullopt;
    }
    std::optional<DesktopWindow> activeWindow() override
    {
        reach();
        return front;
    }
    QCoro::Task<std::optional<FocusedField>> focusedField() override { co_return focused; }

    // Whether anything reached the keyboard.
    bool untouched() const { return keys.isEmpty() && pasted.isEmpty() && typed.isEmpty(); }

private:
    // From a coroutine the exception is kept in the task and surfaces when that is awaited; from
    // windows() or activeWindow() it leaves the call directly.
    void reach() const
    {
        if (unreachable)
            throw std::runtime_error("cannot open the X display");
    }
};
