/*
 * Condenses the day's tasks and events into a small summary for the widget bridge, and brings what
 * the widget collected back into the app. Building a summary reads the memo and calendar
 * controllers, filters by pointer and copies just the items to be listed. At start-up the pending
 * lines are handed to the memo first, then the launch mode is passed on, and the summary is built
 * last. The controller may be destroyed while a coroutine is suspended, so a guarded pointer is
 * checked before members are used again.
 */
#include "providers/home/home_widget_controller.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/memo/memo_controller.h"
#include "models/model_json.h"
#include "platform/home_widget_service.h"
#include "services/ai/model_text.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "providers/zarvo_provider.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

// Limits the listed items, not the counts: five urgent tasks give urgentCount 5 and three
// urgentItems.
constexpr qsizetype kListedItems = 3;

// The widget's short priority words (its layout is made for them), in the
// user's language.
QString badgeWord(TaskPriority priority, const S &s)
{
    switch (priority) {
    case TaskPriority::urgent:
        return s.tx("HomeWidgetController", "Urgent");
    case TaskPriority::deadline:
        return s.tx("HomeWidgetController", "Due soon");
    case TaskPriority::today:
        return s.tx("HomeWidgetController", "Today");
    case TaskPriority::scheduled:
        return s.tx("HomeWidgetController", "Scheduled");
    case TaskPriority::someday:
        return s.tx("HomeWidgetController", "Someday");
    case TaskPriority::unclear:
        break;
    }
    return s.tx("HomeWidgetController", "Needs review");
}

HomeWidgetSummary::Item itemOf(const TaskItem &task, const S &s)
{
    // Without a D-day the badge is the priority word.
    return {task.cleanDisplayText(), task.dDayText().value_or(badgeWord(task.priority, s)),
            taskPriorityName(task.priority)};
}

QString todayLabel(const QDate &today, const S &s)
{
    // The pattern is the language's own; the month name comes from the
    // language's locale, never the machine's.
    const QLocale locale(s.isKo() ? QLocale::Korean : QLocale::English);
    // With the English pattern "MMM d", the fifth of March reads "Mar 5".
    return locale.toString(today, s.tx("HomeWidgetController", "MMM d", "date pattern of the widget's day"));
}

} // namespace

HomeWidgetController::HomeWidgetController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _homeWidget(HomeWidgetService::create())
{
}

// Defined here because the header only forward-declares HomeWidgetService, and destroying the
// unique_ptr needs the complete type.
HomeWidgetController::~HomeWidgetController() = default;

// The previous bridge is destroyed by the assignment, so references obtained from homeWidget()
// before it become invalid. The new one must not be null, since its methods are called without a
// check.
void HomeWidgetController::setHomeWidgetForTests(std::unique_ptr<HomeWidgetService> bridge)
{
    _homeWidget = std::move(bridge);
}

