#include "services/files/file_storage_service.h"

#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

const char kTag[] = "FileStorage";
constexpr int kMaxNameAttempts = 1000;
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A copy is named "<id>_<source name>", the id being decimal milliseconds.
bool hasCopyName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]+_."));
    return pattern.match(name).hasMatch();
}

// What a manifest write cut off leaves where the file system cannot make
// unnamed temporary files: the manifest's name and six random letters.
bool isManifestTemporary(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A\\.manifest\\.json\\.[A-Za-z0-9]{6}\\z"));
    return pattern.match(name).hasMatch();
}

QString numbered(const QString &name, int n)
{
    // "report.pdf" -> "report (2).pdf"; a name without extension gets the suffix at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace

FileStorageService::FileStorageService() = default;
FileStorageService::~FileStorageService() = default;

void FileStorageService::init()
{
    const QString folder = AppPaths::zarvoDocumentsDir() + QStringLiteral("/files");
    if (!AppPaths::ensurePrivateDir(folder))
        zlog(kTag, QStringLiteral("Could not create ") + folder);
    _folder = folder;
    if (_loadManifest())
        removeOrphanCopies();
}

void FileStorageService::removeOrphanCopies()
{
    // A copy made just before the process died, with its manifest entry not
    // yet written, is listed nowhere and would stay forever; so would the
    // temporary file of a manifest write the process died in. Only files old
    // enough that no save still in progress can own them are removed.
    QSet<QString> listed;
    for (const SavedFile &f : std::as_const(_files))
        listed.insert(QFileInfo(f.filePath).canonicalFilePath());
    const QDateTime now = Clock::now();
    std::optional<qint64> nextDue;
    const QFileInfoList entries = QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &info : entries) {
        const bool temporary = isManifestTemporary(info.fileName());
        if (!(temporary || hasCopyName(info.fileName())) || listed.contains(info.canonicalFilePath()))
            continue;
        if (const qint64 age = info.lastModified().msecsTo(now); age < kOrphanGraceMs) {
            // Left alone for now, not for good: a copy a killed run left
            // just before this start is swept once no save can own it.
            const qint64 due = kOrphanGraceMs - std::max<qint64>(age, 0);
            nextDue = std::min(nextDue.value_or(due), due);
            continue;
        }
        const QString what = temporary ? QStringLiteral("a manifest write cut off") : QStringLiteral("a copy the manifest does not list");
        if (QFile::remove(info.filePath()))
            zlog(kTag, QStringLiteral("Removed ") + what + QStringLiteral(": ") + info.fileName());
        else
            zlog(kTag, QStringLiteral("Could not remove ") + what + QStringLiteral(": ") + info.fileName());
    }
    if (nextDue)
        armOrphanSweep(*nextDue);
    else if (_orphanSweep)
        _orphanSweep->stop();
}

void FileStorageService::armOrphanSweep(qint64 inMs)
{
    if (!_orphanSweep) {
        _orphanSweep = std::make_unique<QTimer>();
        _orphanSweep->setSingleShot(true);
        _orphanSweep->callOnTimeout([this] { removeOrphanCopies(); });
    }
    // The grace time is a minute, far inside a timer's range; at least a
    // millisecond, so that a sweep never spins.
    _orphanSweep->start(int(std::clamp<qint64>(inMs, 1, kOrphanGraceMs)));
}

QString FileStorageService::_manifestPath() const
{
    return folder() + QStringLiteral("/.manifest.json");
}

void FileStorageService::setManifestAside(const QString &why)
{
    const QString aside = _manifestPath() + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
    if (QFile::copy(_manifestPath(), aside)) {
        QFile::setPermissions(aside, kOwnerOnly);
        zlog(kTag, QStringLiteral("Manifest kept aside as ") + aside + QStringLiteral(" (") + why + QLatin1Char(')'));
    }
}

bool FileStorageService::_loadManifest()
{
    QFile file(_manifestPath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        zlog(kTag, QStringLiteral("Failed to load manifest: ") + file.errorString());
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        const QString why = error.error != QJsonParseError::NoError ? error.errorString()
                                                                      : QStringLiteral("not a JSON list");
        zlog(kTag, QStringLiteral("Failed to load manifest: ") + why);
        setManifestAside(why);
        return false;
    }
    // Entry by entry: one unreadable entry is skipped, never the reason the
    // others are lost when the next save rewrites the manifest.
    _files.clear();
    int unreadable = 0;
    const QJsonArray list = doc.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const std::optional<SavedFile> entry = list[i].isObject() ? SavedFile::fromJson(list[i].toObject())
                                                                  : std::nullopt;
        if (!entry) {
            ++unreadable;
            zlog(kTag, QStringLiteral("Failed to load manifest: entry ") + QString::number(i)
                           + QStringLiteral(" is not a saved file"));
            continue;
        }
        if (QFileInfo::exists(entry->filePath))
            _files.append(*entry);
    }
    if (unreadable > 0)
        setManifestAside(QString::number(unreadable) + QStringLiteral(" unreadable entries"));
    return unreadable == 0;
}

