#pragma once

#include "services/calendar/notification_service.h"

#include "l10n/strings.h"
#include "models/google_event.h"
#include "models/link_health.h"
#include "services/voice/hey_zarvo_wake_service.h"
#include "services/remote/movra_agent_service.h"
#include "widgets/settings/account_cards.h"
#include "widgets/settings/cloud_sync_tile.h"
#include "widgets/settings/notion_tile.h"
#include "widgets/settings/slack_tile.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class AboutTile;
class ActionTile;
class ClipboardWatchTile;
class DeveloperModeBar;
class SettingsPromptDialog;
class ErrorBanner;
class EventRow;
class IntegrationTile;
class PrefTile;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class QGraphicsOpacityEffect;

// Everything the panel shows, read from the state in one pass. Two equal
// snapshots give the same panel, so a notification that changed nothing
// the panel shows touches no widget.
struct SettingsSnapshot
{
    static constexpr int kMaxEventRows = 8;

    AccountCardState account;
    bool dark = false;
    std::optional<QString> signInError;
    int eventCount = 0;
    QList<GoogleEvent> events; // the first kMaxEventRows
    bool gmailReady = false;
    QString calendarTzLabel;
    bool briefingEnabled = true;
    bool voiceBriefing = false;
    bool autoScheduleEnabled = false;
    bool proactiveEnabled = true;
    QString proactiveDock;
    bool desktopAlarmEnabled = true;
    // Desktop notifications (the reminders of alarms among them) can show.
    // Where notices go: the desktop's service, the tray, inside the window only, or nowhere.
    NotificationService::Route notificationRoute = NotificationService::Route::off;
    bool useChromeLogin = false;
    bool wakeEnabled = true;
    WakeMicState wakeMic = WakeMicState::off;
    // The Google account's connection, shared by the calendar and Gmail tiles.
    LinkState googleLink = LinkState::notConnected;
    bool developerMode = false;
    int savedFiles = 0;
    std::optional<int> vaultCount; // none until the vault store has loaded
    SlackTileState slack;
    NotionTileState notion;
    CloudSyncTileState cloudSync;
    // The always-on agent, the screenshot switch.
    std::optional<QString> movraEndpoint;
    bool movraConfigured = false;
    bool movraEnabled = false;
    std::optional<MovraStatus> movraStatus;
    bool clipboardWatchEnabled = false;
    // Folders remote coding jobs may run in, allowed on this desktop.
    QStringList remoteFolders;
    // Web origins allowed to use the loopback API.
    QStringList localApiOrigins;

    bool operator==(const SettingsSnapshot &) const = default;
};

