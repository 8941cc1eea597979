/*
 * Decides when the guide is shown and keeps the named objects it points at. The automatic check
 * runs once per controller and compares stored preferences with the clock; starting and finishing
 * by hand change the same active flag, and each change is announced through the provider.
 */
#include "providers/onboarding/onboarding_controller.h"

#include "providers/home/home_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/clock.h"

namespace {
const QString kDoneKey = QStringLiteral("zarvo_onboarding_done");
const QString kLastOpenKey = QStringLiteral("zarvo_last_open_ms");
} // namespace

OnboardingController::OnboardingController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

OnboardingController &OnboardingController::of(ZarvoProvider &provider)
{
    // Found again on later calls because the constructor makes the provider its parent.
    auto *found = provider.findChild<OnboardingController *>(QString(), Qt::FindDirectChildrenOnly);
    return found ? *found : *new OnboardingController(provider);
}

QPointer<QObject> &OnboardingController::onboardingKey(const QString &name)
{
    // Inserts an empty pointer for an unknown name. Use the reference at once, as a later
    // insertion may move the entries.
    return _onboardingKeys[name];
}

void OnboardingController::maybeStartOnboarding()
{
    if (_onboardingChecked)
        return;
    _onboardingChecked = true;
    PreferenceStore &prefs = _provider.storage().prefs();
    const bool done = prefs.getBool(kDoneKey).value_or(false);
    const std::optional<qint64> lastOpen = prefs.getInt(kLastOpenKey);
    const qint64 now = Clock::nowMs();
    // Overrides the done mark: eight days away shows the guide again, six do not.
    const bool returning = lastOpen && now - *lastOpen >= kReturningAfterMs;
    prefs.setInt(kLastOpenKey, now);
    _onboardingActive = !done || returning;
    // Either way: the layers that wait for this decision (the briefing, a
    // queued quick add) may come now.
    _provider.notifyListeners();
}

void OnboardingController::startOnboarding()
{
    _provider.home().setShowSettings(false);
    _onboardingActive = true;
    _provider.notifyListeners();
}

void OnboardingController::finishOnboarding()
{
    _onboardingActive = false;
    _provider.storage().prefs().setBool(kDoneKey, true);
    _provider.notifyListeners();
}
