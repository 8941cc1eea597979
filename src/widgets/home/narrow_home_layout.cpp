/*
 * Builds the single-column home screen: a top bar, a stack of tab pages and a bottom navigation
 * row. The constructor makes the frame and an empty page per tab; refresh() then fills in whatever
 * depends on state. Taps do not touch the pages themselves: they call the home or sync controller,
 * and the provider's changed signal leads back to refresh(), which maps the stored tab to a page,
 * builds its panel if needed and brings it to the front. The tab index is the shared key of the
 * navigation table, the panel list and the stack, so these must stay in the same order.
 */
#include "widgets/home/narrow_home_layout.h"
#include "widgets/settings/settings_panel.h"

#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/board/ai_panel.h"
#include "widgets/calendar/calendar_panel.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/memo/memo_pad.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/tap_box.h"
#include "widgets/home/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The label is kept as untranslated source text, so the table can be constant; the navigation
// painter translates it each time it draws.
struct NavItem
{
    GlyphIcon::Kind icon;
    const char *en;
};

// The position in this table is the tab index that defaultPanel() switches on. QT_TRANSLATE_NOOP
// only marks the text for extraction, and its context has to match the one passed to tx() in the
// painter.
const NavItem kNavItems[NarrowHomeLayout::kTabCount] = {
    {GlyphIcon::Kind::note, QT_TRANSLATE_NOOP("NarrowHomeLayout", "Notes")},
    {GlyphIcon::Kind::stars, QT_TRANSLATE_NOOP("NarrowHomeLayout", "AI")},
    {GlyphIcon::Kind::terminal, QT_TRANSLATE_NOOP("NarrowHomeLayout", "Code")},
    {GlyphIcon::Kind::calendarTab, QT_TRANSLATE_NOOP("NarrowHomeLayout", "Calendar")},
    {GlyphIcon::Kind::gear, QT_TRANSLATE_NOOP("NarrowHomeLayout", "Settings")},
};

// Makes the panel for a tab with `parent` as its owner. Tab 0 has no case of its own: it takes the
// default branch, as would an unknown number, which agrees with panelIndexFor() falling back to 0.
QWidget *defaultPanel(ZarvoProvider &provider, int tab, QWidget *parent)
{
    switch (tab) {
    case 1:
        return new AiPanel(provider, parent);
    case 3: {
        auto *slot = new QWidget(parent);
        slot->setObjectName(QStringLiteral("calendarPanelSlot"));
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new CalendarPanel(provider, slot));
        return slot;
    }
    case 4: {
        auto *slot = new QWidget(parent);
        slot->setObjectName(QStringLiteral("settingsPanelSlot"));
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsPanel(provider, slot));
        return slot;
    }
    case 2: {
        // The remote coding screen takes this place when it exists.
        auto *slot = new QWidget(parent);
        // refresh() recognises the slot by this name before it puts the remote screen in, so a
        // panel from a custom factory under another name is left alone. The slot's layout is
        // needed too, because the screen is added through it.
        slot->setObjectName(QStringLiteral("remoteCodingSlot"));
        (new QVBoxLayout(slot))->setContentsMargins(0, 0, 0, 0);
        return slot;
    }
    default:
        return new MemoPad(provider, parent);
    }
}

} // namespace

