#pragma once

#include "l10n/strings.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class PreferenceStore;
class DataProtection;

// Typed access to the settings that the state core and several subsystems
// keep in the preference store. Other subsystems reach the same store for
// their own keys through prefs().
class StorageService
{
public:
    StorageService();
    ~StorageService();

    // Attaches the store (and readies the protection of stored secrets).
    // Called once, before anything else; a second call is refused.
    QCoro::Task<bool> init();
    // For tests and tools that manage the store themselves.
    bool initWith(std::unique_ptr<PreferenceStore> store, DataProtection *protection);
    bool isAttached() const { return _prefs != nullptr; }

    PreferenceStore &prefs() const;
    // The protection of stored secrets given at attach time (may be null).
    DataProtection *protection() const { return _protection; }

    bool isFirstLaunch() const;
    void markFirstLaunchDone();

    AppLocale loadLocale() const;
    void saveLocale(AppLocale locale);

    bool loadThemeDark() const;
    void saveThemeDark(bool value);
    bool loadDeveloperMode() const;
    void saveDeveloperMode(bool value);
    bool loadBriefingEnabled() const;
    void saveBriefingEnabled(bool value);
    bool loadVoiceBriefing() const;
    void saveVoiceBriefing(bool value);
    bool loadHeyZarvoWakeEnabled() const;
    void saveHeyZarvoWakeEnabled(bool value);
    bool loadRemoteReceiveEnabled() const;
    bool loadClipboardWatchEnabled() const;
    void saveClipboardWatchEnabled(bool value);

    std::optional<QString> loadNotionToken() const;
    // Seals the token before it is written. Returns false (and writes
    // nothing) when the token cannot be sealed: a credential never lands on
    // disk in the clear.
    bool saveNotionToken(const std::optional<QString> &token);

    // A secret kept sealed under a global key. A value written in the clear
    // by an earlier installation is read as it is and sealed on the next
    // save. Saving an empty text removes the key; saving returns false (and
    // writes nothing) when the text cannot be sealed.
    std::optional<QString> loadSealedText(const QString &key) const;
    bool saveSealedText(const QString &key, const QString &text);

    std::optional<QDateTime> loadNotionLastCheck() const;
    void saveNotionLastCheck(const std::optional<QDateTime> &when);
    std::optional<QDateTime> loadLastActive() const;
    void saveLastActive();

    std::optional<QString> loadLastBriefingDate() const;
    void saveLastBriefingDate(const QString &date);

    std::optional<QString> loadRemoteDefaultWorkspace() const;
    void saveRemoteDefaultWorkspace(const QString &path);

    QStringList loadDirtyPageIds() const;
    void saveDirtyPageIds(const QStringList &ids);
    QHash<QString, QString> loadSyncedPageBaseline() const;
    void saveSyncedPageBaseline(const QHash<QString, QString> &baseline);

    void saveMemo(const QString &text);

    // Store date-times as extended ISO-8601 local time with milliseconds.
    static QString formatDateTime(const QDateTime &dt);
    static std::optional<QDateTime> parseDateTime(const QString &text);

    static constexpr const char *kSealedPrefix = "zarvo-sealed:";

private:
    bool readBool(const char *key, bool fallback) const;
    void writeBool(const char *key, bool value);
    std::optional<QDateTime> readDateTime(const char *key) const;

    std::unique_ptr<PreferenceStore> _prefs;
    DataProtection *_protection = nullptr;
};

// The keys the core and its neighbours share.
namespace PrefKeys {
inline constexpr const char *locale = "zarvo_locale";
inline constexpr const char *themeDark = "zarvo_theme_dark";
inline constexpr const char *developerMode = "zarvo_developer_mode";
inline constexpr const char *firstLaunchDone = "zarvo_first_launch_done";
inline constexpr const char *lastUser = "zarvo_last_user";
inline constexpr const char *migratedPrefix = "zarvo_migrated_";
inline constexpr const char *lastActive = "zarvo_last_active";
inline constexpr const char *memoText = "zarvo_memo_text";
inline constexpr const char *lastModified = "zarvo_last_modified";
inline constexpr const char *calendarOnRight = "zarvo_calendar_on_right";
inline constexpr const char *dirtyPageIds = "zarvo_dirty_page_ids";
inline constexpr const char *syncedPageBaseline = "zarvo_synced_page_baseline";
inline constexpr const char *lastBriefingDate = "zarvo_last_briefing_date";
inline constexpr const char *briefingEnabled = "zarvo_briefing_enabled";
inline constexpr const char *voiceBriefing = "zarvo_voice_briefing";
inline constexpr const char *heyZarvoWake = "zarvo_hey_zarvo_wake";
inline constexpr const char *notionToken = "zarvo_notion_token";
inline constexpr const char *notionLastCheck = "zarvo_notion_last_check";
inline constexpr const char *remoteDefaultWorkspace = "zarvo_remote_default_workspace";
inline constexpr const char *remoteRecvEnabled = "zarvo_remote_recv_enabled";
inline constexpr const char *clipboardWatchEnabled = "zarvo_clipboard_watch_enabled";
inline constexpr const char *clipboardWatchMigrated = "zarvo_clipboard_watch_migrated_v414";

// Per-account base keys: always passed through the account rule.
inline constexpr const char *pages = "zarvo_pages";
inline constexpr const char *completedRawTexts = "zarvo_completed_raw_texts";
inline constexpr const char *calendarEvents = "zarvo_calendar_events";
inline constexpr const char *cycleTasks = "zarvo_cycle_tasks";
inline constexpr const char *chatTabs = "zarvo_chat_tabs";
inline constexpr const char *recipes = "zarvo_recipes";
} // namespace PrefKeys
