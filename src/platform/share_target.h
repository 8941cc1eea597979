#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QFileSystemWatcher;

// Where images shared by other applications arrive. The desktop has no such
// target: receiving them is a phone feature, so the app's target only says
// so and receives nothing. The folder stand-in hands on every image put into
// one folder; it serves tests and the development run.
class ShareTarget
{
public:
    virtual ~ShareTarget() = default;
    virtual void start(std::function<void(const QString &path)> onImage) = 0;

    // The folder stand-in when ZARVO_SHARE_INBOX names a folder and the app
    // runs against the local stand-in (ZARVO_DEV_SERVER); else the desktop's.
    static std::unique_ptr<ShareTarget> forThisProcess();
};

class DesktopShareTarget : public ShareTarget
{
public:
    void start(std::function<void(const QString &)> onImage) override;
};

class FolderShareTarget : public QObject, public ShareTarget
{
public:
    explicit FolderShareTarget(QString folder);
    ~FolderShareTarget() override;
    void start(std::function<void(const QString &)> onImage) override;
    // Looks for images not handed on yet; the folder watch calls it.
    void scan();

private:
    QString _folder;
    QFileSystemWatcher *_watcher = nullptr;
    QSet<QString> _seen;
    std::function<void(const QString &)> _onImage;
};
