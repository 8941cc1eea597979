#include "widgets/common/approval_card.h"

#include "theme/app_theme.h"
#include "utils/visible_text.h"

#include <QFontMetrics>
#include <QLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Past this many characters the card says how long the content is, even on
// one line.
constexpr int kSizeShownFrom = 200;

QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// Room the box takes around its text: frame, padding and the scroll bar
// beside the lines, frame and padding above and below them.
constexpr int kBoxSideRoom = 26;
constexpr int kBoxEndRoom = 28;

// Lines `text` takes when wrapped as the box wraps it (at word boundaries,
// else anywhere) at `width` pixels: a long word after a short one takes a
// line of its own.
int wrappedLines(const QTextDocument &document, const QFont &font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font);
        layout.setTextOption(option);
        layout.beginLayout();
        int blockLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++blockLines;
        }
        layout.endLayout();
        lines += std::max(1, blockLines);
    }
    return lines;
}

// The box of what will run. Its height follows the width it is offered, so
// whoever lays the card out at a new width (the corner, the bubble, the chat)
// gets the height it will have there, not the one of its last width: the
// lines under it then never slide over its bottom.
class DetailsBox : public QPlainTextEdit
{
public:
    explicit DetailsBox(QWidget *parent)
        : QPlainTextEdit(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    int linesAt(int width) const
    {
        const int text = width - kBoxSideRoom - 2 * int(std::ceil(document()->documentMargin()));
        return wrappedLines(*document(), font(), std::max(40, text));
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int lines = std::clamp(linesAt(width), 1, ApprovalCard::kMaxDetailLines);
        return QFontMetrics(font()).lineSpacing() * lines + kBoxEndRoom;
    }
    QSize sizeHint() const override
    {
        QSize hint = QPlainTextEdit::sizeHint();
        hint.setHeight(heightForWidth(width() > 0 ? width() : hint.width()));
        return hint;
    }
    // Squeezed by a short window, the box gives up lines (and scrolls)
    // before anything overlaps.
    QSize minimumSizeHint() const override
    {
        return {QPlainTextEdit::minimumSizeHint().width(), QFontMetrics(font()).lineSpacing() * 2 + kBoxEndRoom};
    }
};

// The answers: Allow once at the start of the row, Deny at its end, and
// "Allow for the rest of this run" between them while the three fit side by
// side; on a narrower card it takes a row of its own below. No label is ever
// squeezed away, enabled or not, and the height asked at a width is the
// height the row takes there.
class AnswerRow : public QLayout
{
public:
    AnswerRow(QPushButton *first, QPushButton *middle, QPushButton *last)
    {
        setSpacing(6);
        for (QPushButton *b : {first, middle, last}) {
            addChildWidget(b);
            _items.append(new QWidgetItem(b));
        }
    }
    ~AnswerRow() override { qDeleteAll(_items); }

    void addItem(QLayoutItem *item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }

    QSize sizeHint() const override { return {oneRowWidth(), heightForWidth(oneRowWidth())}; }
    QSize minimumSize() const override
    {
        const int ends = width(0) + spacing() + width(2);
        const int least = std::max(ends, width(1));
        return {least, heightForWidth(least)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return stackedAt(width) ? 2 * rowHeight() + spacing() : rowHeight();
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        const int h = rowHeight();
        const bool stacked = stackedAt(rect.width());
        _items[0]->setGeometry(QRect(rect.left(), rect.top(), width(0), h));
        _items[2]->setGeometry(QRect(rect.right() + 1 - width(2), rect.top(), width(2), h));
        if (stacked)
            _items[1]->setGeometry(QRect(rect.left(), rect.top() + h + spacing(), width(1), h));
        else
            _items[1]->setGeometry(QRect(rect.left() + width(0) + spacing(), rect.top(), width(1), h));
    }

private:
    // A hidden button takes no room.
    int width(int index) const
    {
        const QLayoutItem *item = _items.at(index);
        return item->isEmpty() ? 0 : item->sizeHint().width();
    }
    int rowHeight() const
    {
        int h = 0;
        for (const QLayoutItem *item : _items)
            if (!item->isEmpty())
                h = std::max(h, item->sizeHint().height());
        return h;
    }
    int oneRowWidth() const
    {
        int w = width(0) + spacing() + width(2);
        if (!_items.at(1)->isEmpty())
            w += width(1) + spacing();
        return w;
    }
    bool stackedAt(int width) const { return !_items.at(1)->isEmpty() && oneRowWidth() > width; }

    QList<QLayoutItem *> _items;
};

QString sizeText(const S &s, int lines, qsizetype characters)
{
    const QString lineText = lines == 1 ? s.tx("ApprovalCard", "1 line") : s.tx("ApprovalCard", "%1 lines").arg(lines);
    const QString characterText = characters == 1 ? s.tx("ApprovalCard", "1 character")
                                                   : s.tx("ApprovalCard", "%1 characters").arg(characters);
    return lineText + QStringLiteral(" · ") + characterText;
}

QString hiddenText(const S &s, int hidden)
{
    return hidden == 1 ? s.tx("ApprovalCard", "1 invisible or control character is shown as a ⟨…⟩ mark.")
                       : s.tx("ApprovalCard", "%1 invisible or control characters are shown as ⟨…⟩ marks.").arg(hidden);
}

QString buttonCss(const QColor &fill, const QColor &text, const QColor &border, const QColor &focus,
                  const ThemeData &theme)
{
    // Disabled (waiting for the content to be read, or answered) reads as
    // such on every button, the filled one included.
    return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:5px 12px;}"
                          "QPushButton:hover{border-color:%2;}"
                          "QPushButton:focus{border:2px solid %4;padding:4px 11px;}"
                          "QPushButton:disabled{background:%5;color:%6;border:1px solid %7;}")
        .arg(hex(fill), hex(text), hex(border), hex(focus), hex(theme.background), hex(theme.secondaryText),
             hex(theme.cardBorder));
}

} // namespace

