/*
 * Builds the two quick-add dialogs, one with a free text field and one with title, date and
 * urgency fields, and turns what is typed into text appended to the memo. QuickAdd::open() picks,
 * shows and returns a dialog. Its submit() checks the input, then awaits one of the quickAdd
 * functions, and both of these end in appendLine(), which appends, saves and notifies in that
 * order. A dialog accepts itself only after that await, and only if it still exists and is
 * showing.
 */
#include "widgets/memo/quick_add_dialogs.h"

#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTextBlock>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace QuickAdd {

// Joins the trimmed parts with single spaces in a fixed order: urgency keyword, title, date. Title
// " Report ", date "May 10" and urgent give "긴급 Report May 10"; without urgency and with a blank
// date the result is just "Report". A blank title gives an empty string even when a date is set,
// and appendLine() then adds nothing.
QString structuredLine(const QString &dateText, const QString &title, bool urgent)
{
    const QString t = title.trimmed();
    if (t.isEmpty())
        return {};
    QStringList parts;
    // The rule parser's urgency keyword, written into the memo as data: it
    // stays the same whatever the language.
    if (urgent)
        parts << QStringLiteral("긴급");
    parts << t;
    const QString d = dateText.trimmed();
    if (!d.isEmpty())
        parts << d;
    return parts.join(QLatin1Char(' '));
}

namespace {

// The line is taken by value: the coroutine frame must own it across the await.
QCoro::Task<> appendLine(ZarvoProvider &provider, QString line)
{
    // An empty line ends here, before anything is saved or any listener is told.
    if (line.isEmpty())
        co_return;
    co_await provider.memo()._appendWidgetMemoLine(line);
    // The dialog closes only once the pages are stored.
    provider.memo().savePagesNow();
    // Listeners are told last, so that the append and the save call are behind them when they
    // react.
    provider.notifyListeners();
}

} // namespace

// Not a coroutine itself: text is read and trimmed before the call returns, so the reference need
// not outlive the first suspension. The provider is still used after the await and must outlive
// it.
QCoro::Task<> quickAddFreeMemo(ZarvoProvider &provider, const QString &text)
{
    return appendLine(provider, text.trimmed());
}

QCoro::Task<> quickAddStructured(ZarvoProvider &provider, const QString &dateText, const QString &title, bool urgent)
{
    return appendLine(provider, structuredLine(dateText, title, urgent));
}

// Any mode other than "structured" opens the free dialog. The call returns at once, with the
// dialog still showing; the dialog deletes itself on closing, so a caller that keeps the pointer
// must guard it.
QDialog *open(ZarvoProvider &provider, QWidget *parent, const QString &mode, std::function<void()> done)
{
    QDialog *dialog = nullptr;
    if (mode == QStringLiteral("structured"))
        dialog = new StructuredQuickAddDialog(provider, parent);
    else
        dialog = new FreeQuickAddDialog(provider, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes after accept and reject alike, so done runs for an add and for a cancel, and
    // is not told which it was. An empty done is allowed.
    QObject::connect(dialog, &QDialog::finished, dialog, [done = std::move(done)](int) {
        if (done)
            done();
    });
    dialog->open();
    // The first field takes the keys, not whatever had them behind the barrier.
    if (QWidget *first = dialog->focusWidget())
        first->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace QuickAdd

namespace {

// Takes the colours of the theme current at the call, so it is run once per dialog as it is built.
// The selectors match object names: a renamed title label or button silently loses its style. The
// five colours fill %1 to %5 in argument order, and a place such as %4 may occur several times.
void styleDialog(QDialog *dialog)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    dialog->setStyleSheet(
        QStringLiteral("#dialogCard { background: %1; border: 1px solid %4; border-radius: 16px; }"
                       "QLabel { color: %2; background: transparent; }"
                       "QLabel#dialogTitle { font-size: 16px; font-weight: 700; }"
                       "QLineEdit, QPlainTextEdit { background: %3; color: %2; border: 1px solid %4;"
                       " border-radius: 8px; padding: 6px 8px; font-size: 13px; }"
                       "QLineEdit:focus, QPlainTextEdit:focus { border-color: #2563EB; }"
                       "QCheckBox { color: %2; font-size: 13px; }"
                       "QPushButton { border-radius: 8px; padding: 7px 16px; font-size: 13px; }"
                       "QPushButton#addButton { background: #2563EB; color: white; border: none; font-weight: 600; }"
                       "QPushButton#cancelButton { background: transparent; color: %5; border: 1px solid %4; }")
            .arg(theme.surface.name(), theme.mainText.name(), theme.background.name(), theme.cardBorder.name(),
                 theme.secondaryText.name()));
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("dialogTitle"));
    return label;
}

// Enter never presses a button by itself: only "추가" adds.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a line edit
    // could then click it.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The stretch comes first and takes the spare width, which keeps both buttons at the right edge.
// The row has no parent until the caller adds it to a layout.
QHBoxLayout *buttonRow(QPushButton *cancel, QPushButton *add)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(add);
    return row;
}

} // namespace

