/*
 * Decides, before a remote job runs, whether its folder is acceptable on this desktop. check()
 * refuses protected folders first, then passes folders in the stored list, and otherwise asks the
 * user through the gate; a yes adds the folder to the list, so later jobs there run without a
 * question. The list lives in the preferences and is read anew for each decision, so a removal
 * counts from the next job on.
 */
#include "services/remote/remote_job_consent.h"

#include "l10n/strings.h"
#include "services/agent/approval_gate.h"
#include "services/core/preference_store.h"
#include "utils/log.h"
#include "utils/protected_paths.h"

namespace {

constexpr const char *kTag = "RemoteDispatch";

} // namespace

// The gate is held by reference and must outlive this object. prefs may be null: then no folder
// counts as allowed, nothing is remembered and each job that is not refused outright is asked
// about.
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

// Expects a resolved path and compares it whole: allowing /work/app does not allow /work/app/sub.
// An empty folder never matches, so a job that names none is asked about each time.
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
    // Compares resolved text, so /work/app/../app adds nothing when /work/app is already stored.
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
    // Matches the stored text exactly, without resolving it, so callers should pass an entry as
    // allowedFolders() returns it. Preferences are written only if something was removed.
    if (folders.removeAll(folder) > 0)
        _prefs->setStringList(QString::fromLatin1(kAllowedFoldersKey), folders);
}

QCoro::Task<std::optional<QString>> RemoteJobConsent::check(RemoteJobAsk job)
{
    const S s = S::of(korean());
    // Must come before the list lookup: a protected folder is refused even if it is in the stored
    // list.
    if (!job.folder.isEmpty() && ProtectedPaths::isProtected(job.folder)) {
        zlog(kTag, QStringLiteral("job refused: protected folder"));
        co_return s.tx("RemoteJobConsent", "Remote jobs never run in a protected folder: ") + job.folder;
    }
    if (isAllowed(job.folder))
        co_return std::nullopt;

    ApprovalRequest request;
    request.tool = QStringLiteral("remote_coding_job");
    request.surface = QStringLiteral("remote");
    request.title = s.tx("RemoteJobConsent", "Run a remote coding job in this folder?");
    const QString none = s.tx("RemoteJobConsent", "(none)");
    request.details << s.tx("RemoteJobConsent", "Program: ") + targetLabel(job.target)
                    << s.tx("RemoteJobConsent", "Folder: ") + (job.folder.isEmpty() ? none : job.folder)
                    << s.tx("RemoteJobConsent", "Prompt: ") + job.prompt;
    if (!job.folder.isEmpty())
        request.details << s.tx("RemoteJobConsent", "Allowing adds this folder to the allowed folders in Settings.");
    // The job waits here for the user. job was taken by value, so its folder is still valid
    // afterwards, but this object must live until the answer comes, since allowFolder uses it.
    const bool allowed = co_await _gate.ask(request);
    if (!allowed) {
        zlog(kTag, QStringLiteral("job declined on this desktop"));
        co_return s.tx("RemoteJobConsent", "The user declined the job on this desktop (denied, or no answer within 2 minutes).");
    }
    // A job without a folder is allowed once; there is nothing to remember.
    if (!job.folder.isEmpty())
        allowFolder(job.folder);
    co_return std::nullopt;
}
