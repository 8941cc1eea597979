#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class PreferenceStore;
class QNetworkAccessManager;
class QUrl;

// Named time limits of the coordinator calls and the poll period; tests
// shorten them.
struct MovraTimings
{
    int statusMs = 10'000;
    int approvalsMs = 12'000;
    int activateMs = 15'000;
    int suspendMs = 10'000;
    int pollMs = 30'000;
};

// The always-on agent's last reported status.
struct MovraStatus
{
    bool awake = false;
    double usedUsd = 0;
    double capUsd = 0;

    bool operator==(const MovraStatus &) const = default;
};

// One entry of the coordinator's approvals list.
struct MovraApprovalCard
{
    QString jobId;
    QString kind;
    QString summary;
    std::optional<QString> body;
    bool lowConfidence = false;

    // None when a field holds a value of the wrong kind.
    static std::optional<MovraApprovalCard> fromJson(const QJsonObject &json);
};

// The HTTP client of the user's always-on agent coordinator, and keeper of
// its two global settings (the coordinator URL and the on switch).
class MovraAgentService : public QObject
{
public:
    static constexpr const char *kEndpointKey = "zarvo_movra_endpoint";
    static constexpr const char *kEnabledKey = "zarvo_movra_enabled";

    explicit MovraAgentService(QObject *parent = nullptr);
    ~MovraAgentService() override;

    // The store the settings live in; none leaves them in memory.
    void setStore(PreferenceStore *store) { _store = store; }
    void init();

    std::optional<QString> endpoint() const { return _endpoint; }
    bool enabled() const { return _enabled; }
    std::optional<QString> token() const { return _token; }

    void setEndpoint(const QString &url);
    void setEnabled(bool on);
    void setAuthToken(const std::optional<QString> &token);
    bool isConfigured() const { return _endpoint && !_endpoint->isEmpty(); }
    bool isEnabled() const { return _enabled && isConfigured(); }

    // The user's own URL gets the Google access token, so it must be https,
    // or plain http to this machine only.
    static bool isAllowedEndpoint(const QString &endpoint);
    // " https://c.example// " -> "https://c.example".
    static QString normalizeEndpoint(const QString &url);

    QCoro::Task<std::optional<MovraStatus>> status(QString tenant);
    QCoro::Task<QList<MovraApprovalCard>> approvals(QString tenant);
    QCoro::Task<bool> activate(QString tenant);
    QCoro::Task<bool> suspend(QString tenant);

    // Reply readers, apart for tests; none when the reply does not fit.
    static std::optional<MovraStatus> parseStatus(const QByteArray &body, QString *error = nullptr);
    static std::optional<QList<MovraApprovalCard>> parseApprovals(const QByteArray &body, QString *error = nullptr);

    MovraTimings &timings() { return _timings; }

private:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        QString error; // set when no answer came or the request was refused
    };
    QCoro::Task<Reply> send(QByteArray verb, QString tenant, QString suffix, int timeoutMs);
    QUrl _u(const QString &tenant, const QString &suffix) const;

    PreferenceStore *_store = nullptr;
    QNetworkAccessManager *_network;
    MovraTimings _timings;
    std::optional<QString> _endpoint;
    bool _enabled = false;
    std::optional<QString> _token;
};
