#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Whether the desktop's accessibility bus (AT-SPI) answers. Tools that read
// the accessibility tree ask first: without the bus their helper dies in its
// own start-up with nothing a user could read.
namespace AccessibilityBus {

struct Probe
{
    bool available = false;
    QString detail; // why not, for the log
    // The launcher was there but did not answer in time (a loaded machine,
    // or the bus's first activation): not the same as no bus at all.
    bool timedOut = false;
};

// How many times the probe asks when the launcher does not answer in time;
// each wait after the first is twice the first.
inline constexpr int kProbeAttempts = 3;

// AT_SPI_BUS_ADDRESS when set; else org.a11y.Bus on the session bus of
// DBUS_SESSION_BUS_ADDRESS (which starts the bus when it is activatable).
// A launcher that does not answer in time is asked again, with a longer wait.
QCoro::Task<Probe> probe(int timeoutMs = 5'000);

// The object that has the keyboard focus in the active window, as the
// accessibility tree shows it: its role (AT-SPI's role number) and the name
// of the window it is in.
struct Focus
{
    quint32 role = 0;
    QString windowName;
};
// AT-SPI role numbers the callers tell fields apart by.
inline constexpr quint32 kRolePasswordText = 40;
inline constexpr quint32 kRoleText = 61;
inline constexpr quint32 kRoleEntry = 79;

// None when the bus does not answer, no window is active or nothing in it
// has the focus. Walks at most a few thousand objects of the active window.
QCoro::Task<std::optional<Focus>> focus(int timeoutMs = 3'000);

} // namespace AccessibilityBus