// The settings panel: a fixed header over one scrolling body of sections
// in a fixed order. It keeps no copy of any setting: every row shows what
// the last snapshot of the state says, and every tap calls the setter that
// owns the setting.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 400;
    // How long the time-zone notice stays.
    static constexpr int kTzNoticeMs = 2600;

    explicit SettingsPanel(ZarvoProvider &provider, QWidget *parent = nullptr);

    static SettingsSnapshot read(ZarvoProvider &provider);
    // Shows a snapshot; rows whose values are unchanged are left alone.
    void apply(const SettingsSnapshot &snapshot);
    void refresh();

    // The "Bubble position" cycle: left, right, free, left; anything else goes to left.
    static QString nextDock(const QString &dock);
    static QString dockLabel(const QString &dock, bool korean);
    // 7 March reads "3/7"; no date, nothing.
    static QString eventDate(const std::optional<QDateTime> &date);

    // For tests and screenshots: the visible sections' numbers, top to bottom.
    QList<int> visibleSections() const;
    QWidget *section(int number) const { return _sections.value(number); }
    PrefTile *prefRow(const QString &name) const { return _prefs.value(name); }
    ActionTile *actionRow(const QString &name) const { return _actions.value(name); }
    AccountCard *accountCard() const { return _account; }
    TaskSharingCard *sharingCard() const { return _sharing; }
    IntegrationTile *googleCalendarTile() const { return _googleCalendar; }
    IntegrationTile *gmailTile() const { return _gmail; }
    QList<IntegrationTile *> placeholderTiles() const { return _placeholders; }
    ErrorBanner *errorBanner() const { return _errorBanner; }
    QList<EventRow *> eventRows() const { return _eventRows; }
    QList<PrefTile *> remoteFolderRows() const { return _remoteFolderRows; }
    QList<QLabel *> sectionHeadings() const { return _headings; }
    QScrollArea *scrollArea() const { return _scroll; }
    SlackTile *slackTile() const { return _slackTile; }
    NotionTile *notionTile() const { return _notionTile; }
    CloudSyncTile *cloudSyncTile() const { return _cloudSyncTile; }
    // How many times a snapshot actually changed the panel.
    int appliedCount() const { return _appliedCount; }

    void _showSignInGuide();
    void _showTaskSharingDialog();
    static QString _calendarTzLabel(const ZarvoProvider &provider);
    void _showCalendarTzPicker();
    void _showUsageGuide(bool korean);

    // The agent rows, the data rows, About and developer mode: each flow
    // asks, calls the owning setter and reports with a notice while the
    // panel is still shown.
    QCoro::Task<> _toggleChromeLogin();
    QCoro::Task<> _openChromeForZarvo();
    QCoro::Task<> _runAutoScanNow();
    QCoro::Task<> _toggleMovra();
    QCoro::Task<> _editMovraEndpoint();
    // The web origins whose pages may use the loopback API.
    QCoro::Task<> _editLocalApiOrigins();
    void _showSavedFiles();
    void _showCredentialsVault();
    void _onAboutTileTap();
    QCoro::Task<> _showDeveloperPasswordDialog();
    int aboutTapCount() const { return _aboutTapCount; }
    ClipboardWatchTile *clipboardWatchTile() const { return _clipboardWatch; }
    AboutTile *aboutTile() const { return _about; }
    DeveloperModeBar *developerModeBar() const { return _devBar; }
    // The usage row's value: "$1.25 / $5", " · idle" while asleep.
    static QString movraUsage(const MovraStatus &status, const S &s = S{});
    // The notice after "Open Chrome for Zarvo" by its result.
    static QString openChromeNotice(const QString &result, bool korean);
    // Notices of these flows (tests read the last one).
    QString lastNotice() const { return _lastNotice; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildBody();
    QWidget *addSection(int number, const QString &heading = {});
    QLabel *heading(int number) const;
    PrefTile *addPref(QWidget *section, const QString &name, int icon, std::function<void()> tap);
    ActionTile *addAction(QWidget *section, const QString &name, int icon, std::function<void()> tap);
    QWidget *addPlaceholder(QWidget *section, const QString &objectName, const QString &text);
    void applyTheme(bool dark);

    ZarvoProvider &_provider;
    std::optional<SettingsSnapshot> _shown;
    int _appliedCount = 0;
    QLabel *_title = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QHash<int, QWidget *> _sections;
    QHash<int, QLabel *> _sectionHeadings;
    QList<QLabel *> _headings;
    QHash<QString, PrefTile *> _prefs;
    QHash<QString, ActionTile *> _actions;
    AccountCard *_account = nullptr;
    TaskSharingCard *_sharing = nullptr;
    IntegrationTile *_googleCalendar = nullptr;
    IntegrationTile *_gmail = nullptr;
    ErrorBanner *_errorBanner = nullptr;
    QList<IntegrationTile *> _placeholders;
    QList<EventRow *> _eventRows;
    QWidget *_developerBar = nullptr;
    SlackTile *_slackTile = nullptr;
    NotionTile *_notionTile = nullptr;
    CloudSyncTile *_cloudSyncTile = nullptr;
    QGraphicsOpacityEffect *_fadeEffect = nullptr;
    QVariantAnimation *_animCtrl = nullptr;
    bool _faded = false;

    // The agent rows, the data rows and About (settings_panel_rows.cpp).
    void buildMovraRows(QWidget *section);
    void applyRows(const SettingsSnapshot &s);
    void notice(const QString &text, int ms);
    // An awaited dialog's answer: none when it was cancelled or the panel went.
    QCoro::Task<std::optional<QString>> ask(SettingsPromptDialog *dialog);
    ClipboardWatchTile *_clipboardWatch = nullptr;
    // The allowed remote folders: a heading row, then one row per folder
    // whose tap takes the folder off the list.
    QWidget *_remoteFolderSection = nullptr;
    QList<PrefTile *> _remoteFolderRows;
    void applyRemoteFolders(const QStringList &folders, bool korean);
    AboutTile *_about = nullptr;
    DeveloperModeBar *_devBar = nullptr;
    int _aboutTapCount = 0;
    std::optional<QDateTime> _lastAboutTapAt;
    std::optional<QString> _appVersion;
    QString _lastNotice;
};
