#pragma once

#include "models/computer_use_types.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ArtifactFileClient;
class QNetworkAccessManager;
class QNetworkRequest;

// Named limits of the cloud browser-agent calls; tests shorten them.
struct ComputerUseTimings
{
    int createMs = 30'000;
    int statusMs = 30'000;
    int stopMs = 10'000;
    int assistMs = 15'000;
    int downloadMs = 60'000;
};

// The back-end's browser-agent calls: create a cloud task, read its state,
// stop it, pass the user's answer or secrets to it, fetch a file it made.
// Failures come back as values; nothing is raised. Secret values are never
// logged: only their keys.
class ComputerUseService
{
public:
    ComputerUseService();
    ~ComputerUseService();

    std::optional<QString> token() const { return _token; }
    // An empty text counts as none.
    void setAuthToken(const std::optional<QString> &token);
    void requestCancellation();
    // The user's language for the failures a run shows; set by the owner.
    // Korean when unset.
    std::function<bool()> korean;

    QCoro::Task<ComputerUseCreateResult> createTask(QString task, std::optional<QMap<QString, QString>> secrets);
    QCoro::Task<ComputerUseStatus> getTaskStatus(QString taskId);
    QCoro::Task<bool> stopTask(QString taskId);
    QCoro::Task<bool> submitAssist(QString taskId, std::optional<QString> answer,
                                   std::optional<QMap<QString, QString>> secrets);
    QCoro::Task<std::optional<QByteArray>> downloadArtifact(QString fileId);

    // The back-end base address; by default the current endpoints' back-end.
    void setBaseUrl(const QUrl &url) { _baseUrl = url; }
    QUrl baseUrl() const;
    ComputerUseTimings &timings() { return _timings; }

    // A state reply's body read as the back-end writes it; none (with the
    // reason) when a value has another type than the reply's form allows.
    static std::optional<ComputerUseStatus> parseStatus(const QJsonObject &body, QString *error);
    // A JSON value as text: strings as they are, whole numbers without a
    // fraction, anything else in its compact JSON form; none when absent or null.
    static std::optional<QString> textForm(const QJsonValue &value);

private:
    // The request for a path with the bearer header; none when the address
    // may not carry the token (only https, or plain http to this machine).
    std::optional<QNetworkRequest> request(const QString &path, const QString &taskId, int timeoutMs) const;

    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<ArtifactFileClient> _files;
    std::optional<QString> _token;
    std::optional<QUrl> _baseUrl;
    ComputerUseTimings _timings;
};
