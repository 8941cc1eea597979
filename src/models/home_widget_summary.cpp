/*
 * Builds the widget's JSON text by hand, piece by piece, because a QJsonObject would sort the keys
 * and lose the declared order. toJson writes the outer object and the event list itself and leaves
 * the two task lists to appendItems. All of them append to one byte array, so the order of the
 * statements is the order of the output.
 */
#include "home_widget_summary.h"

#include "utils/json_text.h"

namespace {

// The key is copied without escaping, so it must be plain text with no quote or backslash.
void appendKey(QByteArray &out, const char *key)
{
    out.append('"').append(key).append("\":");
}

void appendItems(QByteArray &out, const QList<HomeWidgetSummary::Item> &items)
{
    out.append('[');
    // The comma goes before each item except the first, so an empty list gives [] and no trailing
    // comma appears.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out.append(',');
        out.append('{');
        appendKey(out, "title");
        JsonText::appendString(out, items[i].title);
        out.append(',');
        appendKey(out, "badge");
        JsonText::appendString(out, items[i].badge);
        out.append(',');
        appendKey(out, "priority");
        JsonText::appendString(out, items[i].priority);
        out.append('}');
    }
    out.append(']');
}

} // namespace

QByteArray HomeWidgetSummary::toJson() const
{
    QByteArray out;
    out.append('{');
    appendKey(out, "updatedAt");
    JsonText::appendString(out, updatedAt);
    out.append(',');
    appendKey(out, "locale");
    JsonText::appendString(out, locale);
    out.append(',');
    appendKey(out, "todayLabel");
    JsonText::appendString(out, todayLabel);
    out.append(',');
    appendKey(out, "urgentCount");
    // Counts are bare JSON numbers, without quotes.
    out.append(QByteArray::number(urgentCount)).append(',');
    appendKey(out, "todayCount");
    out.append(QByteArray::number(todayCount)).append(',');
    appendKey(out, "eventCount");
    out.append(QByteArray::number(eventCount)).append(',');
    appendKey(out, "urgentItems");
    appendItems(out, urgentItems);
    out.append(',');
    appendKey(out, "todayItems");
    appendItems(out, todayItems);
    out.append(',');
    appendKey(out, "events");
    out.append('[');
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i)
            out.append(',');
        out.append('{');
        appendKey(out, "title");
        JsonText::appendString(out, events[i].title);
        out.append(',');
        appendKey(out, "source");
        JsonText::appendString(out, events[i].source);
        out.append('}');
    }
    // Closes the event list and the outer object together.
    out.append("]}");
    return out;
}
