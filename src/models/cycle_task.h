#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

struct S;

// Schedule kinds, stored and exchanged as their index.
enum class CycleFrequency { everyHour = 0, daily = 1, weekly = 2, custom = 3 };
// What carries a run out on the back end, stored and exchanged as its index.
enum class CycleActionType { browserAgent = 0, webSearch = 1, aiChat = 2 };

// A record that cannot be read: a field of the wrong JSON type or an index
// outside its enumeration.
struct CycleReadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Run state a copy of a cycle may replace; what is not given keeps its value.
struct CycleChanges
{
    std::optional<bool> isActive{};
    std::optional<QDateTime> lastRunAt{};
    std::optional<QDateTime> nextRunAt{};
    std::optional<QString> lastResult{};
    std::optional<bool> lastSuccess{};
    std::optional<qint64> lastExecutionMs{};
    std::optional<QString> lastEngine{};
};

// A recurring automation the back end runs: a named prompt, a schedule and
// the run state the back end reports. Changes make new records (copyWith).
struct CycleTask
{
    QString id;
    QString name;
    QString prompt;
    CycleFrequency frequency = CycleFrequency::everyHour;
    CycleActionType actionType = CycleActionType::browserAgent;
    qint64 intervalHours = 1;
    qint64 intervalMinutes = 60;
    std::optional<QString> dailyTime;  // "HH:MM" of daily and weekly cycles
    std::optional<int> weekDay;        // 1 = Monday ... 7 = Sunday; none counts as 1
    bool isActive = true;
    std::optional<QDateTime> lastRunAt;
    std::optional<QDateTime> nextRunAt;
    std::optional<QString> lastResult;
    std::optional<bool> lastSuccess;
    std::optional<qint64> lastExecutionMs;
    std::optional<QString> lastEngine;
    QDateTime createdAt;

    // The fields every creator names; createdAt is now.
    static CycleTask make(QString id, QString name, QString prompt, CycleFrequency frequency, qint64 intervalHours,
                          std::optional<QString> dailyTime);

    using Changes = CycleChanges;
    CycleTask copyWith(const CycleChanges &changes = CycleChanges()) const;

    // Throws CycleReadError. A week day outside 1..7 is refused as well:
    // the next-run rule has no answer for it.
    static CycleTask fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    static QString encodeList(const QList<CycleTask> &cycles);
    // Throws CycleReadError when the text is no array of readable records.
    static QList<CycleTask> decodeList(const QString &text);

    // The next run after `from` (now when not given).
    QDateTime calculateNextRun(const std::optional<QDateTime> &from = std::nullopt) const;
    // How often it runs, in the given language ("Daily 09:00", "매일 09:00").
    QString frequencyLabel(const S &s) const;
    // The short name of a week day, 1 (Monday) to 7 ("Mon", "월"); empty outside.
    static QString weekDayName(int day, const S &s);
    QString frequencyLabelKo() const;
    QString frequencyLabelEn() const;

    bool operator==(const CycleTask &other) const = default;
};
