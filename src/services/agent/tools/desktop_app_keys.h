#pragma once

#include "platform/desktop_input.h"

#include <QString>

#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class ClipboardOffer;

// The window in front is no longer the one the keys were meant for.
class ForegroundLost : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Keys for one desktop program, sent only while one of its windows is in
// front: a window the user raised meanwhile never receives them.
class DesktopAppKeys
{
public:
    // The pauses between steps; tests put a hook of their own here.
    static inline std::function<QCoro::Task<>(int ms)> pause;
    // How long a paste waits for the program to read the clipboard.
    static inline int pasteTakeLimitMs = 5'000;
    // How long a window just activated may take to come to the front.
    static inline int frontLimitMs = 10'000;

    // processName: the name (as the kernel keeps it) of the intended
    // program, compared ignoring case; whole, or contained in it.
    DesktopAppKeys(DesktopInput &input, QString processName, bool contained, QString stopText);

    bool isIntended(const DesktopWindow &window) const;
    // Waits until a window of the program is in front; raises ForegroundLost
    // when none is by the limit.
    QCoro::Task<> waitUntilInFront();
    // Raises ForegroundLost (with the stop text) when another window is in front.
    QCoro::Task<> send(QString keys);
    // Ctrl+V, then waits until the program has read the offer.
    QCoro::Task<> paste(ClipboardOffer &offer);

    static QCoro::Task<> wait(int ms);

private:
    DesktopInput &_input;
    QString _processName;
    bool _contained;
    QString _stopText;
};
