#include "widgets/board/task_card.h"

#include "providers/browser/browser_agent_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/enrichment_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/board/task_detail_dialog.h"
#include "widgets/common/chip.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/flash_highlight.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/board/task_drag.h"
#include "widgets/board/task_palette.h"

#include <QApplication>
#include <algorithm>
#include <QDrag>
#include <QEvent>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int kCardGap = 6;             // space under each full card
constexpr qreal kFrameRadius = 10;
constexpr qreal kSlideFraction = 0.05;  // the card slides in from 5 % of its width
constexpr qreal kBoardRise = 10;        // the board's entrance rises from 10 px below
constexpr qreal kGlowFrom = 0.3;
constexpr int kFullTitleLines = 100;
constexpr int kCompactTitleLines = 2;
// Full card geometry: the content row's margins and gaps, the fixed sizes of
// its marks and buttons, the column's gaps. heightFor adds these up the way
// the layouts do, so the board can place cards it has not made.
constexpr int kFullMarginLeft = 10;
constexpr int kFullMarginRight = 8;
constexpr int kFullMarginV = 10;
constexpr int kRowSpacing = 8;
constexpr int kBarWidth = 4;
constexpr int kBarHeight = 28;
constexpr int kCheckboxSize = 18;
constexpr int kIconSize = 16;
constexpr int kStarsSize = 22;
constexpr int kClarifySize = 20;
constexpr int kColumnSpacing = 5;
constexpr int kChipGap = 6;
constexpr int kChipLineGap = 4;
constexpr int kSubtaskTopMargin = 2;
// Compact card geometry.
constexpr int kCompactMarginLeft = 9;
constexpr int kCompactMarginRight = 8;
constexpr int kCompactMarginV = 8;
constexpr int kCompactSpacing = 6;
constexpr int kCompactStarsSize = 20;
// Below this width a full card keeps its title readable: tighter margins,
// its buttons stacked in a column at the right, no decorative drag handle.
constexpr int kNarrowWidth = 260;
constexpr int kNarrowMarginLeft = 8;
constexpr int kNarrowMarginRight = 6;
constexpr int kNarrowRowSpacing = 6;
constexpr int kNarrowIconSpacing = 4;
const QColor kCompletedText(0x9C, 0xA3, 0xAF);
const QColor kSubtaskBlue(0x25, 0x63, 0xEB);
const QColor kClarifyAmber(0xD9, 0x77, 0x06);
const QColor kDoneGreen(0x16, 0xA3, 0x4A);
} // namespace

namespace {

// A card's glyph, drawn once per kind, size, colour and pixel ratio: every
// card of a board shows the same few, and drawing them per card was a good
// share of building the first screen of cards.
QPixmap cardGlyph(GlyphIcon::Kind kind, int size, const QColor &color, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(kind)).arg(size).arg(color.rgba()).arg(ratio);
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    // Colours come from the theme and the priorities: a handful in all.
    if (cache.size() > 64)
        cache.clear();
    return *cache.insert(key, GlyphIcon::pixmap(kind, size, color, ratio));
}

} // namespace

// The card's entrance (fade and slide, the board's rise) and the dimming
// while it is dragged, in one effect so a card never nests two of its own.
class CardEffect : public QGraphicsEffect
{
public:
    explicit CardEffect(TaskCard *card)
        : QGraphicsEffect(card)
        , _card(card)
    {
    }

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const QPointF d = _card->effectOffset();
        return rect.united(rect.translated(d));
    }

    void refresh()
    {
        updateBoundingRect();
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        const qreal opacity = _card->effectOpacity();
        if (opacity <= 0)
            return;
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawPixmap(QPointF(offset) + _card->effectOffset(), pm);
        painter->restore();
    }

private:
    TaskCard *_card;
};

// The card's box: background, border (neutral, or glowing in the accent or
// browser blue) and rounded corners around the content.
class CardFrame : public QWidget
{
public:
    explicit CardFrame(QWidget *parent)
        : QWidget(parent)
    {
    }

    qreal glow = 0;
    bool browserActive = false;
    bool investigating = false;
    QColor accent;
    QColor background;
    QColor neutralBorder;
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = neutralBorder;
        qreal width = 1.0;
        if (browserActive) {
            border = TaskPalette::withAlpha(TaskCard::browserBlue(AppTheme::isDark), 0.22 + 0.15 * glow);
            width = 1.2;
        } else if (investigating) {
            border = TaskPalette::withAlpha(accent, 0.35 + 0.15 * glow);
            width = 1.2;
        }
        QColor fill = background;
        if (hovered)
            fill = AppTheme::isDark ? fill.lighter(112) : fill.darker(101);
        p.setPen(QPen(border, width));
        p.setBrush(fill);
        const qreal inset = width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFrameRadius, kFrameRadius);
    }

    void enterEvent(QEnterEvent *event) override
    {
        hovered = true;
        update();
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        hovered = false;
        update();
        QWidget::leaveEvent(event);
    }
};

