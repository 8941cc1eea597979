/*
 * Turns the bytes of a browser agent's artifact into a file on disk and, for documents and images,
 * hands that file to an application. saveArtifact drives the whole path: it awaits the bytes,
 * picks a folder, reduces the given name to a plain one, lets saveUnique claim a free name and
 * then opens the result; downloadArtifact narrows this to a yes or no. The static helpers keep no
 * state between calls, while the fetch, folder and opener members replace single steps when they
 * are set. A failed opening doesn't undo the save, so the two outcomes are reported apart.
 */
#include "services/chat/artifact_download.h"

#include "services/browser/artifact_file_client.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
const char kTag[] = "ZarvoProvider";

// Covers the ranges below 0x20 and from 0x7F to 0x9F, so a line break or a tab in a label can't
// reach the file name.
bool isControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.category() == QChar::Other_Control;
}
} // namespace

ArtifactDownloader::ArtifactDownloader()
    : _client(std::make_unique<ArtifactFileClient>())
{
}

ArtifactDownloader::~ArtifactDownloader() = default;

QString ArtifactDownloader::baseName(const QString &fileName, const QString &artifactId)
{
    // lastIndexOf gives -1 for a separator that isn't there, so a name with neither starts at 0
    // and is kept whole. In "a/b\c.txt" the separators are at 1 and 3, and the part from 4,
    // "c.txt", remains.
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    QString name;
    for (const QChar c : fileName.mid(cut + 1))
        if (!isControl(c))
            name.append(c);
    // Trimming waits until the control characters are gone, so blanks they enclosed at either end
    // go too and the checks below see the final name.
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("zarvo_artifact_") + artifactId;
    return name;
}

QString ArtifactDownloader::candidate(const QString &name, int n)
{
    if (n == 0)
        return name;
    // Only the last dot splits the name: "report.pdf" with n = 2 has it at 6 and becomes "report
    // (2).pdf". A dot at 0 belongs to the stem, since there would be no stem left otherwise.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext;
}

std::optional<QString> ArtifactDownloader::saveUnique(const QString &folder, const QString &name,
                                                      const QByteArray &bytes, QString *error)
{
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    // The bytes go to a hidden temporary file first; only a complete file is
    // given its name, so a failed write never leaves a half file behind it.
    QTemporaryFile temp(dir.filePath(QStringLiteral(".zarvo_download_XXXXXX")));
    // The temporary file lives in the target folder itself because a hard link can't cross file
    // systems.
    if (!temp.open()) {
        *error = temp.errorString();
        return std::nullopt;
    }
    // The order counts: flush() passes Qt's buffer to the system, and only then can fsync() push
    // all of it to the storage. On an early return the destructor of temp removes the file.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0) {
        *error = temp.errorString();
        return std::nullopt;
    }
    // Never executable, whatever the bytes are.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    const QByteArray tempPath = QFile::encodeName(temp.fileName());
    // link() fails when the name is taken, so two downloads of one name can
    // never overwrite each other or a file the user already has.
    for (int n = 0; n < 10'000; ++n) {
        // The link attempt is itself the test for a free name; asking first whether the file
        // exists would leave a gap for another program. With "a.txt" and "a (1).txt" taken, the
        // third try gets "a (2).txt".
        const QString path = dir.filePath(candidate(name, n));
        if (::link(tempPath.constData(), QFile::encodeName(path).constData()) == 0)
            return path; // the temporary name is removed with `temp`
        if (errno == EEXIST)
            continue;
        // These three codes lead to the fallback below, as they can mean that linking isn't
        // possible here. Other errors end the search with their text instead of trying further
        // numbers.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        // A folder without hard links (a FAT stick, say): create the name
        // exclusively and take it away again when the write fails.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // NewOnly refuses an existing file, so a file found here means the name is taken and
            // the next number is tried. Otherwise the folder itself is the likely obstacle, and
            // the loop stops.
            if (file.exists())
                continue;
            *error = file.errorString();
            return std::nullopt;
        }
        // The bytes go straight to the final name here, so a failed write has to remove the file
        // by hand. The error text is read before close(), which clears it.
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            *error = file.errorString();
            file.close();
            QFile::remove(path);
            return std::nullopt;
        }
        return path;
    }
    *error = QStringLiteral("no free name for ") + name;
    return std::nullopt;
}

bool ArtifactDownloader::opensAfterSaving(const QString &name)
{
    static const QStringList kOpened{
        QStringLiteral("pdf"),  QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("hwp"),
        QStringLiteral("hwpx"), QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),
        QStringLiteral("rtf"),  QStringLiteral("txt"),  QStringLiteral("csv"),  QStringLiteral("md"),
        QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp"),
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0), so ".pdf" has no extension here, just as in
    // candidate(). "PLAN.PDF" counts as a pdf, while "plan.pdf.sh" is judged by "sh" and isn't
    // opened.
    if (dot <= 0)
        return false;
    return kOpened.contains(name.mid(dot + 1).toLower());
}

QString ArtifactDownloader::defaultFolder()
{
    // writableLocation returns an empty string when it can't determine a place, which moves on to
    // the next choice. The folder needn't exist yet, since saveUnique creates it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QCoro::Task<bool> ArtifactDownloader::downloadArtifact(QString artifactId, QString fileName)
{
    const std::optional<Saved> saved = co_await saveArtifact(std::move(artifactId), std::move(fileName));
    co_return saved.has_value();
}

// The parameters are taken by value so that the coroutine frame owns them across each co_await;
// references could dangle by then. The downloader must outlive the task too, because its members
// are read after the fetch.
QCoro::Task<std::optional<ArtifactDownloader::Saved>> ArtifactDownloader::saveArtifact(QString artifactId, QString fileName)
{
    std::optional<QByteArray> bytes;
    if (_fetch)
        bytes = co_await _fetch(artifactId);
    else
        bytes = co_await _client->downloadArtifact(artifactId);
    // No result and zero bytes are treated alike, so an empty artifact is never written.
    if (!bytes || bytes->isEmpty()) {
        zlog(kTag, QStringLiteral("artifact download failed: empty bytes"));
        co_return std::nullopt;
    }
    const QString folder = _folder ? *_folder : defaultFolder();
    const QString name = baseName(fileName, artifactId);
    QString error;
    const std::optional<QString> path = saveUnique(folder, name, *bytes, &error);
    if (!path) {
        zlog(kTag, QStringLiteral("downloadArtifact error: ") + error);
        co_return std::nullopt;
    }
    zlog(kTag, QStringLiteral("artifact saved to ") + *path);
    // The name before numbering is enough to decide on opening, because candidate() leaves the
    // extension as it is.
    Saved saved{*path, opensAfterSaving(name), false};
    if (saved.opensAfterSaving) {
        if (_opener) {
            saved.opened = _opener(*path);
            if (!saved.opened)
                zlog(kTag, QStringLiteral("could not open the artifact; it was saved anyway: ") + *path);
        } else {
            const std::optional<QString> openError = co_await openLocalFile(*path);
            if (openError)
                zlog(kTag, QStringLiteral("could not open the artifact; it was saved anyway: ") + *openError);
            saved.opened = !openError;
        }
    }
    co_return saved;
}
