/*
 * Chooses where shared images come from and, for the folder variant, reports each new image file
 * once. start() creates the folder, records what it already holds as seen and sets a watcher on
 * it. Each directory change then runs scan(), which passes unseen images to the callback given to
 * start().
 */
#include "platform/share_target.h"

#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

void DesktopShareTarget::start(std::function<void(const QString &)>)
{
    zlog("ShareReceiver", QStringLiteral("Skipping init — not a mobile platform"));
}

FolderShareTarget::FolderShareTarget(QString folder)
    : _folder(std::move(folder))
{
}

FolderShareTarget::~FolderShareTarget() = default;

void FolderShareTarget::start(std::function<void(const QString &)> onImage)
{
    _onImage = std::move(onImage);
    QDir().mkpath(_folder);
    // What lies there already was shared before this run.
    const QDir dir(_folder);
    // The snapshot ignores file type, whereas scan() filters by image pattern.
    for (const QString &name : dir.entryList(QDir::Files))
        _seen.insert(dir.filePath(name));
    if (!_watcher) {
        _watcher = new QFileSystemWatcher(this);
        connect(_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { scan(); });
    }
    _watcher->addPath(_folder);
    zlog("ShareReceiver", QStringLiteral("Receiving shared images from ") + _folder);
}

void FolderShareTarget::scan()
{
    static const QStringList kImages{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                     QStringLiteral("*.bmp"), QStringLiteral("*.gif"), QStringLiteral("*.webp")};
    const QDir dir(_folder);
    // QDir::Time lists newest first; reversing it delivers the oldest first.
    for (const QString &name : dir.entryList(kImages, QDir::Files, QDir::Time | QDir::Reversed)) {
        const QString path = dir.filePath(name);
        if (_seen.contains(path))
            continue;
        // Recorded before the callback, so a nested scan() cannot deliver the path twice. A reused
        // name stays seen.
        _seen.insert(path);
        if (_onImage)
            _onImage(path);
    }
}

std::unique_ptr<ShareTarget> ShareTarget::forThisProcess()
{
    const QString inbox = qEnvironmentVariable("ZARVO_SHARE_INBOX");
    // Both variables must be non-empty; otherwise nothing is received.
    if (!inbox.isEmpty() && !qEnvironmentVariableIsEmpty("ZARVO_DEV_SERVER"))
        return std::make_unique<FolderShareTarget>(inbox);
    return std::make_unique<DesktopShareTarget>();
}
