/*
 * Shows one cycle as a card with its name, switch, badges, prompt, run times and a result that
 * folds out. setCycle is the way in: it stores the data, moves the switch animation and calls
 * rebuild, which throws away the child widgets and makes new ones from _cycle. What has to outlast
 * a rebuild, such as _expanded and the switch animation, therefore lives in the card and not in a
 * child. Taps go to the cycle controller or open a dialog, while paintEvent draws only the frame
 * behind the children.
 */
#include "widgets/cycles/cycle_card.h"

#include "models/text_space.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/toggle_animation.h"
#include "widgets/cycles/cycle_format.h"
#include "widgets/cycles/cycle_menu_dialog.h"
#include "widgets/cycles/cycle_parts.h"
#include "widgets/cycles/cycle_result_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using CycleParts::badge;
using CycleParts::faded;
using CycleParts::failRed;
using CycleParts::iconBox;
using CycleParts::kBlue;
using CycleParts::kDurationViolet;
using CycleParts::kGreen;
using CycleParts::kGrey;
using CycleParts::kViolet;
using CycleParts::label;
using CycleParts::rowGreen;
using CycleParts::seeThrough;
using CycleParts::withAlpha;

namespace {

constexpr int kResultBoxMax = 160;
constexpr int kSwitchMs = 200;
constexpr int kFadeMs = 200;

// Stricter than isEmpty: a result made only of blanks still gets its section in rebuild, but
// nothing that opens it whole.
bool hasNonBlank(const QString &text)
{
    return !TextSpace::trimmed(text).isEmpty();
}

// A scrolling box as tall as its content up to a limit.
class FitScrollArea : public QScrollArea
{
public:
    FitScrollArea(int maxHeight, QWidget *parent)
        : QScrollArea(parent)
        , _max(maxHeight)
    {
        // The height depends on the width because the text wraps, and the policy tells layouts so.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Content 90 high gets 90, and content 400 high gets the limit of 160 and scrolls. Without a
    // content widget the height is 0.
    int heightForWidth(int width) const override
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        const int h = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::min(h, _max);
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), heightForWidth(width())}; }
    // Lets a layout make the box smaller than its content, so a long result does not force the
    // card wider.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int _max;
};

} // namespace

CycleCard::CycleCard(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("cycleCard"));
    _column->setContentsMargins(16, 12, 14, 12);
    _column->setSpacing(7);
    // Owned by the card rather than by the switch, which each rebuild replaces: the new switch
    // reads the same progress, so a slide under way carries on in it. The null check is for the
    // time before the first rebuild has made a switch.
    _switchAnim = new ToggleAnimation(kSwitchMs, [this] {
        if (_switch)
            _switch->update();
    }, this);
}

// Follows the language last given to setCycle, so the texts match the state the card was built
// for.
QString CycleCard::tx(const char *context, const char *source) const
{
    return S::of(_korean).tx(context, source);
}

// Unchanged data returns early, as a rebuild would replace the result label and lose its selected
// text and scroll position. _built makes the first call go through even if the data equals the
// initial fields. That first call puts the switch straight in its state, and later ones let it
// slide.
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

// Takes the old rows out and builds everything again from _cycle. The old widgets go through
// deleteLater because a tap on one of them may lead back here while its handler still runs; they
// are hidden at once, since they live on until the event loop deletes them.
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
    // Cleared before building, because some of these are made only in certain states: there is no
    // run button during a run and no result widgets without a result. Code outside rebuild tests
    // them for null. It also means that a late event of an old result label no longer matches in
    // eventFilter.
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
    // The ring takes the place of the run button, so a running cycle cannot be started again from
    // its card.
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
    // The stretch gives the name all spare width, which keeps the buttons at the right edge and
    // elides a long name.
    headerRow->addWidget(name, 1);
    if (!_running) {
        _runButton = iconBox(CycleIcons::Kind::play, 26, kViolet, header, 14);
        _runButton->setObjectName(QStringLiteral("cycleRun"));
        _runButton->setCursor(Qt::PointingHandCursor);
        // Captured by value: if the call leads to setCycle, _cycle changes under it, while this
        // copy stays as it was.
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
        // The knob is 16 wide and the switch 36, so x runs from 2 to 18 and leaves 2 px free at
        // either end.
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
    // Adds the badge to the row and notes its text, so _badgeTexts lists the badges in the order
    // shown.
    auto addBadge = [&](const QString &text, const CycleIcons::Any &icon, const QColor &color) {
        flow->addWidget(badge(text, icon, color, badges));
        _badgeTexts.append(text);
    };
    addBadge(c.frequencyLabel(S::of(_korean)), CycleIcons::Kind::clock, kBlue);
    const CycleFormat::Badge action = CycleFormat::actionBadge(c.actionType, S::of(_korean));
    addBadge(action.text, action.icon, action.color);
    // The engine badge is left out when engineBadge gives nothing for the last engine.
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
    // An unknown outcome counts as a failure, here and in buildResultSection, so the mark in the
    // row and the tint of the section agree.
    const bool success = c.lastSuccess.value_or(false);
    // The two times and the result toggle wrap under each other where the
    // card is narrow, so that none of them leaves the card.
    auto *times = new QWidget(this);
    auto *timesFlow = new FlowLayout(times, Qt::AlignLeft, 11, 2);
    timesFlow->setContentsMargins(0, 0, 0, 0);
    // Mark and text share one widget, so the flow layout wraps them as a pair and cannot part
    // them.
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
    // A paused cycle may still hold a next run time; it is not shown, since the cycle is switched
    // off.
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
        // The 44 px hold the two icons and their gaps. For a text of 40 the box is 84 wide, the
        // text area runs from 21 to 67 and the chevron starts at 67.
        _resultToggle->setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 44, 22);
        const QColor tone = theme.secondaryText;
        // Text, font and tone are copied in, as the painter runs long after rebuild has returned.
        // _expanded is read at each paint, so a repaint is enough to turn the chevron.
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
        // The row gets taller when its parts wrap, so the column has to ask for its height at the
        // given width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        times->setSizePolicy(policy);
        _column->addWidget(times);
    } else {
        // An empty row would still cost the column its spacing. It was never put in a layout or
        // shown, so it can be deleted at once.
        delete times;
    }

    if (hasResult) {
        _resultSection = buildResultSection(this);
        // The section is built even when folded, and _expanded outlasts the rebuild, so an open
        // result stays open when new data comes. It appears without the fade, which only
        // setExpanded starts.
        _resultSection->setVisible(_expanded);
        _column->addWidget(_resultSection);
    }
    update();
}

