#pragma once

#include "models/computer_use_types.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// Shared by a run, its cloud poll and its local engine; once set it stays set.
struct ComputerUsePollCancelToken
{
    bool cancelled = false;
    void cancel() { cancelled = true; }
};

enum class BrowserUserAssistOutcome { submitted, skipped };

// A wait for the user's answer, completed once by an answer, a skip, a stop
// or the run's removal.
class BrowserAssistCompleter : public QObject
{
    Q_OBJECT
public:
    bool isCompleted() const { return _outcome.has_value(); }
    std::optional<BrowserUserAssistOutcome> outcome() const { return _outcome; }
    void complete(BrowserUserAssistOutcome outcome)
    {
        if (_outcome)
            return;
        _outcome = outcome;
        Q_EMIT completed();
    }

Q_SIGNALS:
    void completed();

private:
    std::optional<BrowserUserAssistOutcome> _outcome;
};

// One active browser-agent run. Nothing of it is stored.
struct BrowserAgentRun
{
    std::optional<QString> memoTaskId;
    QString chatTabId;
    std::shared_ptr<ComputerUsePollCancelToken> cancelToken = std::make_shared<ComputerUsePollCancelToken>();
    QString label;
    QString browserTask;
    std::optional<QString> existingRemoteTaskId;
    QPointer<QTimer> tickTimer;
    QPointer<QTimer> ephemeralTimer;
    int elapsedSeconds = 0;
    QString currentLine;
    std::optional<QString> flashLine;
    bool stopping = false;
    QStringList screenshots;
    std::optional<QString> lastScreenshotUrl;
    std::optional<QString> liveFrameUrl;
    QSet<QString> seenArtifactIds;
    QList<ComputerUseArtifact> artifacts;
    std::optional<QString> assistQuestion;
    std::shared_ptr<BrowserAssistCompleter> assistCompleter;
    std::optional<QString> assistReply;
    std::optional<QMap<QString, QString>> assistSecrets;
    int lastAssistStep = -1;

    bool awaitingUserAssist() const
    {
        return assistQuestion.has_value() && assistCompleter && !assistCompleter->isCompleted();
    }
    void cancelEphemeralTimer()
    {
        if (ephemeralTimer) {
            ephemeralTimer->stop();
            ephemeralTimer->deleteLater();
        }
        ephemeralTimer = nullptr;
    }
    void disposeTimers()
    {
        if (tickTimer) {
            tickTimer->stop();
            tickTimer->deleteLater();
        }
        tickTimer = nullptr;
        cancelEphemeralTimer();
    }
};

using BrowserAgentRunPtr = std::shared_ptr<BrowserAgentRun>;

// One request waiting for a free slot.
struct _QueuedBrowserAgent
{
    QString browserTask;
    std::optional<QString> targetTaskText;
    std::optional<QString> targetTaskId;
    std::optional<QString> existingRemoteTaskId;
    QString chatTabId;
};
