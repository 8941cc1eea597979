#pragma once

#include "models/agent_action.h"
#include "models/task_item.h"
#include "l10n/strings.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoApiClient;

// Per-call time limits; tests shorten them.
struct AgentTimeouts
{
    int modelMs = 35'000;          // intent, simple chat, final response
    int groundedSearchMs = 55'000; // search with Google grounding
    int textSearchMs = 45'000;     // search without tools, after the grounded one failed
};

// The chat agent that runs on the device while no back-end token is set:
// an intent analysis, an optional grounded web search and a final reply,
// each one call through the Gemini proxy. Also the web search of voice mode.
class AgentService : public QObject
{
public:
    // One progress step: the marker ("[step:thinking]" or
    // "[step:analyzing]") and the step's text.
    using Progress = std::function<void(const QString &marker, const QString &text)>;

    // client: the proxy client (the process-wide one when null).
    explicit AgentService(ZarvoApiClient *client = nullptr, QObject *parent = nullptr);
    ~AgentService() override;

    // The model names every call offers the proxy, in order of preference.
    static const QStringList &modelNames();

    AgentTimeouts &timeouts() { return _timeouts; }
    // The language of the turn's fixed texts (progress steps, the answer when
    // the AI cannot be reached); the chat sets it before each turn.
    void setLocale(AppLocale locale) { _locale = locale; }

    // The learned playbook, stored trimmed; every intent and fallback prompt carries it.
    void setPlaybookContext(const QString &text);
    const QString &playbookContext() const { return _playbookContext; }

    // The host of the search-grounding redirect links whose target the
    // sources list shows instead.
    const QString &redirectHost() const { return _redirectHost; }
    void setRedirectHost(const QString &host) { _redirectHost = host; }

    // One chat turn. chatHistory: the recent messages as "User: ..." and
    // "AI: ..." lines; selectedText: none when nothing is selected. Model and
    // network trouble never make it fail; it raises AgentReplyFormatError
    // only when the model's object holds a value of the wrong kind.
    QCoro::Task<AgentResult> processMessage(QString userMessage, QString chatHistory, QString memoText,
                                            QList<TaskItem> tasks, std::optional<QString> selectedText,
                                            Progress onProgress);

    // The web search alone, with today's date; empty when nothing came back.
    QCoro::Task<QString> quickWebSearch(QString query);

    // The progress text of an action ("태스크를 삭제합니다" ...); empty for none.
    static QString actionText(AgentAction action, AppLocale locale = AppLocale::ko);

    // The result of the local model's object: its action, thinking and
    // response, and exactly the ten argument keys the executor reads.
    static AgentResult _buildResult(const QJsonObject &m);
    // A map argument as a map: a map stays, a list gives its first map, anything else none.
    static std::optional<QJsonObject> _safeMap(const QJsonValue &value);
    static std::optional<QJsonObject> _parseJsonObjectFromModelText(const QString &text);

    // The target of a search-grounding redirect link; other links unchanged.
    QString _extractRealUrl(const QString &url) const;
    // Every redirect link in a text replaced by its target.
    QString _replaceVertexUrls(const QString &text) const;

    QString _personalizationBlock() const;

    // The prompts, apart from sending them.
    QString buildIntentPrompt(const QString &userMessage, const QString &memoText, const QList<TaskItem> &tasks,
                              const std::optional<QString> &selectedText, const QString &today,
                              const QString &chatHistory) const;
    QString buildSimpleChatPrompt(const QString &userMessage, const QString &memoText, const QList<TaskItem> &tasks,
                                  const QString &today, const QString &chatHistory) const;
    static QString buildFinalPrompt(const QString &thinking, const QString &results, const QString &today,
                                    const QString &userMessage);

private:
    QCoro::Task<std::optional<QJsonObject>> _postGemini(QJsonObject payload, int timeoutMs);
    QCoro::Task<QJsonObject> _analyzeIntent(QString userMessage, QString memoText, QList<TaskItem> tasks,
                                            std::optional<QString> selectedText, QString today, QString chatHistory);
    QCoro::Task<QString> _simpleChatFallback(QString userMessage, QString memoText, QList<TaskItem> tasks, QString today,
                                             QString chatHistory);
    QCoro::Task<QString> _webSearch(QString query, QString today);
    QCoro::Task<QString> _singleSearch(QString query);
    QCoro::Task<AgentResult> _generateFinalResponse(QJsonObject intent, QString results, QString today,
                                                    QString userMessage);

    ZarvoApiClient *_apiClient;
    QString _playbookContext;
    QString _redirectHost;
    AgentTimeouts _timeouts;
    AppLocale _locale = AppLocale::ko;
};
