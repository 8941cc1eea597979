#pragma once

#include "services/notion/notion_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class NotionService;
class QTimer;

// Named intervals of the Notion watch; tests shorten them.
struct NotionTimings
{
    int watchMs = 600'000; // the change watch, while Notion is connected
};

// The result of a consent connection.
struct NotionOAuthOutcome
{
    bool ok = false;
    std::optional<QString> workspace;
    std::optional<QString> error;
};

// Notion's share of the state: the client and its token, the chat's recent
// changes, search with a summary and append, the ten-minute change watch,
// and connecting by consent or by a pasted integration secret.
class NotionController : public QObject
{
    Q_OBJECT
public:
    explicit NotionController(ZarvoProvider &provider);
    ~NotionController() override;

    NotionService &notion() const { return *_notion; }
    bool isNotionReady() const;
    std::optional<QString> notionTokenMasked() const;
    QTimer *notionWatchTimer() const { return _watchTimer; }
    bool notionCheckInFlight() const { return _checkInFlight; }
    NotionTimings &timings() { return _timings; }

    static bool _isRecentNotionIntent(const QString &text);
    QCoro::Task<> checkNotionRecentChangesToChat(bool onlyNew, bool silentWhenEmpty = false);
    QCoro::Task<> searchNotionToChat(QString query);
    QCoro::Task<> appendTextToNotionPageToChat(QString content, QString pageQuery);
    QCoro::Task<QList<NotionItem>> loadNotionLatest();

    QCoro::Task<NotionOAuthOutcome> connectNotionViaOAuth();
    QCoro::Task<bool> setNotionToken(std::optional<QString> token);

    void _startNotionChangeWatcher();
    void _stopNotionChangeWatcher();
    // One watch check, then the next one armed by how it went.
    QCoro::Task<> _watchTick();

    // Start-up: the stored token, the first last check, the watch.
    void initAtStartup();
    void dispose();

    // The prompt that asks for the summary of page texts read from Notion.
    static QString summaryPrompt(bool korean, const QString &collected);

private:
    void _rearmWatch();
    QCoro::Task<> _probeNotion();
    void post(const QString &text);
    QString tx(const char *context, const char *source) const;

    ZarvoProvider &_provider;
    NotionService *_notion;
    NotionTimings _timings;
    QTimer *_watchTimer = nullptr;
    bool _checkInFlight = false;
    bool _disposed = false;
};
