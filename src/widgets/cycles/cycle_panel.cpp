#include "widgets/cycles/cycle_panel.h"

#include "models/text_space.h"
#include "providers/chat/chat_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/text_cut.h"
#include "widgets/chat/chat_markdown.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/toggle_animation.h"
#include "widgets/common/transient_notice.h"
#include "widgets/cycles/cycle_dialogs.h"
#include "widgets/cycles/cycle_parts.h"
#include "widgets/cycles/markdown_text.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

using CycleParts::faded;
using CycleParts::label;

namespace {

const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kAddViolet(0x6D, 0x59, 0xD3);
const QColor kBlue(0x25, 0x63, 0xEB);
const QColor kGreen(0x05, 0x96, 0x69);
const QColor kDurationViolet(0x7C, 0x3A, 0xED);
const QColor kGrey(0x9C, 0xA3, 0xAF);
const QColor kAmber(0xD9, 0x77, 0x06);
const QColor kCyan(0x08, 0x91, 0xB2);
constexpr int kPreviewChars = 150;
constexpr int kResultBoxMax = 160;
constexpr int kSwitchMs = 200;
constexpr int kFadeMs = 200;

QColor failRed(bool dark)
{
    return dark ? QColor(0xEF, 0x44, 0x44) : QColor(0xDC, 0x26, 0x26);
}

QColor rowGreen(bool dark)
{
    return dark ? QColor(0x22, 0xC5, 0x5E) : QColor(0x16, 0xA3, 0x4A);
}

QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

bool hasNonBlank(const QString &text)
{
    return !TextSpace::trimmed(text).isEmpty();
}

// A small pill: an icon and a text in one colour on a faint fill of it.
TapBox *badge(const QString &text, const CycleIcons::Any &icon, const QColor &color, QWidget *parent, int px = 11)
{
    auto *b = new TapBox(parent);
    b->setObjectName(QStringLiteral("cycleBadge"));
    b->setInteractive(false);
    b->setProperty("badgeText", text);
    const QFont font = AppTheme::font(px, QFont::DemiBold);
    const int h = px + 11;
    // Whole where there is room; in a narrow card the text ends in "…"
    // rather than the badge pushing the card past its pane.
    const int natural = QFontMetrics(font).horizontalAdvance(text) + px + 20;
    b->setPreferredSize({natural, h});
    b->setMinimumSize(std::min(natural, px + 48), h);
    b->setMaximumSize(natural, h);
    b->setToolTip(text);
    b->setPainter([=](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(color, 0.25), 1));
        p.setBrush(withAlpha(color, 0.1));
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), h / 2.0, h / 2.0);
        CycleIcons::paint(p, QRectF(7, (h - px) / 2.0, px, px), icon, color);
        p.setFont(font);
        p.setPen(color);
        const QRectF area(px + 11, 0, box.width() - px - 11 - 6, h);
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, int(area.width()) + 6));
    });
    return b;
}

// An icon alone, as a button or a mark.
TapBox *iconBox(const CycleIcons::Any &icon, int size, const QColor &color, QWidget *parent, int iconSize = 0)
{
    auto *b = new TapBox(parent);
    b->setFixedSize(size, size);
    const int inner = iconSize > 0 ? iconSize : size - 8;
    b->setPainter([=](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        if (box.isHovered() && box.cursor().shape() == Qt::PointingHandCursor) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, 0.12));
            p.drawEllipse(QRectF(box.rect()));
        }
        CycleIcons::paint(p, QRectF((size - inner) / 2.0, (size - inner) / 2.0, inner, inner), icon, color);
    });
    return b;
}

// A rounded button in one colour: filled, with white text, or a faint tint
// of the colour inside a border of it. It paints itself: a style sheet
// would have it polished and drawn through Qt's far slower style-sheet
// style.
class ActionButton : public QPushButton
{
public:
    ActionButton(const QString &text, const QColor &color, bool filled, QWidget *parent)
        : QPushButton(text, parent)
        , _color(color)
        , _filled(filled)
    {
        setAttribute(Qt::WA_Hover);
    }

    // As QPushButton measures its icon and text, with the padding around
    // them in place of the style's bevel.
    QSize sizeHint() const override
    {
        int w = 0;
        int h = 0;
        if (!icon().isNull()) {
            w += iconSize().width() + 4;
            h = iconSize().height();
        }
        const bool empty = text().isEmpty();
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, empty ? QStringLiteral("XXXX") : text());
        if (!empty || !w)
            w += textSize.width();
        if (!empty || !h)
            h = std::max(h, textSize.height());
        return QSize(w, h).grownBy(padding());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const bool hovered = option.state & QStyle::State_MouseOver;
        QPainter p(this);
        if (_filled)
            FilledBox::paint(p, rect(), hovered ? _color.darker(112) : _color, {}, 8);
        else
            FilledBox::paint(p, rect(), faded(_color, hovered ? 0.16 : 0.08), faded(_color, 0.3), 8);
        option.rect = rect().marginsRemoved(padding());
        // The text stays put while the button is held down.
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
        option.palette.setColor(QPalette::ButtonText, _filled ? QColor(Qt::white) : _color);
        style()->drawControl(QStyle::CE_PushButtonLabel, &option, &p, this);
        if (option.state & QStyle::State_HasFocus) {
            // Around the text, in a shade of the button's own colour.
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.palette.setColor(QPalette::Window, _filled ? _color : faded(_color, 0.08));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QPushButton::leaveEvent(event);
        update();
    }

private:
    // The text's distance from the edges, the border's pixel included.
    QMargins padding() const { return _filled ? QMargins(12, 7, 12, 7) : QMargins(11, 7, 11, 7); }

