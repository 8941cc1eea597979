#pragma once

#include "services/google/google_auth_client.h" // HttpResult

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// One JSON request to the back-end for the remote-work clients: path (with
// its query) on the back-end address, "Content-Type: application/json" and,
// when a token is given and not empty, "Authorization: Bearer <token>".
// A refused address (plain http off this machine) keeps the token back.
// Failures are values: no answer sets error ("request timed out" after
// timeoutMs).
QCoro::Task<HttpResult> backendRequest(QNetworkAccessManager &network, QByteArray verb, QString path,
                                       std::optional<QString> token, QByteArray body, int timeoutMs);
// The same to any address: the token only where it may travel (https, or
// plain http to this machine).
QCoro::Task<HttpResult> jsonRequest(QNetworkAccessManager &network, QByteArray verb, QUrl url,
                                    std::optional<QString> token, QByteArray body, int timeoutMs);
