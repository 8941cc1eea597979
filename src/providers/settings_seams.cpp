#include "providers/settings_seams.h"

#include "providers/voice_mode_controller.h"
#include "providers/proactive_controller.h"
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

bool proactiveEnabled(const ZarvoProvider &p) { return p.proactive().proactiveEnabled(); }
void setProactiveEnabled(ZarvoProvider &p, bool enabled) { p.proactive().setProactiveEnabled(enabled); }
QString proactiveDock(const ZarvoProvider &p) { return p.proactive().proactiveDock(); }
void setProactiveDock(ZarvoProvider &p, const QString &mode) { p.proactive().setProactiveDock(mode); }

// The wake switch lives on the state; its toggle stores it and starts or
// stops the listener.
bool wakeEnabled(const ZarvoProvider &p) { return p.wakeEnabled(); }
void toggleHeyZarvoWakeEnabled(ZarvoProvider &p) { p.voiceMode().toggleHeyZarvoWakeEnabled(); }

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

QCoro::Task<> setUseChromeLogin(ZarvoProvider &p, bool value, bool refresh)
{
    if (value && refresh)
        p.seam("Chrome login refresh request");
    storeBool(p, "zarvo_use_chrome_login", value);
    co_return;
}

QCoro::Task<QString> openChromeForZarvo(ZarvoProvider &p)
{
    p.seam("Open Chrome for Zarvo");
    co_return QStringLiteral("error:not available in this build");
}

} // namespace SettingsSeams