    QColor _color;
    bool _filled;
};

QPushButton *actionButton(const QString &text, const QColor &color, QWidget *parent, bool filled = false)
{
    auto *b = new ActionButton(text, color, filled, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setFont(AppTheme::font(12, QFont::DemiBold));
    return b;
}

// The header of the full result: a tint of the outcome with the card's
// rounded top corners.
class ResultHeader : public QWidget
{
public:
    ResultHeader(const QColor &fill, QWidget *parent)
        : QWidget(parent)
        , _fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The card's rounded box, reaching a radius below the header: only
        // its top corners fall inside.
        constexpr int r = 16;
        QPainter p(this);
        FilledBox::paint(p, rect().adjusted(0, 0, 0, r), _fill, {}, r);
    }

private:
    QColor _fill;
};

// A filled and bordered box over the whole of a barrier dialog's card, for
// the dialog's content; the content keeps clear of the border.
QWidget *fillCard(QFrame *card, const ThemeData &theme)
{
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new FilledBox(card);
    box->setLook(theme.card, theme.cardBorder, 16);
    box->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(box);
    return box;
}

// What lies behind a scroll area shows through it: its viewport and its
// content fill no background.
void seeThrough(QScrollArea *scroll)
{
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget *content = scroll->widget())
        content->setAutoFillBackground(false);
}

// A scrolling box as tall as its content up to a limit.
class FitScrollArea : public QScrollArea
{
public:
    FitScrollArea(int maxHeight, QWidget *parent)
        : QScrollArea(parent)
        , _max(maxHeight)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        const int h = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::min(h, _max);
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int _max;
};

} // namespace

// ---------------------------------------------------------------------------

namespace CycleFormat {

QString formatDuration(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const qint64 s = ms / 1000;
    if (s < 60)
        return QString::number(s) + QLatin1Char('s');
    const qint64 m = s / 60;
    if (m < 60)
        return QString::number(m) + QStringLiteral("m ") + QString::number(s % 60) + QLatin1Char('s');
    return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + QLatin1Char('m');
}

QString resultDate(const QDateTime &time)
{
    const QDate d = time.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString resultClock(const QDateTime &time)
{
    return time.time().toString(QStringLiteral("HH:mm:ss"));
}

QString cardTime(const QDateTime &time)
{
    return resultDate(time) + QLatin1Char(' ') + time.time().toString(QStringLiteral("HH:mm"));
}

QString resultTime(const QDateTime &time)
{
    return resultDate(time) + QLatin1Char(' ') + resultClock(time);
}

QString resultPreview(const QString &result)
{
    if (result.size() <= kPreviewChars)
        return result;
    return leftWhole(result, kPreviewChars) + QStringLiteral("...");
}

QString previewSource(const QString &result)
{
    // A glance, not the result: its first two lines with words, so that a
    // heading and the first item show rather than a heading alone.
    QStringList lines;
    for (const QString &line : result.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        lines << line;
        if (lines.size() == 2)
            break;
    }
    const QString head = lines.join(QLatin1Char('\n'));
    QString shown = resultPreview(head);
    if (shown == head && head.trimmed().size() < result.trimmed().size())
        shown += QStringLiteral("...");
    return shown;
}

QString previewHtml(const QString &result, const QFont &font, const QColor &text, bool dark)
{
    ChatMarkdown::Style style;
    style.font = font;
    style.text = text;
    style.strong = text;
    style.link = dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
    style.marker = style.link;
    style.codeBackground = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF3, 0xF4, 0xF6);
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    ChatMarkdown::writeMarkdown(doc, previewSource(result), style);
    // Headings keep the preview's size and no block adds room above or
    // below: two lines of a card, not a page.
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    QTextCharFormat size;
    if (font.pixelSize() > 0)
        size.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
    else
        size.setFontPointSize(font.pointSizeF());
    all.mergeCharFormat(size);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat spacing = block.blockFormat();
        spacing.setTopMargin(0);
        spacing.setBottomMargin(0);
        QTextCursor(block).setBlockFormat(spacing);
    }
    return doc.toHtml();
}

