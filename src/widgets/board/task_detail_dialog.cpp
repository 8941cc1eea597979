/*
 * Shows one task in a modal card and gathers the user's edits into a single update for the memo
 * controller. The constructor builds the sections from top to bottom, then runs the three refresh
 * methods, so the widgets those methods touch must exist by then. The chosen chips, date and texts
 * are collected by _save, while subtask ticks, enrichment, URL analysis and sending go straight to
 * the provider. The provider's changed signal brings back the live parts, which are the busy look
 * of the analysis button and the subtask ticks. Cancelling runs through reject, which asks before
 * typed words are lost unless _discardAgreed is set; saving and enriching close with accept
 * instead. The two coroutines can resume after the dialog has closed, so they check it again after
 * their await.
 */
#include "widgets/board/task_detail_dialog.h"

#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "utils/url_utils.h"
#include "widgets/board/fullscreen_image_viewer.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/discard_question.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/cycles/cycle_dialogs.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used at full strength for the digits of today's cell and at 0.06 alpha for its fill, in both
// themes.
const QColor kTodayMark{0x5B, 0x7F, 0xD7};
const QColor kSubtaskBlue{0x25, 0x63, 0xEB};

// Holds the English source text of a label. QT_TRANSLATE_NOOP marks the string for extraction but
// leaves it as it is, so the translation happens when a selector passes it to tx.
struct Labelled
{
    const char *en;
};

// Indexed by the integer value of TaskPriority, so the order here must match the enum. The table
// holds six entries, and _prioritySelector reads kTaskPriorityCount of them: a new priority needs
// a new entry in the same place.
const Labelled kPriorityLabels[] = {
    {QT_TRANSLATE_NOOP("TaskDetailDialog", "Urgent")},    {QT_TRANSLATE_NOOP("TaskDetailDialog", "Due Soon")},
    {QT_TRANSLATE_NOOP("TaskDetailDialog", "Today")},     {QT_TRANSLATE_NOOP("TaskDetailDialog", "Scheduled")},
    {QT_TRANSLATE_NOOP("TaskDetailDialog", "Someday")},   {QT_TRANSLATE_NOOP("TaskDetailDialog", "Review")}};
// Indexed by the integer value of TaskCategory in the same way, with five entries for
// _categorySelector to read.
const Labelled kCategoryLabels[] = {
    {QT_TRANSLATE_NOOP("TaskDetailDialog", "Class")},      {QT_TRANSLATE_NOOP("TaskDetailDialog", "Startup")},
    {QT_TRANSLATE_NOOP("TaskDetailDialog", "Investment")}, {QT_TRANSLATE_NOOP("TaskDetailDialog", "Personal")},
    {QT_TRANSLATE_NOOP("TaskDetailDialog", "General")}};

// A free function, so the image painter can pick its badge font without capturing the dialog.
QFont fontOf(int px, QFont::Weight weight = QFont::Normal)
{
    return AppTheme::font(px, weight);
}

// Writes a colour with its own alpha for a style sheet, since QColor::name() gives "#rrggbb" and
// drops the alpha. The alpha is a share from 0 to 1: kTodayMark at 0.06 becomes
// "rgba(91,127,215,0.06)".
QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A plain text field of a fixed number of visible lines.
QPlainTextEdit *textArea(int minLines, int maxLines, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    // Tab moves on to the next field instead of typing a tab character, so the form can be walked
    // by keyboard.
    edit->setTabChangesFocus(true);
    const int line = QFontMetrics(edit->font()).lineSpacing();
    // Both limits come from the line spacing of the field's own font plus 18 px. With a spacing of
    // 16, the content field (2, 2) is fixed at 50 px, and the details field (3, 6) may lie between
    // 66 and 114 px.
    edit->setMinimumHeight(line * minLines + 18);
    edit->setMaximumHeight(line * maxLines + 18);
    return edit;
}

} // namespace

