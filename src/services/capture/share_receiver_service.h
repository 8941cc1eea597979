#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ShareTarget;
class ZarvoApiClient;

// Reads a shared or copied image through the back-end's Gemini proxy and
// answers what it found as memo items: one concise item without a command,
// every actionable item (and the agent action a keyword of the command
// names) with one. It never fails: every problem gives the fallback result.
class ShareReceiverService
{
public:
    // Without a client, the process-wide one.
    explicit ShareReceiverService(ZarvoApiClient *client = nullptr);
    ~ShareReceiverService();

    // Receiving images from other applications is a phone feature; the
    // desktop's target only says so. A stand-in target hands each image on.
    void init(std::function<void(const QString &path)> onImage = {});
    // Without one, the target of this process (ShareTarget::forThisProcess).
    void setTarget(std::unique_ptr<ShareTarget> target);

    // {"items": [...], "summary": text} and, with a command,
    // "agentAction" (text or null).
    QCoro::Task<QJsonObject> analyzeSharedImage(QString path, std::optional<QString> command);

    // The whole proxy body goes out as made (requestBody): the image in it
    // may be many megabytes.
    QCoro::Task<std::optional<QString>> _callGeminiProxy(QByteArray proxyBody, int timeoutMs = 30'000);
    static QJsonObject _wrapSingleItem(const QJsonObject &reply);
    // An answer in list form: each entry with a memo line is an item, and
    // the result says "itemList" so that every one of them is used.
    static QJsonObject _wrapItemList(const QJsonArray &reply);
    // One entry of an answer as an item with its defaults; absent without a memo line.
    static std::optional<QJsonObject> _itemOf(const QJsonObject &reply);
    static std::optional<QString> _parseAgentAction(const std::optional<QString> &command);
    // Empty, with "failed": true, and when the proxy answered, its "status"
    // and the technical "error": a failed call is never "nothing found".
    static QJsonObject _fallbackImageResult(int status = -1, const QString &error = {});

    // The parts of the request, exposed for tests and benchmarks.
    static QString mimeTypeFor(const QString &path);
    static QString dateText(const QDate &date);
    static QString multiItemPrompt(const QString &command, const std::optional<QString> &action, const QString &date);
    static QString singleItemPrompt(const QString &date);
    // The generate-content body as compact JSON: the prompt, then the image
    // inline in Base64. The Base64 text is spliced in, never held in a JSON
    // tree (a 4K screen capture is over 40 MB of it).
    static QByteArray requestJson(const QString &prompt, const QString &mimeType, QByteArrayView imageBytes);
    // The same inside the proxy's envelope for the endpoint, in one buffer:
    // the Base64 text is written straight into it, so a 4K capture's pixels
    // are read once and its 40 MB of text written once.
    static QByteArray requestBody(const QString &endpoint, const QString &prompt, const QString &mimeType,
                                  QByteArrayView imageBytes);
    // requestBody for the image file at path (mapped, not read into a copy);
    // none, with the reason, when the file cannot be read.
    static std::optional<QByteArray> requestBodyForFile(const QString &endpoint, const QString &prompt,
                                                        const QString &path, QString *error = nullptr);
    // Base64 of the bytes appended to out, as QByteArray::toBase64 makes it.
    static void appendBase64(QByteArray &out, QByteArrayView bytes);

    static constexpr const char *kEndpointTag = "share-receiver.image";
    static constexpr int kTimeoutMs = 30'000;

private:
    ZarvoApiClient *_client;
    // The last proxy failure: its status (0: no answer, -1: none) and text.
    int _lastStatus = -1;
    QString _lastError;
    std::unique_ptr<ShareTarget> _target;
};
