#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;

// The settings rows whose setting belongs to another subsystem (briefings,
// the proactive assistant, the wake phrase, the task exchange profile,
// Chrome logins): the panel reaches each owner only through here.
namespace SettingsRouting {

// Morning briefing (the briefing controller).
bool briefingEnabled(const ZarvoProvider &p);
void toggleBriefingEnabled(ZarvoProvider &p);
bool voiceBriefing(const ZarvoProvider &p);
void toggleVoiceBriefing(ZarvoProvider &p);
void retriggerMorningBriefing(ZarvoProvider &p);

// Proactive assistant.
bool proactiveEnabled(const ZarvoProvider &p);
void setProactiveEnabled(ZarvoProvider &p, bool enabled);
QString proactiveDock(const ZarvoProvider &p);
void setProactiveDock(ZarvoProvider &p, const QString &mode);

// Wake phrase.
bool wakeEnabled(const ZarvoProvider &p);
void toggleHeyZarvoWakeEnabled(ZarvoProvider &p);

// Task exchange profile.
struct ExchangeProfile
{
    std::optional<QString> name;
    std::optional<QString> nickname;
};
std::optional<ExchangeProfile> taskExchangeProfile(const ZarvoProvider &p);
int incomingExchangeTaskCount(const ZarvoProvider &p);
// True when the back end stored the profile.
QCoro::Task<bool> updateTaskExchangeProfile(ZarvoProvider &p, QString name, QString nickname);

// Chrome logins: the browser agent's login reuse.
bool useChromeLogin(const ZarvoProvider &p);
// Stores the switch and notifies; refresh asks the next local browser run to
// reload the Chrome logins (the browser owner consumes it).
QCoro::Task<> setUseChromeLogin(ZarvoProvider &p, bool value, bool refresh);
// "ok", "no-chrome" or "error:" and the error text.
QCoro::Task<QString> openChromeForZarvo(ZarvoProvider &p);

} // namespace SettingsRouting
