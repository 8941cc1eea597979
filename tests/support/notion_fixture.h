#pragma once

// A provider whose Notion, back-end and AI are the stand-in, over a store
// with a working data protection, so tokens can be saved sealed.

#include "stored_prefs.h"
#include "dev_server_fixture.h"
#include "sealing_protection.h"
#include "test_helpers.h"

#include "ai_routes.h"
#include "dev_server.h"
#include "notion_routes.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/notion/notion_controller.h"
#include "providers/zarvo_provider.h"
#include "services/ai/zarvo_api_client.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

struct NotionFixture
{
    DevServerFixture server;
    QTemporaryDir dir;
    SealingProtection protection;
    std::unique_ptr<ZarvoProvider> provider;

    // With pages, an account is signed in with these memo pages and the
    // analysis reads them with the local parser; without, nobody is.
    explicit NotionFixture(const QStringList &pages = {})
    {
        Endpoints::setForTests(Endpoints::forDevServer(server.baseUrl()));
        ZarvoApiClient::instance().setBaseUrl(server.baseUrl());
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        if (pages.isEmpty()) {
            provider = providerOnStore(path, protection);
        } else {
            provider = signedInProvider(path, protection, QStringLiteral("kim@example.com"), pages);
            MemoController &memo = provider->memo();
            memo.timings().editPauseMs = 600'000;
            memo.timings().analysisGapMs = 0;
            memo.setAiAnalyzer([&memo](QString text) -> QCoro::Task<QList<TaskItem>> {
                co_return memo.aiParser().parseNotes(text);
            });
        }
        provider->chat().timings().typewriterStepMs = 0;
    }
    ~NotionFixture()
    {
        provider.reset();
        Endpoints::setForTests({});
    }

    ZarvoProvider &p() { return *provider; }
    NotionController &notion() { return provider->notion(); }
    DevServer &dev() { return server.server(); }
    PreferenceStore &prefs() { return provider->storage().prefs(); }
    AiStandIn &ai() { return aiStandIn(server.server()); }

    // The texts of the current tab's messages, oldest first.
    QStringList messages()
    {
        QStringList out;
        for (const auto &m : provider->chat().currentChatTab()->messages)
            out << m->text;
        return out;
    }

    // The preference file as written to disk.
    QByteArray storeFile()
    {
        return storeBytes(prefs());
    }
};

// A Notion search hit as the API sends it.
inline QJsonObject notionPage(const QString &id, const QString &title, const QString &edited,
                              const QString &object = QStringLiteral("page"))
{
    QJsonObject item;
    if (!id.isEmpty())
        item.insert(QStringLiteral("id"), id);
    item.insert(QStringLiteral("object"), object);
    item.insert(QStringLiteral("url"), QString(QStringLiteral("https://www.notion.so/") + (id.isEmpty() ? QStringLiteral("x") : id)));
    item.insert(QStringLiteral("last_edited_time"), edited);
    QJsonObject text;
    text.insert(QStringLiteral("plain_text"), title);
    if (object == QLatin1String("database")) {
        item.insert(QStringLiteral("title"), QJsonArray{text});
    } else {
        QJsonObject property;
        property.insert(QStringLiteral("type"), QStringLiteral("title"));
        property.insert(QStringLiteral("title"), QJsonArray{text});
        QJsonObject properties;
        properties.insert(QStringLiteral("Name"), property);
        item.insert(QStringLiteral("properties"), properties);
    }
    return item;
}

// One block of a type with its text.
inline QJsonObject notionBlock(const QString &type, const QString &text, bool checked = false)
{
    QJsonObject t;
    t.insert(QStringLiteral("plain_text"), text);
    QJsonObject own;
    own.insert(QStringLiteral("rich_text"), QJsonArray{t});
    if (type == QLatin1String("to_do"))
        own.insert(QStringLiteral("checked"), checked);
    QJsonObject block;
    block.insert(QStringLiteral("object"), QStringLiteral("block"));
    block.insert(QStringLiteral("type"), type);
    block.insert(type, own);
    return block;
}
