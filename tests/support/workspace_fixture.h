#pragma once

// State objects over a throw-away store for tests that drive the provider as
// the screens do. WorkspaceFixture is signed in with an account's pages and
// lets the analysis read them with the local parser; BoardFixture is signed
// out and gives the analysis a fixed task list.

#include "test_helpers.h"

#include "models/memo_page.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/account_key.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// What both fixtures hold: the folder, the store's protection and the provider.
struct ProviderFixture
{
    QTemporaryDir dir;
    NoProtection protection;
    std::unique_ptr<ZarvoProvider> provider;

    ZarvoProvider &p() { return *provider; }
    MemoController &memo() { return provider->memo(); }
    PreferenceStore &prefs() { return provider->storage().prefs(); }

protected:
    ProviderFixture() = default;
    QString storePath() const { return dir.filePath(QStringLiteral("prefs.json")); }
};

struct WorkspaceFixture : ProviderFixture
{
    static inline const QString kEmail = QStringLiteral("kim@example.com");

    int aiCalls = 0;

    // Pages "1", "2", ... titled "Page 1", "Page 2", ... with these texts.
    explicit WorkspaceFixture(const QStringList &texts = {QString()},
                              const std::function<void(PreferenceStore &)> &prepare = {})
    {
        provider = providerOnStore(storePath(), protection, [&](PreferenceStore &store) {
            store.setString(AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail), pagesJson(texts));
            if (prepare)
                prepare(store);
        });
        provider->setUserEmail(kEmail);
        MemoController &memo = provider->memo();
        memo.timings().editPauseMs = 600'000;
        memo.timings().analysisGapMs = 0;
        memo.setAiAnalyzer([this, &memo](QString text) -> QCoro::Task<QList<TaskItem>> {
            ++aiCalls;
            co_return memo.aiParser().parseNotes(text);
        });
        provider->_loadUserData();
    }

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
        provider->memo().savePagesNow();
        const auto text = prefs().getString(AccountKey::forAccount(QStringLiteral("zarvo_pages"), kEmail));
        QList<MemoPage> pages;
        for (const QJsonValue &v : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array())
            pages.append(MemoPage::fromJson(v.toObject()));
        return pages;
    }
};

struct BoardFixture : ProviderFixture
{
    BoardFixture()
    {
        provider = providerOnStore(storePath(), protection);
        // No analysis of its own between the steps a test takes.
        provider->memo().timings().editPauseMs = 600'000;
    }

    // The memo becomes one line per task (its rawText) and the analysis
    // answers with exactly these tasks.
    void setTasks(QList<TaskItem> tasks)
    {
        QStringList lines;
        for (int i = 0; i < tasks.size(); ++i) {
            tasks[i].lineIndex = i;
            lines << tasks[i].rawText;
        }
        provider->memo().setAiAnalyzer([tasks](QString) -> QCoro::Task<QList<TaskItem>> { co_return tasks; });
        provider->memo().updateMemo(lines.join(QLatin1Char('\n')));
        provider->memo().analysisDebounce()->stop();
        provider->memo()._analyzeWithGemini();
        QTRY_VERIFY(!provider->memo().isAnalyzing());
        QTRY_COMPARE(provider->memo().tasks().size(), tasks.size());
    }

    static TaskItem task(const QString &id, const QString &text, TaskPriority priority,
                         TaskCategory category = TaskCategory::general)
    {
        TaskItem t;
        t.id = id;
        t.rawText = text;
        t.displayText = text;
        t.priority = priority;
        t.category = category;
        return t;
    }
};