std::optional<Badge> engineBadge(const std::optional<QString> &engine, const S &s)
{
    if (!engine)
        return std::nullopt;
    if (*engine == QLatin1String("http"))
        return Badge{QStringLiteral("HTTP ⚡"), kAmber, GlyphIcon::Kind::bolt};
    if (*engine == QLatin1String("browser"))
        return Badge{s.tx("CyclePanel", "Browser"), kDurationViolet, CycleIcons::Kind::globe};
    return Badge{s.tx("CyclePanel", "Browser Agent"), kCyan, CycleIcons::Kind::merge};
}

Badge actionBadge(CycleActionType type, const S &s)
{
    switch (type) {
    case CycleActionType::webSearch:
        return {s.tx("CyclePanel", "Web Search"), kGreen, CycleIcons::Kind::search};
    case CycleActionType::aiChat:
        return {s.tx("CyclePanel", "AI Chat"), kGreen, GlyphIcon::Kind::chat};
    case CycleActionType::browserAgent:
        break;
    }
    return {s.tx("CyclePanel", "Browser Agent"), kGreen, CycleIcons::Kind::globe};
}

} // namespace CycleFormat

// ---------------------------------------------------------------------------

CycleCard::CycleCard(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("cycleCard"));
    _column->setContentsMargins(16, 12, 14, 12);
    _column->setSpacing(7);
    _switchAnim = new ToggleAnimation(kSwitchMs, [this] {
        if (_switch)
            _switch->update();
    }, this);
}

QString CycleCard::tx(const char *context, const char *source) const
{
    return S::of(_korean).tx(context, source);
}

void CycleCard::setCycle(const CycleTask &cycle, bool running, bool korean, bool dark)
{
    if (_built && cycle == _cycle && running == _running && korean == _korean && dark == _dark)
        return;
    const bool first = !_built;
    _cycle = cycle;
    _running = running;
    _korean = korean;
    _dark = dark;
    _built = true;
    if (first)
        _switchAnim->jumpTo(cycle.isActive ? 1 : 0);
    else
        _switchAnim->moveTo(cycle.isActive ? 1 : 0);
    rebuild();
}

