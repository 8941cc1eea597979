#pragma once

#include <QObject>
#include <QPointer>

#include "widgets/common/notice_toasts.h"

#include <functional>
#include <memory>

class ZarvoProvider;
class ZarvoHome;
class MainWindow;
class DialogBackdrop;
class QWidget;

// The application root: owns the state object and the window, starts the
// state's init without waiting for it, and re-themes the whole application
// only when the dark-mode flag changes.
class ZarvoApp : public QObject
{
    Q_OBJECT
public:
    explicit ZarvoApp(QObject *parent = nullptr);
    ~ZarvoApp() override;

    // Builds the window and starts init. Separate from the constructor so
    // tests can prepare the provider first.
    void start();

    ZarvoProvider &provider() const { return *_provider; }
    MainWindow *window() const { return _window.get(); }
    ZarvoHome *gate() const;
    // The notices shown inside the window (owned by the window).
    NoticeToasts *noticeToasts() const { return _noticeToasts; }
    int themeApplications() const { return _themeApplications; }
    // Palette, font and the style of scroll bars and menus, for every
    // widget of the process.
    static void applyApplicationTheme(bool dark);

    // How long the account's first cloud sync, and the steps that follow
    // start-up, wait for the first screen's paint at most (a window that is
    // not shown never paints).
    static inline int deferredSyncFallbackMs = 1000;
    // How long after that paint they wait still: input that comes with the
    // first frame (a key typed while the window appeared) is answered first.
    static inline int afterFirstFrameMs = 100;

private:
    void onChanged();
    void applyTheme(bool dark);
    void armDeferredSync();
    void armAfterStart();
    void armPrimedRelease();
    // Runs `step` a moment after the screen's first frame, or after the
    // fallback when the screen never paints (or there is none).
    void afterFirstFrame(QWidget *screen, const std::function<void()> &step);
    void runDeferredSync();

    std::unique_ptr<ZarvoProvider> _provider;
    std::unique_ptr<MainWindow> _window;
    std::unique_ptr<DialogBackdrop> _dialogBackdrop;
    // Goes with the window, which the root outlives while it shuts down.
    QPointer<NoticeToasts> _noticeToasts;
    bool _appliedDark = false;
    bool _deferredSyncArmed = false;
    bool _afterStartArmed = false;
    bool _primedReleaseArmed = false;
    bool _placeRestored = false;
    int _themeApplications = 0;
};