FreeQuickAddDialog::FreeQuickAddDialog(ZarvoProvider &provider, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _text(new QPlainTextEdit(this))
    , _cancel(button(provider.s().tx("QuickAddDialogs", "Cancel"), "cancelButton", this))
    , _add(button(provider.s().tx("QuickAddDialogs", "Add"), "addButton", this))
{
    const S s = provider.s();
    setObjectName(QStringLiteral("freeQuickAddDialog"));
    setWindowTitle(s.tx("QuickAddDialogs", "Quick memo"));
    styleDialog(this);
    auto *layout = new QVBoxLayout(card());
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(titleLabel(s.tx("QuickAddDialogs", "Quick memo"), this));
    _text->setObjectName(QStringLiteral("quickAddText"));
    _text->setPlaceholderText(s.tx("QuickAddDialogs", "Write today's tasks or plans freely"));
    _text->setTabChangesFocus(true);
    // Lets eventFilter() see the field's keys before the field does.
    _text->installEventFilter(this);
    connect(_text, &QPlainTextEdit::textChanged, this, &FreeQuickAddDialog::fitHeight);
    layout->addWidget(_text);
    layout->addLayout(buttonRow(_cancel, _add));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped on purpose: the coroutine starts at the call and runs on
    // without it.
    connect(_add, &QPushButton::clicked, this, [this] { submit(); });
    fitHeight();
    _text->setFocus();
}

void FreeQuickAddDialog::fitHeight()
{
    // Two lines at least, five at most; beyond that the field scrolls.
    const QFontMetrics fm(_text->font());
    int lines = 0;
    // Counts wrapped lines, not just blocks, and a block not laid out yet counts as one. An empty
    // field counts 1 and is raised to 2; blocks of 3 and 4 lines count 7 and are cut to 5.
    for (QTextBlock b = _text->document()->firstBlock(); b.isValid() && lines < 5; b = b.next())
        lines += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    // With a frame width of 1 and a document margin of 4 this is 2 * 5 + 14 = 24, added once
    // whatever the line count.
    const int frame = 2 * (_text->frameWidth() + int(_text->document()->documentMargin())) + 14;
    _text->setFixedHeight(lines * fm.lineSpacing() + frame);
}

bool FreeQuickAddDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter, on the main keys or the keypad, submits; with Shift it goes on to the field as a
        // line break. The event is consumed even when submit() finds blank text, so plain Enter
        // never adds a line.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
    }
    return BarrierDialog::eventFilter(watched, event);
}

QCoro::Task<> FreeQuickAddDialog::submit()
{
    const QString text = _text->toPlainText().trimmed();
    if (text.isEmpty() || _submitting)
        co_return;
    // Set before the await, so a second Enter or click while the first add is under way returns at
    // the check above.
    _submitting = true;
    QPointer<FreeQuickAddDialog> self(this);
    ZarvoProvider &provider = _provider;
    co_await QuickAdd::quickAddFreeMemo(provider, text);
    // The dialog may have been cancelled during the await, and deleted with it. The line is added
    // all the same, but accepting a closed dialog would report its end twice.
    if (self && self->isVisible())
        self->accept();
}

StructuredQuickAddDialog::StructuredQuickAddDialog(ZarvoProvider &provider, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _title(new QLineEdit(this))
    , _date(new QLineEdit(this))
    , _urgent(new QCheckBox(provider.s().tx("QuickAddDialogs", "Add as urgent"), this))
    , _cancel(button(provider.s().tx("QuickAddDialogs", "Cancel"), "cancelButton", this))
    , _add(button(provider.s().tx("QuickAddDialogs", "Add"), "addButton", this))
{
    const S s = provider.s();
    setObjectName(QStringLiteral("structuredQuickAddDialog"));
    setWindowTitle(s.tx("QuickAddDialogs", "Quick add"));
    styleDialog(this);
    auto *layout = new QVBoxLayout(card());
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(titleLabel(s.tx("QuickAddDialogs", "Quick add"), this));
    layout->addWidget(new QLabel(s.tx("QuickAddDialogs", "Task / event"), this));
    _title->setObjectName(QStringLiteral("quickAddTitle"));
    layout->addWidget(_title);
    layout->addWidget(new QLabel(s.tx("QuickAddDialogs", "Date"), this));
    _date->setObjectName(QStringLiteral("quickAddDate"));
    _date->setPlaceholderText(s.tx("QuickAddDialogs", "e.g. today, tomorrow 3pm, May 10"));
    layout->addWidget(_date);
    _urgent->setObjectName(QStringLiteral("quickAddUrgent"));
    // The style draws the box's outline a shade darker than the window tone,
    // which the dark theme makes as dark as the card: from a grey tone the
    // box stays visible in both themes.
    QPalette boxTones = _urgent->palette();
    boxTones.setColor(QPalette::Window, AppTheme::current(AppTheme::isDark).secondaryText);
    _urgent->setPalette(boxTones);
    layout->addWidget(_urgent);
    layout->addLayout(buttonRow(_cancel, _add));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, [this] { submit(); });
    // open() reads this choice back through focusWidget() once the dialog is up.
    _title->setFocus();
}

QCoro::Task<> StructuredQuickAddDialog::submit()
{
    const QString title = _title->text().trimmed();
    if (title.isEmpty() || _submitting)
        co_return;
    _submitting = true;
    QPointer<StructuredQuickAddDialog> self(this);
    ZarvoProvider &provider = _provider;
    // The date and the check box are read here, before any suspension, so later changes to the
    // fields do not reach the line. Only the title is required.
    co_await QuickAdd::quickAddStructured(provider, _date->text(), title, _urgent->isChecked());
    if (self && self->isVisible())
        self->accept();
}