void CycleCard::rebuild()
{
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        else if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    _runButton = _switch = _menuButton = _resultToggle = _viewAll = nullptr;
    _resultSection = nullptr;
    _resultBody = nullptr;
    _badgeTexts.clear();
    _lastRunText.clear();
    _nextRunText.clear();
    _durationText.clear();

    const ThemeData theme = AppTheme::current(_dark);
    const CycleTask &c = _cycle;

    // Header: progress ring, name, run, switch, menu.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    if (_running) {
        auto *ring = new Spinner(14, kViolet, header);
        ring->setObjectName(QStringLiteral("cycleRunning"));
        headerRow->addWidget(ring);
    }
    auto *name = new ElidedLabel(1, header);
    name->setObjectName(QStringLiteral("cycleName"));
    name->setFont(AppTheme::font(14, QFont::Bold));
    name->setText(c.name);
    name->setColor(c.isActive ? theme.mainText : kGrey);
    headerRow->addWidget(name, 1);
    if (!_running) {
        _runButton = iconBox(CycleIcons::Kind::play, 26, kViolet, header, 14);
        _runButton->setObjectName(QStringLiteral("cycleRun"));
        _runButton->setCursor(Qt::PointingHandCursor);
        const QString id = c.id;
        _runButton->setOnTap([this, id] { _provider.cycles().runCycleNow(id); });
        headerRow->addWidget(_runButton);
    }
    _switch = new TapBox(header);
    _switch->setObjectName(QStringLiteral("cycleSwitch"));
    _switch->setCursor(Qt::PointingHandCursor);
    _switch->setFixedSize(36, 20);
    _switch->setPainter([this](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = _switchAnim->progress();
        const QColor off = _dark ? QColor(0x3F, 0x3F, 0x46) : QColor(0xE5, 0xE7, 0xEB);
        p.setPen(Qt::NoPen);
        p.setBrush(ToggleAnimation::mix(off, kViolet, t));
        p.drawRoundedRect(QRectF(box.rect()), 10, 10);
        p.setBrush(Qt::white);
        const qreal x = 2 + t * (box.width() - 20);
        p.drawEllipse(QRectF(x, 2, 16, 16));
    });
    const QString id = c.id;
    _switch->setOnTap([this, id] { _provider.cycles().toggleCycleActive(id); });
    headerRow->addWidget(_switch);
    _menuButton = iconBox(CycleIcons::Kind::moreHoriz, 26, theme.secondaryText, header, 16);
    _menuButton->setObjectName(QStringLiteral("cycleMenu"));
    _menuButton->setCursor(Qt::PointingHandCursor);
    _menuButton->setOnTap([this] { openMenu(); });
    headerRow->addWidget(_menuButton);
    _column->addWidget(header);

    // Badges.
    auto *badges = new QWidget(this);
    auto *flow = new FlowLayout(badges, Qt::AlignLeft, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    auto addBadge = [&](const QString &text, const CycleIcons::Any &icon, const QColor &color) {
        flow->addWidget(badge(text, icon, color, badges));
        _badgeTexts.append(text);
    };
    addBadge(c.frequencyLabel(S::of(_korean)), CycleIcons::Kind::clock, kBlue);
    const CycleFormat::Badge action = CycleFormat::actionBadge(c.actionType, S::of(_korean));
    addBadge(action.text, action.icon, action.color);
    if (const auto engine = CycleFormat::engineBadge(c.lastEngine, S::of(_korean)))
        addBadge(engine->text, engine->icon, engine->color);
    _column->addWidget(badges);

    // Prompt.
    auto *prompt = new ElidedLabel(2, this);
    prompt->setObjectName(QStringLiteral("cyclePrompt"));
    prompt->setFont(AppTheme::font(12));
    prompt->setColor(kGrey);
    prompt->setText(c.prompt);
    _column->addWidget(prompt);

    // Status row.
    const bool hasResult = c.lastResult && !c.lastResult->isEmpty();
    const bool success = c.lastSuccess.value_or(false);
    // The two times and the result toggle wrap under each other where the
    // card is narrow, so that none of them leaves the card.
    auto *times = new QWidget(this);
    auto *timesFlow = new FlowLayout(times, Qt::AlignLeft, 11, 2);
    timesFlow->setContentsMargins(0, 0, 0, 0);
    const auto timeGroup = [&](TapBox *mark, QLabel *text) {
        auto *group = new QWidget(times);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        mark->setParent(group);
        text->setParent(group);
        row->addWidget(mark);
        row->addWidget(text);
        timesFlow->addWidget(group);
    };
    if (c.lastRunAt) {
        auto *mark = iconBox(success ? CycleIcons::Any(GlyphIcon::Kind::checkCircle)
                                     : CycleIcons::Any(CycleIcons::Kind::errorCircle),
                             14, success ? rowGreen(_dark) : failRed(_dark), this, 14);
        mark->setInteractive(false);
        _lastRunText = CycleFormat::cardTime(*c.lastRunAt);
        timeGroup(mark, label(_lastRunText, 11, QFont::Normal, theme.secondaryText, this));
    }
    if (c.nextRunAt && c.isActive) {
        auto *arrow = iconBox(GlyphIcon::Kind::arrowRight, 12, kViolet, this, 12);
        arrow->setInteractive(false);
        _nextRunText = CycleFormat::cardTime(*c.nextRunAt);
        timeGroup(arrow, label(_nextRunText, 11, QFont::DemiBold, kViolet, this));
    }
    if (hasResult) {
        _resultToggle = new TapBox(this);
        _resultToggle->setObjectName(QStringLiteral("cycleResultToggle"));
        _resultToggle->setCursor(Qt::PointingHandCursor);
        const QString text = tx("CyclePanel", "Result");
        const QFont font = AppTheme::font(11, QFont::DemiBold);
        _resultToggle->setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 44, 22);
        const QColor tone = theme.secondaryText;
        _resultToggle->setPainter([this, text, font, tone](QPainter &p, const TapBox &box) {
            p.setRenderHint(QPainter::Antialiasing);
            if (box.isHovered()) {
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(tone, 0.1));
                p.drawRoundedRect(QRectF(box.rect()), 6, 6);
            }
            CycleIcons::paint(p, QRectF(4, 4, 14, 14), CycleIcons::Kind::document, tone);
            p.setFont(font);
            p.setPen(tone);
            p.drawText(QRectF(21, 0, box.width() - 38, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
            CycleIcons::paint(p, QRectF(box.width() - 17, 4, 14, 14),
                              _expanded ? CycleIcons::Any(CycleIcons::Kind::chevronUp)
                                        : CycleIcons::Any(GlyphIcon::Kind::chevronDown),
                              tone);
        });
        _resultToggle->setOnTap([this] { setExpanded(!_expanded); });
        _resultToggle->setParent(times);
        timesFlow->addWidget(_resultToggle);
    }
    if (timesFlow->count() > 0) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        times->setSizePolicy(policy);
        _column->addWidget(times);
    } else {
        delete times;
    }

    if (hasResult) {
        _resultSection = buildResultSection(this);
        _resultSection->setVisible(_expanded);
        _column->addWidget(_resultSection);
    }
    update();
}

