#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class ZarvoApiClient;

// A model reply the memo analysis cannot use (no candidates, no JSON task
// array, no usable item). Raised so that the analysis falls back to the
// local parser instead of emptying the task list.
class AiReplyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Per-call time limits; tests shorten them.
struct GeminiTimeouts
{
    int promptMs = 30'000;     // analysis, briefing, chat, action items, free prompt, URL analysis
    int multimodalMs = 60'000; // answers about attached files
};

// One file attached to a chat message.
struct PromptAttachment
{
    QString filePath;
    QString fileName;
    QString mimeType;
};

// The app's one-shot prompts through the back-end's Gemini proxy: the memo
// analysis and the briefing, chat, attachment, action-item, free and URL
// prompts. Owned by the state object.
class GeminiService : public QObject
{
public:
    // client: the proxy client (the process-wide one when null).
    explicit GeminiService(ZarvoApiClient *client = nullptr, QObject *parent = nullptr);
    ~GeminiService() override;

    ZarvoApiClient &apiClient() const { return *_apiClient; }
    GeminiTimeouts &timeouts() { return _timeouts; }

    // The learned playbook, stored trimmed; the briefing and chat prompts carry it.
    void setPlaybookContext(const QString &text);
    const QString &playbookContext() const { return _playbookContext; }
    QString _personalizationBlock() const;

    // The tasks of a memo text, in compareTasks order. A blank text gives
    // none without a request. Raises ZarvoApiException when the proxy call
    // fails and AiReplyError when the reply holds no usable task list, so
    // the caller can fall back to the local parser.
    QCoro::Task<QList<TaskItem>> analyzeNotes(QString memoText);
    // analyzeNotes in the form the memo engine takes; safe to keep after
    // this service is gone (a call then raises).
    std::function<QCoro::Task<QList<TaskItem>>(QString)> analyzer();

    static QString _buildPrompt(const QString &memoText, const QString &today, const QString &now);
    // The tasks of a model answer, sorted; the empty list when the answer is
    // not a JSON array.
    static QList<TaskItem> _parseTaskList(const QString &text, const QDateTime &now);
    // As _parseTaskList, but none when the answer holds no usable task: no
    // JSON array, an empty one, or only unusable items.
    static std::optional<QList<TaskItem>> parseTaskReply(const QString &text, const QDateTime &now);
    static TaskPriority _parsePriority(const QString &word);
    static TaskCategory _parseCategory(const QString &word);
    static std::optional<QDateTime> _extractAlarmTimeFromText(const QString &text, const QDateTime &now);

    // The proxy call every prompt of this service makes: the answer text,
    // empty when the reply has none. Raises what the proxy call raises.
    QCoro::Task<QString> _generateText(QString tag, QJsonObject payload, int timeoutMs);
    // The answer's text in a proxy reply; empty when it has none.
    static QString replyText(const QJsonObject &reply);

    // events: today's calendar events ("summary", "start").
    QCoro::Task<QString> generateMorningBriefing(QList<QJsonObject> events, bool isKorean, QList<TaskItem> tasks);
    QCoro::Task<QString> chat(QString question);
    QCoro::Task<QString> multimodalChat(QList<PromptAttachment> attachments, bool isKorean, QString message);
    QCoro::Task<QStringList> extractActionItems(QStringList lines);
    // As extractActionItems, but no answer or an unreadable one is none,
    // while a readable answer without items is an empty list.
    QCoro::Task<std::optional<QStringList>> extractActionItemsOrFailure(QStringList lines);
    QCoro::Task<QString> generateFreeform(QString prompt, int maxOutputTokens, double temperature = 0.7);
    // summary, deadline, category, priority, additionalInfo, correctedText;
    // on any failure only summary (the error) and additionalInfo. Never raises.
    QCoro::Task<QMap<QString, QString>> analyzeUrl(QString url, QString taskText);

    // The prompts, apart from sending them.
    static QString buildBriefingPrompt(const QList<QJsonObject> &events, bool isKorean, const QList<TaskItem> &tasks,
                                       const QDateTime &now, const QString &personalization);
    static QString buildChatPrompt(const QString &question, const QDateTime &now, const QString &personalization);
    static QString buildActionItemsPrompt(const QStringList &lines, const QDateTime &now);
    static QStringList parseActionItems(const QString &answer);
    static std::optional<QStringList> parseActionItemsOrFailure(const QString &answer);
    static QString buildUrlPrompt(const QString &url, const QString &taskText);
    // Throws std::runtime_error when the answer is not a JSON object.
    static QMap<QString, QString> parseUrlAnalysis(const QString &answer);

    // Files above this size are left out of a multimodal request.
    static constexpr qint64 kMaxAttachmentBytes = 20 * 1024 * 1024;

private:
    ZarvoApiClient *_apiClient;
    QString _playbookContext;
    GeminiTimeouts _timeouts;
};
