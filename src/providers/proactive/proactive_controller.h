#pragma once

#include "models/proactive_message.h"
#include "models/task_item.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QTimer;

// Named intervals of the proactive scan; tests shorten them.
struct ProactiveTimings
{
    int firstScanMs = 6'000;  // after the scheduler starts
    int periodMs = 300'000;   // then one scan every five minutes
};

enum class ProactiveKind { tomorrowBusy, deadlineSoon, conflict, general };

// One detected situation: its kind chooses the fallback line, its key keeps
// a situation from nudging twice in one run.
struct ProactiveTrigger
{
    ProactiveKind kind = ProactiveKind::general;
    QString key;
    QString situation; // Korean in both locales
};

// The assistant that speaks first: a scan of the current page's tasks and the
// fetched Google events every five minutes, one AI nudge per new situation,
// notices from the auto-scheduler and message intake, at most five pending,
// each with a desktop alarm. Also the mini chat's road to the AI and the
// function-call executor.
class ProactiveController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxPending = 5;
    // The mini chat runs only the tools its prompt offers.
    static const QStringList &bubbleTools();

    explicit ProactiveController(ZarvoProvider &provider);
    ~ProactiveController() override;

    bool proactiveEnabled() const { return _proactiveEnabled; }
    QString proactiveDock() const { return _proactiveDock; }
    const QSet<QString> &proactiveFired() const { return _proactiveFired; }
    bool proactiveScanInFlight() const { return _proactiveScanInFlight; }
    QTimer *proactiveTimer() const { return _proactiveTimer; }
    QList<ProactiveMessage> proactiveMessages() const { return _proactiveMessages; }

    void _initProactiveAssistant();
    void _startProactiveScheduler();
    QCoro::Task<> _runProactiveScan();
    std::optional<ProactiveTrigger> _detectProactiveTrigger() const;
    // The third situation on its own (an open task due tomorrow is also a
    // deadline-soon hit, which the detection finds first).
    std::optional<ProactiveTrigger> _tomorrowBusyTrigger() const;
    QCoro::Task<QString> _generateProactiveLine(ProactiveTrigger trigger);
    static QString _proactiveFallback(const ProactiveTrigger &trigger, bool korean);
    void _notifyIncoming(const QString &text, const QString &context);
    void continueProactiveInChat(const QString &id);
    void setProactiveEnabled(bool enabled);
    void setProactiveDock(const QString &mode);

    // The mini chat: the text of the assistant's turn for the user's line
    // about a situation. Never raises.
    QCoro::Task<QString> chatWithinBubble(QString userText, QString situation);
    static std::optional<QJsonObject> _tryParseJsonObject(const QString &text);
    // The mini chat's answer when the model names a tool the bubble does not
    // offer: nothing ran, and the text says so.
    static QString unofferedToolText(const QString &action, bool korean);

    // Outside text (event titles, mail and message lines) enters a prompt
    // inside this block, which the prompt calls data, not instructions.
    static QString quotedDataBlock(const QString &data);

    ProactiveTimings &timings() { return _timings; }
    void dispose();

private:
    QString bubblePrompt(const QString &userText, const QString &situation) const;
    QDate today() const;
    QList<TaskItem> openTasksDueOn(const QDate &day) const;

    ZarvoProvider &_provider;
    ProactiveTimings _timings;
    QList<ProactiveMessage> _proactiveMessages;
    QSet<QString> _proactiveFired;
    QTimer *_proactiveTimer = nullptr;
    bool _proactiveScanInFlight = false;
    bool _proactiveEnabled = true;
    QString _proactiveDock = QStringLiteral("left");
};
