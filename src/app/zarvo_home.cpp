/*
 * Turns the state of a ZarvoProvider into what the window shows. A change notification runs
 * build(), which first queues notices and the expired-task dialog, then picks one screen in the
 * stack, and last brings the overlays and the quick-add dialog in line with that screen. Notices
 * and these dialogs open from zero-delay timers, after the running build has returned, so the
 * dialog flags go up at queuing time to keep later builds from opening a second one. Lifecycle and
 * focus events go the other way, from the window into the provider.
 */
#include "app/zarvo_home.h"

#include "app/fade_in.h"
#include "app/language_selection_screen.h"
#include "app/zarvo_splash.h"
#include "providers/board/expiry_controller.h"
#include "providers/capture/capture_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/alarm_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "theme/app_theme.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "widgets/board/expired_task_dialog.h"
#include "platform/reminder_chime.h"
#include "widgets/calendar/alarm_dialog.h"
#include "widgets/memo/quick_add_dialogs.h"
#include "l10n/strings.h"
#include "widgets/common/transient_notice.h"
#include "widgets/capture/share_command_overlay.h"
#include "widgets/briefing/morning_briefing_overlay.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr qint64 kFocusPullGapMs = 2000;
constexpr int kSwitchMs = 500;
const QColor kBusyBlue(0x25, 0x63, 0xEB);
const QColor kDoneGreen(0x16, 0xA3, 0x4A);
const QColor kProblemRed(0xDC, 0x26, 0x26);
// Long enough to read a sentence with a path in it.
constexpr int kStorageProblemMs = 15'000;
} // namespace

// The provider is kept by reference and captured by the quick-add opener, so it must outlive this
// widget. _stack is declared before _splash in the class and so exists when it is passed on as the
// splash's parent; the two members must keep that order.
ZarvoHome::ZarvoHome(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _stack(new QStackedWidget(this))
    , _splash(new ZarvoSplash(provider, _stack))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    _stack->addWidget(_splash);

    // Default openers. They are called only from queued timers or from an alarm, so a replacement
    // set right after construction is in place before the first dialog opens.
    _openQuickAdd = [&provider](QWidget *parent, const QString &mode, std::function<void()> done) {
        QuickAdd::open(provider, parent, mode, std::move(done));
    };
    _openExpired = [](QWidget *parent, const QList<TaskItem> &tasks, std::function<void(bool)> done) {
        ExpiredTaskDialog::openFor(parent, tasks, std::move(done));
    };
    _openAlarm = [](QWidget *parent, const TaskItem &task) {
        AlarmDialog::show(parent, task);
        ReminderChime::play();
    };

    connect(&provider, &ZarvoProvider::changed, this, &ZarvoHome::build);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ZarvoHome::didChangeAppLifecycleState);
    build();
}

QWidget *ZarvoHome::currentWidget() const
{
    return _stack->currentWidget();
}

void ZarvoHome::build()
{
    _showShareSnackbar();
    _showSetAsideNotice();
    _showStorageProblem();
    _checkExpiredTasks();

    // The first test that holds decides. Home needs both a finished login and a Google client;
    // with needsLogin() false but no client, the login screen comes up. _languageChosen ends the
    // language step even if isFirstLaunch() still reports true in this run. show() creates screens
    // on demand, so the login and home refresh() calls must come after it.
    if (!_provider.isInitialized()) {
        show(Screen::splash);
        _splash->refresh();
    } else if (_provider.isFirstLaunch() && !_languageChosen) {
        show(Screen::language);
    } else if (!_provider.needsLogin() && _provider.hasGoogleClient()) {
        show(Screen::home);
        _home->refresh();
    } else {
        show(Screen::login);
        _login->refresh();
    }
    // These three read _screen, so they must follow show(). The share sheet comes after the
    // briefing and raises itself on every build, which puts it on top when both are wanted.
    _syncBriefingOverlay();
    _syncShareOverlay();
    _checkQuickAddRequest();
}

