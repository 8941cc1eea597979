/*
 * Builds the dialogs that describe a repeating task: a small time picker and a form shared by two
 * variants, one starting blank and one filled from an existing task. Chips and time pills write
 * the chosen values into the form's fields and then call refreshChips(), which brings the visible
 * state back in line with them, while the hour box and the minute field write their values
 * directly. Saving runs buildCycle(), hands the result to the variant's submit() and then accepts
 * the dialog. The variants differ in their texts, in whether a custom minute interval is offered,
 * and in the controller call they end in.
 */
#include "widgets/cycles/cycle_dialogs.h"

#include "models/text_space.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/toggle_animation.h"
#include "widgets/cycles/cycle_parts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

using CycleParts::kBlue;
using CycleParts::kGrey;
using CycleParts::kViolet;
using CycleParts::label;
using CycleParts::rgba;

namespace {

// The five-argument arg() fills every place in one pass, so %2 can serve twice: for the edge of
// the card and for the edges of the fields. Later rules win, so the blue focus edge follows the
// plain one.
QString cardSheet(const ThemeData &theme)
{
    return QStringLiteral("#dialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }"
                          " QLineEdit, QPlainTextEdit, QComboBox, QTimeEdit { background: %3; color: %4;"
                          " border: 1px solid %2; border-radius: 8px; padding: 5px 8px; }"
                          " QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %5; }")
        .arg(theme.card.name(), theme.cardBorder.name(), theme.surface.name(), theme.mainText.name(), kBlue.name());
}

// Filled buttons are solid with white text and darken on hover; the others show only coloured text
// and gain a faint tint of that colour.
QPushButton *textButton(const QString &text, const QColor &color, bool filled, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // Push buttons inside a QDialog are autoDefault unless told otherwise, and Enter in a text
    // field could then press one of them.
    b->setAutoDefault(false);
    b->setFont(AppTheme::font(13, QFont::DemiBold));
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                             " border-radius: 8px; padding: 7px 16px; }"
                                             " QPushButton:hover { background: %2; }")
                                  .arg(color.name(), color.darker(110).name())
                            : QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " border-radius: 8px; padding: 7px 12px; }"
                                             " QPushButton:hover { background: %2; }")
                                  .arg(color.name(), rgba(color, 0.1)));
    return b;
}

} // namespace

// ---------------------------------------------------------------------------

