#pragma once

#include <QString>

#include <functional>

class PreferenceStore;

// Where a memo part keeps what it stores: the preference store of the
// moment (it is replaced when the data folder changes) and a name's key
// under the signed-in account. Set by the controller; tests point both at
// a store of their own.
struct AccountStore
{
    std::function<PreferenceStore &()> prefs;
    std::function<QString(const QString &base)> key;

    QString keyOf(const char *base) const { return key(QString::fromLatin1(base)); }
};
