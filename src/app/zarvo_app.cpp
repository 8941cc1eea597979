#include "app/zarvo_app.h"

#include "app/main_window.h"
#include "app/zarvo_home.h"
#include "app/zarvo_splash.h"
#include "platform/title_bar.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "theme/app_theme.h"
#include "widgets/common/after_first_paint.h"
#include "widgets/common/dialog_backdrop.h"
#include "widgets/common/notice_toasts.h"
#include "services/calendar/notification_service.h"
#include "widgets/common/zarvo_style.h"

#include <QApplication>
#include <QTimer>

namespace {
constexpr int kInitFallbackMs = 200;
} // namespace

ZarvoApp::ZarvoApp(QObject *parent)
    : QObject(parent)
    , _provider(std::make_unique<ZarvoProvider>())
    , _dialogBackdrop(std::make_unique<DialogBackdrop>())
{
}

ZarvoApp::~ZarvoApp()
{
    NotificationService::instance().setRouteChanged(nullptr);
    // The window goes first: its widgets hold references to the provider.
    _window.reset();
    _provider->dispose();
}

ZarvoHome *ZarvoApp::gate() const
{
    return _window ? _window->gate() : nullptr;
}

void ZarvoApp::start()
{
    _window = std::make_unique<MainWindow>();
    _window->setGate(new ZarvoHome(*_provider, _window.get()));
    // Where neither the desktop nor a tray shows a notice, the window does.
    _noticeToasts = new NoticeToasts(_window.get());
    _noticeToasts->setLook(_provider->isDarkMode(), _provider->s().locale);
    NotificationService::instance().setInWindow(_noticeToasts->notifier());
    // Settings name where notices go: a service that stops or starts later
    // changes that while the app runs.
    NotificationService::instance().setRouteChanged([provider = _provider.get()] { provider->notifyListeners(); });
    _appliedDark = _provider->isDarkMode();
    applyTheme(_appliedDark);
    // The home screen paints with the stored pages first; the network work of
    // the first sync follows.
    _provider->setDeferStartupSync(true);
    // So do the bridge, the briefing check and the wake listener: the
    // microphone alone took longer to open than the home took to paint.
    _provider->setDeferAfterStart(true);
    // And so do the cards of the stored page: the screen answers its first
    // key without them, and they come with the frame after its first, which
    // its fade-in still covers wholly.
    _provider->memo().holdPrimedTasks();
    connect(_provider.get(), &ZarvoProvider::changed, this, &ZarvoApp::onChanged);
    // Start-up may finish without ever waiting, so it starts once the splash
    // has been painted (or shortly after, when nothing paints): the user
    // always sees the splash first.
    auto started = std::make_shared<bool>(false);
    auto begin = [this, started] {
        if (*started)
            return;
        *started = true;
        _provider->init();
    };
    connect(gate()->splash(), &ZarvoSplash::firstPainted, this, begin, Qt::QueuedConnection);
    QTimer::singleShot(kInitFallbackMs, this, begin);
}

void ZarvoApp::armDeferredSync()
{
    if (_deferredSyncArmed || !_provider->isInitialized() || !_provider->startupSyncPending())
        return;
    _deferredSyncArmed = true;
    const bool home = gate() && gate()->currentScreen() == ZarvoHome::Screen::home;
    afterFirstFrame(home ? gate()->currentWidget() : nullptr, [this] { runDeferredSync(); });
}

void ZarvoApp::armAfterStart()
{
    if (_afterStartArmed || !_provider->afterStartPending())
        return;
    _afterStartArmed = true;
    // Whichever screen start-up ended on (home, login or the language
    // choice), the steps wait for its first frame.
    afterFirstFrame(gate() ? gate()->currentWidget() : nullptr, [this] { _provider->runAfterStart(); });
}

void ZarvoApp::armPrimedRelease()
{
    if (_primedReleaseArmed || !_provider->isInitialized())
        return;
    _primedReleaseArmed = true;
    // At once after that frame, not a moment later as the steps above: the
    // fade-in's veil thins from the next frame on, and the board must not
    // show itself empty under it. While the veil covers the screen wholly the
    // screen is not painted, so its first frame is the veil's. (The memo
    // lets go by itself when no frame comes.)
    QWidget *screen = gate() ? gate()->currentWidget() : nullptr;
    if (QWidget *veil = screen ? screen->findChild<QWidget *>(QStringLiteral("fadeInVeil"), Qt::FindDirectChildrenOnly)
                               : nullptr)
        screen = veil;
    if (screen)
        new AfterFirstPaint(screen, [this] { _provider->memo().releasePrimedTasks(); });
    else
        _provider->memo().releasePrimedTasks();
}

void ZarvoApp::afterFirstFrame(QWidget *screen, const std::function<void()> &step)
{
    // The step runs at most once by its own guard: whichever of the two
    // comes second finds nothing left to do.
    if (screen)
        new AfterFirstPaint(screen, [this, step] { QTimer::singleShot(afterFirstFrameMs, this, step); });
    QTimer::singleShot(deferredSyncFallbackMs, this, step);
}

void ZarvoApp::runDeferredSync()
{
    // Once: the provider forgets the pending sync as it starts it.
    if (_provider->startupSyncPending())
        _provider->runDeferredStartupSync();
}

void ZarvoApp::onChanged()
{
    // The filter installed last sees the first paint first: the steps after
    // start-up run ahead of the deferred sync, as they did before it.
    armDeferredSync();
    armAfterStart();
    armPrimedRelease();
    if (_noticeToasts)
        _noticeToasts->setLook(_provider->isDarkMode(), _provider->s().locale);
    if (!_placeRestored && _window && _provider->isInitialized()) {
        // The store is open from here on: the window goes back where it was
        // and keeps its place from now on.
        _placeRestored = true;
        static const QString kPlaceKey = QStringLiteral("zarvo_window_place");
        PreferenceStore &prefs = _provider->storage().prefs();
        if (const auto place = prefs.getString(kPlaceKey))
            _window->restorePlace(*place);
        _window->onPlaceChanged = [this](const QString &place) {
            _provider->storage().prefs().setString(kPlaceKey, place);
        };
    }
    if (_provider->isDarkMode() == _appliedDark)
        return;
    _appliedDark = _provider->isDarkMode();
    applyTheme(_appliedDark);
}

void ZarvoApp::applyApplicationTheme(bool dark)
{
    // Palette and font reach every existing widget, and the style paints in
    // the theme of the moment; no screen is recreated.
    const ThemeData theme = AppTheme::current(dark);
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.bodyMedium.font());
    ZarvoStyle::install(dark);
}

void ZarvoApp::applyTheme(bool dark)
{
    applyApplicationTheme(dark);
    if (_window)
        _window->update();
    ++_themeApplications;
    QTimer::singleShot(0, this, [dark] { applyZarvoWindowsTitleBarDark(dark); });
}
