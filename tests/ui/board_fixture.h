#pragma once

// A state object over a throw-away store whose task list a test sets
// directly: the analysis is given a fixed answer and run once.

#include "platform/data_protection.h"
#include "providers/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/preference_store.h"
#include "services/storage_service.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

class NoProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return false; }
    bool isReady() const override { return false; }
    std::optional<QByteArray> protect(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> unprotect(const QByteArray &) override { return std::nullopt; }
};

struct BoardFixture
{
    QTemporaryDir dir;
    NoProtection protection;
    std::unique_ptr<ZarvoProvider> provider;

    BoardFixture()
    {
        auto store = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        store->load();
        auto storage = std::make_unique<StorageService>();
        storage->initWith(std::move(store), &protection);
        provider = std::make_unique<ZarvoProvider>();
        provider->setStorageForTests(std::move(storage));
        // No analysis of its own between the steps a test takes.
        provider->memo().timings().editPauseMs = 600'000;
    }

    ZarvoProvider &p() { return *provider; }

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
