#pragma once

#include "l10n/strings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What a desktop consent ended with: a token (and the workspace name), or
// an error.
struct OAuthDesktopResult
{
    std::optional<QString> token;
    QString workspace;
    std::optional<QString> error;

    static OAuthDesktopResult _ok(const QString &token, const QString &workspace) { return {token, workspace, std::nullopt}; }
    static OAuthDesktopResult _error(const QString &message) { return {std::nullopt, QString(), message}; }
};

// Receives the token a web consent ends with on a one-shot loopback
// listener: binds 127.0.0.1 on a free port, asks the caller for the address
// to open (given the callback "http://127.0.0.1:<port>/cb" as one encoded
// query component and the flow's random state), opens it in the browser and
// waits for one "/cb" request. That request decides: its state must be the
// flow's (else "state mismatch" and no token is taken), then an error, a
// missing token or the token. Other paths get 404 and the wait goes on.
// The listener is closed before authorize returns, in every case.
class OAuthDesktopHelper
{
public:
    using BuildUrl = std::function<QString(const QString &encodedCallback, const QString &state)>;

    // The page the browser shows after consent is in the given language.
    static QCoro::Task<OAuthDesktopResult> authorize(BuildUrl buildUrl, S s = S::of(true));

    // How long the consent may take; tests shorten it.
    static std::chrono::milliseconds &waitLimit();

    // The page every "/cb" request is shown; the workspace as plain text.
    static QByteArray _successHtml(const QString &workspace, const S &s = S::of(true));
};
