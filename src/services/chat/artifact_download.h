#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ArtifactFileClient;

// Saves a browser-agent file into the user's folders and opens it. The
// name the run gave is only a label: it is cut to a base name, a taken
// name gets " (n)" before its extension, and the file appears under its
// final name only once every byte is on disk.
class ArtifactDownloader
{
public:
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString)>;
    // Opens a saved file with its default application; false when it could not.
    using Opener = std::function<bool(const QString &)>;

    ArtifactDownloader();
    ~ArtifactDownloader();

    // Where a file was saved and whether something opened it.
    struct Saved
    {
        QString path;
        bool opensAfterSaving = false; // a document or an image, handed to its application
        bool opened = false;           // an application took it
    };

    // Fetch, save, open; true when the file was written.
    QCoro::Task<bool> downloadArtifact(QString artifactId, QString fileName);
    // The same, telling where the file went; none when it was not written.
    QCoro::Task<std::optional<Saved>> saveArtifact(QString artifactId, QString fileName);

    // Tests: where the bytes come from, which folder takes them, what opens them.
    void setFetch(Fetch fetch) { _fetch = std::move(fetch); }
    void setFolder(const QString &folder) { _folder = folder; }
    void setOpener(Opener opener) { _opener = std::move(opener); }
    ArtifactFileClient &client() { return *_client; }

    // The name the file is saved under before numbering: the part after the
    // last "\" or "/", without control characters; "zarvo_artifact_" and the
    // id when that leaves nothing, "." or "..".
    static QString baseName(const QString &fileName, const QString &artifactId);
    // The n-th candidate for a name: the name itself for 0, then
    // "stem (n).ext" ("archive.tar (1).gz", ".env (1)").
    static QString candidate(const QString &name, int n);
    // Writes the bytes under the first free candidate in folder; the path,
    // or none with the reason in error.
    static std::optional<QString> saveUnique(const QString &folder, const QString &name, const QByteArray &bytes,
                                             QString *error);
    // Documents and images are opened after saving; anything else (programs,
    // scripts, archives) is only saved.
    static bool opensAfterSaving(const QString &name);
    // The Downloads folder, else Documents, else the temporary folder.
    static QString defaultFolder();

private:
    std::unique_ptr<ArtifactFileClient> _client;
    Fetch _fetch;
    std::optional<QString> _folder;
    Opener _opener;
};
