#include "services/browser/local_engine_client.h"

#include "platform/python_isolation.h"
#include "platform/python_runtime_bootstrap.h"
#include "services/ai/zarvo_api_client.h"
#include "utils/log.h"
#include "utils/log_text.h"
#include "utils/redaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Ends when the child has finished or could not start.
class EngineProcess : public QProcess
{
    Q_OBJECT
public:
    using QProcess::QProcess;
    bool ended = false;
    QString failure;

    void watch()
    {
        connect(this, &QProcess::finished, this, [this] { end(); });
        connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                failure = errorString();
                end();
            }
        });
    }
    void end()
    {
        if (ended)
            return;
        ended = true;
        emit over();
    }
Q_SIGNALS:
    void over();
};

ComputerUseStatus status(const QString &state, const std::optional<QString> &error = std::nullopt)
{
    return ComputerUseStatus::make(state, error);
}

} // namespace

LocalEngineClient::LocalEngineClient(bool hybrid, QString fileName, QObject *parent)
    : QObject(parent)
    , _hybrid(hybrid)
    , _fileName(std::move(fileName))
{
}

S LocalEngineClient::s() const
{
    return S::of(!korean || korean());
}

LocalEngineClient::~LocalEngineClient()
{
    for (const auto &run : _active) {
        run->cancelled = true;
        if (run->pgid > 0)
            ::kill(-pid_t(run->pgid), SIGKILL);
    }
}

QString LocalEngineClient::_scriptPath() const
{
    const QString dir = LocalEngineSetup::scriptDir.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/scripts")
        : LocalEngineSetup::scriptDir;
    return QDir(dir).filePath(_fileName);
}

QCoro::Task<bool> LocalEngineClient::isAvailable() const
{
    co_return QFileInfo(_scriptPath()).isFile();
}

int LocalEngineClient::runningProcesses() const
{
    int n = 0;
    for (const auto &run : _active)
        if (run->process)
            ++n;
    return n;
}

void LocalEngineClient::cancel()
{
    _cancelled = true;
    for (const auto &run : _active) {
        run->cancelled = true;
        killGroup(run);
    }
}

void LocalEngineClient::killGroup(const std::shared_ptr<ActiveRun> &run)
{
    if (run->pgid <= 0)
        return;
    const pid_t group = pid_t(run->pgid);
    ::kill(-group, SIGTERM);
    // Children of the engine (a browser, say) may ignore the polite ask.
    QTimer::singleShot(LocalEngineSetup::killGraceMs, [group] { ::kill(-group, SIGKILL); });
}

QByteArray LocalEngineClient::orderedJson(const QList<QPair<QString, QJsonValue>> &keys)
{
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : keys) {
        if (value.isUndefined())
            continue;
        if (!first)
            out += ',';
        first = false;
        QJsonArray pair{key, value};
        const QByteArray text = QJsonDocument(pair).toJson(QJsonDocument::Compact);
        // "[\"key\",value]" -> "\"key\":value"
        const QByteArray keyText = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += keyText + ':' + text.mid(keyText.size() + 2).chopped(1);
    }
    out += '}';
    return out;
}

