#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// The vault logins one run hands the browser engine: placeholder -> value,
// and for each placeholder where the engine may type it: the site (a
// registrable domain; its subdomains count) and the kind of field
// ("username" or "password"). The engine types nothing it has no rule for.
struct EngineSecrets
{
    QMap<QString, QString> values;
    QMap<QString, QString> sites;
    QMap<QString, QString> fields;

    bool isEmpty() const { return values.isEmpty(); }

    // {"placeholder": {"site": …, "field": …}}, as the job line carries it.
    QJsonObject rules() const
    {
        QJsonObject out;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            out.insert(it.key(), QJsonObject{{QStringLiteral("site"), sites.value(it.key())},
                                             {QStringLiteral("field"), fields.value(it.key())}});
        return out;
    }
};
