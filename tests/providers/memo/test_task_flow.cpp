// The task engine with its neighbours wired in: an analysis records what is
// new in the learning profile, sends eligible tasks to enrichment, and the
// enrichment survives the next analysis.
#include "pool_hold.h"
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/sync/cloud_sync_service.h"
#include "services/learning/learning_engine_service.h"
#include "test_helpers.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kEmail = QStringLiteral("kim@example.com");
}

class TestTaskFlow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    NoProtection _protection;
    std::unique_ptr<DevServerFixture> _server;
    std::unique_ptr<ZarvoProvider> _provider;

private Q_SLOTS:
    void init()
    {
        AppPaths::setRootForTests(_dir.path());
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
        _server = std::make_unique<DevServerFixture>();
        QVERIFY(_server->isRunning());
        _provider = signedInProvider(_dir.filePath(QStringLiteral("prefs.json")), _protection, kEmail,
                                     {QStringLiteral("call mom")});
        _provider->learning().init();
        CloudSyncService &cloud = _provider->sync().cloudSync();
        cloud.setBaseUrl(_server->baseUrl());
        cloud.configure(issueToken(_server->server(), kEmail));
        cloud.timings().debounceMs = 60'000;
        _provider->memo().timings().analysisGapMs = 0;
        // Analyses run on the local parser: the stand-in has no model.
        _provider->memo().setAiAnalyzer({});
    }

    // The "todoCreated" events of the learning profile, oldest first, as
    // (text, priority label).
    QList<QPair<QString, QString>> createdEvents() const
    {
        QList<QPair<QString, QString>> out;
        const QJsonArray events = _provider->learning().profile()->value(QStringLiteral("recentEvents")).toArray();
        for (const QJsonValue &e : events) {
            const QJsonObject event = e.toObject();
            if (event.value(QStringLiteral("type")).toString() != QLatin1String("todoCreated"))
                continue;
            const QJsonObject data = event.value(QStringLiteral("data")).toObject();
            out.append({data.value(QStringLiteral("text")).toString(), data.value(QStringLiteral("priority")).toString()});
        }
        return out;
    }

    int completedEvents() const
    {
        int n = 0;
        const QJsonArray events = _provider->learning().profile()->value(QStringLiteral("recentEvents")).toArray();
        for (const QJsonValue &e : events)
            n += e.toObject().value(QStringLiteral("type")).toString() == QLatin1String("todoCompleted") ? 1 : 0;
        return n;
    }

    void cleanup()
    {
        _provider.reset();
        _server.reset();
        Clock::setSource({});
    }

    void analysisFeedsLearningAndEnrichment()
    {
        MemoController &memo = _provider->memo();
        const qsizetype eventsBefore = createdEvents().size();

        ReplyScript &script = aiStandIn(_server->server()).script();
        // The stand-in answers for whichever id the new task got.
        memo.updateMemo(QStringLiteral("call mom\nD-5 apply for the grant"));
        const auto grant = [&]() -> std::optional<TaskItem> {
            for (const TaskItem &t : memo.rawTasks())
                if (t.rawText.contains(QStringLiteral("grant")))
                    return t;
            return std::nullopt;
        };
        QVERIFY(grant());
        // One event for the one new line, with the priority's Korean label;
        // the unchanged line is not learnt again.
        const auto afterFirst = createdEvents().mid(eventsBefore);
        QCOMPARE(afterFirst.size(), 1);
        QCOMPARE(afterFirst[0].first, grant()->displayText);
        QCOMPARE(afterFirst[0].second, QStringLiteral("마감임박"));

        // The analysis already asked for enrichment without a scripted reply
        // (a 503, a passing failure); once that settles, ask again with one.
        QTRY_VERIFY(!_provider->enrichment().enrichRunning());
        QVERIFY(!grant()->hasEnrichment());
        script.push(QStringLiteral("/api/ai/enrich-tasks"),
                    QJsonObject{{QStringLiteral("enriched"),
                                 QJsonArray{QJsonObject{{QStringLiteral("id"), grant()->id},
                                                        {QStringLiteral("enrichedInfo"), QStringLiteral("마감 12/19")}}}}});
        QVERIFY(QCoro::waitFor(_provider->enrichment().enrichSingleTask(grant()->id)));
        QCOMPARE(grant()->enrichedInfo, std::optional<QString>(QStringLiteral("마감 12/19")));

        // A re-analysis makes new ids; the recent enrichment comes along.
        memo.updateMemo(QStringLiteral("call mom\nD-5 apply for the grant\nnew line"));
        QTRY_COMPARE(memo.rawTasks().size(), 3);
        QCOMPARE(grant()->enrichedInfo, std::optional<QString>(QStringLiteral("마감 12/19")));
        const auto afterSecond = createdEvents().mid(eventsBefore + 1);
        QCOMPARE(afterSecond.size(), 1);
        QCOMPARE(afterSecond[0].first, QStringLiteral("new line"));
        QCOMPARE(afterSecond[0].second, QStringLiteral("오늘"));
    }
    // The learning profile hears of a completion only once its undo notice
    // has gone: one taken back leaves no trace there.
    void learningHearsOfACompletionOnlyOnceItStands()
    {
        MemoController &memo = _provider->memo();
        memo.timings().undoCompletionMs = 600'000;
        memo.updateMemo(QStringLiteral("call mom\nbuy milk"));
        QTRY_COMPARE(memo.rawTasks().size(), 2);
        const int before = completedEvents();

        memo.toggleTaskCompletion(memo.rawTasks().first().id);
        QCOMPARE(completedEvents(), before);
        QVERIFY(memo.undoLastCompletion());
        QCOMPARE(completedEvents(), before);

        memo.timings().undoCompletionMs = 20;
        QTRY_COMPARE(memo.rawTasks().size(), 2);
        memo.toggleTaskCompletion(memo.rawTasks().first().id);
        QCOMPARE(completedEvents(), before);
        QTRY_VERIFY(!memo.undoableCompletion());
        QCOMPARE(completedEvents(), before + 1);

        // A second completion inside the first one's notice: the first stands.
        memo.timings().undoCompletionMs = 600'000;
        memo.updateMemo(QStringLiteral("water plants\nfile taxes"));
        QTRY_COMPARE(memo.rawTasks().size(), 2);
        memo.toggleTaskCompletion(memo.rawTasks().at(0).id);
        memo.toggleTaskCompletion(memo.rawTasks().at(0).id);
        QCOMPARE(completedEvents(), before + 2);
        QVERIFY(memo.undoLastCompletion());
        QCOMPARE(completedEvents(), before + 2);
    }

    // A long list's new tasks are told apart on a worker after the list
    // landed. Whatever comes before the worker answers (the app closing, the
    // account going, a newer list landing), each new line is learnt once, in
    // the order the lists landed, and a lone new line still flashes.
    void newTasksOfAListAreLearntOnceWhateverComesFirst_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("learnt");
        const QString grant = QStringLiteral("apply for the grant");
        const QString rent = QStringLiteral("pay the rent");
        QTest::newRow("nothing") << QString() << QStringList{grant};
        QTest::newRow("the app closes") << QStringLiteral("dispose") << QStringList{grant};
        QTest::newRow("the account goes") << QStringLiteral("clear") << QStringList{grant};
        QTest::newRow("a newer list lands") << QStringLiteral("newer") << QStringList{grant, rent};
    }

    void newTasksOfAListAreLearntOnceWhateverComesFirst()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, learnt);
        MemoController &memo = _provider->memo();
        memo.updateMemo(QStringLiteral("call mom\nbook the flight"));
        QTRY_VERIFY(rawTexts(memo.rawTasks()).contains(QStringLiteral("book the flight")));
        QTRY_VERIFY(!memo.isAnalyzing());
        const qsizetype eventsBefore = createdEvents().size();
        // Every list is told apart on a worker, and the shared pool's workers
        // wait until let go: the worker's answer comes after what the row does.
        memo.timings().offThreadNewLinesTasks = 0;
        PoolHold hold;

        memo.updateMemo(QStringLiteral("call mom\nbook the flight\napply for the grant"));
        QVERIFY(rawTexts(memo.rawTasks()).contains(QStringLiteral("apply for the grant")));
        QVERIFY(memo.isAnalyzing());
        const auto learntSince = [&] {
            QStringList texts;
            for (const auto &event : createdEvents().mid(eventsBefore))
                texts.append(event.first);
            return texts;
        };
        // The app closing or the account going leaves no turn for the
        // worker's answer: what the list brought is learnt at once.
        if (meanwhile == QLatin1String("dispose")) {
            memo.dispose();
            QCOMPARE(learntSince(), learnt);
        } else if (meanwhile == QLatin1String("clear")) {
            memo.clearAccountData();
            QCOMPARE(learntSince(), learnt);
        } else if (meanwhile == QLatin1String("newer")) {
            memo.updateMemo(QStringLiteral("call mom\nbook the flight\napply for the grant\npay the rent"));
        }
        hold.release();
        if (meanwhile.isEmpty() || meanwhile == QLatin1String("newer"))
            QTRY_VERIFY(!memo.isAnalyzing());
        QCoreApplication::processEvents();
        QCOMPARE(learntSince(), learnt);
        if (meanwhile.isEmpty())
            QVERIFY(memo.isTaskFlashPending(QStringLiteral("apply for the grant")));
    }
};

QTEST_GUILESS_MAIN(TestTaskFlow)
#include "test_task_flow.moc"
