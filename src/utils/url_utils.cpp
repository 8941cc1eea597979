/*
 * Decides whether an address may be opened and hands it to a replaceable launcher, turning
 * whatever the launcher does, exceptions included, into a plain result. Two process-wide slots
 * hold launchers: the default, and the one in use, which follows the default until another is set.
 * Each opening call takes the launcher in use and passes it through one shared wrapper, so no
 * launcher exception reaches the caller. The check on bearer tokens stands apart and touches
 * neither slot.
 */
#include "utils/url_utils.h"

#include "utils/log.h"
#include "utils/url_launcher.h"

#include <QHostAddress>
#include <QUrl>

#include <exception>

namespace {

const char kTag[] = "url_utils";

// Until the app hands down the desktop's opener, nothing is opened: a test
// or a tool without a desktop never starts a browser by accident.
class NoUrlLauncher final : public UrlLauncher
{
public:
    QCoro::Task<LaunchOutcome> launchExternal(QUrl) override { co_return LaunchOutcome::failure(QStringLiteral("no opener")); }
    QCoro::Task<LaunchOutcome> launchDefault(QUrl) override { co_return LaunchOutcome::failure(QStringLiteral("no opener")); }
};

std::shared_ptr<UrlLauncher> &defaultSlot()
{
    static std::shared_ptr<UrlLauncher> launcher = std::make_shared<NoUrlLauncher>();
    return launcher;
}

std::shared_ptr<UrlLauncher> &launcherSlot()
{
    // Starts as a second owner of the default's object; that shared pointer is what later tells
    // "following the default" from "replaced".
    static std::shared_ptr<UrlLauncher> launcher = defaultSlot();
    return launcher;
}

// An empty text is an empty reference, which QUrl calls invalid; everything
// else goes by QUrl's tolerant parse (stray blanks inside become %20).
std::optional<QUrl> parseReference(const QString &text)
{
    if (text.isEmpty())
        return QUrl();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isAllowedScheme(const QString &scheme)
{
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
}

// The launcher is held for the whole call: one replaced meanwhile stays alive.
QCoro::Task<LaunchOutcome> attempt(std::shared_ptr<UrlLauncher> launcher, QUrl url, bool external)
{
    // The co_await stays inside the try, so an exception thrown while the launcher's task runs is
    // caught as well as one thrown by the call itself.
    try {
        if (external) {
            const LaunchOutcome outcome = co_await launcher->launchExternal(std::move(url));
            co_return outcome;
        }
        const LaunchOutcome outcome = co_await launcher->launchDefault(std::move(url));
        co_return outcome;
    } catch (const std::exception &e) {
        co_return LaunchOutcome::failure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        co_return LaunchOutcome::failure(QStringLiteral("unknown error"));
    }
}

} // namespace

void setDefaultUrlLauncher(std::shared_ptr<UrlLauncher> launcher)
{
    // Compared before the default is overwritten; afterwards the two would differ and the old
    // launcher would stay in use. With a launcher A set explicitly, a new default B leaves A in
    // place, and setUrlLauncher(nullptr) then switches to B.
    const bool following = launcherSlot() == defaultSlot();
    defaultSlot() = launcher ? std::move(launcher) : std::make_shared<NoUrlLauncher>();
    if (following)
        launcherSlot() = defaultSlot();
}

void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher)
{
    launcherSlot() = launcher ? std::move(launcher) : defaultSlot();
}

QCoro::Task<bool> openExternalUrl(QString text)
{
    const QString trimmed = text.trimmed();
    std::optional<QUrl> url = parseReference(trimmed);
    if (!url)
        co_return false;
    if (url->scheme().isEmpty()) {
        url = parseReference(QStringLiteral("https://") + trimmed);
        if (!url)
            co_return false;
    }

    // QUrl keeps schemes in lower case, so "JavaScript:" is caught too.
    const QString scheme = url->scheme();
    if (!isAllowedScheme(scheme)) {
        zlog(kTag, QStringLiteral("refused scheme: ") + scheme);
        co_return false;
    }

    // Taken once, so both attempts go to the same launcher even if the slot changes during the
    // first.
    const std::shared_ptr<UrlLauncher> launcher = launcherSlot();
    const LaunchOutcome external = co_await attempt(launcher, *url, true);
    if (external.error)
        zlog(kTag, QStringLiteral("external launch failed: ") + *external.error);
    else if (external.opened)
        co_return true;

    // Reached after a decline as well as after a failure; only the failure was logged.
    const LaunchOutcome fallback = co_await attempt(launcher, *url, false);
    if (fallback.error) {
        zlog(kTag, QStringLiteral("fallback launch failed: ") + *fallback.error);
        co_return false;
    }
    co_return fallback.opened;
}

QCoro::Task<LaunchOutcome> launchWebUrl(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return LaunchOutcome::answer(false);
    // One attempt only: unlike openExternalUrl, the error goes back to the caller and
    // launchDefault is not tried.
    const LaunchOutcome outcome = co_await attempt(launcherSlot(), std::move(url), true);
    co_return outcome;
}

QCoro::Task<std::optional<QString>> openLocalFile(QString path)
{
    const LaunchOutcome outcome = co_await attempt(launcherSlot(), QUrl::fromLocalFile(path), false);
    if (outcome.error)
        co_return outcome.error;
    if (!outcome.opened)
        co_return QStringLiteral("no application opened ") + path;
    co_return std::nullopt;
}

bool mayCarryBearerToken(const QUrl &baseUrl)
{
    if (!baseUrl.isValid() || baseUrl.host().isEmpty())
        return false;
    const QString scheme = baseUrl.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (baseUrl.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(baseUrl.host());
    return !address.isNull() && address.isLoopback();
}
