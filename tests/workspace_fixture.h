/*
 * Builds the whole chain a test needs, from preference file to memo controller, in one
 * constructor. Page data is written as JSON into a store in a temporary directory, the store moves
 * into a storage service, and that moves into the provider, which then loads it for the account.
 * Tests act through the accessors and compare the controller's pages in memory with those read
 * back from the store.
 */
#pragma once

// A signed-in state object over a throw-away store whose account holds the
// given pages; the AI analysis answers with the local parser's reading and
// counts its calls.

#include "models/memo_page.h"
#include "platform/data_protection.h"
#include "providers/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/preference_store.h"
#include "services/storage_service.h"
#include "utils/account_key.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// Reports itself as not ready and yields no bytes either way, so tests run without the platform's
// key storage.
class NoProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return false; }
    bool isReady() const override { return false; }
    std::optional<QByteArray> protect(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> unprotect(const QByteArray &) override { return std::nullopt; }
};

struct WorkspaceFixture
{
    static inline const QString kEmail = QStringLiteral("kim@example.com");

    QTemporaryDir dir;
    // Declared before the provider because storage gets a raw pointer to it; members are destroyed
    // in reverse order, so the provider goes first.
    NoProtection protection;
    std::unique_ptr<ZarvoProvider> provider;
    int aiCalls = 0;

    // Pages "1", "2", ... titled "Page 1", "Page 2", ... with these texts.
    explicit WorkspaceFixture(const QStringList &texts = {QString()},
                              const std::function<void(PreferenceStore &)> &prepare = {})
    {
        auto store = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        QJsonArray list;
        // The default argument gives one page with empty text, while an empty list stores an empty
        // array.
        for (int i = 0; i < texts.size(); ++i) {
            MemoPage page;
            page.id = QString::number(i + 1);
            page.title = QStringLiteral("Page %1").arg(i + 1);
            page.text = texts[i];
            list.append(page.toJson());
        }
        // The key must be built from the same address that setUserEmail receives below.
        store->setString(AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail),
                         QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        // Runs after seeding, so it can add to or replace the stored pages, and before the store
        // is moved away.
        if (prepare)
            prepare(*store);
        auto storage = std::make_unique<StorageService>();
        storage->initWith(std::move(store), &protection);
        provider = std::make_unique<ZarvoProvider>();
        provider->setStorageForTests(std::move(storage));
        provider->setUserEmail(kEmail);
        MemoController &memo = provider->memo();
        // Ten minutes, far longer than a test should run, while the analysis gap is zero.
        memo.timings().editPauseMs = 600'000;
        memo.timings().analysisGapMs = 0;
        // Captures this for the counter, so the fixture must stay at one address.
        memo.setAiAnalyzer([this, &memo](QString text) -> QCoro::Task<QList<TaskItem>> {
            ++aiCalls;
            co_return memo.aiParser().parseNotes(text);
        });
        // Comes last, once storage, account, timings and analyzer are set.
        provider->_loadUserData();
    }

    ZarvoProvider &p() { return *provider; }
    MemoController &memo() { return provider->memo(); }
    PreferenceStore &prefs() { return provider->storage().prefs(); }

    QStringList pageIds() const
    {
        QStringList ids;
        for (const MemoPage &page : provider->memo().pages())
            ids << page.id;
        return ids;
    }

    // The pages as stored once the pending save is written.
    QList<MemoPage> storedPages()
    {
        // Flushes first, as the store could otherwise lag behind the pages in memory. A missing
        // value parses to an empty array and so returns no pages.
        provider->memo().savePagesNow();
        const auto text = prefs().getString(AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail));
        QList<MemoPage> pages;
        for (const QJsonValue &v : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array())
            pages.append(MemoPage::fromJson(v.toObject()));
        return pages;
    }
};