// Builds the whole form once for the task passed in. _calMonth is computed from _selectedDate, so
// _selectedDate has to stay declared before it in the class. A task without a deadline starts from
// the current day, and _calMonth is the first of that month: 17 March gives 1 March.
TaskDetailDialog::TaskDetailDialog(ZarvoProvider &provider, const TaskItem &task, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _task(task)
    , _selectedDate(task.deadline ? *task.deadline : Clock::now())
    , _calMonth(QDate(_selectedDate.date().year(), _selectedDate.date().month(), 1))
    , _priority(task.priority)
    , _category(task.category)
{
    setObjectName(QStringLiteral("taskDetailDialog"));
    const ThemeData theme = AppTheme::current(dark());
    // The rules hang on the id dialogCard and reach down to the labels and fields inside it. A
    // label without a colour of its own therefore takes the main text colour, which refreshLive
    // relies on when a subtask is unticked.
    card()->setStyleSheet(QStringLiteral("#dialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }"
                                         " QLabel { color: %3; }"
                                         " QLineEdit, QPlainTextEdit { background: %4; color: %3; border: 1px solid %2;"
                                         " border-radius: 8px; padding: 4px 6px; }"
                                         " QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %5; }")
                              .arg(theme.card.name(), theme.cardBorder.name(), theme.mainText.name(),
                                   theme.surface.name(), accent().name()));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header());

    auto *scroll = _scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Created without a parent: the scroll area takes ownership in setWidget below, and cardRect
    // later reads this widget's height to size the card.
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(20, 8, 20, 12);
    sections->setSpacing(14);
    // _imageSection dereferences imagePath, so this check is its precondition. The same holds for
    // urlInfo and _urlInfoDisplay further down.
    if (!task.imagePath.value_or(QString()).isEmpty())
        sections->addWidget(_imageSection());
    sections->addWidget(_textField());
    sections->addWidget(_detailsField());
    sections->addWidget(_sendSection());
    sections->addWidget(_prioritySelector());
    sections->addWidget(_categorySelector());
    sections->addWidget(_dateSection());
    sections->addWidget(_miniCalendar());
    sections->addWidget(_urlSection());
    if (!task.urlInfo.value_or(QString()).isEmpty())
        sections->addWidget(_urlInfoDisplay());
    // Added without a condition but hidden, since the result of an analysis can arrive while the
    // dialog is open.
    sections->addWidget(_urlResultDisplay());
    if (task.hasEnrichment())
        sections->addWidget(_enrichmentSection());
    // The button is offered when the task has no enrichment yet and none is under way. A running
    // one is looked for in two places, the task's own flag and the controller, and either is
    // enough to leave the button out.
    if (!task.hasEnrichment() && !task.isEnriching && !_provider.enrichment().isEnriching(task.id)) {
        _enrichButton = new QPushButton(tx("TaskDetailDialog", "Enrich with AI"), body);
        _enrichButton->setObjectName(QStringLiteral("enrichButton"));
        _enrichButton->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::stars, 16, accent()));
        _enrichButton->setCursor(Qt::PointingHandCursor);
        _enrichButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                                    " border-radius: 10px; padding: 8px; }")
                                         .arg(accent().name(), rgba(accent(), 0.08), rgba(accent(), 0.3)));
        connect(_enrichButton, &QPushButton::clicked, this, [this] {
            // Not awaited: the card shows the progress once the dialog is gone.
            _provider.enrichment().enrichSingleTask(_task.id);
            accept();
        });
        sections->addWidget(_enrichButton);
    }
    sections->addStretch();
    scroll->setWidget(body);
    // The stretch of 1 gives spare height to the scroll area, so the header and footer stay in
    // view while the sections scroll.
    column->addWidget(scroll, 1);
    column->addWidget(_footer());

    // These calls need the finished form: refreshChips uses the priority bar and the chips,
    // refreshDate the date chip and the calendar frame, refreshLive the analysis button, its
    // spinner and the subtask rows. The signal is connected last, so a change cannot reach a
    // half-built dialog.
    refreshChips();
    refreshDate();
    refreshLive();
    connect(&_provider, &ZarvoProvider::changed, this, &TaskDetailDialog::refreshLive);
}

TaskDetailDialog::~TaskDetailDialog() = default;

// Opens the dialog without blocking: open() returns at once. Because of WA_DeleteOnClose the
// dialog deletes itself after closing, so a caller that keeps the returned pointer should hold it
// in a QPointer.
TaskDetailDialog *TaskDetailDialog::openFor(ZarvoProvider &provider, QWidget *parent, const TaskItem &task)
{
    auto *dialog = new TaskDetailDialog(provider, task, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->raise();
    return dialog;
}

// Gives a title such as "Mar" followed by the year, from a fixed English table that does not pass
// through tx. The date must be valid: an invalid QDate has month 0, which would index before the
// table.
QString TaskDetailDialog::monthTitle(const QDate &month)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(names[month.month() - 1]) + QLatin1Char(' ') + QString::number(month.year());
}

// Centres the card in the dialog's area. The side margins apply twice, so a narrow window 360 px
// wide leaves at most 360 - 2 * 14 = 332 px for the card. The outer std::max keeps width and
// height from going negative in a very small window.
QRect TaskDetailDialog::cardRect() const
{
    const bool narrow = width() < kNarrowWindow;
    const int side = narrow ? 14 : 80;
    const int vertical = narrow ? 24 : 40;
    const int w = std::max(0, std::min(kMaxWidth, width() - 2 * side));
    // The height follows the content: the sections as laid out at this
    // width, not the scroll area's own small hint.
    QWidget *body = _scroll->widget();
    // Word-wrapped labels make the height depend on the width, so the body is asked for its height
    // at the card's width when it supports that, and for its plain size hint otherwise.
    const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(w) : body->sizeHint().height();
    // Swaps the scroll area's hint for the real body height. With a card hint of 300, a scroll
    // hint of 190 and a body of 600, the result is 300 - 190 + 600 + 2 = 712 px. The next line
    // then caps it by the window and by kMaxHeight, and the body scrolls when it does not fit.
    const int wanted = card()->sizeHint().height() - _scroll->sizeHint().height() + bodyHeight + 2;
    const int h = std::max(0, std::min({wanted, height() - 2 * vertical, kMaxHeight}));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

// Looks the text up through the provider's strings at the time of the call. Labels set while
// building keep their wording; the ones the refresh methods write are looked up again.
QString TaskDetailDialog::tx(const char *context, const char *source) const
{
    return _provider.s().tx(context, source);
}

bool TaskDetailDialog::dark() const
{
    return _provider.isDarkMode();
}

QColor TaskDetailDialog::accent() const
{
    return dark() ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
}

// The label has no parent yet; the layout it is added to hands it to the section's widget.
QLabel *TaskDetailDialog::sectionLabel(const QString &text)
{
    auto *l = new QLabel(text);
    l->setFont(fontOf(12, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current(dark()).secondaryText.name()));
    return l;
}

QWidget *TaskDetailDialog::_header()
{
    auto *header = new QWidget(card());
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 12, 8);
    row->setSpacing(10);
    // Gets its colour from refreshChips, which follows the chosen priority rather than the saved
    // one.
    _priorityBar = new QWidget(header);
    _priorityBar->setObjectName(QStringLiteral("priorityBar"));
    _priorityBar->setFixedSize(4, 20);
    row->addWidget(_priorityBar);
    auto *title = new QLabel(tx("TaskDetailDialog", "Task Settings"), header);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(fontOf(16, QFont::Bold));
    row->addWidget(title, 1);
    auto *close = new QPushButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::close, 18, AppTheme::current(dark()).secondaryText));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px; }"));
    close->setAccessibleName(tx("TaskDetailDialog", "Close"));
    close->setToolTip(close->accessibleName());
    // reject is virtual, so this connection lands in the override below and typed words are asked
    // about, as with Escape.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget *TaskDetailDialog::_imageSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("imageSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "Attached screenshot")));
    // Loaded once here and shared with the painter, so a repaint does not read the file again. A
    // path that is missing or cannot be decoded gives a null pixmap, which selects the lower 100
    // px box and the struck-out image glyph.
    const QString path = *_task.imagePath;
    const QPixmap image(path);
    auto *box = new TapBox(section);
    box->setObjectName(QStringLiteral("imageBox"));
    box->setFixedHeight(image.isNull() ? 100 : kImageHeight);
    box->setCursor(Qt::PointingHandCursor);
    const bool isDark = dark();
    const QString badge = tx("TaskDetailDialog", "View larger");
    // The painter captures values rather than the dialog, so the theme and the badge text stay as
    // they were when the section was built.
    box->setPainter([image, isDark, badge](QPainter &p, const TapBox &self) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(self.rect()), 10, 10);
        // The rounded clip also cuts off the parts of the picture that reach past the box after
        // scaling.
        p.setClipPath(clip);
        const QColor fill = isDark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF3, 0xF4, 0xF6);
        p.fillRect(self.rect(), fill);
        if (image.isNull()) {
            const QRectF r(self.width() / 2.0 - 16, self.height() / 2.0 - 16, 32, 32);
            GlyphIcon::paint(p, r, GlyphIcon::Kind::image, QColor(0x9C, 0xA3, 0xAF));
            p.setPen(QPen(QColor(0x9C, 0xA3, 0xAF), 2));
            p.drawLine(r.bottomLeft(), r.topRight());
            return;
        }
        // Cropped to fill the box.
        const QSizeF target = QSizeF(image.size()).scaled(QSizeF(self.size()), Qt::KeepAspectRatioByExpanding);
        // Expanding keeps the proportions and covers the box, so one side may overhang, and the
        // negative offset splits the overhang evenly. A 400 x 200 image in a 300 x 180 box is
        // scaled by 0.9 to 360 x 180 and drawn from x = -30.
        const QRectF drawn((self.width() - target.width()) / 2, (self.height() - target.height()) / 2, target.width(),
                           target.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(drawn, image, QRectF(image.rect()));
        p.setFont(fontOf(11, QFont::DemiBold));
        // The badge is as wide as its text plus 8 px on either side, and sits 8 px from the right
        // and bottom edges. A text of 60 px in a box 300 px wide gives a badge of 76 px from x =
        // 216 to 292.
        const int w = p.fontMetrics().horizontalAdvance(badge) + 16;
        const QRectF b(self.width() - w - 8, self.height() - 28, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(b, 6, 6);
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, badge);
    });
    box->setOnTap([this] { _openFullscreenImage(); });
    column->addWidget(box);
    return section;
}

