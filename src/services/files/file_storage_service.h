#pragma once

#include "l10n/strings.h"
#include "models/saved_file.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

// The saved-file store: copies of files the user attached, in the folder
// "Zarvo/files" under the documents folder, listed newest first in the
// manifest ".manifest.json" beside them. Not per account. Failures are
// logged and reported only through the results.
class FileStorageService
{
public:
    FileStorageService();
    ~FileStorageService();

    static constexpr const char *kSourceChatAttachment = QT_TRANSLATE_NOOP("FileStorageService", "AI chat attachment");
    // An unlisted copy younger than this may belong to a save in progress.
    static constexpr qint64 kOrphanGraceMs = 60'000;

    // Resolves and creates the folder (private to the user), then loads the
    // manifest. When the manifest reads cleanly, copies it does not list
    // (a save cut off between the copy and the manifest write) are removed;
    // those still inside their grace time are removed once it has passed.
    void init();
    bool isInitialized() const { return _folder.has_value(); }

    // Copies one existing file into the store and lists it first; absent
    // when there is no such file or the copy fails. A copy never replaces
    // another: the target is created exclusively, with a new name on a clash.
    // Its source is described in the given language (Korean when none is
    // given).
    std::optional<SavedFile> saveFile(const QString &path);
    std::optional<SavedFile> saveFile(const QString &path, const S &s);
    // Removes the first entry with that id and its copy.
    bool deleteFile(const QString &id);

    QList<SavedFile> savedFiles() const { return _files; }
    // Whether path names a regular file right in the store's folder, links
    // followed: the only files the store hands to the desktop to open.
    bool holdsFile(const QString &path) const;
    QString folder() const { return _folder.value_or(QString()); }
    QString _manifestPath() const;
    // Armed while an unlisted copy waits out its grace time; running out
    // sweeps again.
    QTimer *orphanSweepTimer() const { return _orphanSweep.get(); }

private:
    // True when the manifest was there and every entry could be read: only
    // then does the list say which copies belong to the store.
    bool _loadManifest();
    void removeOrphanCopies();
    void armOrphanSweep(qint64 inMs);
    void _saveManifest();
    // Keeps an unreadable manifest beside the store before anything writes over it.
    void setManifestAside(const QString &why);
    QString uniqueId() const;
    // Creates target exclusively and copies source into it; on a clash the
    // name gets " (2)", " (3)", ... before its extension. The path made, or
    // empty on failure (error set).
    QString copyExclusively(const QString &source, const QString &name, QString &error) const;
    bool isInStore(const QString &path) const;

    std::optional<QString> _folder;
    QList<SavedFile> _files;
    std::unique_ptr<QTimer> _orphanSweep;
};