NarrowHomeLayout::NarrowHomeLayout(ZarvoProvider &provider, PanelFactory factory, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _factory(std::move(factory))
{
    setObjectName(QStringLiteral("narrowHomeLayout"));
    // The fallback captures `this`, which is sound because the function is stored in the object it
    // points to. It has to be in place before the refresh() at the end of the constructor, which
    // already builds the first panel.
    if (!_factory)
        _factory = [this](int tab, QWidget *p) { return defaultPanel(_provider, tab, p); };
    const ThemeData theme = AppTheme::current(AppTheme::isDark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: icon, brand, date, refresh, language, menu; the urgent row below.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("narrowTopBar"));
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(12, 8, 10, 8);
    barColumn->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *icon = new TapBox(bar);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setInteractive(false);
    icon->setFixedSize(24, 24);
    icon->setPainter([](QPainter &p, const TapBox &box) {
        // The square application icon: a bolt on the brand gradient.
        QLinearGradient g(0, 0, box.width(), box.height());
        g.setColorAt(0, QColor(0x25, 0x63, 0xEB));
        g.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(box.rect()), 6, 6);
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(5, 5, -5, -5), GlyphIcon::Kind::bolt, Qt::white);
    });
    row->addWidget(icon);
    auto *brand = new QLabel(QStringLiteral("ZARVO"), bar);
    QFont bf = brand->font();
    bf.setPixelSize(15);
    bf.setWeight(QFont::Black);
    bf.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    brand->setFont(bf);
    setTextColor(brand, AppTheme::accentBlue);
    row->addWidget(brand);
    _date = new QLabel(bar);
    _date->setObjectName(QStringLiteral("narrowDate"));
    QFont df = _date->font();
    df.setPixelSize(11);
    _date->setFont(df);
    row->addWidget(_date);
    row->addStretch(1);

    // The spinner and the refresh button take turns in the same part of the row: refresh() shows
    // exactly one of them, depending on whether a cloud refresh is running.
    _spinner = new Spinner(16, AppTheme::accentBlue, bar);
    _spinner->setFixedSize(16, 16);
    row->addWidget(_spinner);
    _refresh = new TapBox(bar);
    _refresh->setObjectName(QStringLiteral("refreshButton"));
    _refresh->setFixedSize(24, 24);
    _refresh->setOnTap([this] {
        SyncController &sync = _provider.sync();
        // A tap does nothing while sync is not configured, which the painter below shows by
        // drawing the icon at 30% opacity, or while a refresh is already under way.
        if (sync.isCloudSyncConfigured() && !sync.isRefreshingCloud())
            sync.manualRefreshCloudData();
    });
    _refresh->setPainter([this](QPainter &p, const TapBox &box) {
        QColor tone = AppTheme::current(AppTheme::isDark).secondaryText;
        if (!_provider.sync().isCloudSyncConfigured())
            tone.setAlphaF(0.3f);
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(3, 3, -3, -3), GlyphIcon::Kind::refresh, tone);
    });
    row->addWidget(_refresh);
    _language = new QLabel(bar);
    _language->setObjectName(QStringLiteral("languageBadge"));
    _language->setAlignment(Qt::AlignCenter);
    _language->setFixedSize(28, 20);
    _language->setFont(TopBarText::languageBadgeFont(_language->font()));
    row->addWidget(_language);
    _menu = new TapBox(bar);
    _menu->setObjectName(QStringLiteral("menuButton"));
    _menu->setFixedSize(28, 28);
    _menu->setOnTap([this] { _provider.home().toggleSettings(); });
    _menu->setPainter([](QPainter &p, const TapBox &box) {
        GlyphIcon::paint(p, QRectF(box.rect()).adjusted(4, 4, -4, -4), GlyphIcon::Kind::menu,
                         AppTheme::current(AppTheme::isDark).mainText);
    });
    row->addWidget(_menu);
    barColumn->addLayout(row);

    // The pill sits in a row widget of its own so that refresh() can hide the whole row; the bar
    // then shrinks to its first row instead of keeping an empty strip.
    _urgentRow = new QWidget(bar);
    auto *urgentLayout = new QHBoxLayout(_urgentRow);
    urgentLayout->setContentsMargins(0, 0, 0, 0);
    _urgent = new UrgentPill(_urgentRow);
    urgentLayout->addWidget(_urgent);
    urgentLayout->addStretch(0);
    barColumn->addWidget(_urgentRow);
    column->addWidget(bar);

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("narrowBody"));
    // Empty holders are added for all tabs at once, so that a stack index equals a tab index from
    // the start. The panels themselves are made later by panelFor(), when their tab is first
    // opened.
    for (int i = 0; i < kTabCount; ++i) {
        _panels.append(nullptr);
        auto *holder = new QWidget(_body);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        _body->addWidget(holder);
    }
    column->addWidget(_body, 1);

    auto *nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("bottomNav"));
    auto *navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(4, 6, 4, 8);
    navRow->setSpacing(0);
    for (int i = 0; i < kTabCount; ++i) {
        auto *item = new TapBox(nav);
        item->setObjectName(QStringLiteral("navItem%1").arg(i));
        item->setFixedSize(kNavItemWidth, 44);
        // Only the controller's tab is set here; the page changes in refresh(), so a tab chosen
        // elsewhere takes the same path as a tap.
        item->setOnTap([this, i] { _provider.home().setMobileTab(i); });
        item->setPainter([this, i](QPainter &p, const TapBox &box) {
            const ThemeData t = AppTheme::current(AppTheme::isDark);
            // Compared after mapping, so that a stored tab out of range marks item 0, the page
            // that is really shown.
            const bool selected = panelIndexFor(_provider.home().mobileTab()) == i;
            const QColor tone = selected ? AppTheme::accentBlue : t.secondaryText;
            // Centres the 21 px icon: in an item 62 px wide it starts at 20.5. The label below
            // begins at 26 and ends at 42, inside the item's height of 44.
            const qreal x = (box.width() - 21) / 2.0;
            GlyphIcon::paint(p, QRectF(x, 2, 21, 21), kNavItems[i].icon, tone);
            QFont f = box.font();
            f.setPointSizeF(10);
            f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
            p.setFont(f);
            p.setPen(tone);
            const QString label = _provider.s().tx("NarrowHomeLayout", kNavItems[i].en);
            p.drawText(QRectF(0, 26, box.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                       QFontMetrics(f).elidedText(label, Qt::ElideRight, box.width()));
        });
        // A stretch before each item and one after the loop make six equal gaps around five items.
        // At a width of 360, the margins take 8 and the items 310, so the remaining 42 px give
        // gaps of 7.
        navRow->addStretch(1);
        navRow->addWidget(item);
        _navItems.append(item);
    }
    navRow->addStretch(1);
    column->addWidget(nav);

    Q_UNUSED(theme);
    connect(&_provider, &ZarvoProvider::changed, this, &NarrowHomeLayout::refresh);
    // Has to come last: it uses the labels, the stack and the navigation items made above, and it
    // builds the panel of the starting tab.
    refresh();
}

