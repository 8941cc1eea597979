#include "services/remote/remote_job_consent.h"

#include "services/agent/approval_gate.h"
#include "services/core/preference_store.h"
#include "utils/log.h"
#include "utils/protected_paths.h"

namespace {

constexpr const char *kTag = "RemoteDispatch";

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

RemoteJobConsent::RemoteJobConsent(ApprovalGate &gate, PreferenceStore *prefs, std::function<bool()> korean)
    : _gate(gate)
    , _prefs(prefs)
    , _korean(std::move(korean))
{
}

QString RemoteJobConsent::targetLabel(const QString &target)
{
    if (target == QLatin1String("claude_code"))
        return QStringLiteral("Claude Code (claude --print)");
    return QStringLiteral("Cursor");
}

QStringList RemoteJobConsent::allowedFolders() const
{
    if (!_prefs)
        return {};
    return _prefs->getStringList(QString::fromLatin1(kAllowedFoldersKey)).value_or(QStringList());
}

bool RemoteJobConsent::isAllowed(const QString &resolvedFolder) const
{
    if (resolvedFolder.isEmpty())
        return false;
    // Stored paths are resolved again: a folder that became a link since it
    // was allowed counts where it now leads.
    for (const QString &folder : allowedFolders()) {
        if (ProtectedPaths::resolve(folder) == resolvedFolder)
            return true;
    }
    return false;
}

void RemoteJobConsent::allowFolder(const QString &folder)
{
    const QString resolved = ProtectedPaths::resolve(folder);
    if (resolved.isEmpty() || ProtectedPaths::isProtected(resolved) || !_prefs)
        return;
    QStringList folders = allowedFolders();
    if (folders.contains(resolved))
        return;
    folders << resolved;
    _prefs->setStringList(QString::fromLatin1(kAllowedFoldersKey), folders);
}

void RemoteJobConsent::removeFolder(const QString &folder)
{
    if (!_prefs)
        return;
    QStringList folders = allowedFolders();
    if (folders.removeAll(folder) > 0)
        _prefs->setStringList(QString::fromLatin1(kAllowedFoldersKey), folders);
}

QCoro::Task<std::optional<QString>> RemoteJobConsent::check(RemoteJobAsk job)
{
    const bool ko = korean();
    if (!job.folder.isEmpty() && ProtectedPaths::isProtected(job.folder)) {
        zlog(kTag, QStringLiteral("job refused: protected folder"));
        co_return ko ? u("보호된 폴더에서는 원격 작업을 실행하지 않습니다: ") + job.folder
                     : u("Remote jobs never run in a protected folder: ") + job.folder;
    }
    if (isAllowed(job.folder))
        co_return std::nullopt;

    ApprovalRequest request;
    request.tool = QStringLiteral("remote_coding_job");
    request.surface = QStringLiteral("remote");
    request.title = ko ? u("원격 코딩 작업을 이 폴더에서 실행할까요?") : u("Run a remote coding job in this folder?");
    const QString none = ko ? u("(지정 없음)") : u("(none)");
    request.details << (ko ? u("프로그램: ") : u("Program: ")) + targetLabel(job.target)
                    << (ko ? u("폴더: ") : u("Folder: ")) + (job.folder.isEmpty() ? none : job.folder)
                    << (ko ? u("요청: ") : u("Prompt: ")) + job.prompt;
    if (!job.folder.isEmpty())
        request.details << (ko ? u("허용하면 이 폴더가 설정의 허용 폴더 목록에 추가됩니다.")
                               : u("Allowing adds this folder to the allowed folders in Settings."));
    const bool allowed = co_await _gate.ask(request);
    if (!allowed) {
        zlog(kTag, QStringLiteral("job declined on this desktop"));
        co_return ko ? u("사용자가 이 데스크톱에서 작업을 거절했습니다 (거부 또는 2분 안에 응답 없음).")
                     : u("The user declined the job on this desktop (denied, or no answer within 2 minutes).");
    }
    // A job without a folder is allowed once; there is nothing to remember.
    if (!job.folder.isEmpty())
        allowFolder(job.folder);
    co_return std::nullopt;
}