HomeWidgetSummary HomeWidgetController::_buildHomeWidgetSummary() const
{
    // One clock reading serves the whole summary; separate readings around midnight could pair one
    // day's label with another day's tasks.
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    const QDateTime todayStart = today.startOfDay();

    // Only the counts and the first few items are shown: a long page's list
    // is neither copied nor sorted whole (at every change of the tasks).
    QList<const TaskItem *> todayTasks;
    // Both lists hold addresses, not copies, so the tasks must stay in place until itemOf() has
    // read them below.
    QList<const TaskItem *> urgentTasks;
    for (const TaskItem &t : _provider.memo().rawTasks()) {
        if (t.isCompleted)
            continue;
        // The deadline is compared as a local day: 23:00 UTC is 08:00 on the following day at
        // UTC+9. A task can enter both lists, for example an urgent one due today.
        if (t.priority == TaskPriority::today || (t.deadline && t.deadline->toLocalTime().date() == today))
            todayTasks.append(&t);
        if (t.priority == TaskPriority::urgent || t.priority == TaskPriority::deadline)
            urgentTasks.append(&t);
    }
    // Stable: among equals the list's own order, as a stable sort keeps it.
    const auto before = [&urgentTasks](const TaskItem *a, const TaskItem *b) {
        // The smaller enum value comes first, so reordering TaskPriority would reorder the
        // widget's list.
        if (a->priority != b->priority)
            return int(a->priority) < int(b->priority);
        if (a->deadline && b->deadline) {
            if (*a->deadline != *b->deadline)
                return *a->deadline < *b->deadline;
        } else if (a->deadline.has_value() != b->deadline.has_value()) {
            // Within one priority, a task with a deadline goes before one without.
            return a->deadline.has_value();
        }
        // partial_sort itself promises no order among equals. The tasks lie next to each other in
        // the list's storage, so the lower address is the earlier task.
        return a < b;
    };
    // Keeps the middle iterator within the list: with two urgent tasks both are sorted, with ten
    // the first three. Whatever follows that point is in no particular order.
    const qsizetype listedUrgent = std::min(kListedItems, urgentTasks.size());
    std::partial_sort(urgentTasks.begin(), urgentTasks.begin() + listedUrgent, urgentTasks.end(), before);

    QList<HomeWidgetSummary::Event> events;
    for (const CalendarEvent &e : _provider.calendar().getEventsForDate(todayStart))
        events.append({e.taskDisplayText, QStringLiteral("zarvo")});
    // Google events follow the app's own and the two are not merged by time, so three own events
    // fill the listed places while Google's still count.
    for (const GoogleEvent &e : _provider.calendar().getGoogleEventsForDate(todayStart))
        events.append({e.title, QStringLiteral("google")});
    // Done before counting, so eventCount leaves out events with a blank title.
    events.removeIf([](const HomeWidgetSummary::Event &e) { return e.title.trimmed().isEmpty(); });

    HomeWidgetSummary summary;
    summary.updatedAt = ModelJson::writeDateTime(now.toLocalTime());
    summary.locale = _provider.s().isKo() ? QStringLiteral("ko") : QStringLiteral("en");
    summary.todayLabel = todayLabel(today, _provider.s());
    summary.urgentCount = int(urgentTasks.size());
    summary.todayCount = int(todayTasks.size());
    summary.eventCount = int(events.size());
    for (const TaskItem *t : urgentTasks.first(listedUrgent))
        summary.urgentItems.append(itemOf(*t, _provider.s()));
    // Today's tasks are not sorted; the first three in list order are shown.
    for (const TaskItem *t : todayTasks.first(std::min(kListedItems, todayTasks.size())))
        summary.todayItems.append(itemOf(*t, _provider.s()));
    summary.events = events.first(std::min(kListedItems, events.size()));
    return summary;
}

void HomeWidgetController::_updateHomeWidgetSummary()
{
    // Without a widget host the work of building a summary is skipped.
    if (!_homeWidget->hasHost())
        return;
    // A refresh rides on a data change; its failure must not undo that change.
    try {
        _homeWidget->updateSummary(_buildHomeWidgetSummary());
    } catch (const std::exception &e) {
        zlog("HomeWidget", QStringLiteral("Summary update failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> HomeWidgetController::_consumeHomeWidgetQuickAdds()
{
    QPointer<HomeWidgetController> self(this);
    const QStringList lines = _homeWidget->consumePendingQuickAdds();
    for (const QString &line : lines) {
        // Awaiting one line before starting the next keeps the order in which the bridge returned
        // them.
        co_await _provider.memo()._appendWidgetMemoLine(line);
        if (!self)
            co_return;
    }
}

QCoro::Task<> HomeWidgetController::_consumeHomeWidgetInitialQuickAddMode()
{
    const std::optional<QString> mode = _homeWidget->consumeInitialQuickAddMode();
    // A mode other than these two is dropped without a request to the home screen.
    if (mode && (*mode == QLatin1String("free") || *mode == QLatin1String("structured")))
        _provider.requestQuickAdd(*mode);
    co_return;
}

QCoro::Task<> HomeWidgetController::_bootstrapHomeWidget()
{
    QPointer<HomeWidgetController> self(this);
    co_await _consumeHomeWidgetQuickAdds();
    // The awaited coroutine also ends quietly when the controller is gone, so its return does not
    // prove that this object still exists.
    if (!self)
        co_return;
    co_await _consumeHomeWidgetInitialQuickAddMode();
    if (!self)
        co_return;
    _updateHomeWidgetSummary();
}