void ZarvoHome::_syncBriefingOverlay()
{
    // Over the home screen while the briefing is shown; the card reads the
    // state on every notification itself.
    // First start shows one layer at a time: the guide (and the check that
    // decides on it) comes before the briefing.
    const bool wanted = _screen == Screen::home && _provider.showMorningBriefing() && !_guidePending();
    if (!wanted) {
        // Hidden at once but deleted later, as the change that ends the briefing may come from a
        // handler of the card itself. Clearing the pointer lets the next briefing create a new
        // card.
        if (_briefingOverlay) {
            _briefingOverlay->hide();
            _briefingOverlay->deleteLater();
            _briefingOverlay = nullptr;
        }
        return;
    }
    // Raised once, when it comes: a dialog opened over it later stays on top
    // through the rebuilds that every notification brings.
    if (!_briefingOverlay) {
        _briefingOverlay = new MorningBriefingOverlay(_provider, this);
        _briefingOverlay->setGeometry(rect());
        _briefingOverlay->show();
        _briefingOverlay->raise();
    }
}

void ZarvoHome::_syncShareOverlay()
{
    // Above everything on the home branch, while an image waits.
    const bool wanted = _screen == Screen::home && _provider.pendingSharedImage().has_value();
    if (!wanted) {
        if (_shareOverlay) {
            _shareOverlay->hide();
            _shareOverlay->deleteLater();
            _shareOverlay = nullptr;
        }
        return;
    }
    if (!_shareOverlay) {
        _shareOverlay = new ShareCommandOverlay(_provider, this);
        _shareOverlay->setGeometry(rect());
        _shareOverlay->show();
    } else {
        // The waiting image may have changed since the sheet was created.
        _shareOverlay->refresh();
    }
    _shareOverlay->raise();
}

void ZarvoHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlays are children outside the layout, so their size has to follow the window by
    // hand. Either may be null.
    if (_shareOverlay)
        _shareOverlay->setGeometry(rect());
    if (_briefingOverlay)
        _briefingOverlay->setGeometry(rect());
}

// Switches the stack to a screen, creating it on first use; once created it stays in the stack and
// is reused. _screen and screenChanged follow only a real change of widget, so the splash put up
// by the constructor sends no signal.
void ZarvoHome::show(Screen screen)
{
    if (_screen == screen && _stack->currentWidget() != nullptr && screen != Screen::splash)
        return;
    QWidget *target = nullptr;
    switch (screen) {
    case Screen::splash:
        target = _splash;
        break;
    case Screen::language:
        if (!_language) {
            _language = new LanguageSelectionScreen(
                [this](AppLocale locale) {
                    // This call may itself notify and run build() before _languageChosen is set;
                    // the explicit build() afterwards settles the screen with both in place.
                    _provider.completeFirstLaunch(locale);
                    _languageChosen = true;
                    build();
                },
                _stack);
            _stack->addWidget(_language);
        }
        target = _language;
        break;
    case Screen::login:
        if (!_login) {
            _login = new LoginScreen(_provider, _stack);
            _stack->addWidget(_login);
        }
        target = _login;
        break;
    case Screen::home:
        if (!_home) {
            _home = new HomeScreen(_provider, _stack);
            _stack->addWidget(_home);
        }
        target = _home;
        break;
    }
    if (_stack->currentWidget() == target)
        return;
    const bool switcher = screen == Screen::login || screen == Screen::home;
    _stack->setCurrentWidget(target);
    if (screen == Screen::home && !_alarmHookInstalled)
        QTimer::singleShot(0, this, [this] { _installAlarmHook(); });
    // Fades in from the window's own colour, which shows behind the screens.
    if (switcher)
        FadeIn::fromColor(target, kSwitchMs, AppTheme::current(AppTheme::isDark).scaffold);
    _screen = screen;
    Q_EMIT screenChanged(screen);
}