QJsonObject LocalEngineClient::mapObject(const QMap<QString, QString> &map)
{
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QString LocalEngineClient::proxyUrl()
{
    QString base = ZarvoApiClient::instance().baseUrl().toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QCoro::Task<ComputerUseStatus> LocalEngineClient::runJob(QByteArray job, Progress onProgress,
                                                         std::shared_ptr<ComputerUsePollCancelToken> cancelToken,
                                                         Secrets secrets, std::optional<QJsonObject> *recipeOut)
{
    QPointer<LocalEngineClient> self(this);
    const S lang = s();
    const Texts t = texts(lang);
    auto active = std::make_shared<ActiveRun>();
    _active << active;
    auto reader = std::make_shared<EngineLineReader>(_hybrid, lang);
    const auto emitRunning = [reader, onProgress] {
        if (!onProgress)
            return;
        ComputerUseStatus s = status(QStringLiteral("running"));
        s.steps = reader->state().steps;
        s.logs = reader->state().logs;
        onProgress(s);
    };
    const auto withLists = [reader](ComputerUseStatus s) {
        s.steps = reader->state().steps;
        s.logs = reader->state().logs;
        return s;
    };
    const auto finish = [self, active](ComputerUseStatus s) {
        if (self)
            self->_active.removeAll(active);
        return s;
    };
    const auto isCancelled = [active, cancelToken] { return active->cancelled || (cancelToken && cancelToken->cancelled); };

    emitRunning();
    QString python;
    try {
        std::optional<QString> ready = LocalEngineSetup::readyPython
            ? co_await LocalEngineSetup::readyPython()
            : co_await PythonRuntimeBootstrap::resolveReadyPython();
        if (!self)
            co_return status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user"));
        if (ready) {
            python = *ready;
        } else {
            reader->state().logs << t.installLine;
            emitRunning();
            auto onLog = [reader, emitRunning](const QString &m) {
                reader->state().logs << QStringLiteral("🔧 ") + m;
                emitRunning();
            };
            python = LocalEngineSetup::installRuntime ? co_await LocalEngineSetup::installRuntime(onLog)
                                                      : co_await PythonRuntimeBootstrap::ensureRuntime(onLog, lang);
            if (!self)
                co_return status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user"));
        }
    } catch (const std::exception &e) {
        co_return finish(withLists(status(QStringLiteral("error"), lang.tx("LocalEngineClient", "Couldn't prepare the Python runtime: ")
                                                                + QString::fromUtf8(e.what()) + t.bootstrapTail)));
    }
    if (isCancelled())
        co_return finish(status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user")));

    // The job's secrets are masked in every engine line that reaches the log.
    const QMap<QString, QString> held = secrets.value_or(QMap<QString, QString>());
    for (const QString &value : held)
        Redaction::addSecret(value);
    const auto release = [held] {
        for (const QString &value : held)
            Redaction::removeSecret(value);
    };

    const QString script = _scriptPath();
    auto *proc = new EngineProcess(this);
    proc->watch();
    proc->setProgram(python);
    // Isolated like every Python the app starts: a `.pth` planted in the
    // user's site folder never runs beside the job's saved logins.
    proc->setArguments(PythonIsolation::options() << script);
    proc->setWorkingDirectory(QFileInfo(script).absolutePath());
    // The display and the buses for a visible browser, nothing else of ours.
    QProcessEnvironment env;
    for (const auto &[name, value] : PythonIsolation::environment(true))
        env.insert(name, value);
    if (qEnvironmentVariableIsSet("ZARVO_BROWSER_HEADLESS"))
        env.insert(QStringLiteral("ZARVO_BROWSER_HEADLESS"), qEnvironmentVariable("ZARVO_BROWSER_HEADLESS"));
    proc->setProcessEnvironment(env);
    // Its own process group, so that a stop reaches the engine's children too.
    proc->setChildProcessModifier([] { ::setsid(); });

    auto outDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto errDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    const char *tag = t.logTag;
    connect(proc, &QProcess::readyReadStandardOutput, proc, [proc, reader, outDecoder, emitRunning] {
        const QString chunk = (*outDecoder)(proc->readAllStandardOutput());
        reader->feed(chunk, emitRunning);
    });
    connect(proc, &QProcess::readyReadStandardError, proc, [proc, errDecoder, tag] {
        const QString chunk = (*errDecoder)(proc->readAllStandardError());
        if (!chunk.trimmed().isEmpty())
            zlog(tag, QStringLiteral("stderr: ") + LogText::summary(chunk));
    });
    connect(proc, &QProcess::started, proc, [proc, active, job] {
        active->pgid = proc->processId();
        if (active->cancelled) {
            // Stopped while starting: the group exists only now.
            ::kill(-pid_t(active->pgid), SIGKILL);
            return;
        }
        proc->write(job);
        proc->write("\n");
        proc->closeWriteChannel();
    });
    active->process = proc;
    proc->start(QIODevice::ReadWrite);
    if (!proc->ended)
        co_await qCoro(proc, &EngineProcess::over);
    if (!self) {
        release();
        co_return status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user"));
    }
    // What arrived with the end.
    const QString tail = (*outDecoder)(proc->readAllStandardOutput());
    if (!tail.isEmpty())
        reader->feed(tail, emitRunning);
    const QString failure = proc->failure;
    const int exitCode = proc->exitStatus() == QProcess::CrashExit ? -proc->exitCode() : proc->exitCode();
    active->process = nullptr;
    proc->deleteLater();
    release();
    if (recipeOut)
        *recipeOut = reader->state().recipe;

    if (isCancelled())
        co_return finish(status(QStringLiteral("stopped"), lang.tx("LocalEngineClient", "Cancelled by user")));
    if (!failure.isEmpty()) {
        zlog(tag, QStringLiteral("run error: ") + failure);
        co_return finish(withLists(status(QStringLiteral("error"), failure)));
    }
    const EngineRunState &st = reader->state();
    if (!st.error.isEmpty())
        co_return finish(withLists(status(QStringLiteral("failed"), st.error)));
    if (exitCode != 0 && st.output.isEmpty())
        co_return finish(withLists(status(QStringLiteral("failed"), t.exitCode + QString::number(exitCode))));
    ComputerUseStatus done = withLists(status(QStringLiteral("finished")));
    done.output = st.output;
    done.isSuccess = true;
    co_return finish(done);
}

#include "local_engine_client.moc"
