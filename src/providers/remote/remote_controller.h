#pragma once

#include "services/remote/remote_job_consent.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class RemoteDispatchService;
class TaskExchangeService;
class ZarvoProvider;

// Remote work of the state object: the remote job receiver, the token
// source of the remote-work clients, and task exchange (profile, sending a
// task to a nickname, the polled inbox).
class RemoteController : public QObject
{
public:
    explicit RemoteController(ZarvoProvider &provider);
    ~RemoteController() override;

    RemoteDispatchService &remoteDispatch() const { return *_remoteDispatch; }
    TaskExchangeService &taskExchange() const { return *_taskExchange; }

    // A signed-in account whose e-mail is known.
    bool hasRemoteAuth() const;
    // The signed-in account's Google access token for back-end calls of the
    // remote coding client, the always-on agent and the browser agent; none
    // when signed out or when the lookup fails.
    QCoro::Task<std::optional<QString>> getRemoteAccessToken();
    QCoro::Task<> _ensureRemoteDispatchRunning();

    // Start-up: the receiver's and the exchange client's handlers.
    void installHandlers();
    // After a sign-in, with the fresh token: exchange poll and profile, and
    // the receiver when remote receive is on.
    void startAfterSignIn(const QString &token);
    // A fresh token from a resume or a manual refresh.
    void adoptToken(const QString &token);
    // Sign-out: the exchange client and the receiver forget the token.
    void disconnect();

    // Which folders remote jobs may run in.
    RemoteJobConsent *remoteJobConsent() const;
    // The job running now, shown as a notice with its prompt; none when idle.
    const std::optional<RemoteJobAsk> &runningRemoteJob() const { return _runningJob; }
    QStringList remoteAllowedFolders() const;
    void removeRemoteAllowedFolder(const QString &folder);

    // The last receiver status as one line: icon, title and " — " detail.
    QString lastRemoteStatus() const { return _lastRemoteStatus; }

    std::optional<QJsonObject> taskExchangeProfile() const { return _taskExchangeProfile; }
    const QList<QJsonObject> &incomingExchangeTasks() const { return _incomingExchangeTasks; }
    std::optional<QString> taskExchangeNickname() const;
    QCoro::Task<bool> refreshTaskExchangeProfile();
    QCoro::Task<bool> updateTaskExchangeProfile(QString name, QString nickname);
    QCoro::Task<bool> sendTaskToNickname(QString taskId, QString nickname, std::optional<QString> note);

    // The rules of a saved profile: " @bob " and "bob" give "@bob"; a blank
    // name falls back to the Google name, then "Zarvo User".
    static QString profileNickname(const QString &nickname);
    static QString profileName(const QString &name, const std::optional<QString> &googleName);

private:
    ZarvoProvider &_provider;
    RemoteDispatchService *_remoteDispatch;
    TaskExchangeService *_taskExchange;
    std::optional<QJsonObject> _taskExchangeProfile;
    QList<QJsonObject> _incomingExchangeTasks;
    QString _lastRemoteStatus;
    mutable std::unique_ptr<RemoteJobConsent> _consent;
    std::optional<RemoteJobAsk> _runningJob;
};
