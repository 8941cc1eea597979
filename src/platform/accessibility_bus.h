#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Whether the desktop's accessibility bus (AT-SPI) answers. Tools that read
// the accessibility tree ask first: without the bus their helper dies in its
// own start-up with nothing a user could read.
namespace AccessibilityBus {

struct Probe
{
    bool available = false;
    QString detail; // why not, for the log
};

// AT_SPI_BUS_ADDRESS when set; else org.a11y.Bus on the session bus of
// DBUS_SESSION_BUS_ADDRESS (which starts the bus when it is activatable).
QCoro::Task<Probe> probe(int timeoutMs = 3'000);

} // namespace AccessibilityBus
