#pragma once

#include "models/task_item.h"
#include "widgets/common/barrier_dialog.h"
#include "widgets/common/discard_question.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class Spinner;
class TapBox;

// The settings of one task, opened from its card: text, details, link,
// priority, category and deadline are edited here and written back by Save;
// the task can be sent to another user, its link analysed, its enrichment
// asked for and its subtasks ticked. It shows the task as it was when it
// opened, apart from the subtasks' ticks and the link-analysis flag, which
// follow the state.
class TaskDetailDialog : public BarrierDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMaxHeight = 620;
    static constexpr int kNarrowWindow = 600;
    static constexpr int kImageHeight = 180;

    TaskDetailDialog(ZarvoProvider &provider, const TaskItem &task, QWidget *parent = nullptr);
    ~TaskDetailDialog() override;

    static TaskDetailDialog *openFor(ZarvoProvider &provider, QWidget *parent, const TaskItem &task);

    // Cells of the month view that starts on Monday: leading blanks, then days.
    static int leadingBlanks(const QDate &firstOfMonth) { return firstOfMonth.dayOfWeek() - 1; }
    static QString monthTitle(const QDate &month);

    const TaskItem &task() const { return _task; }
    QPlainTextEdit *textField() const { return _textCtrl; }
    QPlainTextEdit *detailsField() const { return _detailsCtrl; }
    QLineEdit *urlField() const { return _urlCtrl; }
    QLineEdit *sendField() const { return _sendToCtrl; }
    QPushButton *sendButton() const { return _sendButton; }
    QPushButton *analyzeButton() const { return _analyzeButton; }
    QPushButton *saveButton() const { return _saveButton; }
    QPushButton *cancelButton() const { return _cancelButton; }
    QPushButton *cycleButton() const { return _cycleButton; }
    QPushButton *enrichButton() const { return _enrichButton; }
    QPushButton *dateChip() const { return _dateChip; }
    QPushButton *priorityChip(TaskPriority p) const { return _priorityChips.value(int(p)); }
    QPushButton *categoryChip(TaskCategory c) const { return _categoryChips.value(int(c)); }
    QWidget *calendar() const { return _calendar; }
    QDate calendarMonth() const { return _calMonth; }
    QDateTime selectedDate() const { return _selectedDate; }
    bool calendarOpen() const { return _calendarOpen; }
    std::optional<QString> sendResult() const { return _sendResult; }
    std::optional<QString> urlSummary() const { return _urlSummary; }
    QList<TapBox *> subtaskBoxes() const { return _subtaskBoxes; }
    void stepMonth(int delta);
    void pickDay(int day);

    // Whether the text fields differ from what the dialog opened with.
    bool hasTypedEdits() const;
    // The question asked before typed edits would be lost, while it shows.
    DiscardQuestion *discardQuestion() const { return _question; }

public Q_SLOTS:
    void reject() override;

protected:
    QRect cardRect() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString tx(const char *context, const char *source) const;
    bool dark() const;
    QColor accent() const;
    QWidget *_header();
    QWidget *_imageSection();
    QWidget *_textField();
    QWidget *_detailsField();
    QWidget *_sendSection();
    QWidget *_prioritySelector();
    QWidget *_categorySelector();
    QWidget *_dateSection();
    QWidget *_miniCalendar();
    QWidget *_urlSection();
    QWidget *_urlInfoDisplay();
    QWidget *_urlResultDisplay();
    QWidget *_enrichmentSection();
    QWidget *_footer();
    QLabel *sectionLabel(const QString &text);
    QPushButton *selectChip(const QString &text, const QColor &color);
    void styleSelectChip(QPushButton *chip, const QColor &color, bool selected);
    void refreshChips();
    void refreshDate();
    void rebuildCalendar();
    void refreshLive();
    void _save();
    QCoro::Task<> _analyzeUrl();
    QCoro::Task<> _sendTask();
    void _openCycleSetup();
    void _openFullscreenImage();

    ZarvoProvider &_provider;
    const TaskItem _task;
    QPlainTextEdit *_textCtrl = nullptr;
    QPlainTextEdit *_detailsCtrl = nullptr;
    QLineEdit *_urlCtrl = nullptr;
    QLineEdit *_sendToCtrl = nullptr;
    QDateTime _selectedDate;
    QDate _calMonth;
    TaskPriority _priority;
    TaskCategory _category;
    bool _calendarOpen = false;
    std::optional<QString> _urlSummary;
    std::optional<QString> _sendResult;

    QScrollArea *_scroll = nullptr;
    QWidget *_priorityBar = nullptr;
    QHash<int, QPushButton *> _priorityChips;
    QHash<int, QPushButton *> _categoryChips;
    QPushButton *_dateChip = nullptr;
    QWidget *_calendar = nullptr;
    QLabel *_calendarTitle = nullptr;
    QGridLayout *_calendarGrid = nullptr;
    QPushButton *_sendButton = nullptr;
    QLabel *_sendResultLabel = nullptr;
    QPushButton *_analyzeButton = nullptr;
    Spinner *_analyzeSpinner = nullptr;
    QWidget *_urlResult = nullptr;
    QLabel *_urlResultText = nullptr;
    QList<TapBox *> _subtaskBoxes;
    QList<QLabel *> _subtaskTitles;
    QPushButton *_enrichButton = nullptr;
    QPushButton *_saveButton = nullptr;
    QPushButton *_cancelButton = nullptr;
    QPushButton *_cycleButton = nullptr;
    QPointer<DiscardQuestion> _question;
    bool _discardAgreed = false;
};
