#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Renders the learning profile into the Korean Markdown playbook the prompt
// services carry as personalisation. Pure: the moment of rendering and the
// event count come from the caller.
class LearningPlaybook
{
public:
    struct Ranked
    {
        QString key;
        double value = 0;
    };
    struct ConnectorRow
    {
        QString key;
        qint64 uses = 0;
        std::optional<QString> lastUsed;
    };

    static QString render(const QJsonObject &profile, const QDateTime &now, int eventCount);

    // Entries with a number above 0, highest first, ties in object order; the first n.
    static QList<Ranked> topN(const QJsonObject &object, int n);
    // Object entries with uses above 0, most used first; the first 5.
    static QList<ConnectorRow> topNConnectors(const QJsonObject &connectors);
    // Slots with a count above 0, highest first, ties lower slot first; the first n.
    static QList<int> peakIndices(const QList<qint64> &counts, int n);
    // "2024-03-05 09:07" for a date-time text; any other text unchanged.
    static QString shortIso(const QString &text);
    static QStringList deriveGuidelines(const QJsonObject &profile, const QList<Ranked> &topActions,
                                        const QList<ConnectorRow> &topConnectors, const QList<int> &peakHours);
    // The hourly or weekday counts of the profile's patterns (missing list: empty).
    static QList<qint64> counts(const QJsonObject &profile, const QString &which);
};
