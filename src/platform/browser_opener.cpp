/*
 * Hands an address to the first opener that applies: a test function, then the program named in
 * ZARVO_BROWSER_OPENER, then the desktop's own. canOpen is a separate check that open does not
 * make itself.
 */
#include "platform/browser_opener.h"

#include "utils/log.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace {

std::function<bool(const QUrl &)> &testOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

QString configuredProgram()
{
    return qEnvironmentVariable("ZARVO_BROWSER_OPENER").trimmed();
}

} // namespace

namespace BrowserOpener {

bool canOpen(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool open(const QUrl &url)
{
    if (testOpener())
        return testOpener()(url);
    const QString program = configuredProgram();
    if (!program.isEmpty()) {
        // A configured path that cannot be run is logged and ends in false, with no fallback to
        // the desktop's browser.
        if (!QFileInfo(program).isExecutable()) {
            zlog("GoogleAuth", QStringLiteral("Browser opener is not an executable program: ") + program);
            return false;
        }
        // An argument list, never a shell: the address is not re-parsed.
        return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
    }
    return QDesktopServices::openUrl(url);
}

void setForTests(std::function<bool(const QUrl &)> opener)
{
    testOpener() = std::move(opener);
}

} // namespace BrowserOpener
