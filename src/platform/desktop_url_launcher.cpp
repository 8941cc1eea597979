#include "platform/desktop_url_launcher.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// Enough of the opener's error output for its last line.
constexpr qsizetype kErrorKept = 4096;
// How often the wait looks whether the opener has answered.
constexpr int kPollMs = 20;

} // namespace

DesktopUrlLauncher::DesktopUrlLauncher(QString opener)
    : _opener(std::move(opener))
{
}

QCoro::Task<LaunchOutcome> DesktopUrlLauncher::launchExternal(QUrl url)
{
    const LaunchOutcome outcome = co_await open(std::move(url));
    co_return outcome;
}

QCoro::Task<LaunchOutcome> DesktopUrlLauncher::launchDefault(QUrl url)
{
    const LaunchOutcome outcome = co_await open(std::move(url));
    co_return outcome;
}

QCoro::Task<LaunchOutcome> DesktopUrlLauncher::open(QUrl url) const
{
    const QString program = _opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : _opener;
    if (program.isEmpty())
        co_return LaunchOutcome::failure(QStringLiteral("no opener (xdg-open) on this computer"));

    // Not the shared process runner: its time limit ends what it started,
    // and an opener that became the viewer must stay open. The process owns
    // itself and goes once it ends, however long after this call.
    auto *process = new QProcess;
    process->setProgram(program);
    // One argument, never a shell line: a local file as its path.
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // A session of its own: the viewer outlives a signal meant for the app.
    process->setChildProcessModifier([] { ::setsid(); });
    auto errors = std::make_shared<QByteArray>();
    // Read as it comes, also after this call: a full pipe would stall a viewer.
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
        errors->append(process->readAllStandardError());
        if (errors->size() > kErrorKept)
            errors->remove(0, errors->size() - kErrorKept);
    });
    struct End
    {
        bool ended = false;
        int code = 0;
        bool crashed = false;
        std::optional<QString> notStarted;
    };
    auto end = std::make_shared<End>();
    QObject::connect(process, &QProcess::finished, process, [process, end, errors](int code, QProcess::ExitStatus status) {
        end->ended = true;
        end->code = code;
        end->crashed = status != QProcess::NormalExit;
        errors->append(process->readAllStandardError());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, end](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        end->notStarted = process->errorString();
        process->deleteLater();
    });
    process->start();
    // A bounded wait in short steps: the process may end, fail to start or
    // outlast the wait, and only the first two are an answer.
    const QDeadlineTimer deadline(answerWaitMs);
    while (!end->ended && !end->notStarted && !deadline.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(kPollMs));
    if (end->notStarted)
        co_return LaunchOutcome::failure(*end->notStarted);
    if (!end->ended)
        co_return LaunchOutcome::answer(true);
    if (!end->crashed && end->code == 0)
        co_return LaunchOutcome::answer(true);
    if (end->crashed)
        co_return LaunchOutcome::failure(QStringLiteral("the opener was killed"));
    // xdg-open's last line says why ("no method available for opening …").
    const QList<QByteArray> lines = errors->trimmed().split('\n');
    const QString said = QString::fromLocal8Bit(lines.constLast().trimmed());
    co_return LaunchOutcome::failure(said.isEmpty() ? QStringLiteral("the opener ended with %1").arg(end->code) : said);
}