QWidget *TaskDetailDialog::_textField()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "Content")));
    // Equal limits fix the field at two visible lines; longer text scrolls inside it.
    _textCtrl = textArea(2, 2, section);
    _textCtrl->setObjectName(QStringLiteral("contentField"));
    // hasTypedEdits compares against this same cleaned text, so an untouched field does not count
    // as edited.
    _textCtrl->setPlainText(_task.cleanDisplayText());
    // A task is one memo line: Return saves it, as the form's main button,
    // rather than breaking the line.
    _textCtrl->installEventFilter(this);
    column->addWidget(_textCtrl);
    return section;
}

QWidget *TaskDetailDialog::_detailsField()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "Details")));
    _detailsCtrl = textArea(3, 6, section);
    _detailsCtrl->setObjectName(QStringLiteral("detailsField"));
    _detailsCtrl->setPlaceholderText(tx("TaskDetailDialog", "Record context, links, and checkpoints for this task."));
    _detailsCtrl->setPlainText(_task.details.value_or(QString()));
    column->addWidget(_detailsCtrl);
    return section;
}

QWidget *TaskDetailDialog::_sendSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "Send to user")));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _sendToCtrl = new QLineEdit(section);
    _sendToCtrl->setObjectName(QStringLiteral("sendField"));
    _sendToCtrl->setPlaceholderText(QStringLiteral("@nickname"));
    // Lets Return in this field press Send; see eventFilter.
    _sendToCtrl->installEventFilter(this);
    row->addWidget(_sendToCtrl, 1);
    _sendButton = new QPushButton(tx("TaskDetailDialog", "Send"), section);
    _sendButton->setObjectName(QStringLiteral("sendButton"));
    _sendButton->setCursor(Qt::PointingHandCursor);
    _sendButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                              " border-radius: 8px; padding: 6px 14px; }")
                                   .arg(accent().name()));
    // The coroutine starts at once and the task it returns is dropped, so nothing waits for it. It
    // carries on by itself after its await and reports through the label below.
    connect(_sendButton, &QPushButton::clicked, this, [this] { _sendTask(); });
    row->addWidget(_sendButton);
    column->addLayout(row);
    _sendResultLabel = new QLabel(section);
    _sendResultLabel->setObjectName(QStringLiteral("sendResult"));
    _sendResultLabel->setFont(fontOf(11));
    _sendResultLabel->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    // Stays hidden until _sendTask has an outcome to show.
    _sendResultLabel->hide();
    column->addWidget(_sendResultLabel);
    return section;
}

// Makes a chip without its final look and without a parent. The colours come from refreshChips,
// and the grid's section takes ownership.
QPushButton *TaskDetailDialog::selectChip(const QString &text, const QColor &)
{
    auto *chip = new QPushButton(text);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(fontOf(12));
    return chip;
}