// The chips under a full card's title, 6 px apart, wrapping onto another
// line when the card is narrow so that no chip is ever cut or pushes the
// card past its place.
class ChipFlow : public QWidget
{
public:
    explicit ChipFlow(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void add(Chip *chip) { _chips.append(chip); }

    // The height of chips of these widths (and this height) laid out in
    // lines of the given width.
    static int heightFor(const QList<int> &widths, int chipHeight, int width)
    {
        int lines = 0;
        int x = 0;
        for (int w : widths) {
            if (lines == 0 || (x > 0 && x + kChipGap + w > width)) {
                ++lines;
                x = w;
            } else {
                x += kChipGap + w;
            }
        }
        return lines == 0 ? 0 : lines * chipHeight + (lines - 1) * kChipLineGap;
    }

    QList<int> shownWidths() const
    {
        QList<int> widths;
        for (Chip *chip : _chips)
            if (!chip->isHidden())
                widths.append(chip->sizeHint().width());
        return widths;
    }

    int chipHeight() const { return _chips.isEmpty() ? 0 : _chips.first()->sizeHint().height(); }

    void relayout()
    {
        updateGeometry();
        place();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(shownWidths(), chipHeight(), width); }
    QSize sizeHint() const override { return {0, heightForWidth(QWIDGETSIZE_MAX)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(QWIDGETSIZE_MAX)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

    bool event(QEvent *event) override
    {
        // A chip's new text asks its parent for a new layout.
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(event);
    }

private:
    void place()
    {
        const int h = chipHeight();
        int x = 0;
        int y = 0;
        bool first = true;
        for (Chip *chip : std::as_const(_chips)) {
            if (chip->isHidden())
                continue;
            const int w = chip->sizeHint().width();
            if (!first && x + kChipGap + w > width()) {
                x = 0;
                y += h + kChipLineGap;
            } else if (!first) {
                x += kChipGap;
            }
            chip->setGeometry(x, y, w, h);
            x += w;
            first = false;
        }
    }

    QList<Chip *> _chips;
};

// The compact card's category chip takes the free width of its row: on a
// narrow cell it is cut at the room left beside the alarm mark and the
// stars button instead of running under them.
class ChipSlot : public QWidget
{
public:
    ChipSlot(Chip *chip, QWidget *parent)
        : QWidget(parent)
        , _chip(chip)
    {
        chip->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return _chip->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, _chip->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    void place()
    {
        const QSize hint = _chip->sizeHint();
        _chip->setGeometry(0, (height() - hint.height()) / 2, qMin(hint.width(), width()), hint.height());
    }

    Chip *_chip;
};

namespace {

TapBox *makeBar(QWidget *parent, QSize size)
{
    auto *bar = new TapBox(parent);
    bar->setInteractive(false);
    bar->setFixedSize(size);
    return bar;
}

void paintCheckbox(QPainter &p, const TapBox &box, bool completed)
{
    const QRectF r = QRectF(box.rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (completed) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDoneGreen);
        p.drawRoundedRect(r, 5, 5);
        GlyphIcon::paint(p, r.adjusted(2, 2, -2, -2), GlyphIcon::Kind::check, Qt::white);
    } else {
        QColor border = AppTheme::isDark ? QColor(0x6B, 0x72, 0x80) : QColor(0xC4, 0xC9, 0xD0);
        if (box.isHovered())
            border = kDoneGreen;
        p.setPen(QPen(border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 5, 5);
    }
}

QLabel *makeIconLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFixedSize(kIconSize, kIconSize);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TaskCard::TaskCard(ZarvoProvider &provider, const TaskItem &task, std::function<void()> onToggle,
                   std::function<void()> onClarify, int index, bool compact, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _task(task)
    , _onToggle(std::move(onToggle))
    , _onClarify(std::move(onClarify))
    , _index(index)
    , _compact(compact)
{
    setObjectName(QStringLiteral("taskCard"));
    _frame = new CardFrame(nullptr);
    _content = new QWidget(_frame);
    _content->setAttribute(Qt::WA_TranslucentBackground);
    auto *frameLayout = new QVBoxLayout(_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(_content);

    if (_compact)
        buildCompact();
    else
        buildFull();
    applyTexts();

    const QString rawText = _task.rawText;
    _flash = new FlashHighlight(_frame, _provider.memo().isTaskFlashPending(rawText), {},
                                accentColor(_task.priority, AppTheme::isDark), kFlashRadius, this);
    // The end of the flash uses up the mark of whatever task the card shows then.
    _flash->setOnDone([this] { _provider.memo().consumeTaskFlash(_task.rawText); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, _compact ? 0 : kCardGap);
    layout->setSpacing(0);
    layout->addWidget(_flash);

    _effect = new CardEffect(this);
    setGraphicsEffect(_effect);

    _glowAnim = new QVariantAnimation(this);
    _glowAnim->setStartValue(0.0);
    _glowAnim->setEndValue(1.0);
    // Forth and back in one loop: the first half rises, the second falls.
    _glowAnim->setDuration(2 * kGlowMs);
    _glowAnim->setLoopCount(-1);
    connect(_glowAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        const qreal phase = t < 0.5 ? 2 * t : 2 - 2 * t;
        static const QEasingCurve ease(QEasingCurve::InOutQuad);
        _glow = kGlowFrom + (1 - kGlowFrom) * ease.valueForProgress(phase);
        _frame->glow = _glow;
        _frame->update();
    });
    _glow = kGlowFrom;

    applyTask();
    applyTheme();
    setCompletedLook(_task.isCompleted, false);

    _entranceDelay = new QTimer(this);
    _entranceDelay->setSingleShot(true);
    connect(_entranceDelay, &QTimer::timeout, this, [this] { startEntrance(0); });
    // Until its turn the card is fully transparent.
    _entranceDelay->start(_index * kStaggerMs);
}

TaskCard::~TaskCard()
{
    // The effect asks the card for its offset while the widget base tears
    // down; drop it while the card is still whole.
    setGraphicsEffect(nullptr);
    _effect = nullptr;
}

void TaskCard::buildFull()
{
    auto *row = new QHBoxLayout(_content);
    row->setContentsMargins(kFullMarginLeft, kFullMarginV, kFullMarginRight, kFullMarginV);
    row->setSpacing(kRowSpacing);

    _bar = makeBar(_content, {kBarWidth, kBarHeight});
    _bar->setObjectName(QStringLiteral("priorityBar"));
    row->addWidget(_bar, 0, Qt::AlignTop);

    _checkbox = new TapBox(_content);
    _checkbox->setObjectName(QStringLiteral("checkbox"));
    _checkbox->setFixedSize(kCheckboxSize, kCheckboxSize);
    _checkbox->setOnTap([this] { runCallback(_onToggle); });
    row->addWidget(_checkbox, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(kColumnSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    _title = new ElidedLabel(kFullTitleLines, _content);
    _title->setObjectName(QStringLiteral("title"));
    column->addWidget(_title);

    _chipsRow = new ChipFlow(_content);
    _categoryChip = new Chip(_chipsRow);
    _categoryChip->setObjectName(QStringLiteral("categoryChip"));
    _dDayChip = new Chip(_chipsRow);
    _dDayChip->setObjectName(QStringLiteral("dDayChip"));
    _imageBadge = new Chip(_chipsRow);
    _imageBadge->setObjectName(QStringLiteral("imageBadge"));
    _imageBadge->setIcon(GlyphIcon::Kind::image);
    _enrichedBadge = new Chip(_chipsRow);
    _enrichedBadge->setObjectName(QStringLiteral("enrichedBadge"));
    _enrichedBadge->setIcon(GlyphIcon::Kind::stars);
    _enrichingBadge = new Chip(_chipsRow);
    _enrichingBadge->setObjectName(QStringLiteral("enrichingBadge"));
    for (Chip *chip : {_categoryChip, _dDayChip, _imageBadge, _enrichedBadge, _enrichingBadge})
        _chipsRow->add(chip);
    column->addWidget(_chipsRow);
    // The browser row (below the chips) is built when a run first works on
    // the task: few cards ever need it, and every card on the first screen
    // would pay for it.
    _column = column;

    _subtaskRow = new QWidget(_content);
    _subtaskRow->setAttribute(Qt::WA_TranslucentBackground);
    auto *sub = new QHBoxLayout(_subtaskRow);
    sub->setContentsMargins(0, kSubtaskTopMargin, 0, 0);
    sub->setSpacing(6);
    _subtaskBar = makeBar(_subtaskRow, {10, 3});
    _subtaskBar->setObjectName(QStringLiteral("subtaskBar"));
    _subtaskBar->setMinimumWidth(20);
    _subtaskBar->setMaximumWidth(QWIDGETSIZE_MAX);
    _subtaskBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _subtaskText = new QLabel(_subtaskRow);
    _subtaskText->setObjectName(QStringLiteral("subtaskProgress"));
    _subtaskText->setFont(TextStyle{10, QFont::Medium, 0, 0, {}}.font());
    sub->addWidget(_subtaskBar, 1, Qt::AlignVCenter);
    sub->addWidget(_subtaskText);
    column->addWidget(_subtaskRow);
    row->addLayout(column, 1);

    _row = row;
    _icons = new QBoxLayout(QBoxLayout::LeftToRight);
    _icons->setContentsMargins(0, 0, 0, 0);
    _icons->setSpacing(kRowSpacing);
    row->addLayout(_icons);
    row->setAlignment(_icons, Qt::AlignTop);
    constexpr Qt::Alignment iconAlign = Qt::AlignTop | Qt::AlignHCenter;

    _alarm = makeIconLabel(_content, QStringLiteral("alarmIcon"));
    _icons->addWidget(_alarm, 0, iconAlign);

    _stars = new TapBox(_content);
    _stars->setObjectName(QStringLiteral("enrichButton"));
    _stars->setFixedSize(kStarsSize, kStarsSize);
    _stars->setOnTap([this] { _provider.enrichment().runSmartTaskEnrichment(_task.id); });
    _icons->addWidget(_stars, 0, iconAlign);

    _clarify = new TapBox(_content);
    _clarify->setObjectName(QStringLiteral("clarifyButton"));
    _clarify->setFixedSize(kClarifySize, kClarifySize);
    _clarify->setOnTap([this] { runCallback(_onClarify); });
    _clarify->setPainter([](QPainter &p, const TapBox &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(TaskPalette::withAlpha(kClarifyAmber, box.isHovered() ? 0.25 : 0.15));
        p.drawRoundedRect(QRectF(box.rect()), 5, 5);
        QFont f = TextStyle{12, QFont::Bold, 0, 0, {}}.font();
        p.setFont(f);
        p.setPen(kClarifyAmber);
        p.drawText(box.rect(), Qt::AlignCenter, QStringLiteral("?"));
    });
    _icons->addWidget(_clarify, 0, iconAlign);

    _handle = makeIconLabel(_content, QStringLiteral("dragHandle"));
    _icons->addWidget(_handle, 0, iconAlign);
}

void TaskCard::setNarrow(bool narrow)
{
    if (_compact || narrow == _narrow)
        return;
    _narrow = narrow;
    _row->setContentsMargins(narrow ? kNarrowMarginLeft : kFullMarginLeft, kFullMarginV,
                             narrow ? kNarrowMarginRight : kFullMarginRight, kFullMarginV);
    _row->setSpacing(narrow ? kNarrowRowSpacing : kRowSpacing);
    _icons->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _icons->setSpacing(narrow ? kNarrowIconSpacing : kRowSpacing);
    _handle->setVisible(!_task.needsClarification && !narrow);
}

void TaskCard::resizeEvent(QResizeEvent *event)
{
    setNarrow(width() < kNarrowWidth);
    QWidget::resizeEvent(event);
}

void TaskCard::buildCompact()
{
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(kCompactMarginLeft, kCompactMarginV, kCompactMarginRight, kCompactMarginV);
    column->setSpacing(kCompactSpacing);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    _bar = makeBar(_content, {3, 14});
    _bar->setObjectName(QStringLiteral("priorityBar"));
    _checkbox = new TapBox(_content);
    _checkbox->setObjectName(QStringLiteral("checkbox"));
    _checkbox->setFixedSize(kCheckboxSize, kCheckboxSize);
    _checkbox->setOnTap([this] { runCallback(_onToggle); });
    _dDayChip = new Chip(_content);
    _dDayChip->setObjectName(QStringLiteral("dDayChip"));
    top->addWidget(_bar);
    top->addWidget(_checkbox);
    top->addStretch(1);
    top->addWidget(_dDayChip);
    column->addLayout(top);

    _title = new ElidedLabel(kCompactTitleLines, _content);
    _title->setObjectName(QStringLiteral("title"));
    column->addWidget(_title);
    _compactBrowser = new QWidget(_content);
    _compactBrowser->setObjectName(QStringLiteral("compactBrowserLine"));
    {
        auto *line = new QHBoxLayout(_compactBrowser);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new Spinner(11, browserBlue(AppTheme::isDark), _compactBrowser));
        _compactBrowserText = new QLabel(_compactBrowser);
        QFont f = AppTheme::font(9);
        _compactBrowserText->setFont(f);
        _compactBrowserText->setStyleSheet(QStringLiteral("color: %1;").arg(browserBlue(AppTheme::isDark).name()));
        line->addWidget(_compactBrowserText, 1);
    }
    _compactBrowser->hide();
    column->addWidget(_compactBrowser);
    column->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    _categoryChip = new Chip(_content);
    _categoryChip->setObjectName(QStringLiteral("categoryChip"));
    _alarm = makeIconLabel(_content, QStringLiteral("alarmIcon"));
    _stars = new TapBox(_content);
    _stars->setObjectName(QStringLiteral("enrichButton"));
    _stars->setFixedSize(kCompactStarsSize, kCompactStarsSize);
    _stars->setOnTap([this] { _provider.enrichment().runSmartTaskEnrichment(_task.id); });
    bottom->addWidget(new ChipSlot(_categoryChip, _content), 1);
    bottom->addWidget(_alarm);
    bottom->addWidget(_stars);
    column->addLayout(bottom);
}

QColor TaskCard::accentColor(TaskPriority priority, bool dark)
{
    return TaskPalette::priorityColor(priority, dark);
}

QColor TaskCard::browserBlue(bool dark)
{
    return dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
}

QString TaskCard::formatSecs(int secs)
{
    if (secs < 60)
        return QString::number(secs) + QLatin1Char('s');
    return QString::number(secs / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString TaskCard::formatElapsed(int secs, const S &s)
{
    if (secs < 60)
        return s.tx("TaskCard", "%1s").arg(secs);
    return s.tx("TaskCard", "%1m %2s").arg(QString::number(secs / 60), QStringLiteral("%1").arg(secs % 60, 2, 10, QLatin1Char('0')));
}

QString TaskCard::formatAlarmTime(const QDateTime &time)
{
    const int h = time.time().hour();
    const int shown = h == 0 ? 12 : (h >= 13 ? h - 12 : h);
    return QString::number(shown) + QLatin1Char(':') + QStringLiteral("%1").arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        + (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

void TaskCard::runCallback(const std::function<void()> &callback)
{
    // A copy: the action may make the board hand this card new callbacks.
    const std::function<void()> run = callback;
    if (run)
        run();
}

void TaskCard::setTask(const TaskItem &task, int index)
{
    _index = index;
    const bool same = task.isEnriching == _task.isEnriching && task.toJson() == _task.toJson();
    if (!same) {
        const bool completedChanged = task.isCompleted != _shownCompleted;
        _task = task;
        applyTask();
        applyTheme();
        if (completedChanged)
            setCompletedLook(task.isCompleted, true);
    }
    refresh();
}

void TaskCard::setCallbacks(std::function<void()> onToggle, std::function<void()> onClarify)
{
    _onToggle = std::move(onToggle);
    _onClarify = std::move(onClarify);
}

void TaskCard::applyTexts()
{
    const S s = _provider.s();
    _appliedLocale = s.locale;
    _stars->setToolTip(s.tx("TaskCard", "Enrich info (auto)"));
    if (!_compact) {
        _imageBadge->setText(s.tx("TaskCard", "Photo"));
        _enrichedBadge->setText(s.tx("TaskCard", "Enriched"));
        _enrichingBadge->setText(s.tx("TaskCard", "Enriching..."));
        if (_browserRow)
            _browserRow->setStrings(s);
    }
    // Other words take other room.
    _partSizes.reset();
    _chipWidths.clear();
}

void TaskCard::refresh()
{
    if (_appliedLocale != _provider.locale()) {
        applyTexts();
        applyTask();
    }
    _flash->setActive(_provider.memo().isTaskFlashPending(_task.rawText));
    const bool investigating = !_task.id.isEmpty() && _provider.chat().isTaskInvestigating(_task.id);
    const BrowserAgentController &agent = _provider.browser();
    std::optional<BrowserRunView> view;
    if (!_task.id.isEmpty()) {
        if (const BrowserAgentRunPtr run = agent.browserRunForMemoTask(_task.id)) {
            view = BrowserRunView{agent.browserRunKeyForMemoTask(_task.id).value_or(QString()), run->elapsedSeconds,
                                  run->currentLine, run->flashLine, run->assistQuestion, run->awaitingUserAssist()};
        }
    }
    const bool browser = view.has_value();
    if (investigating != _investigating || browser != _browserActive)
        setActivity(investigating, browser);
    const auto sameRun = [](const std::optional<BrowserRunView> &a, const std::optional<BrowserRunView> &b) {
        if (a.has_value() != b.has_value())
            return false;
        if (!a)
            return true;
        return a->runKey == b->runKey && a->elapsedSeconds == b->elapsedSeconds && a->currentLine == b->currentLine
            && a->flashLine == b->flashLine && a->assistQuestion == b->assistQuestion
            && a->awaitingUserAssist == b->awaitingUserAssist;
    };
    if (!sameRun(view, _browserRun))
        setBrowserRun(view);
    if (_appliedDark != AppTheme::isDark)
        applyTheme();
}

void TaskCard::applyTask()
{
    _title->setText(_task.cleanDisplayText());
    _title->setStrikeOut(_task.isCompleted);
    _categoryChip->setText(TaskPalette::categoryChipLabel(_task.category, _provider.s()));
    const auto dDay = _task.dDayText();
    _dDayChip->setVisible(dDay.has_value());
    if (dDay)
        _dDayChip->setText(*dDay);
    const bool showAlarm = _task.alarmDateTime && !_task.isCompleted;
    _alarm->setVisible(showAlarm);
    _alarm->setToolTip(showAlarm ? formatAlarmTime(*_task.alarmDateTime) : QString());

    if (!_compact) {
        _imageBadge->setVisible(_task.hasImage());
        _enrichedBadge->setVisible(_task.hasEnrichment());
        _enrichingBadge->setVisible(_task.isEnriching);
        _clarify->setVisible(_task.needsClarification);
        _handle->setVisible(!_task.needsClarification && !_narrow);
        _subtaskRow->setVisible(_task.hasSubtasks());
        _chipsRow->relayout();
        const int total = _task.subtasks ? int(_task.subtasks->size()) : 0;
        const int done = _task.subtasksDone();
        _subtaskText->setText(QString::number(done) + QLatin1Char('/') + QString::number(total));
        const qreal fraction = total > 0 ? qreal(done) / total : 0.0;
        _subtaskBar->setPainter([fraction](QPainter &p, const TapBox &box) {
            const QRectF r(0, (box.height() - 2.5) / 2, box.width(), 2.5);
            p.setPen(Qt::NoPen);
            p.setBrush(TaskPalette::withAlpha(kSubtaskBlue, 0.08));
            p.drawRoundedRect(r, 1.25, 1.25);
            if (fraction > 0) {
                p.setBrush(TaskPalette::withAlpha(kSubtaskBlue, 0.55));
                p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * fraction, r.height()), 1.25, 1.25);
            }
        });
    }
    const bool completed = _task.isCompleted;
    _checkbox->setPainter([completed](QPainter &p, const TapBox &box) { paintCheckbox(p, box, completed); });
}

void TaskCard::applyTheme()
{
    const bool dark = AppTheme::isDark;
    _appliedDark = dark;
    // The theme may bring other fonts: measure anew.
    _partSizes.reset();
    _charAdvances.clear();
    _chipWidths.clear();
    const ThemeData theme = AppTheme::current(dark);
    const QColor accent = accentColor(_task.priority, dark);
    _flash->setColor(accent);
    _frame->accent = accent;
    _frame->background = theme.card;
    _frame->neutralBorder = theme.cardBorder;
    _frame->update();

    _bar->setPainter([accent](QPainter &p, const TapBox &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(box.rect()), 2, 2);
    });
    _title->setFont(TextStyle{_compact ? 12 : 13, QFont::Medium, 0, 0, {}}.font());
    _title->setStrikeOut(_task.isCompleted);
    _title->setColor(_task.isCompleted ? kCompletedText : theme.mainText);
    _categoryChip->setColor(TaskPalette::categoryColor(_task.category, dark));
    if (_task.dDay)
        _dDayChip->setColor(TaskPalette::dDayColor(*_task.dDay, dark));
    const QColor faint = theme.smallText;
    _alarm->setPixmap(cardGlyph(GlyphIcon::Kind::bell, 15, accent, devicePixelRatioF()));
    _stars->setPainter([faint](QPainter &p, const TapBox &box) {
        const QColor c = box.isHovered() ? QColor(0x7C, 0x3A, 0xED) : faint;
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(3, 3, -3, -3), GlyphIcon::Kind::stars, c);
    });
    if (!_compact) {
        const QColor badge = dark ? QColor(0xA7, 0x8B, 0xFA) : QColor(0x7C, 0x3A, 0xED);
        _imageBadge->setColor(dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3));
        _enrichedBadge->setColor(badge);
        _enrichingBadge->setColor(badge);
        // A colour in the palette, not a style sheet of its own: Qt parses a
        // widget's own sheet again at every polish, and every card made on
        // the board polished one.
        QPalette subtaskPalette = _subtaskText->palette();
        subtaskPalette.setColor(QPalette::WindowText, theme.smallText);
        _subtaskText->setPalette(subtaskPalette);
        QColor handle = theme.smallText;
        handle.setAlphaF(0.5f);
        _handle->setPixmap(cardGlyph(GlyphIcon::Kind::dragHandle, 16, handle, devicePixelRatioF()));
    }
}

void TaskCard::setCompletedLook(bool completed, bool animate)
{
    _shownCompleted = completed;
    const qreal target = completed ? kCompletedOpacity : 1.0;
    if (!_completedEffect) {
        if (!completed)
            return;
        _completedEffect = new QGraphicsOpacityEffect(_content);
        _completedEffect->setOpacity(1.0);
        _content->setGraphicsEffect(_completedEffect);
    }
    if (!animate) {
        _completedEffect->setOpacity(target);
        return;
    }
    if (!_completedAnim) {
        _completedAnim = new QVariantAnimation(this);
        _completedAnim->setDuration(kCompletedFadeMs);
        connect(_completedAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            if (_completedEffect)
                _completedEffect->setOpacity(v.toReal());
        });
        connect(_completedAnim, &QVariantAnimation::finished, this, [this] {
            // Fully opaque content needs no effect.
            if (!_shownCompleted && _completedEffect) {
                _content->setGraphicsEffect(nullptr);
                _completedEffect = nullptr;
            }
        });
    }
    _completedAnim->stop();
    _completedAnim->setStartValue(_completedEffect->opacity());
    _completedAnim->setEndValue(target);
    _completedAnim->start();
}

namespace {

// An animation from 0 to 1 over ms milliseconds, eased out, that sets *value
// and asks the card to repaint its effect on every step.
QVariantAnimation *entranceAnimation(TaskCard *card, int ms, qreal *value, const std::function<void()> &onStep)
{
    auto *anim = new QVariantAnimation(card);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, card, [value, onStep](const QVariant &v) {
        *value = v.toReal();
        onStep();
    });
    QObject::connect(anim, &QVariantAnimation::finished, card, [value, onStep] {
        *value = 1;
        onStep();
    });
    return anim;
}

} // namespace

void TaskCard::startEntrance(int fromMs)
{
    _entranceStarted = true;
    if (!_entrance)
        _entrance = entranceAnimation(this, kEntranceMs, &_entranceT, [this] { updateEffect(); });
    _entrance->stop();
    _entrance->start();
    if (fromMs > 0)
        _entrance->setCurrentTime(fromMs);
}

void TaskCard::playBoardEntrance()
{
    startBoardEntrance(0);
}

void TaskCard::startBoardEntrance(int fromMs)
{
    _boardT = 0;
    if (!_boardEntrance)
        _boardEntrance = entranceAnimation(this, kBoardEntranceMs, &_boardT, [this] { updateEffect(); });
    _boardEntrance->stop();
    _boardEntrance->start();
    if (fromMs > 0)
        _boardEntrance->setCurrentTime(fromMs);
    updateEffect();
}

void TaskCard::resumeEntrance(qint64 elapsedMs, bool boardEntrance)
{
    elapsedMs = qMax<qint64>(0, elapsedMs);
    const qint64 delay = qint64(_index) * kStaggerMs;
    _entranceDelay->stop();
    if (_entrance)
        _entrance->stop();
    if (elapsedMs < delay) {
        _entranceT = 0;
        _entranceStarted = false;
        _entranceDelay->start(int(delay - elapsedMs));
    } else if (elapsedMs - delay < kEntranceMs) {
        _entranceT = 0;
        startEntrance(int(elapsedMs - delay));
    } else {
        _entranceStarted = true;
        _entranceT = 1;
    }
    if (_boardEntrance)
        _boardEntrance->stop();
    if (boardEntrance && elapsedMs < kBoardEntranceMs) {
        startBoardEntrance(int(elapsedMs));
    } else {
        _boardT = 1;
        updateEffect();
    }
}

bool TaskCard::isIdle() const
{
    const bool fading = _completedAnim && _completedAnim->state() == QAbstractAnimation::Running;
    return !_flash->isFlashing() && !_dragging && !_pressed && !fading;
}

void TaskCard::rebind(const TaskItem &task, int index)
{
    _index = index;
    _task = task;
    applyTask();
    applyTheme();
    if (_completedAnim)
        _completedAnim->stop();
    setCompletedLook(task.isCompleted, false);
    // The flash mark is the new task's own: a pending one plays from the start.
    _flash->setActive(false);
    // Nothing of the pointer or the glow of the task shown before stays.
    _frame->hovered = false;
    _pressed = false;
    _browserRun.reset();
    if (_browserRow)
        _browserRow->resetAssist();
    setActivity(false, false);
    refresh();
}

const TaskCard::PartSizes &TaskCard::partSizes() const
{
    if (!_partSizes) {
        PartSizes sizes;
        sizes.lineSpacing = _title->fontMetrics().lineSpacing();
        sizes.chipHeight = _categoryChip->sizeHint().height();
        if (!_compact) {
            sizes.imageBadge = _imageBadge->sizeHint().width();
            sizes.enrichedBadge = _enrichedBadge->sizeHint().width();
            sizes.enrichingBadge = _enrichingBadge->sizeHint().width();
            sizes.subtaskRow = qMax(_subtaskBar->maximumHeight(), _subtaskText->sizeHint().height());
        }
        _partSizes = sizes;
    }
    return *_partSizes;
}

int TaskCard::titleAdvanceBound(const QString &title) const
{
    // Shaping every title of a long list costs more than the rest of the
    // board's layout. The sum of the characters' own advances, with half a
    // pixel of rounding each and a little to spare, is never short of the
    // shaped width for the scripts that do not join or reorder (Latin, Hangul
    // syllables, CJK ideographs, digits, punctuation); a title with any other
    // character is shaped.
    const auto simple = [](char16_t c) {
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0x24F) || (c >= 0x2000 && c <= 0x206F)
            || (c >= 0x3000 && c <= 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x4E00 && c <= 0x9FFF)
            || (c >= 0xFF00 && c <= 0xFF5E);
    };
    const QFontMetrics fm = _title->fontMetrics();
    int sum = 0;
    for (const QChar ch : title) {
        const char16_t c = ch.unicode();
        if (!simple(c))
            return fm.horizontalAdvance(title);
        auto it = _charAdvances.constFind(c);
        if (it == _charAdvances.constEnd())
            it = _charAdvances.insert(c, fm.horizontalAdvance(ch));
        sum += *it;
    }
    return sum + int(title.size() + 1) / 2 + 2;
}

TaskCard::Shape TaskCard::shapeOf(const TaskItem &task) const
{
    Shape shape;
    shape.title = task.cleanDisplayText();
    shape.titleAdvance = titleAdvanceBound(shape.title);
    if (_compact)
        return shape;
    shape.alarm = task.alarmDateTime && !task.isCompleted;
    shape.clarify = task.needsClarification;
    shape.subtasks = task.hasSubtasks();
    // Chip widths by label: a handful of labels serve every task.
    const auto chipWidth = [this](const Chip *chip, const QString &label) {
        auto it = _chipWidths.constFind(label);
        if (it == _chipWidths.constEnd()) {
            const QFontMetrics cm = chip->fontMetrics();
            it = _chipWidths.insert(label, chip->sizeHint().width() - cm.horizontalAdvance(chip->text())
                                               + cm.horizontalAdvance(label));
        }
        return *it;
    };
    shape.chipWidths.append(chipWidth(_categoryChip, TaskPalette::categoryChipLabel(task.category, _provider.s())));
    if (const auto dDay = task.dDayText())
        shape.chipWidths.append(chipWidth(_dDayChip, *dDay));
    if (task.hasImage())
        shape.chipWidths.append(partSizes().imageBadge);
    if (task.hasEnrichment())
        shape.chipWidths.append(partSizes().enrichedBadge);
    if (task.isEnriching)
        shape.chipWidths.append(partSizes().enrichingBadge);
    return shape;
}

int TaskCard::heightFor(const Shape &shape, int width) const
{
    const QFont font = _title->font();
    const PartSizes &parts = partSizes();
    const int lineSpacing = parts.lineSpacing;
    const auto titleLines = [&](int titleWidth, int maxLines) {
        if (shape.title.isEmpty() || titleWidth <= 0)
            return 1;
        // Most titles fit on one line; only the others need the line breaker.
        if (shape.titleAdvance < titleWidth && !shape.title.contains(QLatin1Char('\n')))
            return 1;
        return qMax(1, int(ElidedLabel::elideLines(shape.title, font, titleWidth, maxLines).size()));
    };

    if (_compact) {
        const int titleWidth = width - kCompactMarginLeft - kCompactMarginRight;
        const int top = qMax(kCheckboxSize, parts.chipHeight);
        const int bottom = std::max({parts.chipHeight, kIconSize, kCompactStarsSize});
        return kCompactMarginV + top + kCompactSpacing + titleLines(titleWidth, kCompactTitleLines) * lineSpacing
            + kCompactSpacing + bottom + kCompactMarginV;
    }

    const bool narrow = width < kNarrowWidth;
    int fixed = 0;
    int icons = 0;
    if (narrow) {
        // Buttons in one column: as wide as the widest, as high as all of them.
        fixed = kNarrowMarginLeft + kBarWidth + kNarrowRowSpacing + kCheckboxSize + kNarrowRowSpacing
            + kNarrowRowSpacing + kStarsSize + kNarrowMarginRight;
        icons = kStarsSize;
        if (shape.alarm)
            icons += kNarrowIconSpacing + kIconSize;
        if (shape.clarify)
            icons += kNarrowIconSpacing + kClarifySize;
    } else {
        fixed = kFullMarginLeft + kBarWidth + kRowSpacing + kCheckboxSize + kRowSpacing + kRowSpacing + kStarsSize
            + kRowSpacing + (shape.clarify ? kClarifySize : kIconSize) + kFullMarginRight;
        if (shape.alarm)
            fixed += kRowSpacing + kIconSize;
        icons = kStarsSize;
    }
    const int columnWidth = qMax(1, width - fixed);
    int column = titleLines(columnWidth, kFullTitleLines) * lineSpacing + kColumnSpacing
        + ChipFlow::heightFor(shape.chipWidths, parts.chipHeight, columnWidth);
    if (shape.subtasks)
        column += kColumnSpacing + kSubtaskTopMargin + parts.subtaskRow;
    const int row = std::max({kBarHeight, kCheckboxSize, icons, column});
    return kFullMarginV + row + kFullMarginV + kCardGap;
}

int TaskCard::browserRunExtra(const BrowserRunView &run, int width)
{
    if (_compact) {
        const QWidget *line = _compactBrowser;
        return line ? line->sizeHint().height() + line->parentWidget()->layout()->spacing() : 0;
    }
    const bool narrow = width < kNarrowWidth;
    const int fixed = narrow ? kNarrowMarginLeft + kBarWidth + kNarrowRowSpacing + kCheckboxSize + kNarrowRowSpacing
                                   + kNarrowRowSpacing + kStarsSize + kNarrowMarginRight
                             : kFullMarginLeft + kBarWidth + kRowSpacing + kCheckboxSize + kRowSpacing + kRowSpacing
                                   + kStarsSize + kRowSpacing + kIconSize + kFullMarginRight;
    const int column = qMax(1, width - fixed);
    ensureBrowserRow();
    _browserRow->setRun(run);
    QLayout *layout = _browserRow->layout();
    const int rowHeight = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(column)
                                                                : _browserRow->sizeHint().height();
    return qMax(0, rowHeight - partSizes().chipHeight);
}

bool TaskCard::isEntranceDone() const
{
    return _entranceT >= 1 && _boardT >= 1;
}

qreal TaskCard::effectOpacity() const
{
    return _entranceT * _boardT * (_dragging ? kDraggingOpacity : 1.0);
}

QPointF TaskCard::effectOffset() const
{
    return {kSlideFraction * width() * (1 - _entranceT), kBoardRise * (1 - _boardT)};
}

void TaskCard::updateEffect()
{
    const bool plain = isEntranceDone() && !_dragging;
    if (plain && _effect) {
        setGraphicsEffect(nullptr);
        _effect = nullptr;
    } else if (!plain && !_effect) {
        _effect = new CardEffect(this);
        setGraphicsEffect(_effect);
    } else if (_effect) {
        _effect->refresh();
    }
}

void TaskCard::setActivity(bool investigating, bool browserActive)
{
    _investigating = investigating;
    _browserActive = browserActive;
    _frame->investigating = investigating;
    _frame->browserActive = browserActive;
    const bool glowing = investigating || browserActive;
    if (glowing && _glowAnim->state() != QAbstractAnimation::Running) {
        _glowAnim->start();
    } else if (!glowing && _glowAnim->state() == QAbstractAnimation::Running) {
        _glowAnim->stop();
        _glow = kGlowFrom;
        _frame->glow = _glow;
    }
    _frame->update();
    applyBrowserRun();
}

void TaskCard::setBrowserRun(const std::optional<BrowserRunView> &run)
{
    _browserRun = run;
    applyBrowserRun();
}

BrowserAgentRow *TaskCard::ensureBrowserRow()
{
    if (_browserRow || !_column)
        return _browserRow;
    _browserRow = new BrowserAgentRow(_content);
    _browserRow->onSubmit = [this](const QString &runKey, const QString &text, bool secret) {
        _provider.browser().submitBrowserUserAssist(runKey, text, secret);
    };
    _browserRow->onSkip = [this](const QString &runKey) { _provider.browser().skipBrowserUserAssist(runKey); };
    _browserRow->hide();
    _browserRow->setStrings(_provider.s());
    _column->insertWidget(_column->indexOf(_chipsRow) + 1, _browserRow);
    return _browserRow;
}

void TaskCard::applyBrowserRun()
{
    if (_browserActive)
        ensureBrowserRow();
    if (_browserRow) {
        _browserRow->setRun(_browserRun);
        _browserRow->setVisible(_browserActive);
    }
    if (_column)
        _chipsRow->setVisible(!_browserActive);
    if (_compactBrowser) {
        _compactBrowserText->setText(QStringLiteral("Browser ") + formatSecs(_browserRun ? _browserRun->elapsedSeconds : 0));
        _compactBrowser->setVisible(_browserActive);
    }
}

bool TaskCard::isGlowing() const
{
    return _glowAnim->state() == QAbstractAnimation::Running;
}

void TaskCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _pressPos = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        openDetail();
    }
    event->accept();
}

void TaskCard::mouseMoveEvent(QMouseEvent *event)
{
    if (_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _pressed = false;
        startDrag();
    }
    event->accept();
}

void TaskCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = _pressed;
    _pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDetail();
    event->accept();
}

void TaskCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    QWidget::changeEvent(event);
}

