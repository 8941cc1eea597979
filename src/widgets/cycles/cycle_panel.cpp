/*
 * Shows the provider's cycles as a column of cards under a summary bar, or an empty state when
 * there are none. The constructor builds the widgets of both states once; after that refresh, run
 * on each ZarvoProvider::changed, switches between them and matches cards to cycles by id.
 * applyTexts handles theme and language, and fitAddButton decides whether the add button has room
 * for its label. _cards finds a card by id, while _order holds the same cards in the order of the
 * layout, and refresh has to keep the two in step.
 */
#include "widgets/cycles/cycle_panel.h"

#include "providers/cycles/cycle_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/tap_box.h"
#include "widgets/cycles/cycle_card.h"
#include "widgets/cycles/cycle_dialogs.h"
#include "widgets/cycles/cycle_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using CycleParts::actionButton;
using CycleParts::faded;
using CycleParts::kAddViolet;
using CycleParts::kViolet;
using CycleParts::label;
using CycleParts::seeThrough;
using CycleParts::withAlpha;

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
    // The tile is decoration: it is a TapBox for its painter, not for taps.
    tile->setInteractive(false);
    tile->setFixedSize(56, 56);
    tile->setPainter([](QPainter &p, const TapBox &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kViolet, 0.12));
        p.drawRoundedRect(QRectF(box.rect()), 16, 16);
        // 56 less 26 leaves 15 on either side, which centres the icon.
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

    // Both buttons share the icon and the slot; their label comes later from applyTexts.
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
    // This stretch stays last, as refresh inserts cards from index 0, and so keeps a short list at
    // the top.
    _list->addStretch();
    _scroll->setWidget(content);
    // Has to follow setWidget, which turns the content's background filling on and gives
    // seeThrough a content to find.
    seeThrough(_scroll);
    root->addWidget(_scroll, 1);

    // Comes last because refresh uses the labels, buttons and list made above. The direct call
    // fills in the texts left empty there.
    connect(&_provider, &ZarvoProvider::changed, this, &CyclePanel::refresh);
    refresh();
}

void CyclePanel::applyTexts()
{
    const bool dark = _provider.isDarkMode();
    const bool korean = _provider.locale() == AppLocale::ko;
    // Both optionals start empty and an empty one equals neither true nor false, so the first call
    // always goes through. Later notifications stop here unless the theme or the language has
    // changed.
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
    // A new label has a new width, so the fit is worked out again.
    fitAddButton();
}

// The whole label is put back before measuring, so a button reduced to its "+" gets the label back
// once the pane is wide enough.
void CyclePanel::fitAddButton()
{
    // A pane too narrow for the pill and the whole label keeps the button
    // as its "+" alone, with the label as its tooltip, rather than a cut one.
    _addButton->setText(_addText);
    const QWidget *pill = _activePill->parentWidget();
    const int spacing = _summary->layout()->spacing();
    // The panel's side margins of 12 and the bar's margins of 0 both come off the width. At a
    // width of 240 the room is 216; a pill of 90, a spacing of 6 and a button of 130 need 226, so
    // the label goes.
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
        // One card per id. Without this a repeated id would get a second card, whose insert would
        // push the first out of the hash and leave it untracked.
        if (kept.contains(c.id))
            continue;
        // take also removes the entry, so whatever is left in _cards after the loop belongs to
        // cycles that are gone. An unknown id gives null, and a card is made.
        CycleCard *card = _cards.take(c.id);
        if (!card)
            card = new CycleCard(_provider, _scroll->widget());
        card->setCycle(c, running && *running == c.id, korean, dark);
        kept.insert(c.id, card);
        order.append(card);
    }
    // The deletion waits for the event loop, so a refresh set off from one of a card's own
    // handlers doesn't destroy it midway. It also keeps these pointers valid in _order for the
    // loop below.
    for (CycleCard *gone : std::as_const(_cards))
        gone->deleteLater();
    _cards = kept;
    // With the order unchanged the layout is left alone. Going from A, B to B, C takes both old
    // cards out, then puts B at 0 and C at 1, ahead of the stretch; B is the same widget as
    // before.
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
    // isHidden tells what refresh last set, even while the panel itself is not on screen, when
    // isVisible would be false.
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