// Maps a stored tab to a valid page: 4 stays 4, while -1 or 5 becomes 0. Callers can then index
// the panel list and the stack without a further check.
int NarrowHomeLayout::panelIndexFor(int tab)
{
    return tab >= 0 && tab < kTabCount ? tab : 0;
}

// Returns the panel of a tab, calling the factory only while its entry is still null. The finished
// panel stays in its holder, so it keeps its state when another tab is shown. `index` must be in
// range, as panelIndexFor() ensures.
QWidget *NarrowHomeLayout::panelFor(int index)
{
    if (!_panels[index]) {
        QWidget *holder = _body->widget(index);
        _panels[index] = _factory(index, holder);
        holder->layout()->addWidget(_panels[index]);
    }
    return _panels[index];
}

// Builds nothing itself; it relies on refresh() having made the panel before switching to its
// page. value() gives null instead of failing if the stack has no current page.
QWidget *NarrowHomeLayout::currentPanel() const
{
    return _panels.value(_body->currentIndex());
}

void NarrowHomeLayout::refresh()
{
    const AppLocale locale = _provider.locale();
    // The clock is read only here and no timer runs in this layout, so the date moves on with the
    // first refresh() after midnight.
    _date->setText(TopBarText::shortDate(locale, Clock::now()));
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setTextColor(_date, theme.secondaryText);
    setTextColor(_language, TopBarText::languageBadgeColor(theme.dark));

    // Without an urgent task the pill keeps its old text, which does not show because the row
    // around it is hidden.
    const std::optional<QString> urgent = TopBarText::urgentLine(_provider.memo().tasks());
    _urgentRow->setVisible(urgent.has_value());
    if (urgent)
        _urgent->setText(*urgent);

    const bool refreshing = _provider.sync().isRefreshingCloud();
    _spinner->setVisible(refreshing);
    _refresh->setVisible(!refreshing);
    _refresh->update();

    _language->setText(TopBarText::languageBadge(locale));

    const int index = panelIndexFor(_provider.home().mobileTab());
    // Built before the stack switches below, so that the page is not brought forward empty.
    panelFor(index);
    // The remote coding screen's state lives while its tab is shown: made
    // when the tab opens, released when another one does.
    if (QWidget *slot = _panels.value(2); slot && slot->objectName() == QLatin1String("remoteCodingSlot")) {
        // No pointer to the screen is kept: it is found again by this name among the slot's direct
        // children. The name is therefore set here after creation, whatever the factory called it.
        const QString name = QStringLiteral("remoteCodingScreen");
        QWidget *screen = slot->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        if (index == 2 && !screen && _makeRemoteScreen) {
            screen = _makeRemoteScreen(slot);
            screen->setObjectName(name);
            slot->layout()->addWidget(screen);
        } else if (index != 2 && screen) {
            // Deleted at once, which also takes it out of the slot and its layout. The next
            // refresh() on this tab finds no child of that name and makes a new screen.
            delete screen;
        }
    }
    if (_body->currentIndex() != index)
        _body->setCurrentIndex(index);
    // The items read the selected tab, theme and language only while painting, so they must be
    // repainted for a change in these to show.
    for (TapBox *item : std::as_const(_navItems))
        item->update();
    update();
}

// Paints the backgrounds of both bars from the parent, before the children draw on top. The column
// has no margins, so the top bar starts at 0; with a bar 70 px high its hairline fills row 69,
// while the navigation's hairline is its own first row.
void NarrowHomeLayout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    p.fillRect(rect(), theme.scaffold);
    // Hairlines under the top bar and above the bottom navigation.
    if (QWidget *bar = findChild<QWidget *>(QStringLiteral("narrowTopBar"))) {
        p.fillRect(QRect(0, 0, width(), bar->height()), theme.surface);
        p.fillRect(QRect(0, bar->height() - 1, width(), 1), theme.divider);
    }
    if (QWidget *nav = findChild<QWidget *>(QStringLiteral("bottomNav"))) {
        p.fillRect(nav->geometry(), theme.surface);
        p.fillRect(QRect(0, nav->y(), width(), 1), theme.divider);
    }
}