void TaskCard::openDetail()
{
    Q_EMIT detailRequested(_task);
    TaskDetailDialog::openFor(_provider, this, _task);
}

void TaskCard::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(TaskDrag::mimeData(_task));
    QPoint hotSpot;
    drag->setPixmap(dragFeedback(_task, AppTheme::isDark, _pressPos, &hotSpot));
    drag->setHotSpot(hotSpot);
    _dragging = true;
    updateEffect();
    // The drag runs its own loop; the board may replace this card meanwhile.
    QPointer<TaskCard> self(this);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (!self)
        return;
    _dragging = false;
    updateEffect();
}

QPixmap TaskCard::dragFeedback(const TaskItem &task, bool dark, QPoint grabAt, QPoint *hotSpot)
{
    constexpr int kShadow = 8;
    constexpr int kPad = 10;
    constexpr int kIcon = 16;
    const QColor accent = accentColor(task.priority, dark);
    const QFont font = TextStyle{13, QFont::Medium, 0, 0, {}}.font();
    const int textWidth = kFeedbackWidth - 2 * kPad - 4 - 8 - 8 - kIcon;
    const QStringList lines = ElidedLabel::elideLines(task.cleanDisplayText(), font, textWidth, 2);
    const int lineH = QFontMetrics(font).lineSpacing();
    const int contentH = qMax<int>(28, int(qMax<qsizetype>(1, lines.size())) * lineH);
    const QSize box(kFeedbackWidth, contentH + 2 * kPad);

    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(box.width() + 2 * kShadow, box.height() + 2 * kShadow) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(kShadow, kShadow, box.width(), box.height());
    // A soft shadow in black at 15 %, as if raised a little.
    for (int i = kShadow; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.15 / kShadow)));
        p.drawRoundedRect(r.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 12 + i / 2.0, 12 + i / 2.0);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(TaskPalette::withAlpha(accent, 0.4), 1.5));
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(r.left() + kPad, r.center().y() - 14, 4, 28), 2, 2);
    p.setFont(font);
    p.setPen(QColor(0x11, 0x18, 0x27));
    const qreal textX = r.left() + kPad + 4 + 8;
    qreal y = r.center().y() - lines.size() * lineH / 2.0;
    for (const QString &line : lines) {
        p.drawText(QRectF(textX, y, textWidth, lineH), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineH;
    }
    GlyphIcon::paint(p, QRectF(r.right() - kPad - kIcon, r.center().y() - kIcon / 2.0, kIcon, kIcon),
                     GlyphIcon::Kind::calendar, accent);
    p.end();
    // The grabbed point stays under the pointer, as far as the picture reaches.
    if (hotSpot)
        *hotSpot = QPoint(qBound(0, grabAt.x(), box.width() - 1), qBound(0, grabAt.y(), box.height() - 1))
            + QPoint(kShadow, kShadow);
    return pm;
}
