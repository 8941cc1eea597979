#pragma once

#include "models/link_health.h"
#include "services/notion/notion_item.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
struct HttpResult;

// Time limits of the Notion client; tests shorten them.
struct NotionTimeouts
{
    int verifyMs = 12'000;
    int requestMs = 20'000;
};

// The public Notion API with one integration token: token test, search,
// recent changes, page text and appending paragraphs. Never raises: failures
// are logged and give false, an empty list or an empty text. The token only
// leaves over https (plain http to this machine only, for the stand-in) and
// is masked in every log line.
class NotionService : public QObject
{
    Q_OBJECT
public:
    explicit NotionService(QObject *parent = nullptr);
    ~NotionService() override;

    void setToken(const std::optional<QString> &token);
    bool isReady() const { return _token.has_value(); }
    std::optional<QString> maskedToken() const;
    // The connection as the last answers showed it: every request with the
    // token is a verdict on it (accepted, refused) or on the network.
    LinkState linkState() const { return _token ? _health.state() : LinkState::notConnected; }
    LinkHealth &health() { return _health; }

    QCoro::Task<bool> verifyToken();
    QCoro::Task<QList<NotionItem>> search(QString query, int pageSize = 20);
    QCoro::Task<QList<NotionItem>> recentChanges(int n);
    // As recentChanges, but a failed listing is none, not "no changes".
    QCoro::Task<std::optional<QList<NotionItem>>> recentChangesOrFailure(int n, QString *error = nullptr);
    QCoro::Task<QString> readPageText(QString pageId);
    QCoro::Task<bool> appendTextToPage(QString pageId, QString text);

    // The first 6 characters, "…" and the last 4; "••••" under 12 characters.
    static std::optional<QString> maskToken(const std::optional<QString> &token);
    static QJsonArray _textToParagraphBlocks(const QString &text);
    static QStringList _plainTextChunks(const QString &text);
    // The text of one children listing, by block type.
    static QString pageTextOf(const QJsonArray &blocks);

    static constexpr int kChunkChars = 1900;
    static constexpr int kMaxBlocks = 80;
    static constexpr int kReadBlocks = 60;

    static NotionTimeouts &timeouts();

Q_SIGNALS:
    void linkStateChanged();

private:
    QCoro::Task<HttpResult> send(QByteArray verb, QString path, QByteArray body, int timeoutMs);
    QCoro::Task<std::optional<QList<NotionItem>>> listing(QJsonObject body, const char *op, QString *error);

    QNetworkAccessManager *_network;
    void noteAnswer(const HttpResult &result);

    std::optional<QString> _token;
    LinkHealth _health;
};
