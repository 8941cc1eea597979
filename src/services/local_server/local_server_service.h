#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"
#include "services/local_server/local_http_adapter.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// An ISO-8601 date or date-time in local time; none when it does not parse.
std::optional<QDateTime> parseLocalApiDeadline(const QString &text);


// The port local tools (zarvo-mcp, scripts) expect.
inline constexpr quint16 kLocalServerPort = 61234;
// The largest request body taken in; the API's bodies are a few hundred bytes.
inline constexpr qint64 kLocalServerMaxBodyBytes = 1024 * 1024;

// The loopback JSON API for local tools. It knows nothing of the application
// state and reaches it only through the callbacks the state object installs.
// Every request passes the Host and Origin checks first: any web page the
// browser shows may send to 127.0.0.1, so a request that carries an Origin
// is served only when the user put that origin on the allowed list (empty
// at first), and one that came by a name that is not a loopback name (DNS
// rebinding) is refused unrouted. Local programs send no Origin and are
// served as before.
class LocalServerService : public QObject
{
public:
    explicit LocalServerService(QObject *parent = nullptr);
    ~LocalServerService() override;

    std::function<QList<TaskItem>()> getTasks;
    std::function<QList<MemoPage>()> getPages;
    std::function<QString()> getMemoText;
    // What the request itself set of a new task, beyond its text: the rest
    // are defaults.
    struct NewTaskChoices
    {
        bool priority = false;
        bool category = false;
    };
    // May complete the task it is given (the memo line it went into becomes its
    // rawText); the answer shows the task as it was added.
    std::function<void(TaskItem &, const NewTaskChoices &)> addTask;
    // Today's completed tasks (isCompleted set), which a toggle can reopen.
    std::function<QList<TaskItem>()> getCompletedTasks;
    // Completes an open task or reopens a completed one, as the board's
    // checkbox and its undo do.
    std::function<void(const QString &)> toggleTask;
    std::function<void(const QString &, const QJsonObject &)> updateTask;
    std::function<void(const QString &)> deleteTask;
    std::function<void(const QString &, const QString &)> addPage;
    std::function<void(const QString &, const std::optional<QString> &, const std::optional<QString> &)> updatePage;
    std::function<void(const QString &)> setMemoText;

    // Binds the loopback port unless a server is already held; false when
    // binding failed (logged; the app runs on without the API).
    bool start();
    void stop();
    bool isRunning() const { return _server != nullptr; }
    // The bound port; 0 without a server.
    quint16 boundPort() const;

    // Tests bind another port (0: any free one).
    void setPort(quint16 port) { _port = port; }
    // The port a new service binds; test programs set 0 so that no test holds
    // the machine-wide port a running Zarvo or another test needs.
    static inline quint16 defaultPort = kLocalServerPort;
    // Connection limits of the next start; tests shorten them.
    LocalHttpLimits &limits() { return _limits; }
    // Connections served and waiting for room; none without a server.
    LocalHttpConnectionCounts connectionCounts() const
    {
        return _server ? _server->connectionCounts() : LocalHttpConnectionCounts{};
    }

    // The web origins whose pages may use the API ("http://localhost:3000").
    // Entries that are not an http(s) origin are dropped; the rest are kept
    // in their normal form (lower case, no default port, no slash).
    void setAllowedOrigins(const QStringList &origins);
    QStringList allowedOrigins() const { return _allowedOrigins; }
    // "scheme://host[:port]" of an http(s) origin; none for anything else
    // (a path, user info, "null", another scheme).
    static std::optional<QString> normalizeOrigin(const QString &origin);

    // Routing with the checks, for callers that hold a request already.
    LocalHttpResponse _handleRequest(const LocalHttpRequest &request);

    static QJsonObject _handleIndex();

private:
    LocalHttpResponse route(const LocalHttpRequest &request);
    bool hostAllowed(const QByteArray &host) const;

    quint16 _port = defaultPort;
    LocalHttpLimits _limits;
    QStringList _allowedOrigins;
    std::unique_ptr<LocalHttpAdapter> _server;
};
