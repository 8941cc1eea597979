#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class ZarvoProvider;
class ZarvoSplash;
class LanguageSelectionScreen;
class LoginScreen;
class HomeScreen;
class QStackedWidget;
class ShareCommandOverlay;
class MorningBriefingOverlay;

// The root gate: on every notification it raises the dialogs and notices the
// state asks for, then shows the splash, the first-run language choice, the
// login screen or the home screen. Lifecycle and window-focus events reach
// the state object through here.
class ZarvoHome : public QWidget
{
    Q_OBJECT
public:
    enum class Screen { splash, language, login, home };

    explicit ZarvoHome(ZarvoProvider &provider, QWidget *parent = nullptr);

    void build();
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void onWindowFocus();

    Screen currentScreen() const { return _screen; }
    std::optional<QDateTime> lastFocusPull() const { return _lastFocusPull; }
    QWidget *currentWidget() const;
    ZarvoSplash *splash() const { return _splash; }
    LanguageSelectionScreen *languageScreen() const { return _language; }
    // The sheet of a waiting shared image; null while none waits.
    ShareCommandOverlay *shareOverlay() const { return _shareOverlay; }
    // The daily briefing's card; null while the briefing is not shown.
    MorningBriefingOverlay *briefingOverlay() const { return _briefingOverlay; }

    // Openers of dialogs that other parts of the app provide. Each receives
    // a completion to call when its dialog closes (with the dialog's answer
    // for the expired-task dialog).
    using QuickAddOpener = std::function<void(QWidget *parent, const QString &mode, std::function<void()> done)>;
    using ExpiredOpener =
        std::function<void(QWidget *parent, const QList<TaskItem> &tasks, std::function<void(bool remove)> done)>;
    void setQuickAddOpener(QuickAddOpener opener) { _openQuickAdd = std::move(opener); }
    void setExpiredOpener(ExpiredOpener opener) { _openExpired = std::move(opener); }
    // The reminder of a task whose alarm is due; not awaited.
    using AlarmOpener = std::function<void(QWidget *parent, const TaskItem &task)>;
    void setAlarmOpener(AlarmOpener opener) { _openAlarm = std::move(opener); }
    bool alarmHookInstalled() const { return _alarmHookInstalled; }

    // This start found a stale instance lock at path and replaced it, or
    // went on without one; said in the window once the start is done.
    void noteStaleLock(const QString &path, bool replaced);
    // The notice about pages a pull kept: how many, why, and where a copy
    // set aside is restored.
    static QString setAsideNoticeText(bool removedElsewhere, int count, const S &s);

Q_SIGNALS:
    void screenChanged(ZarvoHome::Screen screen);
    void shareNoticeShown(const QString &text, bool busy);
    void storageProblemShown(const QString &text);
    // The notice about what this start met (a damaged store set aside, an
    // old settings file not read, a stale lock, an unwritable folder).
    void startNoticeShown(const QString &text);
    // Pages a pull kept from being lost: set aside, or sent up again.
    void setAsideNoticeShown(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _syncShareOverlay();
    void _syncBriefingOverlay();
    void _showShareSnackbar();
    void _showSetAsideNotice();
    void _showStorageProblem();
    // What the store's loading and the instance lock met, once.
    QStringList _takeStartNotices();
    void _checkExpiredTasks();
    void _checkQuickAddRequest();
    // The guide is still to be decided on (home's first frame) or showing.
    bool _guidePending() const;
    void _installAlarmHook();
    void show(Screen screen);

    ZarvoProvider &_provider;
    QStackedWidget *_stack;
    ZarvoSplash *_splash;
    LanguageSelectionScreen *_language = nullptr;
    LoginScreen *_login = nullptr;
    HomeScreen *_home = nullptr;
    ShareCommandOverlay *_shareOverlay = nullptr;
    MorningBriefingOverlay *_briefingOverlay = nullptr;
    Screen _screen = Screen::splash;

    std::optional<QString> _lastShareStatus;
    bool _languageChosen = false;
    bool _expiredDialogOpen = false;
    bool _quickAddOpen = false;
    std::optional<QDateTime> _lastFocusPull;

    QuickAddOpener _openQuickAdd;
    ExpiredOpener _openExpired;
    AlarmOpener _openAlarm;
    bool _alarmHookInstalled = false;
    bool _loadNoticesTaken = false;
    std::optional<std::pair<QString, bool>> _staleLock;
};
