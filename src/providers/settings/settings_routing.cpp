/*
 * Forwards the settings panel's reads and writes to the controllers that own the settings, each
 * reached through the provider passed in. No state is kept here, so a getter returns whatever its
 * owner holds at that moment, and storing and notifying are left to the owner. The exchange
 * profile is the one value reshaped on the way, from loose JSON into two optional strings. The
 * provider is taken by reference, so it must outlive a task that is still waiting.
 */
#include "providers/settings/settings_routing.h"

#include "providers/briefing/briefing_controller.h"
#include "providers/browser/browser_local_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "providers/remote/remote_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

namespace SettingsRouting {
// The briefing rows call the briefing controller's own setters.
bool briefingEnabled(const ZarvoProvider &p) { return p.briefing().briefingEnabled(); }
void toggleBriefingEnabled(ZarvoProvider &p) { p.briefing().toggleBriefingEnabled(); }
bool voiceBriefing(const ZarvoProvider &p) { return p.briefing().voiceBriefing(); }
void toggleVoiceBriefing(ZarvoProvider &p) { p.briefing().toggleVoiceBriefing(); }
void retriggerMorningBriefing(ZarvoProvider &p) { p.briefing().retriggerMorningBriefing(); }

bool proactiveEnabled(const ZarvoProvider &p) { return p.proactive().proactiveEnabled(); }
void setProactiveEnabled(ZarvoProvider &p, bool enabled) { p.proactive().setProactiveEnabled(enabled); }
QString proactiveDock(const ZarvoProvider &p) { return p.proactive().proactiveDock(); }
void setProactiveDock(ZarvoProvider &p, const QString &mode) { p.proactive().setProactiveDock(mode); }

// The wake switch lives on the state; its toggle stores it and starts or
// stops the listener.
bool wakeEnabled(const ZarvoProvider &p) { return p.wakeEnabled(); }
void toggleHeyZarvoWakeEnabled(ZarvoProvider &p) { p.voiceMode().toggleHeyZarvoWakeEnabled(); }

// The task exchange: the loaded profile, the inbox and the back-end save.
std::optional<ExchangeProfile> taskExchangeProfile(const ZarvoProvider &p)
{
    const std::optional<QJsonObject> profile = p.remote().taskExchangeProfile();
    if (!profile)
        return std::nullopt;
    // A field that is missing, null or not a string comes back unset, while an empty string stays
    // a set, empty value. For example {"name": "Bob", "nickname": 7} gives the name "Bob" and no
    // nickname, which still differs from the unset result for a profile that is not loaded.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QJsonValue v = profile->value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    return ExchangeProfile{text("name"), text("nickname")};
}

int incomingExchangeTaskCount(const ZarvoProvider &p) { return int(p.remote().incomingExchangeTasks().size()); }

QCoro::Task<bool> updateTaskExchangeProfile(ZarvoProvider &p, QString name, QString nickname)
{
    // Both strings are held by value in this coroutine, so the caller's own copies may be gone
    // before the back end answers.
    co_return co_await p.remote().updateTaskExchangeProfile(std::move(name), std::move(nickname));
}

bool useChromeLogin(const ZarvoProvider &p) { return p.browserLocal().useChromeLogin(); }

QCoro::Task<> setUseChromeLogin(ZarvoProvider &p, bool value, bool refresh)
{
    // There is no waiting here: the setter has run by the time the call returns its task.
    p.browserLocal().setUseChromeLogin(value, refresh);
    co_return;
}

QCoro::Task<QString> openChromeForZarvo(ZarvoProvider &p)
{
    co_return co_await p.browserLocal().openChromeForZarvo();
}

} // namespace SettingsRouting