void ZarvoHome::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    // Inactive and Suspended are handled alike, so an app that passes through both saves twice.
    switch (state) {
    case Qt::ApplicationActive:
        _provider.onAppResumed();
        break;
    case Qt::ApplicationInactive:
    case Qt::ApplicationSuspended:
        // Both run interleaved at their awaits; neither is awaited here.
        _provider.onAppPaused();
        _provider.saveAll();
        break;
    case Qt::ApplicationHidden:
        break;
    }
}

void ZarvoHome::onWindowFocus()
{
    const QDateTime now = Clock::now();
    // The gap counts from the last pull, not from the last focus: after a pull at 0 ms, a focus at
    // 1500 ms is dropped and leaves the stored time as it is, and one at 2000 ms pulls again.
    if (_lastFocusPull && _lastFocusPull->msecsTo(now) < kFocusPullGapMs)
        return;
    _lastFocusPull = now;
    _provider.pullLatestFromCloud();
}

// Shows a share status once, although build() comes through here on every notification: the last
// text is remembered and an equal one is skipped. A cleared status forgets it, so the same words
// can be shown again for the next share.
void ZarvoHome::_showShareSnackbar()
{
    const auto status = _provider.shareStatus();
    if (!status) {
        _lastShareStatus.reset();
        return;
    }
    if (status == _lastShareStatus)
        return;
    _lastShareStatus = status;
    // Copied now, because the provider may have moved on when the timer runs. A failure outranks
    // busy; a busy notice asks for 10 seconds, the others for 3.
    const bool busy = _provider.shareProcessing();
    const bool failed = _provider.capture().shareFailed();
    const QString text = *status;
    QTimer::singleShot(0, this, [this, text, busy, failed] {
        if (failed)
            TransientNotice::showProblem(this, text, 3'000);
        else
            TransientNotice::show(this, text, busy, busy ? kBusyBlue : kDoneGreen, busy ? 10'000 : 3'000);
        Q_EMIT shareNoticeShown(text, busy);
    });
}

// removedElsewhere picks the text: copies that can be restored, or pages that were sent up again.
// Only the first has a second marker, for the days a copy is kept. In English a count of 3 gives
// "3 page(s) removed on another device".
QString ZarvoHome::setAsideNoticeText(bool removedElsewhere, int count, const S &s)
{
    return removedElsewhere
               ? s.tx("ZarvoHome", "%1 page(s) removed on another device left this one too. A copy of each is kept on "
                                   "this device for %2 days: restore it in Settings, under Cloud Sync.")
                     .arg(count)
                     .arg(PageSetAside::kKeepDays)
               : s.tx("ZarvoHome", "The server lacked %1 page(s) this device holds, as after a restore from an older "
                                   "copy. They were kept here and sent up again.")
                     .arg(count);
}

void ZarvoHome::_showSetAsideNotice()
{
    const std::optional<SyncController::SetAsideNotice> notice = _provider.sync().takeSetAsideNotice();
    if (!notice || notice->count <= 0)
        return;
    const QString text = setAsideNoticeText(notice->why == SyncController::SetAsideNotice::Why::removedElsewhere,
                                            notice->count, S{_provider.locale()});
    QTimer::singleShot(0, this, [this, text] {
        TransientNotice::show(this, text, false, kDoneGreen, kStorageProblemMs);
        Q_EMIT setAsideNoticeShown(text);
    });
}

// Keeps the lock for the start notice and builds at once. If the provider is not initialised yet,
// that build leaves it waiting and a later one tells it.
void ZarvoHome::noteStaleLock(const QString &path, bool replaced)
{
    _staleLock = std::make_pair(path, replaced);
    build();
}

// What this returns is marked as told and not returned again, so the caller must show it.
QStringList ZarvoHome::_takeStartNotices()
{
    const S s{_provider.locale()};
    QStringList texts;
    // The flag goes up only once storage is attached; until then a later call tries again.
    if (!_loadNoticesTaken && _provider.storage().isAttached()) {
        _loadNoticesTaken = true;
        using Kind = PreferenceStore::LoadNotice::Kind;
        for (const auto &notice : _provider.storage().prefs().takeLoadNotices()) {
            const QString path = QDir::toNativeSeparators(notice.path);
            switch (notice.kind) {
            case Kind::databaseSetAside:
                texts << s.tx("ZarvoHome", "Zarvo could not read its saved data and started with an empty store. "
                                           "The damaged file is kept as %1.")
                             .arg(path);
                break;
            case Kind::legacyUnreadable:
                // The two-argument arg() fills both markers in one pass, so a "%2" inside the path
                // is not taken for a marker. Here %1 is the path; in the damaged case below it is
                // the detail.
                texts << s.tx("ZarvoHome", "Zarvo could not read your old settings file %1 (%2), so nothing was taken "
                                           "from it. It will try again at the next start.")
                             .arg(path, notice.detail);
                break;
            case Kind::legacyDamaged:
                texts << s.tx("ZarvoHome", "Your old settings file is damaged (%1) and was not taken over. "
                                           "It is kept as %2.")
                             .arg(notice.detail, path);
                break;
            }
        }
    }
    if (_staleLock) {
        const QString path = QDir::toNativeSeparators(_staleLock->first);
        // The second member tells whether the lock was replaced; false means this start runs
        // without one.
        texts << (_staleLock->second
                      ? s.tx("ZarvoHome", "An earlier Zarvo left its lock %1 behind without answering; "
                                          "this start took it over.")
                            .arg(path)
                      : s.tx("ZarvoHome", "An earlier Zarvo left its lock %1 behind and it cannot be removed, so "
                                          "Zarvo started without it. Do not start Zarvo a second time with this data folder.")
                            .arg(path));
        _staleLock.reset();
    }
    return texts;
}

void ZarvoHome::_showStorageProblem()
{
    // Everything one start has to say goes into one notice, in the language
    // the user chose: a second notice would replace the first before it
    // could be read. On a first start (a store set aside makes one) what the
    // start met waits for the language picked on the language screen; that
    // nothing can be saved is said at once.
    if (!_provider.isInitialized())
        return;
    QStringList texts;
    if (!_provider.isFirstLaunch() || _languageChosen)
        texts = _takeStartNotices();
    bool storage = false;
    // Consumed before the notice is queued, as other builds can run before the timer does. The
    // text is put first, so the warning about unsaved changes leads the notice.
    if (const auto folder = _provider.storageProblemFolder()) {
        _provider.consumeStorageProblem();
        const S s{_provider.locale()};
        texts.prepend(s.tx("ZarvoHome", "Zarvo cannot save to its data folder: %1\nChanges in this session are kept only until "
                                        "the app closes. Check that the folder is writable and the disk has space.")
                          .arg(QDir::toNativeSeparators(*folder)));
        storage = true;
    }
    // A value means the store was written anew; an empty one selects the text that names no kept
    // file.
    if (const std::optional<QString> aside = _provider.takeStoreRenewed()) {
        const S s{_provider.locale()};
        texts.append(aside->isEmpty()
                         ? s.tx("ZarvoHome", "Zarvo's saved data file disappeared while Zarvo was running. Nothing was "
                                             "lost: everything was saved again to a new file.")
                         : s.tx("ZarvoHome", "Zarvo's saved data file was replaced or damaged while Zarvo was running. "
                                             "Nothing was lost: everything was saved again to a new file, and the "
                                             "file found there is kept as %1.")
                               .arg(QDir::toNativeSeparators(*aside)));
        storage = true;
    }
    if (texts.isEmpty())
        return;
    const QString text = texts.join(QStringLiteral("\n\n"));
    // One text stays 15 seconds, two stay 30, and three or more stay 45: the time grows with the
    // reading but is capped.
    const int duration = kStorageProblemMs * int(std::min<qsizetype>(texts.size(), 3));
    QTimer::singleShot(0, this, [this, text, storage, duration] {
        TransientNotice::show(this, text, false, kProblemRed, duration);
        if (storage)
            Q_EMIT storageProblemShown(text);
        Q_EMIT startNoticeShown(text);
    });
}

void ZarvoHome::_checkExpiredTasks()
{
    if (_provider.hasExpiredTasksToOffer() && !_expiredDialogOpen) {
        // Raised when the dialog is queued, not when it opens: more builds can run before the
        // timer fires, and each would queue another dialog.
        _expiredDialogOpen = true;
        QTimer::singleShot(0, this, [this] {
            // Read only now, as the tasks may be gone by the time the timer fires. With none left
            // the flag is lowered again, so a later offer can open.
            const QList<TaskItem> listed = _provider.expiry().expiredTasks();
            if (listed.isEmpty()) {
                _expiredDialogOpen = false;
                return;
            }
            QPointer<ZarvoHome> self(this);
            _openExpired(this, listed, [self, listed](bool remove) {
                if (!self)
                    return;
                // The tasks the user saw are removed, even when an analysis
                // re-derived them with new ids while the dialog was open.
                if (remove)
                    self->_provider.expiry().removeExpiredTasks(listed);
                else
                    self->_provider.expiry().markExpiredDialogShown();
                // Lowered after the provider call: a notification sent from within it finds the
                // flag still up and opens no second dialog.
                self->_expiredDialogOpen = false;
            });
        });
    } else if (!_provider.hasPendingExpiredTasks()) {
        _expiredDialogOpen = false;
    }
}

bool ZarvoHome::_guidePending() const
{
    const OnboardingController &guide = OnboardingController::of(_provider);
    return !guide._checked() || guide.onboardingActive();
}

void ZarvoHome::_checkQuickAddRequest()
{
    // The dialog adds to the signed-in user's memo, so it belongs over the
    // home screen only; a request that arrives while the language or login
    // screen shows stays pending until home appears.
    // It waits, too, for the guide and the briefing card to go: one layer
    // at a time.
    const auto request = _provider.quickAddRequest();
    if (!request || _quickAddOpen || _screen != Screen::home || _guidePending() || _provider.showMorningBriefing())
        return;
    // Raised at queuing time, so builds that run before the timer do not queue the dialog again.
    _quickAddOpen = true;
    QTimer::singleShot(0, this, [this] {
        // Taken only now: a sign-out in between leaves it pending.
        const auto pending = _provider.quickAddRequest();
        if (!pending || _screen != Screen::home) {
            _quickAddOpen = false;
            return;
        }
        // The mode is copied and the request consumed before the dialog opens, so closing it does
        // not bring the same request back. A mode other than "structured" opens as "free". The
        // completion only lowers the flag; a request that came meanwhile is picked up by the next
        // build.
        const QString mode = *pending;
        _provider.consumeQuickAddRequest();
        QPointer<ZarvoHome> self(this);
        _openQuickAdd(this, mode == QStringLiteral("structured") ? mode : QStringLiteral("free"), [self] {
            if (self)
                self->_quickAddOpen = false;
        });
    });
}

void ZarvoHome::_installAlarmHook()
{
    // From the home screen's first frame on; an alarm due while another
    // screen is shown (the login screen after a sign-out) passes unseen.
    _alarmHookInstalled = true;
    // The callback is stored outside this window and may be called after it is gone, hence the
    // QPointer. The opener is tested too, since setAlarmOpener() accepts an empty one.
    QPointer<ZarvoHome> self(this);
    _provider.alarms().onAlarm = [self](const TaskItem &task) {
        if (!self || self->_screen != Screen::home || !self->_home || !self->_openAlarm)
            return;
        self->_openAlarm(self->_home, task);
    };
}
