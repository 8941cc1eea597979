#pragma once

#include "models/credential_entry.h"
#include "services/browser/engine_secrets.h"

#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;

// What the vault lends a browser run: the one saved login that fits the
// request, typed only on that login's own site, handed to the engine under
// placeholder names made for the run, and for a request that names no
// address only when the user agrees.
class BrowserVaultLogin
{
public:
    explicit BrowserVaultLogin(ZarvoProvider &provider);

    // The login the vault offers a request: its best match and the site it
    // may be typed on. `askUser`: the request names no address, so the login
    // goes with it only when the user agrees.
    struct Offer
    {
        CredentialEntry entry;
        QString site;
        bool askUser = false;
    };
    // The instruction with the credentials block, and the logins behind it
    // under placeholder names made for this call.
    struct Attachment
    {
        QString text;
        EngineSecrets secrets;
    };

    // `startHost`: where the request starts; empty: the first address in the text.
    std::optional<Offer> offerFor(const QString &text, const QString &startHost = {});
    static Attachment attach(const QString &text, const Offer &offer);
    // (instruction with the credentials block, placeholder -> secret); only
    // for a request whose address is on the login's site.
    QPair<QString, QMap<QString, QString>> attachWhenSure(const QString &text);
    // As above, and for a request that names no address the user is asked
    // first (through the approval gate, as part of run `runId`).
    QCoro::Task<Attachment> forRun(QString runId, QString text, QString startHost = {});
    // Loads the vault when a store is attached; false without one.
    QCoro::Task<bool> ready();
    // A secret that leaves for the engine or the back-end: masked in every
    // later log line.
    static void guard(const QMap<QString, QString> &secrets);

private:
    ZarvoProvider &_provider;
};