QWidget *CycleCard::buildResultSection(QWidget *parent)
{
    const ThemeData theme = AppTheme::current(_dark);
    const CycleTask &c = _cycle;
    const bool success = c.lastSuccess.value_or(false);
    const QColor tint = success ? kGreen : failRed(_dark);
    const QString result = c.lastResult.value_or(QString());
    const bool openable = hasNonBlank(result);

    auto *box = new FilledBox(parent);
    box->setObjectName(QStringLiteral("cycleResult"));
    box->setLook(faded(tint, _dark ? 0.10 : 0.06), faded(tint, 0.25), 10);
    // The content keeps clear of the border.
    box->setContentsMargins(1, 1, 1, 1);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    // The marks and chips of the run wrap onto a second line in a narrow
    // card rather than cutting one of them.
    auto *headBox = new QWidget(box);
    headBox->setObjectName(QStringLiteral("cycleResultHead"));
    auto *head = new FlowLayout(headBox, Qt::AlignLeft, 5, 4);
    head->setContentsMargins(0, 0, 0, 0);
    const auto whole = [](TapBox *chip) {
        chip->setMinimumSize(chip->sizeHint());
        return chip;
    };
    auto *mark = iconBox(success ? CycleIcons::Any(GlyphIcon::Kind::checkCircle)
                                 : CycleIcons::Any(CycleIcons::Kind::errorCircle),
                         16, tint, headBox, 16);
    mark->setInteractive(false);
    head->addWidget(mark);
    if (c.lastRunAt)
        head->addWidget(whole(badge(CycleFormat::resultTime(*c.lastRunAt), CycleIcons::Kind::play, kBlue, headBox, 10)));
    if (c.lastExecutionMs) {
        _durationText = CycleFormat::formatDuration(*c.lastExecutionMs);
        head->addWidget(whole(badge(_durationText, CycleIcons::Kind::timer, kDurationViolet, headBox, 10)));
    }
    if (openable) {
        const CycleFormat::Badge all{tx("CyclePanel", "View All"), kViolet, CycleIcons::Kind::document};
        _viewAll = whole(badge(all.text, all.icon, all.color, headBox, 10));
        _viewAll->setObjectName(QStringLiteral("cycleViewAll"));
        _viewAll->setInteractive(true);
        _viewAll->setCursor(Qt::PointingHandCursor);
        _viewAll->setOnTap([this] { openFullResult(); });
        head->addWidget(_viewAll);
    }
    column->addWidget(headBox);

    auto *scroll = new FitScrollArea(kResultBoxMax, box);
    scroll->setObjectName(QStringLiteral("cycleResultScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _resultBody = label(QString(), 12, QFont::Normal, theme.mainText, nullptr);
    // Drawn by the chat's Markdown writer, as "View All" draws the whole:
    // the document holds the result as plain runs with formats, and its
    // HTML form carries them to the label with any markup in the result
    // escaped, never read as markup.
    _resultBody->setTextFormat(Qt::RichText);
    _resultBody->setText(CycleFormat::previewHtml(result, _resultBody->font(), theme.mainText, _dark));
    _resultBody->setObjectName(QStringLiteral("cycleResultBody"));
    _resultBody->setWordWrap(true);
    _resultBody->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _resultBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (openable) {
        _resultBody->setCursor(Qt::PointingHandCursor);
        _resultBody->installEventFilter(this);
    }
    scroll->setWidget(_resultBody);
    seeThrough(scroll);
    column->addWidget(scroll);
    return box;
}

bool CycleCard::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the result opens it whole; a drag that picks text does not.
    if (watched == _resultBody && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && !_resultBody->hasSelectedText())
            QTimer::singleShot(0, this, [this] { openFullResult(); });
    }
    return QWidget::eventFilter(watched, event);
}

void CycleCard::setExpanded(bool expanded)
{
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    if (_resultToggle)
        _resultToggle->update();
    if (!_resultSection)
        return;
    _resultSection->setVisible(expanded);
    if (expanded) {
        auto *effect = new QGraphicsOpacityEffect(_resultSection);
        _resultSection->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        QPointer<QWidget> section = _resultSection;
        connect(fade, &QPropertyAnimation::finished, this, [section] {
            if (section)
                section->setGraphicsEffect(nullptr);
        });
        fade->start();
    }
}

void CycleCard::openMenu()
{
    auto *dialog = new CycleMenuDialog(_provider, _cycle, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->raise();
}

void CycleCard::openFullResult()
{
    if (!hasNonBlank(_cycle.lastResult.value_or(QString())))
        return;
    auto *dialog = new CycleResultDialog(_provider, _cycle, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->raise();
}

void CycleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData theme = AppTheme::current(_dark);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
    if (_cycle.isActive && !_running) {
        p.setPen(Qt::NoPen);
        for (int i = 1; i <= 2; ++i) {
            p.setBrush(QColor(0, 0, 0, _dark ? 30 : 10));
            p.drawRoundedRect(r.translated(0, i), 12, 12);
        }
    }
    p.setBrush(theme.card);
    QColor border = theme.cardBorder;
    if (_running) {
        p.setPen(QPen(withAlpha(kViolet, 0.6), 1.2));
        p.drawRoundedRect(r, 12, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kViolet, _dark ? 0.10 : 0.05));
        p.drawRoundedRect(r, 12, 12);
        return;
    }
    if (!_cycle.isActive)
        border.setAlphaF(0.5);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(r, 12, 12);
}

