#pragma once

#include "utils/url_launcher.h"

// The desktop's own opener (xdg-open, which hands the address to the
// application the desktop names for its type). Linux has one way to open an
// address, so both modes use it. What the opener's exit says is the answer:
// it ends with a failure when nothing on this computer opens the address,
// which Qt's own openUrl reports as opened once the opener has started.
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    // How long the opener may take to answer. One still running by then has
    // become the application itself (xdg-open without a desktop environment
    // runs the viewer in its place), so the address is open in it.
    static inline int answerWaitMs = 5'000;

    // The opener program; xdg-open from the search path when empty.
    explicit DesktopUrlLauncher(QString opener = QString());

    QCoro::Task<LaunchOutcome> launchExternal(QUrl url) override;
    QCoro::Task<LaunchOutcome> launchDefault(QUrl url) override;

private:
    QCoro::Task<LaunchOutcome> open(QUrl url) const;

    QString _opener;
};