// Writes the chip's full look for one state, so a call replaces whatever the previous state left
// behind. The selected look uses one colour at three strengths: full for the text, 0.10 for the
// fill and 0.40 for the border.
void TaskDetailDialog::styleSelectChip(QPushButton *chip, const QColor &color, bool selected)
{
    const ThemeData theme = AppTheme::current(dark());
    QFont f = chip->font();
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    chip->setFont(f);
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                                  " border-radius: 14px; padding: 4px 12px; }")
                                       .arg(color.name(), rgba(color, 0.10), rgba(color, 0.40))
                                 : QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                                  " border-radius: 14px; padding: 4px 12px; }")
                                       .arg(theme.secondaryText.name(), theme.cardBorder.name()));
    chip->setProperty("selected", selected);
}

QWidget *TaskDetailDialog::_prioritySelector()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "Priority")));
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    for (int p = 0; p < kTaskPriorityCount; ++p) {
        QPushButton *chip = selectChip(tx("TaskDetailDialog", kPriorityLabels[p].en), {});
        chip->setObjectName(QStringLiteral("priority_") + taskPriorityName(TaskPriority(p)));
        // p is captured by value, so each chip keeps its own number after the loop has moved on. A
        // click changes the dialog's choice alone; the task gets it in _save.
        connect(chip, &QPushButton::clicked, this, [this, p] {
            _priority = TaskPriority(p);
            refreshChips();
        });
        // The key is the enum value as an integer, which refreshChips turns back into a
        // TaskPriority.
        _priorityChips.insert(p, chip);
        // Three chips to a row: p = 4 lands in row 1, column 1.
        grid->addWidget(chip, p / 3, p % 3);
    }
    column->addLayout(grid);
    return section;
}

QWidget *TaskDetailDialog::_categorySelector()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "Category")));
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    for (int c = 0; c < kTaskCategoryCount; ++c) {
        QPushButton *chip = selectChip(tx("TaskDetailDialog", kCategoryLabels[c].en), {});
        chip->setObjectName(QStringLiteral("category_") + taskCategoryName(TaskCategory(c)));
        connect(chip, &QPushButton::clicked, this, [this, c] {
            _category = TaskCategory(c);
            refreshChips();
        });
        _categoryChips.insert(c, chip);
        grid->addWidget(chip, c / 3, c % 3);
    }
    column->addLayout(grid);
    return section;
}

// Restyles both groups from _priority and _category. As each chip is compared with that one value,
// choosing a chip also clears the one chosen before, without tracking it.
void TaskDetailDialog::refreshChips()
{
    for (auto it = _priorityChips.cbegin(); it != _priorityChips.cend(); ++it)
        styleSelectChip(*it, TaskPalette::priorityColor(TaskPriority(it.key()), dark()), it.key() == int(_priority));
    for (auto it = _categoryChips.cbegin(); it != _categoryChips.cend(); ++it)
        styleSelectChip(*it, TaskPalette::categoryColor(TaskCategory(it.key()), dark()), it.key() == int(_category));
    _priorityBar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                    .arg(TaskPalette::priorityColor(_priority, dark()).name()));
}

QWidget *TaskDetailDialog::_dateSection()
{
    auto *section = new QWidget;
    auto *row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sectionLabel(tx("TaskDetailDialog", "Deadline")));
    row->addStretch();
    _dateChip = new QPushButton(section);
    _dateChip->setObjectName(QStringLiteral("dateChip"));
    _dateChip->setCursor(Qt::PointingHandCursor);
    // Opening the calendar does more than show it: while it is open the date counts as chosen, and
    // _save writes it even for a task that had no deadline.
    connect(_dateChip, &QPushButton::clicked, this, [this] {
        _calendarOpen = !_calendarOpen;
        refreshDate();
    });
    row->addWidget(_dateChip);
    return section;
}

// Brings the date chip and the calendar in line with _selectedDate and _calendarOpen. Call it
// after changing either of them.
void TaskDetailDialog::refreshDate()
{
    // The same condition decides in _save whether a deadline is written, so the two must change
    // together. For a task without a deadline, closing the calendar turns the chip back to
    // "Select" and no date is saved, even if a day was picked.
    const bool shown = _task.deadline || _calendarOpen;
    _dateChip->setText(shown ? QString::number(_selectedDate.date().month()) + QLatin1Char('/')
                                   + QString::number(_selectedDate.date().day())
                             : tx("TaskDetailDialog", "Select"));
    const QColor ink = _calendarOpen ? accent() : AppTheme::current(dark()).secondaryText;
    _dateChip->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::calendar, 14, ink));
    _dateChip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                            " border-radius: 10px; padding: 4px 10px; }")
                                 .arg(ink.name(), _calendarOpen ? rgba(accent(), 0.10) : QStringLiteral("transparent"),
                                      _calendarOpen ? rgba(accent(), 0.5) : AppTheme::current(dark()).cardBorder.name()));
    _calendar->setVisible(_calendarOpen);
    // The cells are built when the calendar is open, so a closed one costs nothing and is brought
    // up to date on opening.
    if (_calendarOpen)
        rebuildCalendar();
}

// Builds the frame, the month buttons and an empty grid. The title and the day cells come from
// rebuildCalendar.
QWidget *TaskDetailDialog::_miniCalendar()
{
    _calendar = new QFrame;
    _calendar->setObjectName(QStringLiteral("miniCalendar"));
    _calendar->setStyleSheet(QStringLiteral("#miniCalendar { border: 1px solid %1; border-radius: 10px; }")
                                 .arg(AppTheme::current(dark()).cardBorder.name()));
    auto *column = new QVBoxLayout(_calendar);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    const QColor ink = AppTheme::current(dark()).mainText;
    auto *prev = new QPushButton(_calendar);
    prev->setObjectName(QStringLiteral("prevMonth"));
    prev->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::chevronLeft, 16, ink));
    prev->setFlat(true);
    connect(prev, &QPushButton::clicked, this, [this] { stepMonth(-1); });
    auto *next = new QPushButton(_calendar);
    next->setObjectName(QStringLiteral("nextMonth"));
    next->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::chevronRight, 16, ink));
    next->setFlat(true);
    connect(next, &QPushButton::clicked, this, [this] { stepMonth(1); });
    _calendarTitle = new QLabel(_calendar);
    _calendarTitle->setObjectName(QStringLiteral("calendarTitle"));
    _calendarTitle->setFont(fontOf(13, QFont::DemiBold));
    _calendarTitle->setAlignment(Qt::AlignCenter);
    head->addWidget(prev);
    head->addWidget(_calendarTitle, 1);
    head->addWidget(next);
    column->addLayout(head);
    _calendarGrid = new QGridLayout;
    _calendarGrid->setSpacing(2);
    column->addLayout(_calendarGrid);
    return _calendar;
}