ApprovalCard::ApprovalCard(ApprovalGate &gate, quint64 id, const ApprovalRequest &request, bool dark,
                           AppLocale locale, QWidget *parent)
    : QFrame(parent)
    , _gate(&gate)
    , _id(id)
{
    const S s{locale};
    const ThemeData theme = AppTheme::current(dark);
    const QColor amber = dark ? QColor(0xFB, 0xBF, 0x24) : QColor(0xB4, 0x53, 0x09);
    const QColor warnFill = dark ? QColor(0x45, 0x2A, 0x08) : QColor(0xFF, 0xF7, 0xE6);
    const QColor focusRing = dark ? QColor(0x93, 0xC5, 0xFD) : QColor(0x1D, 0x4E, 0xD8);
    setObjectName(QStringLiteral("approvalCard"));
    setStyleSheet(QStringLiteral("#approvalCard{background:%1;border:1px solid %2;border-radius:12px;}")
                      .arg(hex(theme.card), hex(AppTheme::accentBlue)));
    setFocusPolicy(Qt::NoFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    // The title names the tool, which the call chose: it too is shown plainly.
    const VisibleText::Shown title = VisibleText::show(request.title, locale);
    _title = new QLabel(title.text, this);
    _title->setObjectName(QStringLiteral("approvalTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setFont(AppTheme::font(14, QFont::DemiBold));
    _title->setStyleSheet(QStringLiteral("color:%1;").arg(hex(theme.mainText)));
    column->addWidget(_title);

    // Each item on its own line(s), as it will run; marks where the original
    // draws nothing.
    QString shown;
    QList<VisibleText::Mark> marks;
    int lines = 0;
    int hidden = 0;
    int deceptive = title.stacked + title.mixedScript + title.notNormalized;
    qsizetype characters = 0;
    for (const QString &item : request.details) {
        const VisibleText::Shown one = VisibleText::show(item, locale);
        if (!shown.isEmpty() || lines > 0)
            shown += QLatin1Char('\n');
        for (const VisibleText::Mark &m : one.marks)
            marks.append(VisibleText::Mark{shown.size() + m.start, m.length});
        shown += one.text;
        lines += std::max(1, one.lines);
        hidden += one.hidden;
        deceptive += one.stacked + one.mixedScript + one.notNormalized;
        characters += item.toUcs4().size();
    }

    _details = new DetailsBox(this);
    _details->setObjectName(QStringLiteral("approvalDetails"));
    _details->setReadOnly(true);
    _details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _details->setTabChangesFocus(true);
    _details->setFocusPolicy(Qt::StrongFocus);
    _details->setPlainText(shown);
    _details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _details->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    _details->setFont(mono);
    _details->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;"
                                           "border-radius:8px;padding:4px;}"
                                           "QPlainTextEdit:focus{border:1px solid %4;}")
                                .arg(hex(theme.background), hex(theme.mainText), hex(theme.cardBorder),
                                     hex(focusRing)));
    {
        // Marks stand apart from the text around them, so a look-alike
        // typed into the content never reads as one.
        QTextCharFormat markFormat;
        markFormat.setForeground(amber);
        markFormat.setBackground(warnFill);
        markFormat.setFontWeight(QFont::Bold);
        QList<QTextEdit::ExtraSelection> selections;
        selections.reserve(marks.size());
        for (const VisibleText::Mark &m : marks) {
            QTextEdit::ExtraSelection sel;
            sel.cursor = QTextCursor(_details->document());
            sel.cursor.setPosition(int(m.start));
            sel.cursor.setPosition(int(m.start + m.length), QTextCursor::KeepAnchor);
            sel.format = markFormat;
            selections.append(sel);
        }
        _details->setExtraSelections(selections);
    }
    fitDetails();
    column->addWidget(_details);

    _size = new QLabel(sizeText(s, lines, characters), this);
    _size->setObjectName(QStringLiteral("approvalSize"));
    _size->setFont(AppTheme::font(11));
    _size->setStyleSheet(QStringLiteral("color:%1;").arg(hex(theme.secondaryText)));
    _size->setVisible(lines > int(request.details.size()) || characters > kSizeShownFrom);
    column->addWidget(_size);

    // The lines that ask for a second look: amber on a pale fill, in the
    // order the eye meets their causes.
    auto warningLine = [&](const QString &text, const QString &name, bool shown) {
        auto *line = new QLabel(QStringLiteral("⚠ ") + text, this);
        line->setObjectName(name);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setFont(AppTheme::font(12, QFont::DemiBold));
        line->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:6px;padding:4px 8px;")
                                .arg(hex(amber), hex(warnFill)));
        line->setVisible(shown);
        column->addWidget(line);
        return line;
    };
    _hidden = warningLine(hiddenText(s, hidden), QStringLiteral("approvalHidden"), hidden > 0);
    _deceptive = warningLine(s.tx("ApprovalCard", "Text that can pass for other text is marked: letters of another "
                                                  "script inside a word, stacked accents, or characters not in their "
                                                  "usual form."),
                             QStringLiteral("approvalDeceptive"), deceptive > 0);
    _warning = warningLine(VisibleText::show(request.warning, locale).text, QStringLiteral("approvalWarning"),
                           !request.warning.isEmpty());

    _scrollHint = new QLabel(s.tx("ApprovalCard", "Scroll to the end to allow."), this);
    _scrollHint->setObjectName(QStringLiteral("approvalScrollHint"));
    _scrollHint->setWordWrap(true);
    _scrollHint->setFont(AppTheme::font(11, QFont::DemiBold));
    _scrollHint->setStyleSheet(QStringLiteral("color:%1;").arg(hex(AppTheme::accentBlue)));
    _scrollHint->setVisible(false);
    column->addWidget(_scrollHint);

    const int minutes = std::max(1, (gate.timeoutMs() + 59'999) / 60'000);
    _note = new QLabel(s.tx("ApprovalCard", "No answer within %1 min counts as Deny.").arg(minutes), this);
    _note->setWordWrap(true);
    _note->setFont(AppTheme::font(11));
    _note->setStyleSheet(QStringLiteral("color:%1;").arg(hex(theme.secondaryText)));
    column->addWidget(_note);

    _allowOnce = new QPushButton(s.tx("ApprovalCard", "Allow once"), this);
    _allowOnce->setObjectName(QStringLiteral("approvalAllowOnce"));
    _allowOnce->setStyleSheet(buttonCss(AppTheme::accentBlue, Qt::white, AppTheme::accentBlue, focusRing, theme));
    _allowForRun = new QPushButton(s.tx("ApprovalCard", "Allow for the rest of this run"), this);
    _allowForRun->setObjectName(QStringLiteral("approvalAllowForRun"));
    _allowForRun->setStyleSheet(buttonCss(theme.card, AppTheme::accentBlue, theme.cardBorder, focusRing, theme));
    // Without a run there is no "rest of this run" to allow; a card with a
    // warning, or a command that runs without the sandbox, asks every time.
    _allowForRun->setVisible(request.mayAllowForRun());
    _deny = new QPushButton(s.tx("ApprovalCard", "Deny"), this);
    _deny->setObjectName(QStringLiteral("approvalDeny"));
    _deny->setStyleSheet(buttonCss(theme.card, theme.error, theme.cardBorder, focusRing, theme));
    for (QPushButton *b : {_allowOnce, _allowForRun, _deny}) {
        b->setFont(AppTheme::font(12, QFont::DemiBold));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        // Enter is handled by the card: an auto-default button of a dialog
        // behind the card must not take it.
        b->setAutoDefault(false);
    }
    column->addLayout(new AnswerRow(_allowOnce, _allowForRun, _deny));

    connect(_allowOnce, &QPushButton::clicked, this, [this] { answer(ApprovalAnswer::allowOnce); });
    connect(_allowForRun, &QPushButton::clicked, this, [this] { answer(ApprovalAnswer::allowForRun); });
    connect(_deny, &QPushButton::clicked, this, [this] { answer(ApprovalAnswer::deny); });
    connect(&gate, &ApprovalGate::resolved, this, [this](quint64 resolvedId, bool allowed) {
        if (resolvedId == _id)
            Q_EMIT finished(_id, allowed);
    });
    QScrollBar *bar = _details->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &ApprovalCard::updateReadGate);
    connect(bar, &QScrollBar::valueChanged, this, &ApprovalCard::updateReadGate);
    updateReadGate();
}

