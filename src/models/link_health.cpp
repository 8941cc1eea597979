/*
 * Turns connection outcomes into one state, two counters and a wait time. Callers report each
 * outcome through a set or note method; noteRefused answers whether to try again, and
 * noteUnreachable answers how long to wait first. The counters carry over between calls until one
 * of the three clearing setters runs.
 */
#include "models/link_health.h"

#include "l10n/strings.h"

#include <algorithm>

QString linkStateLabel(LinkState state, bool korean)
{
    switch (state) {
    case LinkState::notConnected:
        return S::of(korean).tx("LinkHealth", "Not connected");
    case LinkState::connecting:
        return S::of(korean).tx("LinkHealth", "Connecting…");
    case LinkState::connected:
        return S::of(korean).tx("LinkHealth", "Connected");
    case LinkState::refused:
        return S::of(korean).tx("LinkHealth", "refused — reconnect");
    case LinkState::offline:
        return S::of(korean).tx("LinkHealth", "offline");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about an unhandled new state.
    return QString();
}

QString linkStateHint(LinkState state, bool korean)
{
    switch (state) {
    case LinkState::refused:
        return S::of(korean).tx("LinkHealth", "The stored token was refused. Disconnect and connect again in Settings.");
    case LinkState::offline:
        return S::of(korean).tx("LinkHealth", "Cannot reach the service. Retrying automatically.");
    default:
        return QString();
    }
}

void LinkHealth::setNotConnected()
{
    _state = LinkState::notConnected;
    _refusals = 0;
    _failures = 0;
}

void LinkHealth::setConnecting()
{
    _state = LinkState::connecting;
    _refusals = 0;
    _failures = 0;
}

void LinkHealth::setConnected()
{
    _state = LinkState::connected;
    _refusals = 0;
    _failures = 0;
}

bool LinkHealth::noteRefused()
{
    ++_refusals;
    ++_failures;
    // With a limit of 3, the first two refusals return true and the third returns false. A limit
    // of zero or less acts as 1.
    if (_refusals >= std::max(1, _policy.maxRefusals)) {
        _state = LinkState::refused;
        return false;
    }
    _state = LinkState::connecting;
    return true;
}

void LinkHealth::setRefused()
{
    // The count is raised to the limit, so a later noteRefused also stops at once.
    _refusals = std::max(_refusals, std::max(1, _policy.maxRefusals));
    _state = LinkState::refused;
}

int LinkHealth::noteUnreachable()
{
    ++_failures;
    _state = LinkState::offline;
    return backoffMs();
}

int LinkHealth::backoffMs() const
{
    // Doubling from the first wait; the shift is bounded so it never overflows.
    qint64 wait = qint64(std::max(1, _policy.firstBackoffMs)) << std::min(std::max(0, _failures - 1), 20);
    // With the default policy the waits are 5000, 10000, 20000 and so on; the seventh failure
    // would give 320000 and is cut to 300000.
    return int(std::min<qint64>(wait, std::max(_policy.firstBackoffMs, _policy.maxBackoffMs)));
}
