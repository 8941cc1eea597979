#include "models/link_health.h"

#include <algorithm>

QString linkStateLabel(LinkState state, bool korean)
{
    switch (state) {
    case LinkState::notConnected:
        return korean ? QStringLiteral("연결 안 됨") : QStringLiteral("Not connected");
    case LinkState::connecting:
        return korean ? QStringLiteral("연결 중…") : QStringLiteral("Connecting…");
    case LinkState::connected:
        return korean ? QStringLiteral("연결됨") : QStringLiteral("Connected");
    case LinkState::refused:
        return korean ? QStringLiteral("거부됨 — 다시 연결") : QStringLiteral("refused — reconnect");
    case LinkState::offline:
        return korean ? QStringLiteral("오프라인") : QStringLiteral("offline");
    }
    return QString();
}

QString linkStateHint(LinkState state, bool korean)
{
    switch (state) {
    case LinkState::refused:
        return korean ? QStringLiteral("저장된 토큰이 거부됐어요. 설정에서 해제한 뒤 다시 연결해 주세요.")
                      : QStringLiteral("The stored token was refused. Disconnect and connect again in Settings.");
    case LinkState::offline:
        return korean ? QStringLiteral("서버에 닿지 않아요. 잠시 뒤 자동으로 다시 시도해요.")
                      : QStringLiteral("Cannot reach the service. Retrying automatically.");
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
    if (_refusals >= std::max(1, _policy.maxRefusals)) {
        _state = LinkState::refused;
        return false;
    }
    _state = LinkState::connecting;
    return true;
}

void LinkHealth::setRefused()
{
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
    return int(std::min<qint64>(wait, std::max(_policy.firstBackoffMs, _policy.maxBackoffMs)));
}
