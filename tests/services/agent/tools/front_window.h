#pragma once

#include "platform/desktop_input.h"
#include "x11_window_manager.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <QTest>

#include <functional>

// Window focus on a loaded test display is a race between the window
// manager, which focuses a window once it maps, and whoever asks for another
// window: a window can be in front for a moment and lose it again. These wait
// for a state that holds, asking again (as a pager, which the window manager
// always honours) whenever it does not.
namespace FrontWindow {

inline bool isInFront(const QString &title)
{
    const std::optional<DesktopWindow> front = DesktopInput::system().activeWindow();
    return front && front->title == title;
}

// Brings the window titled `title` to the front and waits until it has stayed
// there a little while.
inline bool bring(const QString &title, int timeoutMs)
{
    constexpr qint64 kSettledMs = 300;
    QElapsedTimer total;
    total.start();
    QElapsedTimer settled;
    while (total.elapsed() < timeoutMs) {
        if (!isInFront(title)) {
            DesktopInput::system().focusWindow(title);
            settled.invalidate();
        } else if (!settled.isValid()) {
            settled.start();
        } else if (settled.elapsed() >= kSettledMs) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// Waits for `done` while a window titled `title` (a probe that reports once
// it is first activated) is still waiting to be put in front.
inline bool waitWhileFocusing(const QString &title, const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer asked;
    while (!done()) {
        if (total.elapsed() >= timeoutMs)
            return false;
        if (!asked.isValid() || asked.elapsed() >= 500) {
            DesktopInput::system().focusWindow(title);
            asked.start();
        }
        QTest::qWait(50);
    }
    return true;
}

// What a test says when a probe window never reported: whether the probe and
// the window manager still run, and which windows exist. The wait has timed
// out now and then on a loaded machine; this names the cause next time.
inline QString diagnosis(QProcess &probe)
{
    QStringList titles;
    for (const DesktopWindow &w : DesktopInput::system().windows())
        titles << w.title;
    return QStringLiteral("probe %1, its errors: %2; window manager %3; windows: %4")
        .arg(probe.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"),
             QString::fromUtf8(probe.readAllStandardError()).left(500),
             windowManagerRuns() ? QStringLiteral("running") : QStringLiteral("gone"), titles.join(QStringLiteral(", ")));
}

} // namespace FrontWindow