// Clears the grid and fills it again for _calMonth: weekday letters in row 0, days from row 1 on.
void TaskDetailDialog::rebuildCalendar()
{
    // takeAt hands over the layout item and returns null once the grid is empty, which ends the
    // loop. Neither the item nor its widget is deleted by the layout, so both are deleted here;
    // otherwise old cells would stay on the frame under the new ones.
    while (QLayoutItem *item = _calendarGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _calendarTitle->setText(monthTitle(_calMonth));
    const ThemeData theme = AppTheme::current(dark());
    // The week starts on Monday, so column 0 is Monday and leadingBlanks has to count from there.
    static const char *const weekdays[] = {"M", "T", "W", "T", "F", "S", "S"};
    for (int d = 0; d < 7; ++d) {
        auto *l = new QLabel(QString::fromLatin1(weekdays[d]));
        l->setAlignment(Qt::AlignCenter);
        l->setFont(fontOf(11));
        l->setStyleSheet(QStringLiteral("color: %1;").arg(theme.smallText.name()));
        _calendarGrid->addWidget(l, 0, d);
    }
    const int blanks = leadingBlanks(_calMonth);
    for (int i = 0; i < blanks; ++i) {
        auto *blank = new QWidget;
        blank->setObjectName(QStringLiteral("blankCell"));
        _calendarGrid->addWidget(blank, 1, i);
    }
    const QDate today = Clock::now().date();
    for (int day = 1; day <= _calMonth.daysInMonth(); ++day) {
        const QDate date(_calMonth.year(), _calMonth.month(), day);
        auto *cell = new QPushButton(QString::number(day));
        cell->setObjectName(QStringLiteral("dayCell"));
        cell->setFixedHeight(30);
        cell->setCursor(Qt::PointingHandCursor);
        const bool selected = date == _selectedDate.date();
        // The selected look wins when today is also the selected day, so a cell has one of three
        // looks.
        const bool isToday = !selected && date == today;
        cell->setFont(fontOf(12, selected || isToday ? QFont::Bold : QFont::Normal));
        cell->setStyleSheet(
            selected ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; }")
                           .arg(accent().name())
            : isToday ? QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; }")
                            .arg(kTodayMark.name(), rgba(kTodayMark, 0.06))
                      : QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                            .arg(theme.mainText.name()));
        connect(cell, &QPushButton::clicked, this, [this, day] { pickDay(day); });
        // Counts cells from the top left, blanks included. With 2 blanks, day 1 has index 2 and
        // goes to row 1, column 2, while day 6 has index 7 and starts row 2 at column 0.
        const int index = blanks + day - 1;
        _calendarGrid->addWidget(cell, 1 + index / 7, index % 7);
    }
}

void TaskDetailDialog::stepMonth(int delta)
{
    // _calMonth is the first of a month, so addMonths has no day to shorten, and it carries the
    // year: one step on from December is January of the next year. The selected date does not
    // move.
    _calMonth = _calMonth.addMonths(delta);
    rebuildCalendar();
}

// Takes the day within the month on show. The time becomes midnight, so picking a day drops any
// time the old deadline had; without a pick, _save passes that time on unchanged.
void TaskDetailDialog::pickDay(int day)
{
    _selectedDate = QDateTime(QDate(_calMonth.year(), _calMonth.month(), day), QTime(0, 0));
    refreshDate();
}

QWidget *TaskDetailDialog::_urlSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionLabel(tx("TaskDetailDialog", "URL link")));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _urlCtrl = new QLineEdit(section);
    _urlCtrl->setObjectName(QStringLiteral("urlField"));
    _urlCtrl->setPlaceholderText(QStringLiteral("https://..."));
    QAction *globe = _urlCtrl->addAction(QIcon(GlyphIcon::pixmap(GlyphIcon::Kind::globe, 14, AppTheme::current(dark()).smallText)),
                                         QLineEdit::LeadingPosition);
    globe->setText(tx("TaskDetailDialog", "URL link"));
    _urlCtrl->setText(_task.url.value_or(QString()));
    row->addWidget(_urlCtrl, 1);
    _analyzeButton = new QPushButton(tx("TaskDetailDialog", "AI analysis"), section);
    _analyzeButton->setObjectName(QStringLiteral("analyzeButton"));
    _analyzeButton->setCursor(Qt::PointingHandCursor);
    // refreshLive empties the label while an analysis runs, and the minimum width keeps the button
    // from shrinking around the spinner.
    _analyzeButton->setMinimumWidth(72);
    connect(_analyzeButton, &QPushButton::clicked, this, [this] { _analyzeUrl(); });
    // A child of the button rather than part of a layout, so refreshLive has to place it by hand.
    _analyzeSpinner = new Spinner(14, Qt::white, _analyzeButton);
    _analyzeSpinner->hide();
    row->addWidget(_analyzeButton);
    column->addLayout(row);
    return section;
}

