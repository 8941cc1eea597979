#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct S;

// One parameter of a recorded macro: the engine's key, what the run dialog
// asks for, and an example. A login's field ("username" or "password" in
// login) has no example: the run dialog offers the vault's login for it by
// its handle, and the engine resolves that only where it types.
struct RecipeParam
{
    QString key;
    QString label;
    QString example;
    QString login;

    bool isPassword() const;
    // What the dialog hands the engine for the vault's value of this field.
    QString vaultHandle() const { return QStringLiteral("{vault:") + login + QLatin1Char('}'); }

    static RecipeParam fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

// A browser macro the user recorded once and replays with new values.
struct AutomationRecipe
{
    QString id;
    QString title;
    QString description;
    QString startUrl;
    QList<RecipeParam> params;
    QList<QJsonObject> steps;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastRunAt;
    int runCount = 0;
    std::optional<QString> workspaceId;

    static QString newId();
    // A record without a title gets a default one in the given language
    // (Korean when none is given).
    static AutomationRecipe fromJson(const QJsonObject &o);
    static AutomationRecipe fromJson(const QJsonObject &o, const S &s);
    static AutomationRecipe fromEngine(const QJsonObject &o);
    static AutomationRecipe fromEngine(const QJsonObject &o, const S &s);
    QJsonObject toJson() const;
    // The engine's form for a replay: {"title", "start_url", "steps"}.
    QJsonObject engineRecipe() const;
    // The stamp the list sorts by: the last replay, else the last change.
    QDateTime stamp() const { return lastRunAt.value_or(updatedAt); }

    static QString encodeList(const QList<AutomationRecipe> &list);
    static QList<AutomationRecipe> decodeList(const QString &text);
};
