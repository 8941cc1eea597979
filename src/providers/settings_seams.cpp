#include "providers/settings_seams.h"

#include "providers/briefing_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"

namespace SettingsSeams {
namespace {

bool readBool(const ZarvoProvider &p, const char *key, bool fallback)
{
    return p.storage().prefs().getBool(QLatin1String(key)).value_or(fallback);
}

void storeBool(ZarvoProvider &p, const char *key, bool value)
{
    p.storage().prefs().setBool(QLatin1String(key), value);
    p.notifyListeners();
}

} // namespace

// The briefing rows call the briefing controller's own setters.
bool briefingEnabled(const ZarvoProvider &p) { return p.briefing().briefingEnabled(); }
void toggleBriefingEnabled(ZarvoProvider &p) { p.briefing().toggleBriefingEnabled(); }
bool voiceBriefing(const ZarvoProvider &p) { return p.briefing().voiceBriefing(); }
void toggleVoiceBriefing(ZarvoProvider &p) { p.briefing().toggleVoiceBriefing(); }
void retriggerMorningBriefing(ZarvoProvider &p) { p.briefing().retriggerMorningBriefing(); }

// The proactive owner starts and stops its scan timer here and moves the bubble.
bool proactiveEnabled(const ZarvoProvider &p) { return readBool(p, "zarvo_proactive_enabled", true); }
void setProactiveEnabled(ZarvoProvider &p, bool enabled) { storeBool(p, "zarvo_proactive_enabled", enabled); }

QString proactiveDock(const ZarvoProvider &p)
{
    return p.storage().prefs().getString(QStringLiteral("zarvo_proactive_dock")).value_or(QStringLiteral("left"));
}

void setProactiveDock(ZarvoProvider &p, const QString &mode)
{
    p.storage().prefs().setString(QStringLiteral("zarvo_proactive_dock"), mode);
    p.notifyListeners();
}

// The wake owner starts or stops the listener after storing the switch.
bool wakeEnabled(const ZarvoProvider &p) { return readBool(p, "zarvo_hey_zarvo_wake", true); }
void toggleHeyZarvoWakeEnabled(ZarvoProvider &p) { storeBool(p, "zarvo_hey_zarvo_wake", !wakeEnabled(p)); }

// The task exchange owner answers with its loaded profile, its inbox and
// its back-end save; until then nothing is loaded and nothing can be saved.
std::optional<ExchangeProfile> taskExchangeProfile(const ZarvoProvider &) { return std::nullopt; }
int incomingExchangeTaskCount(const ZarvoProvider &) { return 0; }

QCoro::Task<bool> updateTaskExchangeProfile(ZarvoProvider &p, QString, QString)
{
    p.seam("Task exchange profile");
    co_return false;
}

bool useChromeLogin(const ZarvoProvider &p) { return readBool(p, "zarvo_use_chrome_login", false); }

} // namespace SettingsSeams