// Shows the analysis already stored with the task. A new analysis made in this dialog goes to the
// separate box from _urlResultDisplay and leaves this one as it is.
QWidget *TaskDetailDialog::_urlInfoDisplay()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("urlInfoBox"));
    box->setStyleSheet(QStringLiteral("#urlInfoBox { background: %1; border-radius: 10px; }").arg(rgba(accent(), 0.08)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    auto *head = new QLabel(tx("TaskDetailDialog", "AI analysis result"), box);
    head->setFont(fontOf(12, QFont::DemiBold));
    head->setStyleSheet(QStringLiteral("color: %1;").arg(accent().name()));
    column->addWidget(head);
    auto *text = new QLabel(*_task.urlInfo, box);
    text->setObjectName(QStringLiteral("urlInfoText"));
    text->setTextFormat(Qt::PlainText); // the page's own words, through the model
    text->setWordWrap(true);
    text->setFont(fontOf(12));
    column->addWidget(text);
    return box;
}

QWidget *TaskDetailDialog::_urlResultDisplay()
{
    const QColor green = dark() ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0xA3, 0x4A);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("urlResultBox"));
    box->setStyleSheet(QStringLiteral("#urlResultBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(rgba(green, 0.08), rgba(green, 0.3)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    auto *head = new QLabel(tx("TaskDetailDialog", "URL analyzed"), box);
    head->setFont(fontOf(12, QFont::DemiBold));
    head->setStyleSheet(QStringLiteral("color: %1;").arg(green.name()));
    column->addWidget(head);
    _urlResultText = new QLabel(box);
    _urlResultText->setObjectName(QStringLiteral("urlResultText"));
    _urlResultText->setTextFormat(Qt::PlainText);
    _urlResultText->setWordWrap(true);
    _urlResultText->setFont(fontOf(12));
    column->addWidget(_urlResultText);
    box->hide();
    // Kept so that _analyzeUrl can show the box once it has filled in the text.
    _urlResult = box;
    return box;
}

// Shows what enrichment has added to the task, skipping each part that is absent. The ticks are
// left undrawn as done here; refreshLive sets their state once the form is built.
QWidget *TaskDetailDialog::_enrichmentSection()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("enrichmentBox"));
    box->setStyleSheet(QStringLiteral("#enrichmentBox { background: %1; border-radius: 10px; }").arg(rgba(accent(), 0.06)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(tx("TaskDetailDialog", "AI enrichment"), box);
    title->setFont(fontOf(12, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(accent().name()));
    head->addWidget(title, 1);
    if (_task.enrichedAt) {
        auto *when = new QLabel(tx("TaskDetailDialog", "Enriched %1").arg(QString::number(_task.enrichedAt->date().month())
                                                                           + QLatin1Char('/')
                                                                           + QString::number(_task.enrichedAt->date().day())),
                                box);
        when->setObjectName(QStringLiteral("enrichedAt"));
        when->setFont(fontOf(11));
        when->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
        head->addWidget(when);
    }
    column->addLayout(head);
    if (!_task.enrichedInfo.value_or(QString()).isEmpty()) {
        auto *info = new QLabel(*_task.enrichedInfo, box);
        info->setObjectName(QStringLiteral("enrichedInfo"));
        info->setWordWrap(true);
        info->setFont(fontOf(12));
        column->addWidget(info);
    }
    const QString source = _task.sourceUrl.value_or(QString());
    if (!source.isEmpty()) {
        auto *link = new QLabel(box);
        link->setObjectName(QStringLiteral("sourceLink"));
        link->setFont(fontOf(12));
        link->setCursor(Qt::PointingHandCursor);
        // The text is shortened before it is escaped, as cutting afterwards could split an entity
        // such as "&amp;". Both values go into one arg call, which replaces in a single pass, so a
        // "%20" or "%2" inside the address is not taken for a place marker.
        link->setText(QStringLiteral("<a href=\"#\" style=\"color:%1;\">%2</a>")
                          .arg(accent().name(), link->fontMetrics().elidedText(source, Qt::ElideRight, 400).toHtmlEscaped()));
        // The link's href is just "#", so the label reports the click instead of naming a target,
        // and the full address comes from the captured string rather than from the shortened text.
        connect(link, &QLabel::linkActivated, this, [source] { openExternalUrl(source); });
        column->addWidget(link);
    }
    if (_task.subtasks && !_task.subtasks->isEmpty()) {
        column->addWidget(sectionLabel(tx("TaskDetailDialog", "Subtasks")));
        for (const SubTask &sub : *_task.subtasks) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *check = new TapBox(box);
            check->setObjectName(QStringLiteral("subtaskCheck"));
            check->setFixedSize(16, 16);
            check->setCursor(Qt::PointingHandCursor);
            // Rows are matched to subtasks by id and not by position, so refreshLive still finds
            // the right one if the live list changes order or length.
            check->setProperty("subtaskId", sub.id);
            const QColor border = AppTheme::current(dark()).secondaryText;
            check->setPainter([border](QPainter &p, const TapBox &self) {
                p.setRenderHint(QPainter::Antialiasing);
                // Read at paint time from the widget itself, so refreshLive can change a tick by
                // setting the property and asking for a repaint.
                const bool done = self.property("done").toBool();
                const QRectF r = QRectF(self.rect()).adjusted(1, 1, -1, -1);
                p.setPen(QPen(done ? kSubtaskBlue : border, 1.4));
                p.setBrush(done ? kSubtaskBlue : Qt::transparent);
                p.drawRoundedRect(r, 4, 4);
                if (done)
                    GlyphIcon::paint(p, r.adjusted(2, 2, -2, -2), GlyphIcon::Kind::check, Qt::white);
            });
            const QString subId = sub.id;
            // The tick is written to the task at once and does not wait for Save, so Cancel does
            // not undo it. Refreshing here shows the new state without depending on the changed
            // signal.
            check->setOnTap([this, subId] { _provider.enrichment().toggleSubtask(_task.id, subId); refreshLive(); });
            auto *titleLabel = new QLabel(sub.title, box);
            titleLabel->setObjectName(QStringLiteral("subtaskTitle"));
            // Steps come from the model and the sync: drawn as written, never as markup.
            titleLabel->setTextFormat(Qt::PlainText);
            titleLabel->setWordWrap(true);
            titleLabel->setFont(fontOf(12));
            row->addWidget(check, 0, Qt::AlignTop);
            row->addWidget(titleLabel, 1);
            column->addLayout(row);
            // The two lists grow together: index i in one belongs to index i in the other, and
            // refreshLive relies on that.
            _subtaskBoxes.append(check);
            _subtaskTitles.append(titleLabel);
        }
    }
    return box;
}

QWidget *TaskDetailDialog::_footer()
{
    auto *footer = new QWidget(card());
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 10, 20, 16);
    row->setSpacing(8);
    const ThemeData theme = AppTheme::current(dark());
    _cycleButton = new QPushButton(tx("TaskDetailDialog", "Set Cycle"), footer);
    _cycleButton->setObjectName(QStringLiteral("cycleButton"));
    _cycleButton->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::repeat, 14, accent()));
    _cycleButton->setCursor(Qt::PointingHandCursor);
    _cycleButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                               " border-radius: 12px; padding: 6px 12px; }")
                                    .arg(accent().name(), rgba(accent(), 0.10)));
    connect(_cycleButton, &QPushButton::clicked, this, &TaskDetailDialog::_openCycleSetup);
    row->addWidget(_cycleButton);
    row->addStretch();
    _cancelButton = new QPushButton(tx("TaskDetailDialog", "Cancel"), footer);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _cancelButton->setCursor(Qt::PointingHandCursor);
    _cancelButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                                " padding: 6px 12px; }")
                                     .arg(theme.secondaryText.name()));
    // Cancel says what it does: the edits go without a question.
    connect(_cancelButton, &QPushButton::clicked, this, [this] {
        // Set before reject, which otherwise would put up the question.
        _discardAgreed = true;
        reject();
    });
    row->addWidget(_cancelButton);
    _saveButton = new QPushButton(tx("TaskDetailDialog", "Save"), footer);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    _saveButton->setCursor(Qt::PointingHandCursor);
    _saveButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                              " border-radius: 10px; padding: 7px 18px; font-weight: 600; }")
                                   .arg(accent().name()));
    connect(_saveButton, &QPushButton::clicked, this, &TaskDetailDialog::_save);
    row->addWidget(_saveButton);
    return footer;
}

