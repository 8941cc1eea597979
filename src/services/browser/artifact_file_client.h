#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// Fetches the files a browser-agent run stored in the back-end
// ("/api/ai/files/<id>") with the account's bearer token. Only https
// addresses (plain http only to this machine) are asked, and redirects are
// not followed, so the token never leaves for another place.
class ArtifactFileClient
{
public:
    static constexpr int kTimeoutMs = 60'000;

    ArtifactFileClient();
    ~ArtifactFileClient();

    // The base address and token; by default the back-end client's own.
    void setBaseUrl(const QUrl &url) { _baseUrl = url; }
    void setAccessToken(const std::optional<QString> &token) { _token = token; }
    void setTimeoutMs(int ms) { _timeoutMs = ms; }

    // The file's bytes; none without a token, for an id outside the
    // artifact alphabet, on a non-2xx status, a cut-off body or any error.
    QCoro::Task<std::optional<QByteArray>> downloadArtifact(QString artifactId);

    static bool isArtifactId(const QString &id);

private:
    QUrl baseUrl() const;
    std::optional<QString> token() const;

    std::unique_ptr<QNetworkAccessManager> _network;
    std::optional<QUrl> _baseUrl;
    std::optional<std::optional<QString>> _token;
    int _timeoutMs = kTimeoutMs;
};
