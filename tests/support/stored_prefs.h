#pragma once

#include "services/core/preference_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// What the preference store holds on disk: everything handed to its writer
// is written first, then a second store reads the file afresh.
inline QJsonObject storedOnDisk(PreferenceStore &prefs)
{
    prefs.waitForWrites();
    PreferenceStore fresh(prefs.filePath());
    fresh.load();
    return fresh.toJson();
}

// The store's files as bytes (the database and its write-ahead log), for
// checks that a secret never lands on disk in the clear. Long texts are kept
// as UTF-16, so look for both forms.
inline QByteArray storeBytes(PreferenceStore &prefs)
{
    prefs.waitForWrites();
    QByteArray out;
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile f(prefs.filePath() + suffix);
        if (f.open(QIODevice::ReadOnly))
            out += f.readAll();
    }
    return out;
}

inline bool storeBytesContain(PreferenceStore &prefs, const QString &text)
{
    const QByteArray bytes = storeBytes(prefs);
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes.contains(text.toUtf8()) || bytes.contains(utf16);
}