// Builds the tinted box with the chips of the last run above a scrolling preview. It also sets
// _durationText, _viewAll and _resultBody, which rebuild has cleared just before, and leaves it to
// the caller to show the box and add it to the column.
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
    // Makes a chip's natural size its minimum, so a narrow row wraps it rather than squeezing it.
    const auto whole = [](TapBox *chip) {
        chip->setMinimumSize(chip->sizeHint());
        return chip;
    };
    auto *mark = iconBox(success ? CycleIcons::Any(GlyphIcon::Kind::checkCircle)
                                 : CycleIcons::Any(CycleIcons::Kind::errorCircle),
                         16, tint, headBox, 16);
    mark->setInteractive(false);
    head->addWidget(mark);
    // The run's date and its time are two chips, so in a pane as narrow as
    // the board's at 600 px the time wraps under the date instead of the
    // one long chip pushing the card past the pane's right edge.
    if (c.lastRunAt) {
        head->addWidget(whole(badge(CycleFormat::resultDate(*c.lastRunAt), CycleIcons::Kind::play, kBlue, headBox, 10)));
        head->addWidget(whole(badge(CycleFormat::resultClock(*c.lastRunAt), CycleIcons::Kind::clock, kBlue, headBox, 10)));
    }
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
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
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
    // Only a result that can be opened gets the hand cursor and the filter; otherwise a click on
    // the text does nothing more than the label's own handling.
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
        // The filter sees the release before the label does. The dialog is opened from the event
        // loop, after the label has dealt with the event, and not at all if the card is gone by
        // then.
        if (me->button() == Qt::LeftButton && !_resultBody->hasSelectedText())
            QTimer::singleShot(0, this, [this] { openFullResult(); });
    }
    return QWidget::eventFilter(watched, event);
}

// The state is kept even when there is no result, and the next rebuild applies it. Only opening
// fades; closing hides the section at once.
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
        // A child of the effect, so it ends with it: if the section is closed and opened again
        // within the 200 ms, the new effect deletes the old one along with its fade, which then
        // cannot strip the new one.
        auto *fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect is taken off after the fade, so the section is painted directly again rather
        // than through an offscreen picture. A rebuild may have replaced _resultSection by then,
        // so the handler keeps its own guarded pointer to the section it faded.
        QPointer<QWidget> section = _resultSection;
        connect(fade, &QPropertyAnimation::finished, this, [section] {
            if (section)
                section->setGraphicsEffect(nullptr);
        });
        fade->start();
    }
}

// open returns at once and the dialog deletes itself when closed. Its parent is the card but it is
// not in the column, so a rebuild leaves it open, while deleting the card takes it along.
void CycleCard::openMenu()
{
    auto *dialog = new CycleMenuDialog(_provider, _cycle, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->raise();
}

void CycleCard::openFullResult()
{
    // Checked again here because the call from eventFilter is deferred, and setCycle may have
    // replaced the result in between.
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
    // The bottom keeps 1 px more free than the other sides, for the shadow that is drawn up to 2
    // px lower.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
    // The shadow marks an idle, active card; a paused one lies flat with a half-clear border, and
    // a running one has the violet frame instead.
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
        // A second pass, because the tint is see-through and has to lie over the card colour; the
        // pen is off so that the border is not drawn twice.
        p.setBrush(withAlpha(kViolet, _dark ? 0.10 : 0.05));
        p.drawRoundedRect(r, 12, 12);
        return;
    }
    if (!_cycle.isActive)
        border.setAlphaF(0.5);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(r, 12, 12);
}
