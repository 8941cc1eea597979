#pragma once

#include "models/cycle_task.h"
#include "models/task_item.h"
#include "widgets/cycles/cycle_icons.h"
#include "widgets/common/barrier_dialog.h"

#include <QPointer>
#include <QTime>

#include <functional>
#include <optional>

class ZarvoProvider;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimeEdit;
class TapBox;
class ToggleAnimation;

// A small in-window picker for a time of day on the 24-hour clock; Cancel
// (or a press beside it) changes nothing.
class TimePickerDialog : public BarrierDialog
{
    Q_OBJECT
public:
    TimePickerDialog(const QTime &initial, bool korean, bool dark, std::function<void(QTime)> onPicked,
                     QWidget *parent);

    QTimeEdit *timeEdit() const { return _edit; }
    QPushButton *okButton() const { return _ok; }

protected:
    QRect cardRect() const override;

private:
    QTimeEdit *_edit;
    QPushButton *_ok;
};

// What the two add-cycle dialogs share: the name and command fields, the
// action and frequency chips, the frequency details and Save. Nothing is
// stored before Save; Save with a blank name or command does nothing.
class CycleDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kChipAnimMs = 150;
    static const QList<int> kHourChoices;

    CycleFrequency frequency() const { return _frequency; }
    CycleActionType actionType() const { return _actionType; }
    qint64 intervalHours() const { return _intervalHours; }
    qint64 intervalMinutes() const { return _intervalMinutes; }
    QTime timeOfDay() const { return _time; }
    int weekDay() const { return _weekDay; }

    QLineEdit *nameField() const { return _nameCtrl; }
    QPlainTextEdit *promptField() const { return _promptCtrl; }
    QComboBox *hourBox() const { return _hourBox; }
    // The add dialog's minute field; null in the from-task dialog.
    QLineEdit *minuteField() const { return _minuteField; }
    TapBox *frequencyChip(CycleFrequency frequency) const;
    TapBox *actionChip(CycleActionType type) const;
    TapBox *weekdayChip(int weekDay) const;
    // The time pill of the shown frequency row.
    TapBox *timePill() const;
    QPushButton *saveButton() const { return _saveButton; }
    QPushButton *cancelButton() const { return _cancelButton; }
    TimePickerDialog *timePicker() const { return _picker; }
    QWidget *detailsRow() const;
    QString titleText() const;

    void selectFrequency(CycleFrequency frequency);
    void selectActionType(CycleActionType type);
    void selectWeekDay(int weekDay);
    void openTimePicker();
    void setTimeOfDay(const QTime &time);
    // The cycle Save would hand over now (none while a text is blank).
    std::optional<CycleTask> buildCycle() const;
    void save();

protected:
    struct Texts
    {
        QString title, subtitle, nameHint, promptHint, saveLabel;
    };
    CycleDialog(ZarvoProvider &provider, bool withCustom, const Texts &texts, QWidget *parent);
    virtual void submit(const CycleTask &cycle) = 0;
    QRect cardRect() const override;
    int maxHeight() const { return _withCustom ? 560 : 520; }
    QString tx(const char *context, const char *source) const;
    bool korean() const;
    bool dark() const;

    ZarvoProvider &_provider;
    QLineEdit *_nameCtrl = nullptr;
    QPlainTextEdit *_promptCtrl = nullptr;

private:
    QWidget *buildActionChips();
    QWidget *buildFrequencyChips();
    QWidget *buildDetails();
    // A line of chips or of the frequency's details, and a text in it.
    static QHBoxLayout *detailLine(QWidget *row);
    QLabel *detailText(const QString &text, QWidget *parent) const;
    QWidget *hourRow();
    QWidget *dailyRow();
    QWidget *weeklyRow();
    QWidget *customRow();
    TapBox *makeTimePill(QWidget *parent);
    TapBox *makeChip(const QString &label, std::optional<CycleIcons::Any> icon, QColor color, std::function<bool()> selected,
                     std::function<void()> onTap, QWidget *parent);
    void refreshChips();
    void fitPromptHeight();

    bool _withCustom;
    CycleFrequency _frequency = CycleFrequency::daily;
    CycleActionType _actionType = CycleActionType::browserAgent;
    qint64 _intervalHours = 6;
    qint64 _intervalMinutes = 30;
    QTime _time{9, 0};
    int _weekDay = 1;

    QScrollArea *_scroll = nullptr;
    QStackedWidget *_details = nullptr;
    QComboBox *_hourBox = nullptr;
    QLineEdit *_minuteField = nullptr;
    QList<TapBox *> _frequencyChips;
    QList<TapBox *> _actionChips;
    QList<TapBox *> _weekdayChips;
    QList<TapBox *> _timePills;
    QList<QPair<TapBox *, ToggleAnimation *>> _chipAnims;
    QList<std::function<bool()>> _chipSelected;
    QPushButton *_saveButton = nullptr;
    QPushButton *_cancelButton = nullptr;
    QPointer<TimePickerDialog> _picker;
};

// The cycle panel's dialog: starts empty, offers a custom interval in
// minutes and hands the cycle to addCycleTask.
class AddCycleDialog : public CycleDialog
{
    Q_OBJECT
public:
    AddCycleDialog(ZarvoProvider &provider, QWidget *parent);
    static AddCycleDialog *openFor(ZarvoProvider &provider, QWidget *parent);

protected:
    void submit(const CycleTask &cycle) override;
};

// The task detail dialog's "Set Cycle": starts from the task's text and
// hands the cycle to addCycleFromTask, which opens the board's cycle view.
class CycleFromTaskDialog : public CycleDialog
{
    Q_OBJECT
public:
    CycleFromTaskDialog(ZarvoProvider &provider, const TaskItem &task, QWidget *parent);
    static CycleFromTaskDialog *openFor(ZarvoProvider &provider, QWidget *parent, const TaskItem &task);

protected:
    void submit(const CycleTask &cycle) override;
};