void FileStorageService::_saveManifest()
{
    QByteArray text("[");
    for (qsizetype i = 0; i < _files.size(); ++i) {
        if (i > 0)
            text += ',';
        text += _files[i].toOrderedJson();
    }
    text += ']';
    // Written beside and renamed over: a crash mid-write keeps the old manifest.
    QSaveFile file(_manifestPath());
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        file.setPermissions(kOwnerOnly);
    if (!opened || file.write(text) != text.size() || !file.commit())
        zlog(kTag, QStringLiteral("Failed to save manifest: ") + file.errorString());
}

QString FileStorageService::uniqueId() const
{
    // Ids are milliseconds; two saves within one millisecond take the next free one.
    qint64 ms = Clock::nowMs();
    const auto taken = [this](const QString &id) {
        return std::any_of(_files.cbegin(), _files.cend(), [&](const SavedFile &f) { return f.id == id; });
    };
    while (taken(QString::number(ms)))
        ++ms;
    return QString::number(ms);
}

QString FileStorageService::copyExclusively(const QString &source, const QString &name, QString &error) const
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return {};
    }
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString target = folder() + QLatin1Char('/') + (attempt == 1 ? name : numbered(name, attempt));
        QFile out(target);
        // NewOnly fails when the file exists: no check-then-create race.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(target))
                continue;
            error = out.errorString();
            return {};
        }
        out.setPermissions(kOwnerOnly);
        in.seek(0);
        char buffer[64 * 1024];
        bool ok = true;
        while (ok) {
            const qint64 n = in.read(buffer, sizeof buffer);
            if (n == 0)
                break;
            ok = n > 0 && out.write(buffer, n) == n;
        }
        if (ok)
            ok = out.flush();
        if (!ok) {
            error = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
            out.close();
            out.remove();
            return {};
        }
        return target;
    }
    error = QStringLiteral("no free name for ") + name;
    return {};
}

std::optional<SavedFile> FileStorageService::saveFile(const QString &path)
{
    return saveFile(path, S::of(true));
}

std::optional<SavedFile> FileStorageService::saveFile(const QString &path, const S &s)
{
    if (!_folder)
        init();
    const QFileInfo source(path);
    if (!source.isFile())
        return std::nullopt;

    // Only the last component of the source path is used, so the copy
    // always lands inside the store folder.
    const QString name = source.fileName();
    SavedFile entry;
    entry.id = uniqueId();
    QString error;
    const QString target = copyExclusively(path, entry.id + QLatin1Char('_') + name, error);
    if (target.isEmpty()) {
        zlog(kTag, QStringLiteral("Save error: ") + error);
        return std::nullopt;
    }
    entry.fileName = name;
    entry.filePath = target;
    entry.mimeType = SavedFile::mimeTypeFor(name);
    entry.fileSize = QFileInfo(target).size();
    entry.savedAt = Clock::now();
    entry.sourceDescription = s.tx("FileStorageService", kSourceChatAttachment);

    _files.prepend(entry);
    _saveManifest();
    zlog(kTag, QStringLiteral("Saved: ") + name + QStringLiteral(" → ") + target);
    return entry;
}

bool FileStorageService::isInStore(const QString &path) const
{
    const QString dir = QFileInfo(folder()).canonicalFilePath();
    const QString file = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !dir.isEmpty() && file == dir;
}

bool FileStorageService::holdsFile(const QString &path) const
{
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return false;
    const QString dir = QFileInfo(folder()).canonicalFilePath();
    return !dir.isEmpty() && QFileInfo(real).absolutePath() == dir;
}

bool FileStorageService::deleteFile(const QString &id)
{
    const auto it = std::find_if(_files.begin(), _files.end(), [&](const SavedFile &f) { return f.id == id; });
    if (it == _files.end())
        return false;
    // The manifest is data on disk: an entry pointing outside the store
    // folder loses its entry, never a file of the user's elsewhere.
    if (QFileInfo::exists(it->filePath)) {
        if (!isInStore(it->filePath)) {
            zlog(kTag, QStringLiteral("Delete error: ") + it->filePath + QStringLiteral(" is outside the store; entry dropped only"));
        } else if (!QFile::remove(it->filePath)) {
            zlog(kTag, QStringLiteral("Delete error: could not remove ") + it->filePath);
            return false;
        }
    }
    _files.erase(it);
    _saveManifest();
    return true;
}
