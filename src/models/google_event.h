#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the rest of the system reads of one Google Calendar event.
struct GoogleEvent
{
    QString title;        // the summary, "Untitled" when it has none
    QString description;  // "" when it has none
    std::optional<QDateTime> date; // start as wall clock; local midnight for all-day
    bool isAllDay = false;
    QString googleEventId;
    // The task marker the event carries when Zarvo made it from a task
    // (its private property, else the one in its description); "" otherwise.
    QString taskKey{};

    bool operator==(const GoogleEvent &other) const = default;
};