// Updates the parts that can change while the dialog is open. It runs at the end of the
// constructor, on each changed signal and after a tick, so it must leave the text fields and the
// chosen date alone, or it would overwrite what the user is typing.
void TaskDetailDialog::refreshLive()
{
    // Asked of the shared enrichment controller without a task id. _analyzeUrl checks the same
    // flag before starting, so a press on the grey button does nothing.
    const bool busy = _provider.enrichment().analyzingUrl();
    _analyzeButton->setText(busy ? QString() : tx("TaskDetailDialog", "AI analysis"));
    _analyzeButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                                 " border-radius: 8px; padding: 6px 12px; }")
                                      .arg(busy ? QStringLiteral("#9CA3AF") : accent().name()));
    _analyzeSpinner->setVisible(busy);
    // Centres the spinner by the button's current size: a 14 px spinner on a button 72 px wide
    // goes to x = (72 - 14) / 2 = 29.
    _analyzeSpinner->move((_analyzeButton->width() - _analyzeSpinner->width()) / 2,
                          (_analyzeButton->height() - _analyzeSpinner->height()) / 2);
    // The ticks follow the task in the state; the rest stays as it opened.
    const QList<TaskItem> &tasks = _provider.memo().rawTasks();
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [&](const TaskItem &t) { return t.id == _task.id; });
    // Falls back to the subtasks the dialog opened with when the task is no longer in the state or
    // has no list there.
    const QList<SubTask> current = it != tasks.cend() && it->subtasks ? *it->subtasks : _task.subtasks.value_or(QList<SubTask>{});
    for (int i = 0; i < _subtaskBoxes.size(); ++i) {
        const QString id = _subtaskBoxes[i]->property("subtaskId").toString();
        const auto sub = std::find_if(current.cbegin(), current.cend(), [&](const SubTask &s) { return s.id == id; });
        // A subtask that is missing from the current list is shown as not done; its row stays.
        const bool done = sub != current.cend() && sub->isCompleted;
        _subtaskBoxes[i]->setProperty("done", done);
        // Changing a dynamic property does not repaint the box by itself.
        _subtaskBoxes[i]->update();
        QFont f = _subtaskTitles[i]->font();
        f.setStrikeOut(done);
        _subtaskTitles[i]->setFont(f);
        // An empty sheet hands the colour back to the card's own QLabel rule.
        _subtaskTitles[i]->setStyleSheet(done ? QStringLiteral("color: #9CA3AF;") : QString());
    }
}

// Tells whether closing would lose typed words. Both sides are trimmed, so added spaces or line
// breaks at the ends do not count, and a missing value equals an empty field. Any nickname still
// in the send field counts. The chips, the date and the subtask ticks are not compared.
bool TaskDetailDialog::hasTypedEdits() const
{
    return _textCtrl->toPlainText().trimmed() != _task.cleanDisplayText().trimmed()
           || _detailsCtrl->toPlainText().trimmed() != _task.details.value_or(QString()).trimmed()
           || _urlCtrl->text().trimmed() != _task.url.value_or(QString()).trimmed()
           || !_sendToCtrl->text().trimmed().isEmpty();
}