void ApprovalCard::takeFocus()
{
    _deny->setFocus(Qt::OtherFocusReason);
}

bool ApprovalCard::event(QEvent *event)
{
    // The card's keys come before the window's shortcuts while it has the
    // keyboard: Escape here denies rather than closing the panel behind.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

void ApprovalCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!_answered)
            _deny->click();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget());
            button && (button == _allowOnce || button == _allowForRun || button == _deny) && button->isEnabled())
            button->click();
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

bool ApprovalCard::focusNextPrevChild(bool next)
{
    // Tab stays on the card while it waits: the details first (they may
    // need scrolling), then the answers from left to right.
    QList<QWidget *> chain;
    for (QWidget *w : std::initializer_list<QWidget *>{_details, _allowOnce, _allowForRun, _deny}) {
        if (w->isVisibleTo(this) && w->isEnabled())
            chain.append(w);
    }
    if (chain.isEmpty())
        return QFrame::focusNextPrevChild(next);
    const qsizetype at = chain.indexOf(focusWidget());
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ApprovalCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitDetails();
    updateReadGate();
}

void ApprovalCard::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    updateReadGate();
    // The box lays its text out after it is shown.
    QTimer::singleShot(0, this, [this] {
        _settled = true;
        updateReadGate();
    });
}

void ApprovalCard::fitDetails()
{
    // Lines the box needs at the card's present width: the box's own
    // geometry is set only after the card's resize event. The card's
    // margins come off.
    const int lines = static_cast<DetailsBox *>(_details)->linesAt(width() - 28);
    if (lines != _neededLines) {
        _neededLines = lines;
        _details->updateGeometry();
    }
}

void ApprovalCard::updateReadGate()
{
    if (_answered)
        return;
    const QScrollBar *bar = _details->verticalScrollBar();
    // Once the card shows, our own measure decides until the box is laid
    // out on screen; after that the scroll bar does, since the real wrapping
    // may need more lines. A card nobody sees has no width to measure by.
    const bool measured = _settled && _details->isVisible();
    const bool scrolls = measured ? bar->maximum() > bar->minimum()
                                  : isVisible() && _neededLines > kMaxDetailLines;
    // Only a position the user can have reached counts.
    if (measured && scrolls && bar->value() >= bar->maximum())
        _seenEnd = true;
    const bool gated = scrolls && !_seenEnd;
    _allowOnce->setEnabled(!gated);
    _allowForRun->setEnabled(!gated);
    _scrollHint->setVisible(gated);
}

QString ApprovalCard::detailsText() const
{
    return _details->toPlainText();
}

void ApprovalCard::answer(ApprovalAnswer answer)
{
    // One answer a card: a double click must not answer a later request.
    _answered = true;
    for (QPushButton *b : {_allowOnce, _allowForRun, _deny})
        b->setEnabled(false);
    _scrollHint->setVisible(false);
    if (_gate)
        _gate->answer(_id, answer);
}
