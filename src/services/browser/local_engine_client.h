#pragma once

#include "l10n/strings.h"
#include "models/browser_agent_run.h"
#include "models/computer_use_types.h"
#include "services/browser/engine_line_reader.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class CommandSandbox;
class QProcess;
struct ProcessRequest;

// Where the engines come from and what they run in; tests point these at
// fakes.
struct LocalEngineSetup
{
    // The folder of the engine scripts. Empty: "scripts" beside the program.
    // Never the working folder: a script dropped there must not run with the
    // user's tokens.
    static inline QString scriptDir;
    // A ready interpreter, or none (default: the Python runtime bootstrap).
    static inline std::function<QCoro::Task<std::optional<QString>>()> readyPython;
    // Installs the runtime and answers its interpreter; raises on failure.
    static inline std::function<QCoro::Task<QString>(std::function<void(const QString &)>)> installRuntime;
    // After SIGTERM, how long an engine's process group has before SIGKILL.
    static inline int killGraceMs = 3000;
    // Where the engine runs. Empty: Bubblewrap on this machine; one that
    // answers none: as it is (tests of the exchange with the script).
    static inline std::function<const CommandSandbox *()> sandbox;
    // Tests only: ports of 127.0.0.1 the engine reaches besides its job's
    // own (the loopback sites a test's browser visits).
    static inline QList<quint16> alsoReachable;
};

// Runs one engine script per run as a child in its own process group: one
// JSON job line in, JSON lines out. The hybrid engine and the computer-use
// engine differ in their texts, job and the line types they speak.
class LocalEngineClient : public QObject
{
    Q_OBJECT
public:
    using Progress = std::function<void(const ComputerUseStatus &)>;
    using Secrets = std::optional<QMap<QString, QString>>;

    LocalEngineClient(bool hybrid, QString fileName, QObject *parent = nullptr);
    ~LocalEngineClient() override;

    QString _scriptPath() const;
    QCoro::Task<bool> isAvailable() const;
    // Ends every run of this client: each engine's process group gets SIGTERM,
    // then SIGKILL when it lingers.
    void cancel();
    bool cancelled() const { return _cancelled; }
    // How many engine processes run now.
    int runningProcesses() const;

    // The user's language for the texts a run shows, asked at each run; set
    // by the owner. Korean when unset.
    std::function<bool()> korean;

    // The job object's text, keys in the given order; absent values left out.
    static QByteArray orderedJson(const QList<QPair<QString, QJsonValue>> &keys);
    static QJsonObject mapObject(const QMap<QString, QString> &map);
    static QString proxyUrl();

    // The request that starts the engine for this job: isolated, and, in
    // the sandbox, writing only its profiles (and, for a recording, the
    // folder of its stop signal) and the download folder, reaching only the
    // job's back-end and Chrome ports of this machine's loopback, and the
    // display only for a recording the user works in.
    static ProcessRequest engineRequest(const QString &python, const QString &script, const QByteArray &job,
                                        bool confined);

protected:
    struct Texts
    {
        QString missingScript;
        QString installLine;
        QString bootstrapTail;
        const char *logTag;
        QString exitCode;
    };
    QCoro::Task<ComputerUseStatus> runJob(QByteArray job, Progress onProgress,
                                          std::shared_ptr<ComputerUsePollCancelToken> cancelToken, Secrets secrets,
                                          std::optional<QJsonObject> *recipeOut);
    virtual Texts texts(const S &s) const = 0;
    S s() const;

private:
    struct ActiveRun
    {
        bool cancelled = false;
        QPointer<QProcess> process;
        qint64 pgid = 0;
    };
    void killGroup(const std::shared_ptr<ActiveRun> &run);

    bool _hybrid;
    QString _fileName;
    bool _cancelled = false;
    QList<std::shared_ptr<ActiveRun>> _active;
};