void TaskDetailDialog::reject()
{
    // Escape, the close mark and a press beside the card would throw typed
    // words away: the user is asked first.
    if (_discardAgreed || !hasTypedEdits() || !isVisible()) {
        BarrierDialog::reject();
        return;
    }
    // A further Escape or press while the question is up must not stack a second one.
    if (_question)
        return;
    auto *question = new DiscardQuestion(_provider.s(), this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    _question = question;
    // Refusing leaves the dialog and its fields as they were, and the next attempt to close asks
    // again.
    connect(question, &QDialog::finished, this, [this](int code) {
        if (code != QDialog::Accepted)
            return;
        _discardAgreed = true;
        // After the question has gone, so the focus goes back in order.
        QTimer::singleShot(0, this, [this] { reject(); });
    });
    question->open();
}

// Makes a plain Return press Save in the content field and Send in the nickname field. The details
// and URL fields have no filter of this kind, so Return keeps its usual meaning there.
bool TaskDetailDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == _textCtrl || watched == _sendToCtrl)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad arrives with KeypadModifier set, so that flag is removed before
        // comparing. Shift, Ctrl and the others still count: Shift+Return passes on to the field.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (watched == _textCtrl)
                _saveButton->click();
            else
                _sendButton->click();
            // Swallows the key. Otherwise the content field would break the line, and in the
            // nickname field the key would travel up to the dialog, which could press its default
            // button.
            return true;
        }
    }
    return BarrierDialog::eventFilter(watched, event);
}

// Collects the form into one TaskEdit and closes with accept, so the discard question does not
// come up. Details and URL are left unset when empty after trimming, while text, priority and
// category are set in each case.
void TaskDetailDialog::_save()
{
    MemoController::TaskEdit edit;
    // Mirrors the condition in refreshDate: what the chip shows as a date is what gets saved.
    if (_calendarOpen || _task.deadline)
        edit.deadline = _selectedDate;
    edit.text = _textCtrl->toPlainText().trimmed();
    const QString details = _detailsCtrl->toPlainText().trimmed();
    if (!details.isEmpty())
        edit.details = details;
    edit.priority = _priority;
    edit.category = _category;
    const QString url = _urlCtrl->text().trimmed();
    if (!url.isEmpty())
        edit.url = url;
    _provider.memo().updateTask(_task.id, edit);
    accept();
}

// Asks the model about the address in the field and fills the form from the answer. The corrected
// text and the deadline land in the fields and still need Save to reach the task.
QCoro::Task<> TaskDetailDialog::_analyzeUrl()
{
    const QString url = _urlCtrl->text().trimmed();
    // The button stays clickable while busy, so this check is what stops a second analysis from
    // starting.
    if (url.isEmpty() || _provider.enrichment().analyzingUrl())
        co_return;
    // The dialog can close and be deleted during the await. The pointer is a local of the
    // coroutine, so it can be tested after that without touching the dialog.
    QPointer<TaskDetailDialog> self(this);
    const QMap<QString, QString> answer = co_await _provider.enrichment().analyzeTaskUrl(_task.id, url);
    // The order matters: isVisible may be called only once self is known to be alive. A dialog
    // that is closed but not yet deleted stops here too.
    if (!self || !isVisible())
        co_return;
    // A key missing from the answer gives an empty string, so the result box still appears, with
    // no summary in it.
    _urlSummary = answer.value(QStringLiteral("summary"));
    _urlResultText->setText(*_urlSummary);
    _urlResult->show();
    const QString corrected = answer.value(QStringLiteral("correctedText"));
    // Replaces whatever stands in the content field, including words typed while the answer was on
    // its way. An empty correction leaves the field alone.
    if (!corrected.isEmpty())
        _textCtrl->setPlainText(corrected);
    const QString deadline = answer.value(QStringLiteral("deadline")).trimmed();
    // The answer may carry the word "null" as text, which counts as no deadline.
    if (!deadline.isEmpty() && deadline != QStringLiteral("null")) {
        // Ten characters are the length of yyyy-MM-dd, so a time after the date is cut off:
        // "2030-05-09T18:00" is read as "2030-05-09". Text that does not parse gives an invalid
        // date and leaves the selection unchanged.
        const QDate date = QDate::fromString(deadline.left(10), Qt::ISODate);
        if (date.isValid()) {
            _selectedDate = date.startOfDay();
            // Opening the calendar shows the proposed date and also makes _save include it for a
            // task that had no deadline.
            _calendarOpen = true;
            refreshDate();
        }
    }
}

// Sends the task by its id, with the details field as it stands now for the note, saved or not.
// Edits to the content, chips or date are not passed along. Both fields are read before the await,
// since the dialog may be gone after it.
QCoro::Task<> TaskDetailDialog::_sendTask()
{
    const QString nickname = _sendToCtrl->text().trimmed();
    const QString details = _detailsCtrl->toPlainText().trimmed();
    // Stays unset when the details are empty, so the provider can tell no note from an empty one.
    std::optional<QString> note;
    if (!details.isEmpty())
        note = details;
    QPointer<TaskDetailDialog> self(this);
    const bool sent = co_await _provider.sendTaskToNickname(_task.id, nickname, note);
    // As in _analyzeUrl, nothing of the dialog may be touched before this check.
    if (!self || !isVisible())
        co_return;
    _sendResult = sent ? tx("TaskDetailDialog", "Task sent.") : tx("TaskDetailDialog", "Could not send task.");
    _sendResultLabel->setText(*_sendResult);
    _sendResultLabel->show();
}

// Closes this dialog and opens the cycle dialog on the same parent. The task goes over as this
// dialog was given it, so unsaved edits are dropped, and without a question.
void TaskDetailDialog::_openCycleSetup()
{
    // The cycle dialog takes this dialog's place over the same window.
    QWidget *host = parentWidget();
    // What the next dialog needs is taken into locals before reject, because closing also sets off
    // this dialog's deletion.
    const TaskItem task = _task;
    ZarvoProvider &provider = _provider;
    // Without this, typed edits would bring up the question and leave this dialog open beneath the
    // cycle dialog.
    _discardAgreed = true;
    reject();
    CycleFromTaskDialog::openFor(provider, host, task);
}

// Reached by a tap on the image box, which exists when the task has an image path. This dialog
// stays open beneath the viewer.
void TaskDetailDialog::_openFullscreenImage()
{
    FullscreenImageViewer::openFor(this, _task.imagePath.value_or(QString()), _provider.s());
}
