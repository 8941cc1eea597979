#pragma once

#include "models/cycle_task.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QTimer;

struct CycleTimings
{
    int addEffectMs = 3000;
};

// The user's cycles: the per-account store, the push to and the merge with
// the back end's copy, the results the back end produced on its schedule,
// a manual run through the back end, and cycles made from a task or from the
// chat. The task board's view switch and bubble live in HomeController.
class CycleController : public QObject
{
    Q_OBJECT
public:
    explicit CycleController(ZarvoProvider &provider);
    ~CycleController() override;

    const QList<CycleTask> &cycleTasks() const { return _cycleTasks; }
    std::optional<QString> runningCycleId() const { return _runningCycleId; }
    int activeCycleCount() const;
    std::optional<CycleTask> cycleAddEffect() const { return _cycleAddEffect; }

    void _loadCycleTasks();
    bool _normalizeMissingCycleSchedules();
    QCoro::Task<> _saveCycleTasks();
    QCoro::Task<> _syncCyclesToServer();
    QCoro::Task<> _pullAndMergeCyclesFromServer();
    static QString _canonicalCyclesJson(const QList<CycleTask> &cycles);
    QCoro::Task<> _pullCycleResultsFromServer();

    QCoro::Task<> addCycleTask(CycleTask cycle);
    QCoro::Task<> removeCycleTask(QString id);
    QCoro::Task<> toggleCycleActive(QString id);
    QCoro::Task<> runCycleNow(QString id);
    QCoro::Task<> _executeCycleTask(CycleTask cycle);
    QCoro::Task<> addCycleFromTask(CycleTask cycle);
    void setCycleView(bool open);
    void dismissCycleBubble();

    // From the chat: the agent's cycleData map (text values) and the request.
    // Throws std::runtime_error on a value that is not text.
    QCoro::Task<> addChatTaskToCycle(std::optional<QJsonObject> cycleData, QString text);
    void _triggerCycleAddEffect(const CycleTask &cycle);
    void dismissCycleAddEffect();

    // Sign-in and sign-out empty the list in memory.
    void clearAccountData();
    void dispose();
    CycleTimings &timings() { return _timings; }

private:
    QString storeKey() const;
    bool hasBackendToken() const;
    void replaceCycle(const CycleTask &cycle);

    ZarvoProvider &_provider;
    CycleTimings _timings;
    QList<CycleTask> _cycleTasks;
    std::optional<QString> _runningCycleId;
    std::optional<CycleTask> _cycleAddEffect;
    QTimer *_cycleAddEffectTimer = nullptr;
};
