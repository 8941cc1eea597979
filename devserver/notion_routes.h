#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class DevServer;

// Notion's API subset the client speaks, under "/notion/v1", with pages and
// blocks kept per integration token in SQLite; and the back-end's Notion
// consent start, which sends the browser to the app's loopback callback.
//
//   GET   /notion/v1/users/me                    a known token: 200, else 401
//   POST  /notion/v1/search                      {query?, page_size, sort}: the
//                                                token's items, newest edit first
//   GET   /notion/v1/blocks/<id>/children?page_size=N
//   PATCH /notion/v1/blocks/<id>/children        {children: [...]}, at most 100
//   GET   /api/oauth/notion/start?cb=<loopback callback>&state=<value>
//                                                302 to cb with token, workspace
//                                                and the state (or an error)
// Every Notion route wants "Notion-Version" and a bearer token it knows.
void addNotionRoutes(DevServer &server);

// Test set-up and inspection.
void addNotionToken(DevServer &server, const QString &token, const QString &workspace);
// `item` is the search result object as Notion sends it (its "id" may be
// missing); its "last_edited_time" orders the results.
void addNotionItem(DevServer &server, const QString &token, const QJsonObject &item);
void addNotionBlocks(DevServer &server, const QString &pageId, const QJsonArray &blocks);
QJsonArray notionBlocks(DevServer &server, const QString &pageId);
// What the consent start sends to the callback next: a token (registered
// with the workspace), or, with `error` set, that error (and the token too
// when one is given, as a confused back-end might). `state` overrides the
// returned value when set (a forged callback).
struct NotionConsentReply
{
    QString token = QStringLiteral("ntn_dev_consent_token_0001");
    QString workspace = QStringLiteral("Dev Workspace");
    QString error{};
    std::optional<QString> state{};
};
void setNotionConsentReply(DevServer &server, const NotionConsentReply &reply);
