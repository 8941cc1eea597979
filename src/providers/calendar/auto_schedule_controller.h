#pragma once

#include "models/mail_map.h"
#include "services/notion/notion_item.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QTimer;

// Named intervals of the auto-scheduler; tests shorten them.
struct AutoScheduleTimings
{
    int periodMs = 180'000;   // one pass every three minutes
    int firstPassMs = 12'000; // the first pass after the start or the switch
};

// Where a pass reads from. Each defaults to the provider's own clients;
// tests replace them.
struct AutoScheduleSources
{
    // The Gmail client is set up (a Google account is signed in).
    std::function<bool()> mailReady;
    std::function<QCoro::Task<QList<MailMap>>(int)> recentMail;
    // The Notion client has a token.
    std::function<bool()> notionReady;
    std::function<QCoro::Task<QList<NotionItem>>(int)> recentNotion;
    // None when the AI gave no readable answer; an empty list when it found nothing.
    std::function<QCoro::Task<std::optional<QStringList>>(QStringList)> extract;
};

// Turns new mail and recently edited Notion pages into memo lines: a pass
// every three minutes while the switch is on, or one on request.
class AutoScheduleController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSourceCount = 15;
    static constexpr qsizetype kMaxSeenKeys = 500;

    explicit AutoScheduleController(ZarvoProvider &provider);
    ~AutoScheduleController() override;

    bool autoScheduleEnabled() const { return _autoScheduleEnabled; }
    QTimer *autoScheduleTimer() const { return _autoScheduleTimer; }
    bool autoScheduleInFlight() const { return _autoScheduleInFlight; }

    void _initAutoScheduler();
    void _startAutoScheduler();
    // The number of items added to the memo; 0 when none or the pass did not run.
    QCoro::Task<int> _runAutoSchedule(bool announce = false);
    void _announceAutoSchedule(int count, const QStringList &sample = {});
    void setAutoScheduleEnabled(bool enabled);
    QCoro::Task<int> runAutoScheduleNow();
    void dispose();

    AutoScheduleTimings &timings() { return _timings; }
    AutoScheduleSources &sources() { return _sources; }

    static QString keyOfMail(const MailMap &mail);
    static QString keyOfNotion(const NotionItem &item);

private:
    void _stopTimer();
    void _startPass(bool announce);

    ZarvoProvider &_provider;
    AutoScheduleTimings _timings;
    AutoScheduleSources _sources;
    bool _autoScheduleEnabled = false;
    QPointer<QTimer> _autoScheduleTimer;
    bool _autoScheduleInFlight = false;
};
