#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QUrl;
class UrlLauncher;

// Opens a web address typed or produced anywhere in the app in the user's
// browser. Text without a scheme gets "https://" in front. Only http, https
// and mailto addresses are opened: the text may come from a web page or a
// model's answer, and file:, javascript: or an app's private scheme must not
// be launched from there. True when a launcher reported that it opened it;
// completes once the desktop's opener has answered.
QCoro::Task<bool> openExternalUrl(QString text);

// Hands an http or https address to the browser as it is; anything else is
// declined. The launcher's answer, with its error when it failed.
struct LaunchOutcome;
QCoro::Task<LaunchOutcome> launchWebUrl(QUrl url);

// Opens a local file with the desktop's default application for its type.
// For files of the app's own stores only: the caller decides which qualify.
// The launcher's error, or a refusal, when it was not opened (nothing on
// this computer opens that type, say); none when it was.
QCoro::Task<std::optional<QString>> openLocalFile(QString path);

// The desktop's own opener, handed down by the app at start (the platform
// layer has it; this one does not know it).
void setDefaultUrlLauncher(std::shared_ptr<UrlLauncher> launcher);
// The launcher openExternalUrl uses; nullptr restores the default one.
void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher);

// Whether a back-end base address may be sent the account's bearer token:
// https anywhere, plain http only to this machine. The token is a Google
// access token and must never cross a network in the clear.
bool mayCarryBearerToken(const QUrl &baseUrl);
