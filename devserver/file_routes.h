#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DevServer;

// The back-end's store of files made by browser-agent runs, per account
// (the account behind the bearer token, as for sync):
//   GET /api/ai/files/<id>   the file's bytes (404 when the account has none
//                            under that id)
// Files come from browser runs whose script saves one (browser_routes.h) and
// from tests through addArtifactFile.
void addFileRoutes(DevServer &server);

bool addArtifactFile(DevServer &server, const QString &account, const QString &id, const QString &fileName,
                     const QByteArray &bytes);

// A valid one-page PDF (A4, Helvetica) that shows these lines; characters
// outside Latin-1 show as "?", which the base font cannot draw.
QByteArray onePagePdf(const QStringList &lines);
