#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ApprovalGate;
class PreferenceStore;

// One remote coding job as this desktop sees it before it runs: the folder
// is already resolved (`~`, `..` and symlinks), so what the user allows is
// where the job really runs.
struct RemoteJobAsk
{
    QString id;
    QString prompt;
    QString target;
    QString folder; // resolved; empty when the job names none
};

// Decides whether a job from the back-end may run here. A job runs only in
// a folder the user allowed on this desktop; the first job for a new folder
// waits for the user, with its prompt and folder shown. Protected places are
// refused without asking: a phone that holds the account must not reach
// the keys on this machine.
class RemoteJobConsent
{
public:
    // The allowed folders, one resolved path each; empty at first.
    static constexpr const char *kAllowedFoldersKey = "zarvo_remote_allowed_folders";

    RemoteJobConsent(ApprovalGate &gate, PreferenceStore *prefs, std::function<bool()> korean);

    // None when the job may run; else the text the back-end gets as the
    // job's error.
    QCoro::Task<std::optional<QString>> check(RemoteJobAsk job);

    QStringList allowedFolders() const;
    bool isAllowed(const QString &resolvedFolder) const;
    void allowFolder(const QString &folder);
    void removeFolder(const QString &folder);

    static QString targetLabel(const QString &target);

private:
    bool korean() const { return _korean && _korean(); }

    ApprovalGate &_gate;
    PreferenceStore *_prefs;
    std::function<bool()> _korean;
};
