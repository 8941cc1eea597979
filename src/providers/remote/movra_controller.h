#pragma once

#include "services/remote/movra_agent_service.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;
class ZarvoProvider;

// The state object's share of the user's always-on cloud agent: the switch,
// the 30 s poll of its status and approvals while it is on, the last status
// for the settings panel, and each approval card announced once per run in
// the current chat tab.
class MovraController : public QObject
{
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit MovraController(ZarvoProvider &provider);
    ~MovraController() override;

    MovraAgentService &movraAgent() const { return *_movraAgent; }

    // Start-up: reads the settings; when the agent is on, takes the token and polls.
    QCoro::Task<> _initMovra();
    // False (and nothing saved) for an address that is not https (plain
    // http only to this machine, where the stand-in runs).
    QCoro::Task<bool> setMovraEndpoint(QString url);
    // Whether switching succeeded; switching off always does.
    QCoro::Task<bool> setMovraEnabled(bool on);

    std::optional<QString> movraEndpoint() const { return _movraAgent->endpoint(); }
    bool isMovraEnabled() const { return _movraAgent->isEnabled(); }
    bool isMovraConfigured() const { return _movraAgent->isConfigured(); }
    std::optional<MovraStatus> movraStatus() const { return _movraStatus; }
    bool movraPollInFlight() const { return _movraPollInFlight; }
    bool isPolling() const;
    const QSet<QString> &movraAnnouncedIds() const { return _movraAnnouncedIds; }

    // "u" and the account hash in hex, the suffix of the account's own keys;
    // "anon" while no e-mail is known.
    static QString tenantIdFor(const std::optional<QString> &email);
    QString _movraTenantId() const;

    void _startMovraPolling();
    QCoro::Task<> _pollMovra();
    void _announceMovraCard(const MovraApprovalCard &card);
    // The chat text of one card in the app locale.
    static QString cardText(const MovraApprovalCard &card, bool korean);

    // Where each call takes its bearer token; the remote-work token source
    // unless a test sets another.
    void setTokenSource(TokenSource source) { _tokenSource = std::move(source); }
    void dispose();

private:
    QCoro::Task<> refreshToken();
    // Sign-out stops the poll (the token and the tenant are the account's);
    // the next sign-in starts it again while the agent is on.
    void followAccount();

    ZarvoProvider &_provider;
    MovraAgentService *_movraAgent;
    QTimer *_movraPollTimer = nullptr;
    bool _movraPollInFlight = false;
    std::optional<MovraStatus> _movraStatus;
    QSet<QString> _movraAnnouncedIds;
    TokenSource _tokenSource;
    std::optional<QString> _lastEmail;
    bool _pausedBySignOut = false;
    bool _disposed = false;
};
