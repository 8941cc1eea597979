/*
 * Keystrokes reach the desktop only after a fresh look at the active window: its process name must
 * match the intended program, or ForegroundLost is raised with the stop text. After activating a
 * window, a caller waits for it to come to the front, then sends or pastes. Pasting goes through
 * the same check as plain keys.
 */
#include "services/agent/tools/desktop_app_keys.h"

#include "platform/clipboard_offer.h"
#include "platform/process_table.h"

#include <QDeadlineTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

DesktopAppKeys::DesktopAppKeys(DesktopInput &input, QString processName, bool contained, QString stopText)
    : _input(input)
    , _processName(std::move(processName))
    , _contained(contained)
    , _stopText(std::move(stopText))
{
}

bool DesktopAppKeys::isIntended(const DesktopWindow &window) const
{
    const QString name = ProcessTable::nameOf(window.pid);
    if (_contained)
        return name.contains(_processName, Qt::CaseInsensitive);
    return name.compare(_processName, Qt::CaseInsensitive) == 0;
}

QCoro::Task<> DesktopAppKeys::waitUntilInFront()
{
    // The window is checked before the limit, so even an expired limit allows one last look.
    QDeadlineTimer limit(frontLimitMs);
    while (true) {
        const std::optional<DesktopWindow> front = _input.activeWindow();
        if (front && isIntended(*front))
            co_return;
        if (limit.hasExpired())
            throw ForegroundLost(_stopText.toStdString());
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

QCoro::Task<> DesktopAppKeys::send(QString keys)
{
    const std::optional<DesktopWindow> front = _input.activeWindow();
    if (!front || !isIntended(*front))
        throw ForegroundLost(_stopText.toStdString());
    co_await _input.sendKeys(keys);
}

QCoro::Task<> DesktopAppKeys::paste(ClipboardOffer &offer)
{
    co_await send(QStringLiteral("^v"));
    // The program asks for the content only now; it must still be ours then.
    QDeadlineTimer limit(pasteTakeLimitMs);
    // Running out of time ends the wait without an error; a caller that cares asks the offer
    // whether it was taken.
    while (!offer.taken() && !limit.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

QCoro::Task<> DesktopAppKeys::wait(int ms)
{
    if (pause)
        co_await pause(ms);
    else
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}