// ---------------------------------------------------------------------------

CycleMenuDialog::CycleMenuDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("cycleMenuDialog"));
    const bool dark = provider.isDarkMode();
    const S s = provider.s();
    const ThemeData theme = AppTheme::current(dark);
    QWidget *box = fillCard(card(), theme);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(10);
    auto *title = label(cycle.name, 17, QFont::Bold, theme.mainText, box);
    title->setObjectName(QStringLiteral("cycleMenuTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto *text = label(cycle.prompt, 13, QFont::Normal, theme.secondaryText, box);
    text->setObjectName(QStringLiteral("cycleMenuText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    _delete = actionButton(s.tx("CyclePanel", "Delete"), failRed(dark), box);
    _delete->setObjectName(QStringLiteral("cycleDelete"));
    auto *cancel = actionButton(s.tx("CyclePanel", "Cancel"), kGrey, box);
    buttons->addWidget(_delete);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    const QString id = cycle.id;
    connect(_delete, &QPushButton::clicked, this, [this, &provider, id] {
        accept();
        provider.cycles().removeCycleTask(id);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------------------

CycleResultDialog::CycleResultDialog(ZarvoProvider &provider, const CycleTask &cycle, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _host(parent ? parent->window() : nullptr)
    , _result(cycle.lastResult.value_or(QString()))
    , _suggestions(extractTaskSuggestions(_result))
{
    setObjectName(QStringLiteral("cycleResultDialog"));
    const bool dark = provider.isDarkMode();
    const ThemeData theme = AppTheme::current(dark);
    const bool success = cycle.lastSuccess.value_or(false);
    const QColor tint = success ? kGreen : failRed(dark);
    QWidget *box = fillCard(card(), theme);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header, tinted with the outcome.
    auto *header = new ResultHeader(faded(tint, dark ? 0.14 : 0.08), box);
    header->setObjectName(QStringLiteral("resultHeader"));
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(18, 16, 12, 14);
    headRow->setSpacing(12);
    auto *circle = new TapBox(header);
    circle->setInteractive(false);
    circle->setFixedSize(36, 36);
    circle->setPainter([tint, success](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(tint, 0.16));
        p.drawEllipse(QRectF(box.rect()));
        CycleIcons::paint(p, QRectF(8, 8, 20, 20),
                          success ? CycleIcons::Any(GlyphIcon::Kind::checkCircle)
                                  : CycleIcons::Any(CycleIcons::Kind::errorCircle),
                          tint);
    });
    headRow->addWidget(circle, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto *name = new ElidedLabel(2, header);
    name->setObjectName(QStringLiteral("resultTitle"));
    name->setFont(AppTheme::font(16, QFont::Bold));
    name->setColor(theme.mainText);
    name->setText(cycle.name);
    titles->addWidget(name);
    if (cycle.lastRunAt || cycle.lastExecutionMs) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (cycle.lastRunAt) {
            chips->addWidget(badge(CycleFormat::resultDate(*cycle.lastRunAt), GlyphIcon::Kind::calendar, kBlue, header));
            chips->addWidget(badge(CycleFormat::resultClock(*cycle.lastRunAt), CycleIcons::Kind::clock, kBlue, header));
        }
        if (cycle.lastExecutionMs)
            chips->addWidget(badge(CycleFormat::formatDuration(*cycle.lastExecutionMs), CycleIcons::Kind::timer,
                                   kDurationViolet, header));
        chips->addStretch();
        titles->addLayout(chips);
    }
    headRow->addLayout(titles, 1);
    auto *close = iconBox(GlyphIcon::Kind::close, 28, theme.secondaryText, header, 16);
    close->setObjectName(QStringLiteral("resultClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setOnTap([this] { reject(); });
    headRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);

    // Body.
    _scroll = new QScrollArea(box);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bodyBox = new QWidget;
    auto *bodyColumn = new QVBoxLayout(bodyBox);
    bodyColumn->setContentsMargins(20, 14, 20, 14);
    _body = new MarkdownText(_result, dark, bodyBox);
    bodyColumn->addWidget(_body);
    bodyColumn->addStretch();
    _scroll->setWidget(bodyBox);
    seeThrough(_scroll);
    column->addWidget(_scroll, 1);

    // Footer.
    auto *line = new QFrame(box);
    line->setFixedHeight(1);
    setFillColor(line, theme.divider);
    column->addWidget(line);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 14);
    footer->setSpacing(8);
    const int n = int(_suggestions.size());
    const bool any = n > 0;
    _extract = actionButton(any ? tx("CyclePanel", "Extract (") + QString::number(n) + QLatin1Char(')')
                                : tx("CyclePanel", "No tasks"),
                            any ? kGreen : kGrey, box);
    _extract->setObjectName(QStringLiteral("resultExtract"));
    _extract->setIcon(QIcon());
    if (!any)
        _extract->setCursor(Qt::ArrowCursor);
    _toChat = actionButton(tx("CyclePanel", "To chat"), kBlue, box);
    _toChat->setObjectName(QStringLiteral("resultToChat"));
    _copy = actionButton(tx("CyclePanel", "Copy"), kViolet, box);
    _copy->setObjectName(QStringLiteral("resultCopy"));
    auto iconFor = [](QPushButton *b, const CycleIcons::Any &icon, const QColor &color) {
        QPixmap pm(QSize(14, 14) * 2);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        CycleIcons::paint(p, QRectF(0, 0, 14, 14), icon, color);
        p.end();
        b->setIcon(QIcon(pm));
    };
    iconFor(_extract, CycleIcons::Kind::checklist, any ? kGreen : kGrey);
    iconFor(_toChat, GlyphIcon::Kind::chat, kBlue);
    iconFor(_copy, CycleIcons::Kind::copy, kViolet);
    footer->addWidget(_extract);
    footer->addWidget(_toChat);
    footer->addStretch();
    footer->addWidget(_copy);
    column->addLayout(footer);

    connect(_extract, &QPushButton::clicked, this, [this] {
        if (_suggestions.isEmpty())
            return;
        const QStringList lines = _suggestions;
        const QPointer<QWidget> host = _host;
        _provider.memo().addExtractedTasksToMemo(lines);
        const QString notice = tx("CyclePanel", "Added %1 tasks to memo").arg(lines.size());
        accept();
        if (host)
            TransientNotice::show(host, notice, false, kGreen, kExtractNoticeMs);
    });
    connect(_toChat, &QPushButton::clicked, this, [this] {
        _provider.chat().prefillChat(tx("CyclePanel", "Based on this cycle result, help me with the next step:")
                                     + QStringLiteral("\n\n") + _result);
        accept();
    });
    connect(_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(_result);
        const QPointer<QWidget> host = _host;
        const QString notice = tx("CyclePanel", "Result copied");
        accept();
        if (host)
            TransientNotice::show(host, notice, false, kViolet, kCopyNoticeMs);
    });
}

QString CycleResultDialog::tx(const char *context, const char *source) const
{
    return _provider.s().tx(context, source);
}

QRect CycleResultDialog::cardRect() const
{
    const int w = std::max(0, std::min(kMaxWidth, width() - 2 * kSideMargin));
    QWidget *body = _scroll ? _scroll->widget() : nullptr;
    int wanted = card()->sizeHint().height();
    if (body) {
        const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(w) : body->sizeHint().height();
        wanted = wanted - _scroll->sizeHint().height() + bodyHeight + 2;
    }
    const int h = std::max(0, std::min({wanted, height() - 2 * kSideMargin, kMaxHeight}));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

// ---------------------------------------------------------------------------

CyclePanel::CyclePanel(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("cyclePanel"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 0);
    root->setSpacing(8);

    // Empty state.
    _empty = new QWidget(this);
    _empty->setObjectName(QStringLiteral("cycleEmpty"));
    auto *emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch();
    auto *tile = new TapBox(_empty);
    tile->setInteractive(false);
    tile->setFixedSize(56, 56);
    tile->setPainter([](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kViolet, 0.12));
        p.drawRoundedRect(QRectF(box.rect()), 16, 16);
        GlyphIcon::paint(p, QRectF(15, 15, 26, 26), GlyphIcon::Kind::repeat, kViolet);
    });
    emptyColumn->addWidget(tile, 0, Qt::AlignHCenter);
    _emptyTitle = new QLabel(_empty);
    _emptyTitle->setObjectName(QStringLiteral("cycleEmptyTitle"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptyTitle->setWordWrap(true);
    _emptyTitle->setFont(AppTheme::font(14, QFont::DemiBold));
    emptyColumn->addWidget(_emptyTitle);
    _emptyLine = new QLabel(_empty);
    _emptyLine->setAlignment(Qt::AlignCenter);
    _emptyLine->setWordWrap(true);
    _emptyLine->setFont(AppTheme::font(12));
    emptyColumn->addWidget(_emptyLine);
    _emptyAdd = actionButton(QString(), kAddViolet, _empty, true);
    _emptyAdd->setObjectName(QStringLiteral("cycleEmptyAdd"));
    emptyColumn->addWidget(_emptyAdd, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    root->addWidget(_empty, 1);

    // Summary bar.
    _summary = new QWidget(this);
    _summary->setObjectName(QStringLiteral("cycleSummary"));
    auto *bar = new QHBoxLayout(_summary);
    bar->setContentsMargins(0, 0, 0, 0);
    auto *pill = new FilledBox(_summary);
    pill->setObjectName(QStringLiteral("cycleActivePill"));
    pill->setLook(faded(kViolet, 0.12), faded(kViolet, 0.3), 12);
    // The content keeps clear of the border.
    pill->setContentsMargins(1, 1, 1, 1);
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(9, 3, 11, 3);
    pillRow->setSpacing(5);
    auto *pillIcon = new GlyphLabel(GlyphIcon::Kind::repeat, 13, pill);
    pillIcon->setColor(kViolet);
    pillRow->addWidget(pillIcon);
    _activePill = label(QString(), 12, QFont::Bold, kViolet, pill);
    _activePill->setObjectName(QStringLiteral("cycleActiveCount"));
    pillRow->addWidget(_activePill);
    bar->addWidget(pill);
    bar->addStretch();
    _addButton = actionButton(QString(), kAddViolet, _summary, true);
    _addButton->setObjectName(QStringLiteral("cycleAdd"));
    bar->addWidget(_addButton);
    root->addWidget(_summary);

    for (QPushButton *b : {_addButton, _emptyAdd}) {
        b->setIcon(GlyphIcon::pixmap(GlyphIcon::Kind::plus, 14, Qt::white, 2.0));
        connect(b, &QPushButton::clicked, this, &CyclePanel::showAddDialog);
    }

    // Cards.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("cycleList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    _list = new QVBoxLayout(content);
    _list->setContentsMargins(0, 0, 0, 12);
    _list->setSpacing(10);
    _list->addStretch();
    _scroll->setWidget(content);
    seeThrough(_scroll);
    root->addWidget(_scroll, 1);

    connect(&_provider, &ZarvoProvider::changed, this, &CyclePanel::refresh);
    refresh();
}

void CyclePanel::applyTexts()
{
    const bool dark = _provider.isDarkMode();
    const bool korean = _provider.locale() == AppLocale::ko;
    if (_appliedDark == dark && _appliedKorean == korean)
        return;
    _appliedDark = dark;
    _appliedKorean = korean;
    const ThemeData theme = AppTheme::current(dark);
    const S s = _provider.s();
    _emptyTitle->setText(s.tx("CyclePanel", "Add tasks to run periodically"));
    setTextColor(_emptyTitle, theme.mainText);
    _emptyLine->setText(s.tx("CyclePanel", "Daily news search, market research, etc."));
    setTextColor(_emptyLine, theme.secondaryText);
    _addText = s.tx("CyclePanel", "Add New Cycle");
    _emptyAdd->setText(_addText);
    fitAddButton();
}

void CyclePanel::fitAddButton()
{
    // A pane too narrow for the pill and the whole label keeps the button
    // as its "+" alone, with the label as its tooltip, rather than a cut one.
    _addButton->setText(_addText);
    const QWidget *pill = _activePill->parentWidget();
    const int spacing = _summary->layout()->spacing();
    const QMargins margins = layout()->contentsMargins() + _summary->layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const bool fits = pill->sizeHint().width() + spacing + _addButton->sizeHint().width() <= room;
    if (!fits)
        _addButton->setText(QString());
    _addButton->setToolTip(fits ? QString() : _addText);
}

void CyclePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitAddButton();
}

void CyclePanel::refresh()
{
    applyTexts();
    const CycleController &cycles = _provider.cycles();
    const QList<CycleTask> &list = cycles.cycleTasks();
    const bool empty = list.isEmpty();
    _empty->setVisible(empty);
    _summary->setVisible(!empty);
    _scroll->setVisible(!empty);
    _activePill->setText(_provider.s().cycleActive(cycles.activeCycleCount()));

    const bool dark = _provider.isDarkMode();
    const bool korean = _provider.locale() == AppLocale::ko;
    const std::optional<QString> running = cycles.runningCycleId();
    QHash<QString, CycleCard *> kept;
    QList<CycleCard *> order;
    for (const CycleTask &c : list) {
        if (kept.contains(c.id))
            continue;
        CycleCard *card = _cards.take(c.id);
        if (!card)
            card = new CycleCard(_provider, _scroll->widget());
        card->setCycle(c, running && *running == c.id, korean, dark);
        kept.insert(c.id, card);
        order.append(card);
    }
    for (CycleCard *gone : std::as_const(_cards))
        gone->deleteLater();
    _cards = kept;
    if (order != _order) {
        for (CycleCard *card : std::as_const(_order))
            _list->removeWidget(card);
        for (qsizetype i = 0; i < order.size(); ++i)
            _list->insertWidget(int(i), order[i]);
        _order = order;
    }
}

QList<CycleCard *> CyclePanel::cards() const
{
    return _order;
}

bool CyclePanel::isEmptyStateShown() const
{
    return !_empty->isHidden();
}

QString CyclePanel::activeLabel() const
{
    return _activePill->text();
}

void CyclePanel::showAddDialog()
{
    AddCycleDialog::openFor(_provider, this);
}
