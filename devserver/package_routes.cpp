/*
 * Serves a folder of Python archives to pip over three GET routes: an index page per project,
 * single files, and the pip installer. The index handler scans the folder, groups archives by
 * comparing normalized project names, and links each one to the file route, so both must agree on
 * the prefix. The folder path is read once, at registration, but its contents are read on every
 * request.
 */
#include "package_routes.h"

#include "dev_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kSimple = QStringLiteral("/pypi/simple/");
const QString kFiles = QStringLiteral("/pypi/files/");

// The project name as the index spells it: runs of "-", "_" and "." are one "-".
QString normalized(const QString &name)
{
    // Works on a copy, since replace() edits in place. "My__Pkg.Name" becomes "my-pkg-name", so
    // any spelling a client asks for meets the same key.
    static const QRegularExpression runs(QStringLiteral("[-_.]+"));
    return QString(name).replace(runs, QStringLiteral("-")).toLower();
}

// The project of a wheel or source archive: its name up to the version.
QString projectOf(const QString &file)
{
    // "my_pkg-1.0-py3-none-any.whl" is cut at index 6 and gives "my-pkg". A name with no dash, or
    // with one at the very start, gives an empty string.
    const qsizetype dash = file.indexOf(QLatin1Char('-'));
    return dash > 0 ? normalized(file.left(dash)) : QString();
}

HttpResponse fileResponse(const QString &path, const QByteArray &type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return HttpResponse::error(404, QStringLiteral("no such file"));
    HttpResponse response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), type));
    response.body = file.readAll();
    return response;
}

} // namespace

void addPackageRoutes(DevServer &server)
{
    const QString dir = server.options().pythonPackagesDir;
    if (dir.isEmpty())
        return;

    server.http().routePrefix("GET", kSimple, [dir](const HttpRequest &request) {
        QString project = request.path.mid(kSimple.size());
        if (project.endsWith(QLatin1Char('/')))
            project.chop(1);
        project = normalized(project);
        QByteArray html = "<!DOCTYPE html>\n<html><body>\n";
        bool any = false;
        // Sorting by name keeps the page's link order the same from one request to the next.
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.whl"), QStringLiteral("*.tar.gz")}, QDir::Files,
                                                      QDir::Name);
        for (const QString &name : files) {
            if (projectOf(name) != project)
                continue;
            QFile file(QDir(dir).filePath(name));
            // An unreadable archive is left out of the page. If no other file matches, the answer
            // is the 404 below.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Hashed from the bytes on disk at this moment, so a replaced archive gets a matching
            // digest on the next index request.
            const QByteArray sha = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
            html += "<a href=\"" + (kFiles + name).toUtf8() + "#sha256=" + sha + "\">" + name.toUtf8() + "</a><br>\n";
            any = true;
        }
        if (!any)
            return HttpResponse::error(404, QStringLiteral("no such project"));
        html += "</body></html>\n";
        HttpResponse response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        response.body = html;
        return response;
    });

    server.http().routePrefix("GET", kFiles, [dir](const HttpRequest &request) {
        const QString name = request.path.mid(kFiles.size());
        // One file of the folder itself; no path leads out of it.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.startsWith(QLatin1Char('.')))
            return HttpResponse::error(404, QStringLiteral("no such file"));
        return fileResponse(QDir(dir).filePath(name), "application/octet-stream");
    });

    server.http().route("GET", QStringLiteral("/pypi/get-pip.py"), [dir](const HttpRequest &) {
        return fileResponse(QDir(dir).filePath(QStringLiteral("get-pip.py")), "text/x-python");
    });
}
