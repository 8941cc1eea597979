#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class ZarvoProvider;

// When the spotlight guide shows, and the registry of the screen parts its
// steps point at. A view marks a part by attaching it under a target name
// (or by carrying the dynamic property "onboardingKey" with that name); the
// guide looks the same name up.
class OnboardingController : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kReturningAfterMs = 604'800'000; // seven days

    // The provider's one guide controller, made on first use as its child.
    static OnboardingController &of(ZarvoProvider &provider);

    bool onboardingActive() const { return _onboardingActive; }
    bool _checked() const { return _onboardingChecked; }

    // The registry entry of a target name, made on first use; the object it
    // holds is whatever view attached itself last under that name.
    QPointer<QObject> &onboardingKey(const QString &name);

    // The automatic check after the home screen's first frame: once per run,
    // for a new user or one back after seven days or more.
    void maybeStartOnboarding();
    // "Replay guide": closes the settings panel and shows the guide.
    void startOnboarding();
    // Skip, or the last step's button: hides the guide and remembers it as done.
    void finishOnboarding();

private:
    explicit OnboardingController(ZarvoProvider &provider);

    ZarvoProvider &_provider;
    bool _onboardingActive = false;
    bool _onboardingChecked = false;
    QHash<QString, QPointer<QObject>> _onboardingKeys;
};
