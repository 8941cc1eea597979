#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The day at a glance for a home-screen widget: rebuilt from the state on
// every data change, never stored by the app.
struct HomeWidgetSummary
{
    struct Item
    {
        QString title;
        QString badge;    // D-day text, else the Korean word of the priority
        QString priority; // "urgent", "deadline", ...
        bool operator==(const Item &) const = default;
    };
    struct Event
    {
        QString title;
        QString source; // "zarvo" (local calendar) or "google"
        bool operator==(const Event &) const = default;
    };

    QString updatedAt;  // local date-time, ISO-8601
    QString locale;     // "ko" or "en"
    QString todayLabel; // "5월 5일" / "May 5"
    int urgentCount = 0;
    int todayCount = 0;
    int eventCount = 0;
    QList<Item> urgentItems; // at most 3
    QList<Item> todayItems;  // at most 3
    QList<Event> events;     // at most 3

    // A JSON object with the keys in the order above, which a widget host
    // may rely on.
    QByteArray toJson() const;
};
