#pragma once

#include "l10n/strings.h"
#include "widgets/common/barrier_dialog.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QButtonGroup;
class QRadioButton;

// One zone the user can pick for the calendar.
struct CalendarTzRow
{
    const char *id;
    const char *label; // English; the Korean comes from the translations
};

// The fourteen zones of the picker, in the order shown.
const QList<CalendarTzRow> &calendarTimeZones();
// The label of a zone id in the app's language; an id not in the table
// shows as it is.
QString calendarTzLabel(const QString &zoneId, bool korean);

// Picks the calendar's zone: one radio row per zone, the current one
// selected (none when the current id is not in the table). Choosing a row
// closes the dialog with its id; "Close" closes it without a choice.
class CalendarTzPickerDialog : public BarrierDialog
{
    Q_OBJECT
public:
    CalendarTzPickerDialog(const QString &current, bool korean, bool dark, QWidget *parent = nullptr);

    std::optional<QString> chosen() const { return _chosen; }
    QList<QRadioButton *> rows() const { return _rows; }
    QRadioButton *row(const QString &zoneId) const;
    void choose(const QString &zoneId);

protected:
    QRect cardRect() const override;
    // Keys go to the list from the start: arrows move, Escape closes.
    void showEvent(QShowEvent *event) override;

private:
    QList<QRadioButton *> _rows;
    std::optional<QString> _chosen;
};
