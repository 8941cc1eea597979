#pragma once

#include "widgets/common/barrier_dialog.h"

#include <functional>

#include <qcoro/qcorotask.h>

class ZarvoProvider;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Adding one memo line without opening the memo pad. Both dialogs hand the
// line to the current memo page, which the memo engine then analyses like
// any other line. Their texts are Korean in both locales.
namespace QuickAdd {

// The line of the structured dialog: "긴급" when urgent, the trimmed title,
// the trimmed date text when there is one, joined by single blanks; empty
// when the title is blank.
QString structuredLine(const QString &dateText, const QString &title, bool urgent);

// Append the line to the current page (creating "Page 1" when there is no
// page), as a rewrite the editor picks up, with an analysis and the pages
// stored. Blank input adds nothing.
QCoro::Task<> quickAddFreeMemo(ZarvoProvider &provider, const QString &text);
QCoro::Task<> quickAddStructured(ZarvoProvider &provider, const QString &dateText, const QString &title,
                                 bool urgent);

// Opens the structured dialog for "structured" and the free one otherwise,
// modal over parent's window; done runs once when the dialog has closed (a
// press beside it closes it too, adding nothing).
QDialog *open(ZarvoProvider &provider, QWidget *parent, const QString &mode, std::function<void()> done);

} // namespace QuickAdd

// "빠른 메모 추가": one free-text field; Enter adds, Shift+Enter breaks the line.
class FreeQuickAddDialog : public BarrierDialog
{
    Q_OBJECT
public:
    FreeQuickAddDialog(ZarvoProvider &provider, QWidget *parent = nullptr);

    QPlainTextEdit *textField() const { return _text; }
    QPushButton *addButton() const { return _add; }
    QPushButton *cancelButton() const { return _cancel; }
    QCoro::Task<> submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();

    ZarvoProvider &_provider;
    QPlainTextEdit *_text;
    QPushButton *_cancel;
    QPushButton *_add;
    bool _submitting = false;
};

// "박스형 빠른 추가": a task field, a date field and an urgent switch.
class StructuredQuickAddDialog : public BarrierDialog
{
    Q_OBJECT
public:
    StructuredQuickAddDialog(ZarvoProvider &provider, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return _title; }
    QLineEdit *dateField() const { return _date; }
    QCheckBox *urgentSwitch() const { return _urgent; }
    QPushButton *addButton() const { return _add; }
    QPushButton *cancelButton() const { return _cancel; }
    QCoro::Task<> submit();

private:
    ZarvoProvider &_provider;
    QLineEdit *_title;
    QLineEdit *_date;
    QCheckBox *_urgent;
    QPushButton *_cancel;
    QPushButton *_add;
    bool _submitting = false;
};
