#pragma once

#include <QByteArray>
#include <QString>

class DevServer;

// The back-end's store of files made by browser-agent runs, per account
// (the account behind the bearer token, as for sync):
//   GET /api/ai/files/<id>   the file's bytes (404 when the account has none
//                            under that id)
// Files are added by tests through addArtifactFile (the stand-in runs no
// browser agent of its own).
void addFileRoutes(DevServer &server);

bool addArtifactFile(DevServer &server, const QString &account, const QString &id, const QString &fileName,
                     const QByteArray &bytes);