TimePickerDialog::TimePickerDialog(const QTime &initial, bool korean, bool dark, std::function<void(QTime)> onPicked,
                                   QWidget *parent)
    : BarrierDialog(parent)
{
    setObjectName(QStringLiteral("timePicker"));
    const ThemeData theme = AppTheme::current(dark);
    card()->setStyleSheet(cardSheet(theme));
    auto *column = new QVBoxLayout(card());
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(14);
    const S s = S::of(korean);
    column->addWidget(label(s.tx("CycleDialogs", "Select time"), 14, QFont::Bold,
                            theme.mainText, card()));
    _edit = new QTimeEdit(initial, card());
    _edit->setDisplayFormat(QStringLiteral("HH:mm"));
    _edit->setFont(AppTheme::font(22, QFont::DemiBold));
    _edit->setAlignment(Qt::AlignCenter);
    // Typed, or stepped with the arrow keys and the wheel.
    _edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    column->addWidget(_edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = textButton(s.tx("CycleDialogs", "Cancel"), kGrey, false, card());
    _ok = textButton(s.tx("CycleDialogs", "OK"), kBlue, true, card());
    _ok->setObjectName(QStringLiteral("timePickerOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(_ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The time is read before accept(), and the callback runs after it, so the receiver is called
    // once the picker has been accepted. Cancel never reaches the callback. An empty onPicked
    // would throw here, so callers must pass a real function.
    connect(_ok, &QPushButton::clicked, this, [this, onPicked = std::move(onPicked)] {
        const QTime picked = _edit->time();
        accept();
        onPicked(picked);
    });
}

// Centres the card, at most 260 wide and no taller than its content asks for. In a window 800 wide
// with room for the margins, the left edge is (800 - 260) / 2 = 270.
QRect TimePickerDialog::cardRect() const
{
    const int w = std::min(260, width() - 2 * kSideMargin);
    const int h = std::min(card()->sizeHint().height(), height() - 2 * kSideMargin);
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

// ---------------------------------------------------------------------------

const QList<int> CycleDialog::kHourChoices{1, 2, 3, 4, 6, 8, 12};

// Builds the whole form once: a fixed title row, a scrolling body and a fixed button row.
// withCustom decides whether the custom frequency and its minute field exist, and it also picks
// between some wordings. The provider is kept by reference and must outlive the dialog.
CycleDialog::CycleDialog(ZarvoProvider &provider, bool withCustom, const Texts &texts, QWidget *parent)
    : BarrierDialog(parent)
    , _provider(provider)
    , _withCustom(withCustom)
{
    setObjectName(withCustom ? QStringLiteral("addCycleDialog") : QStringLiteral("cycleFromTaskDialog"));
    const ThemeData theme = AppTheme::current(dark());
    card()->setStyleSheet(cardSheet(theme));

    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title row.
    auto *header = new QWidget(card());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 20, 22, 8);
    headerRow->setSpacing(10);
    auto *icon = new GlyphLabel(GlyphIcon::Kind::repeat, 20, header);
    icon->setColor(kViolet);
    headerRow->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = label(texts.title, 17, QFont::Bold, theme.mainText, header);
    title->setObjectName(QStringLiteral("cycleDialogTitle"));
    titles->addWidget(title);
    if (!texts.subtitle.isEmpty())
        titles->addWidget(label(texts.subtitle, 12, QFont::Normal, theme.secondaryText, header));
    headerRow->addLayout(titles, 1);
    outer->addWidget(header);

    // The fields, scrolling when the window is short.
    _scroll = new QScrollArea(card());
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so only vertical scrolling is needed and the
    // horizontal bar can stay off.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(22, 8, 22, 8);
    column->setSpacing(6);
    // Captures by reference, which is fine only because the lambda is used up inside this
    // constructor.
    auto section = [&](const QString &text) {
        column->addSpacing(8);
        column->addWidget(label(text, 12, QFont::DemiBold, theme.secondaryText, body));
    };

    section(tx("CycleDialogs", "Name"));
    _nameCtrl = new QLineEdit(body);
    _nameCtrl->setObjectName(QStringLiteral("cycleName"));
    _nameCtrl->setPlaceholderText(texts.nameHint);
    _nameCtrl->setFont(AppTheme::font(13));
    column->addWidget(_nameCtrl);

    section(tx("CycleDialogs", "Agent Command"));
    _promptCtrl = new QPlainTextEdit(body);
    _promptCtrl->setObjectName(QStringLiteral("cyclePrompt"));
    _promptCtrl->setPlaceholderText(texts.promptHint);
    _promptCtrl->setFont(AppTheme::font(13));
    // Tab moves on to the next control instead of typing a tab character into the command.
    _promptCtrl->setTabChangesFocus(true);
    connect(_promptCtrl, &QPlainTextEdit::textChanged, this, &CycleDialog::fitPromptHeight);
    column->addWidget(_promptCtrl);
    // An empty field sends no textChanged, so the first height has to be set by hand. The card's
    // layout already exists at this point, which fitPromptHeight() makes use of.
    fitPromptHeight();

    section(tx("CycleDialogs", "Action Type"));
    column->addWidget(buildActionChips());
    section(tx("CycleDialogs", "Frequency"));
    column->addWidget(buildFrequencyChips());
    column->addSpacing(4);
    column->addWidget(buildDetails());
    column->addStretch();
    // The scroll area takes ownership of the body here; the rows built without a parent were
    // adopted when they were added to the body's layout.
    _scroll->setWidget(body);
    outer->addWidget(_scroll, 1);

    // Buttons.
    auto *footer = new QWidget(card());
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(22, 8, 22, 18);
    buttons->setSpacing(8);
    buttons->addStretch();
    _cancelButton = textButton(tx("CycleDialogs", "Cancel"), kGrey, false, footer);
    _cancelButton->setObjectName(QStringLiteral("cycleCancel"));
    _saveButton = textButton(texts.saveLabel, kBlue, true, footer);
    _saveButton->setObjectName(QStringLiteral("cycleSave"));
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_saveButton);
    outer->addWidget(footer);
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // A blank name or command does not disable the button; save() does the check.
    connect(_saveButton, &QPushButton::clicked, this, &CycleDialog::save);

    // Needed for more than the chips: it also limits the details stack to the height of the
    // current page. It has to come after the chips and the stack have been built.
    refreshChips();
    // makeChip() already placed each animation at its chip's state, so this pins it to the value
    // it has and the dialog opens with settled chips.
    for (auto &[chip, anim] : _chipAnims)
        anim->jumpTo(anim->progress());
}

// Labels are fetched while the form is being built, so a change of language does not rewrite the
// ones in an open dialog.
QString CycleDialog::tx(const char *context, const char *source) const
{
    return S::of(korean()).tx(context, source);
}

bool CycleDialog::korean() const
{
    return _provider.locale() == AppLocale::ko;
}

bool CycleDialog::dark() const
{
    return _provider.isDarkMode();
}

// Works out how tall the card wants to be, then limits that to the window and to maxHeight(). A
// scroll area's own size hint is capped and does not show the full height of its content, so it is
// swapped for the real height of the body. The lower bound of 0 covers windows smaller than the
// margins.
QRect CycleDialog::cardRect() const
{
    const int w = std::max(0, std::min(kWidth, width() - 2 * kSideMargin));
    QWidget *body = _scroll ? _scroll->widget() : nullptr;
    int wanted = card()->sizeHint().height();
    if (body) {
        const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(w) : body->sizeHint().height();
        // With a card hint of 500, a scroll hint of 300 and a body of 420, the result is 500 - 300
        // + 420 + 2 = 622.
        wanted = wanted - _scroll->sizeHint().height() + bodyHeight + 2;
    }
    const int h = std::max(0, std::min({wanted, height() - 2 * kSideMargin, maxHeight()}));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void CycleDialog::fitPromptHeight()
{
    // One line at first, growing with its text up to three.
    const QFontMetrics fm(_promptCtrl->font());
    // QPlainTextEdit's document layout reports its height in lines, not pixels, so this is a line
    // count that includes wrapped lines.
    const int wanted = int(_promptCtrl->document()->size().height());
    const int lines = std::clamp(wanted, 1, 3);
    // With a line spacing of 16, one line gives 38 pixels and three give 70. Five lines are still
    // shown as three, and the scroll bar is then allowed.
    const int h = fm.lineSpacing() * lines + 22;
    _promptCtrl->setVerticalScrollBarPolicy(wanted > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // This runs on every edit, so the layout is disturbed only when the height really changes.
    // Invalidating the card's layout drops its cached size hint, which cardRect() reads.
    if (_promptCtrl->minimumHeight() != h || _promptCtrl->maximumHeight() != h) {
        _promptCtrl->setFixedHeight(h);
        if (card()->layout())
            card()->layout()->invalidate();
    }
}

// Creates a chip whose look depends on the selected predicate and adds it to the lists that
// refreshChips() walks. The predicate is called right here as well, so the fields it reads must
// already hold their starting values.
TapBox *CycleDialog::makeChip(const QString &text, std::optional<CycleIcons::Any> icon, QColor color,
                              std::function<bool()> selected, std::function<void()> onTap, QWidget *parent)
{
    auto *chip = new TapBox(parent);
    chip->setCursor(Qt::PointingHandCursor);
    auto *anim = new ToggleAnimation(kChipAnimMs, [chip] { chip->update(); }, chip);
    // Jumps instead of moving, so a chip that starts out selected does not fade in.
    anim->jumpTo(selected() ? 1 : 0);
    const QFont font = AppTheme::font(12, QFont::DemiBold);
    const int textW = QFontMetrics(font).horizontalAdvance(text);
    // 24 is the padding of the text, and 18 is a 14 pixel icon plus a gap of 4. A 60 pixel text
    // with an icon makes a chip 102 wide.
    chip->setPreferredSize(QSize(textW + 24 + (icon ? 18 : 0), 30));
    chip->setFixedSize(chip->sizeHint());
    // Captures copies, because the painter runs long after this call has returned. The animation
    // is a child of the chip, so the pointer stays good as long as the chip does.
    chip->setPainter([=](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        // Runs from 0 for unselected to 1 for selected and drives colour, fill and edge together.
        // Halfway, the fill has 6 % opacity and the edge is 1.25 wide; the font weight cannot
        // blend, so it switches past the middle.
        const qreal t = anim->progress();
        const QColor tone = ToggleAnimation::mix(kGrey, color, t);
        QColor fill = color;
        fill.setAlphaF(0.12 * t);
        // The half pixel inset keeps a one pixel edge inside the widget and on whole pixels.
        const QRectF r = QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ToggleAnimation::mix(QColor(kGrey.red(), kGrey.green(), kGrey.blue(), 90), color, t),
                      1 + 0.5 * t));
        p.setBrush(fill);
        p.drawRoundedRect(r, 15, 15);
        qreal x = 12;
        if (icon) {
            CycleIcons::paint(p, QRectF(x, (box.height() - 14) / 2.0, 14, 14), *icon, tone);
            x += 18;
        }
        QFont f = font;
        f.setWeight(t > 0.5 ? QFont::Bold : QFont::DemiBold);
        p.setFont(f);
        p.setPen(tone);
        // The space left for the text is its measured width plus 2, with or without an icon.
        p.drawText(QRectF(x, 0, box.width() - x - 10, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    });
    chip->setOnTap(std::move(onTap));
    // Both lists must grow together, since refreshChips() pairs an animation with its predicate by
    // index.
    _chipAnims.append({chip, anim});
    _chipSelected.append(std::move(selected));
    return chip;
}

QWidget *CycleDialog::buildActionChips()
{
    auto *row = new QWidget;
    QHBoxLayout *layout = detailLine(row);
    struct Action
    {
        CycleActionType type;
        CycleIcons::Any icon;
        const char *label;
    };
    // actionChip() uses the enum value as an index into the chips, so this order has to match the
    // values of CycleActionType, starting at 0. The labels bypass tx() and stay English in either
    // language.
    const Action actions[] = {{CycleActionType::browserAgent, CycleIcons::Kind::globe, "Browser Agent"},
                              {CycleActionType::webSearch, CycleIcons::Kind::search, "Web Search"},
                              {CycleActionType::aiChat, GlyphIcon::Kind::chat, "AI Chat"}};
    for (const Action &a : actions) {
        // A copy for the lambdas to capture, since the loop's reference is gone by the time they
        // run.
        const CycleActionType type = a.type;
        TapBox *chip = makeChip(QString::fromLatin1(a.label), a.icon, kViolet, [this, type] { return _actionType == type; },
                                [this, type] { selectActionType(type); }, row);
        chip->setObjectName(QStringLiteral("actionChip"));
        _actionChips.append(chip);
        layout->addWidget(chip);
    }
    layout->addStretch();
    return row;
}

QWidget *CycleDialog::buildFrequencyChips()
{
    auto *row = new QWidget;
    QHBoxLayout *layout = detailLine(row);
    struct Freq
    {
        CycleFrequency frequency;
        const char *en;
    };
    // The order has to match the values of CycleFrequency, as frequencyChip() looks chips up by
    // value. Custom comes last so that leaving it out does not shift the others. QT_TRANSLATE_NOOP
    // marks the texts for the translation tools, which could not find them behind the variable
    // passed to tx().
    const Freq freqs[] = {{CycleFrequency::everyHour, QT_TRANSLATE_NOOP("CycleDialogs", "Hourly")},
                          {CycleFrequency::daily, QT_TRANSLATE_NOOP("CycleDialogs", "Daily")},
                          {CycleFrequency::weekly, QT_TRANSLATE_NOOP("CycleDialogs", "Weekly")},
                          {CycleFrequency::custom, QT_TRANSLATE_NOOP("CycleDialogs", "Custom")}};
    for (const Freq &f : freqs) {
        if (f.frequency == CycleFrequency::custom && !_withCustom)
            continue;
        const CycleFrequency frequency = f.frequency;
        TapBox *chip = makeChip(tx("CycleDialogs", f.en), std::nullopt, kBlue, [this, frequency] { return _frequency == frequency; },
                                [this, frequency] { selectFrequency(frequency); }, row);
        chip->setObjectName(QStringLiteral("frequencyChip"));
        _frequencyChips.append(chip);
        layout->addWidget(chip);
    }
    layout->addStretch();
    return row;
}

// The daily and weekly pages each get a pill of their own, and both show the same _time. It is
// read on every paint, so an update() is enough to show a new time.
TapBox *CycleDialog::makeTimePill(QWidget *parent)
{
    auto *pill = new TapBox(parent);
    pill->setObjectName(QStringLiteral("timePill"));
    pill->setCursor(Qt::PointingHandCursor);
    pill->setFixedSize(72, 30);
    pill->setPainter([this](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = kBlue;
        fill.setAlphaF(box.isHovered() ? 0.16 : 0.1);
        p.setPen(QPen(QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 90), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        p.setFont(AppTheme::font(14, QFont::Bold));
        p.setPen(kBlue);
        p.drawText(box.rect(), Qt::AlignCenter, _time.toString(QStringLiteral("HH:mm")));
    });
    pill->setOnTap([this] { openTimePicker(); });
    _timePills.append(pill);
    return pill;
}

// One page per frequency, in the order of the enum values, because the value itself is used as the
// page index. An empty widget takes the fourth place when custom is not offered, so the stack
// always has four pages.
QWidget *CycleDialog::buildDetails()
{
    _details = new QStackedWidget;
    _details->setObjectName(QStringLiteral("frequencyDetails"));
    _details->addWidget(hourRow());
    _details->addWidget(dailyRow());
    _details->addWidget(weeklyRow());
    _details->addWidget(_withCustom ? customRow() : new QWidget);
    _details->setCurrentIndex(int(_frequency));
    return _details;
}

QHBoxLayout *CycleDialog::detailLine(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

QLabel *CycleDialog::detailText(const QString &text, QWidget *parent) const
{
    return label(text, 13, QFont::Normal, AppTheme::current(dark()).mainText, parent);
}

QWidget *CycleDialog::hourRow()
{
    auto *row = new QWidget;
    QHBoxLayout *layout = detailLine(row);
    layout->addWidget(detailText(tx("CycleDialogs", "Every "), row));
    _hourBox = new QComboBox(row);
    _hourBox->setObjectName(QStringLiteral("hourBox"));
    for (const int h : kHourChoices)
        _hourBox->addItem(QString::number(h), h);
    // Looks up the row for the starting interval: 6 hours is index 4. An interval that is not
    // among the choices gives -1, which leaves the box without a selection.
    _hourBox->setCurrentIndex(int(kHourChoices.indexOf(int(_intervalHours))));
    // activated fires only when the user picks an entry, so the setCurrentIndex() call above does
    // not write back into _intervalHours. The hours come from the item's data, not from its text.
    connect(_hourBox, &QComboBox::activated, this, [this](int index) {
        _intervalHours = _hourBox->itemData(index).toInt();
    });
    layout->addWidget(_hourBox);
    layout->addWidget(detailText(
        _withCustom ? S::of(korean()).tx("CycleDialogs", " hour(s)", "runs") : tx("CycleDialogs", " hour(s)"), row));
    layout->addStretch();
    return row;
}

QWidget *CycleDialog::dailyRow()
{
    auto *row = new QWidget;
    QHBoxLayout *layout = detailLine(row);
    layout->addWidget(
        detailText(_withCustom ? tx("CycleDialogs", "Every day at ") : tx("CycleDialogs", "Daily at "), row));
    layout->addWidget(makeTimePill(row));
    // Korean puts the verb after the time; the English sentence ends before it.
    if (_withCustom && korean())
        layout->addWidget(detailText(QStringLiteral(" 에 실행"), row));
    layout->addStretch();
    return row;
}

// Day chips above a time pill. These chips do not go through makeChip(): they have no animation
// and compare _weekDay with their own day whenever they paint.
QWidget *CycleDialog::weeklyRow()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *days = new QHBoxLayout;
    days->setSpacing(4);
    // Days count from 1 to 7 and are appended in that order, so day d sits at index d - 1, as
    // weekdayChip() expects.
    for (int d = 1; d <= 7; ++d) {
        auto *chip = new TapBox(box);
        chip->setObjectName(QStringLiteral("weekdayChip"));
        chip->setCursor(Qt::PointingHandCursor);
        // Seven chips and six gaps of 4 take 7 * 44 + 24 = 332 pixels, or 262 with the narrower
        // Korean chips.
        chip->setFixedSize(korean() ? 34 : 44, 30);
        const QString text = CycleTask::weekDayName(d, S::of(korean()));
        chip->setPainter([this, d, text](QPainter &p, const TapBox &b) {
            p.setRenderHint(QPainter::Antialiasing);
            const bool on = _weekDay == d;
            p.setPen(on ? QPen(kBlue, 1) : QPen(QColor(kGrey.red(), kGrey.green(), kGrey.blue(), 90), 1));
            p.setBrush(on ? QBrush(kBlue) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            p.setFont(AppTheme::font(12, on ? QFont::Bold : QFont::DemiBold));
            p.setPen(on ? QColor(Qt::white) : kGrey);
            p.drawText(b.rect(), Qt::AlignCenter, text);
        });
        chip->setOnTap([this, d] { selectWeekDay(d); });
        _weekdayChips.append(chip);
        days->addWidget(chip);
    }
    days->addStretch();
    column->addLayout(days);
    auto *at = new QHBoxLayout;
    at->setSpacing(6);
    at->addWidget(detailText(tx("CycleDialogs", "At: "), box));
    at->addWidget(makeTimePill(box));
    at->addStretch();
    column->addLayout(at);
    return box;
}

// Built only when the custom frequency is offered; buildCycle() leaves the minutes alone in the
// other case.
QWidget *CycleDialog::customRow()
{
    auto *row = new QWidget;
    QHBoxLayout *layout = detailLine(row);
    layout->addWidget(detailText(tx("CycleDialogs", "Every "), row));
    _minuteField = new QLineEdit(row);
    _minuteField->setObjectName(QStringLiteral("minuteField"));
    _minuteField->setPlaceholderText(QStringLiteral("30"));
    _minuteField->setFixedWidth(64);
    _minuteField->setAlignment(Qt::AlignCenter);
    // Kept up to date on each edit, so saving does not have to parse the field. "45" gives 45,
    // while "1.5", "abc" or a number too large for 64 bits gives 30, the same number the
    // placeholder shows.
    connect(_minuteField, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const qint64 n = TextSpace::trimmed(text).toLongLong(&ok);
        // Anything but a whole number (the empty field too) is the default.
        _intervalMinutes = ok ? n : 30;
    });
    layout->addWidget(_minuteField);
    layout->addWidget(detailText(tx("CycleDialogs", " minute(s)"), row));
    layout->addStretch();
    return row;
}

// Has to run after any change to the frequency, action type, weekday or time, since the setters
// only store a value and rely on this to show it.
void CycleDialog::refreshChips()
{
    // The list holds action and frequency chips alike. Asking every predicate again fades out the
    // old choice and fades in the new one without tracking which chip was selected before.
    for (qsizetype i = 0; i < _chipAnims.size(); ++i)
        _chipAnims[i].second->moveTo(_chipSelected[i]() ? 1 : 0);
    for (TapBox *chip : std::as_const(_weekdayChips))
        chip->update();
    for (TapBox *pill : std::as_const(_timePills))
        pill->update();
    if (_details) {
        // A stacked layout counts a page with an Ignored vertical policy as having no height, so
        // only the current page decides the size.
        _details->setCurrentIndex(int(_frequency));
        // The row is as tall as the shown frequency's details, not the tallest.
        for (int i = 0; i < _details->count(); ++i)
            _details->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                               i == _details->currentIndex() ? QSizePolicy::Preferred
                                                                             : QSizePolicy::Ignored);
        // Tells the surrounding layout that the stack's size hint has changed.
        _details->updateGeometry();
    }
}

// A request for custom is ignored where it is not offered, which keeps the dialog from showing the
// empty fourth page.
void CycleDialog::selectFrequency(CycleFrequency frequency)
{
    if (frequency == CycleFrequency::custom && !_withCustom)
        return;
    _frequency = frequency;
    refreshChips();
    // The new page may have a different height, so the cached hints are dropped before cardRect()
    // next measures the card. The other setters change nothing in size and skip this.
    if (card()->layout())
        card()->layout()->invalidate();
}

void CycleDialog::selectActionType(CycleActionType type)
{
    _actionType = type;
    refreshChips();
}

void CycleDialog::selectWeekDay(int weekDay)
{
    // Out of range days are pulled to the nearest end: 0 becomes 1 and 9 becomes 7.
    _weekDay = std::clamp(weekDay, 1, 7);
    refreshChips();
}

// An invalid time is ignored and the old one stays. Seconds are dropped, so 09:05:30 is stored as
// 09:05.
void CycleDialog::setTimeOfDay(const QTime &time)
{
    if (!time.isValid())
        return;
    _time = QTime(time.hour(), time.minute());
    refreshChips();
}

// Allows one picker at a time. The picker deletes itself on close and nothing here resets _picker,
// so it must be a pointer that turns null by itself; otherwise a second picker could not be
// opened.
void CycleDialog::openTimePicker()
{
    if (_picker)
        return;
    // The guarded pointer turns null if this dialog is destroyed, and the callback then does
    // nothing.
    QPointer<CycleDialog> self(this);
    _picker = new TimePickerDialog(_time, korean(), dark(), [self](QTime t) {
        if (self)
            self->setTimeOfDay(t);
    }, this);
    _picker->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the chosen time arrives later through the callback.
    _picker->open();
    _picker->raise();
}

// Returns null for custom in the dialog without it: its index is 3, but there are only three
// chips.
TapBox *CycleDialog::frequencyChip(CycleFrequency frequency) const
{
    const int index = int(frequency);
    return index < _frequencyChips.size() ? _frequencyChips[index] : nullptr;
}

TapBox *CycleDialog::actionChip(CycleActionType type) const
{
    // value() returns null for an index outside the list instead of asserting.
    return _actionChips.value(int(type));
}

TapBox *CycleDialog::weekdayChip(int weekDay) const
{
    // Day 1 is at index 0; days such as 0 or 8 give null.
    return _weekdayChips.value(weekDay - 1);
}

// Finds the pill on the page now showing, as two exist. The hourly and custom pages have none, so
// the result is null there.
TapBox *CycleDialog::timePill() const
{
    for (TapBox *pill : _timePills) {
        if (_details->currentWidget()->isAncestorOf(pill))
            return pill;
    }
    return nullptr;
}

QWidget *CycleDialog::detailsRow() const
{
    return _details->currentWidget();
}

QString CycleDialog::titleText() const
{
    // Depends on the object name set in the constructor; rename both together.
    auto *title = card()->findChild<QLabel *>(QStringLiteral("cycleDialogTitle"));
    return title ? title->text() : QString();
}

// Turns the form into a task without changing the dialog. Name and command are trimmed first, so a
// field holding only spaces counts as empty and gives nullopt. Interval, time and weekday are
// passed on whatever the frequency is, so a daily task still carries the chosen weekday.
std::optional<CycleTask> CycleDialog::buildCycle() const
{
    const QString name = TextSpace::trimmed(_nameCtrl->text());
    const QString prompt = TextSpace::trimmed(_promptCtrl->toPlainText());
    if (name.isEmpty() || prompt.isEmpty())
        return std::nullopt;
    // Pads both parts to two digits: five past nine becomes "09:05".
    const QString time = QStringLiteral("%1:%2")
                             .arg(_time.hour(), 2, 10, QLatin1Char('0'))
                             .arg(_time.minute(), 2, 10, QLatin1Char('0'));
    CycleTask cycle = CycleTask::make(QString::number(Clock::now().toMSecsSinceEpoch()), name, prompt, _frequency,
                                      _intervalHours, time);
    cycle.actionType = _actionType;
    cycle.weekDay = _weekDay;
    // The from-task dialog has no minute field: the model's default stands.
    if (_withCustom)
        cycle.intervalMinutes = _intervalMinutes;
    return cycle;
}

// When a required text is blank, nothing is submitted and the dialog stays open with its contents.
void CycleDialog::save()
{
    const std::optional<CycleTask> cycle = buildCycle();
    if (!cycle)
        return;
    // The variant gets the task before the dialog closes, because a dialog opened through
    // openFor() is deleted after closing.
    submit(*cycle);
    accept();
}

// ---------------------------------------------------------------------------

namespace {

} // namespace

// The second text, the subtitle, is empty, so the base constructor adds no line for it. The texts
// come from the provider argument because the inherited tx() cannot be used before the base class
// has been constructed.
AddCycleDialog::AddCycleDialog(ZarvoProvider &provider, QWidget *parent)
    : CycleDialog(provider, true,
                  {provider.s().tx("CycleDialogs", "Add New Cycle"), {},
                   provider.s().tx("CycleDialogs", "e.g. Daily AI news search"),
                   provider.s().tx("CycleDialogs", "e.g. Search and summarize top 5 AI news today"),
                   provider.s().tx("CycleDialogs", "Save")},
                  parent)
{
}

// Returns while the dialog is still open. It deletes itself on close, so a caller that keeps the
// pointer longer needs a guarded one such as QPointer.
AddCycleDialog *AddCycleDialog::openFor(ZarvoProvider &provider, QWidget *parent)
{
    auto *dialog = new AddCycleDialog(provider, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->raise();
    return dialog;
}

// The task is a local of save(), so work that goes on after this call needs a copy of its own.
void AddCycleDialog::submit(const CycleTask &cycle)
{
    // Started, not awaited: the dialog closes at once.
    _provider.cycles().addCycleTask(cycle);
}

// Offers no custom frequency. The task is read only during construction to fill the fields, and no
// reference to it is kept.
CycleFromTaskDialog::CycleFromTaskDialog(ZarvoProvider &provider, const TaskItem &task, QWidget *parent)
    : CycleDialog(provider, false,
                  {provider.s().tx("CycleDialogs", "Register as Cycle"),
                   provider.s().tx("CycleDialogs", "Run this task periodically"),
                   provider.s().tx("CycleDialogs", "e.g. Daily market research"),
                   provider.s().tx("CycleDialogs", "Command for agent"), provider.s().tx("CycleDialogs", "Add Cycle")},
                  parent)
{
    // The base constructor has already made both fields. Filling the command sends textChanged,
    // which refits its height. For a task named Solar panels the English command reads: Search for
    // the latest on "Solar panels" and summarize it.
    _nameCtrl->setText(task.displayText);
    // The agent's command, in the user's language like the rest of the dialog.
    _promptCtrl->setPlainText(
        provider.s().tx("CycleDialogs", "Search for the latest on \"%1\" and summarize it").arg(task.displayText));
}

// As with the other variant, the returned dialog deletes itself once closed.
CycleFromTaskDialog *CycleFromTaskDialog::openFor(ZarvoProvider &provider, QWidget *parent, const TaskItem &task)
{
    auto *dialog = new CycleFromTaskDialog(provider, task, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->raise();
    return dialog;
}

// Goes through a separate controller call from the one used for cycles entered from scratch.
void CycleFromTaskDialog::submit(const CycleTask &cycle)
{
    _provider.cycles().addCycleFromTask(cycle);
}
