#pragma once

#include "l10n/strings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class AgentTool;
class ApprovalGate;
class CommandSandbox;
class CredentialHandles;
class ProcessRunner;
class ZarvoApiClient;

// Named limits of the local agent; tests shorten them.
struct LocalAgentTimings
{
    int modelMs = 60'000; // one model call through the proxy
};

// The local agent: a model reached through the back-end's Gemini proxy
// chooses tools, the runtime runs each call and sends the results back until
// the model answers in text. One run at a time; within a run, model calls
// and tool calls strictly one after another.
class LocalAgentRuntime : public QObject
{
public:
    // One step of a run: kind ("thinking", "capturing", "analyzing", "warn",
    // "approval", "allowed", "failed", "declined", "notrun", "stopped",
    // "done"), title and detail, already through the redaction filter. A
    // tool call starts with "capturing", "analyzing" or "warn"; its card,
    // its allowance and how it ended follow under the other kinds.
    static inline const QLatin1String kAllowed{"allowed"};
    using StepCallback = std::function<void(const QString &kind, const QString &title, const QString &detail)>;

    static constexpr int kMaxToolCalls = 15;

    // client: the proxy client (the process-wide one when null).
    explicit LocalAgentRuntime(ZarvoApiClient *client = nullptr, QObject *parent = nullptr);
    ~LocalAgentRuntime() override;

    // The step that asks the user before a tool changes or sends something.
    // Without one, every such step is declined: nothing runs unasked.
    void setApprovalGate(ApprovalGate *gate) { _approvals = gate; }
    ApprovalGate *approvalGate() const { return _approvals; }
    // The language of the approval cards this runtime raises, of its step
    // lines and fixed answers, and of the Cursor tool's results.
    void setLocale(AppLocale locale);
    // The run in progress ("" between runs): "allow for the rest of this run"
    // is kept under it.
    QString currentRunId() const { return _runId; }
    // Ends the run in progress: an open approval is declined, the commands it
    // started end with their whole process group, and the run answers the
    // stopped text at its next step. Does nothing between runs.
    void stop();
    bool stopRequested() const { return _stopRequested; }
    static QString stoppedText(AppLocale locale = AppLocale::ko);
    // Runs the commands and programs the agent starts, so that a stop ends
    // only this agent's children.
    ProcessRunner &processRunner() const { return *_runner; }
    // Where the commands, programs and scripts of the agent run (the
    // system's bubblewrap unless a test sets another).
    void setSandbox(const CommandSandbox *sandbox);
    const CommandSandbox *sandbox() const { return _sandbox; }

    // Fills the registry once, in its fixed order, and logs the names.
    void _registerTools();
    // Tests only: puts a tool in place of the registered one of the same name.
    void setToolForTests(std::unique_ptr<AgentTool> tool);

    // The registered names, in registry order.
    QStringList toolNames() const;
    AgentTool *tool(const QString &name) const;
    // The vault's handles of the current run; its `vault` source is set by
    // the owner of the vault.
    CredentialHandles &credentialHandles() const { return *_credentialHandles; }
    bool isRunning() const { return _isRunning; }

    // One request. Always answers a text (the model's answer or a fixed
    // failure text); nothing raised by the model, the network or a tool
    // escapes. A call during a run answers the busy text at once.
    QCoro::Task<QString> execute(QString request, QString context, StepCallback onStep, bool verbose);

    // The model's reply, or none on any failure (logged).
    QCoro::Task<std::optional<QJsonObject>> _callGemini(QJsonArray contents);
    QJsonArray _toolDeclarations() const;
    // The context header of a run for this home folder.
    QString _buildSystemPrompt(const QString &home) const;
    static QString _toolTitle(const QString &name, const S &s);
    static QString _toolDetail(const QString &name, const QJsonObject &args, const S &s);

    // The system instruction sent with every model call.
    // The model is told to answer in the run's language.
    static QString systemInstruction(AppLocale locale = AppLocale::ko);
    // The models offered to the proxy, in order of preference.
    static const QStringList &modelNames();
    // "linux", "windows" or "macos": the shell the tools run on follows it.
    static QString operatingSystemWord();
    // The text form of an argument value as the log and the step details write it.
    static QString textForm(const QJsonValue &value);
    // The home folder: USERPROFILE, else HOME, else empty.
    static QString homeFolder();

    LocalAgentTimings &timings() { return _timings; }

private:
    class RunSecrets;
    QCoro::Task<QString> _run(QString request, QString context, StepCallback onStep, bool verbose,
                              RunSecrets &secrets);
    QCoro::Task<QJsonObject> _runCall(QJsonObject call, int &callCount, StepCallback onStep, bool verbose,
                                      RunSecrets &secrets);

    ZarvoApiClient *_apiClient;
    // Shared with a run in flight, which gives its handles back when it ends
    // even after this object has gone.
    std::shared_ptr<CredentialHandles> _credentialHandles;
    std::vector<std::unique_ptr<AgentTool>> _tools;
    QHash<QString, AgentTool *> _byName;
    bool _isRunning = false;
    bool _stopRequested = false;
    // Steps of this run that failed, were declined or never ran.
    int _unfinishedSteps = 0;
    QString _runId;
    quint64 _runCount = 0;
    // When the run began, by the file system's clock: a program outside the
    // sandbox changed since then was written by this run's own steps.
    QDateTime _runStartedAt;
    ApprovalGate *_approvals = nullptr;
    AppLocale _locale = AppLocale::ko;
    ProcessRunner *_runner;
    const CommandSandbox *_sandbox = nullptr;
    LocalAgentTimings _timings;
};
