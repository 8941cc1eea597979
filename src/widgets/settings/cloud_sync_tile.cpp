/*
 * Shows whether cloud sync runs, how old the last sync is and which pages a pull took off this
 * device. read() gathers a snapshot from the provider and its sync controller, and apply() turns
 * such a snapshot into texts, colours and visibility, doing nothing when it equals the one already
 * shown. The tile does not follow the provider by itself: its owner has to call apply() with a new
 * snapshot. Clicks go the other way, straight to the session or sync controller, and leave _state
 * alone until the next apply().
 */
#include "widgets/settings/cloud_sync_tile.h"

#include "providers/google/session_controller.h"
#include "providers/sync/page_set_aside.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/spinner.h"
#include "widgets/common/style_sheet.h"
#include "widgets/common/transient_notice.h"
#include "widgets/settings/settings_dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor kGreen(0x10, 0xB9, 0x81);
} // namespace

// A cloud outline with a check mark inside, or crossed out.
class CloudGlyph : public QWidget
{
public:
    // The class stays out of the unnamed namespace above because the header forward-declares
    // CloudGlyph at global scope for the tile's _icon pointer.
    explicit CloudGlyph(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(22, 22);
    }
    // Repaints only on a real change. The colour starts out invalid, so the first call with a
    // valid colour gets past the check even when on is false.
    void set(bool on, const QColor &color)
    {
        if (_on == on && _color == color)
            return;
        _on = on;
        _color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes below are drawn on a 24 by 24 grid and scaled to the widget. At 22 pixels the
        // factor is about 0.92, so the 1.8 pen comes out near 1.65 pixels wide.
        p.scale(width() / 24.0, height() / 24.0);
        p.setPen(QPen(_color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(3.5, 18.5, 2.5, 14, 5.5, 12.8);
        cloud.cubicTo(5.5, 8.5, 10.5, 6.5, 13, 9.2);
        cloud.cubicTo(15.5, 5.5, 21, 7.5, 19.5, 12);
        cloud.cubicTo(22.5, 12.8, 22, 18.5, 18, 18.5);
        // The last curve ends at (18, 18.5) and the path began at (7, 18.5), so closing it draws
        // the flat base of the cloud.
        cloud.closeSubpath();
        p.drawPath(cloud);
        if (_on) {
            p.drawPolyline(QPolygonF({QPointF(9.5, 14), QPointF(11.8, 16), QPointF(15.5, 12)}));
        } else {
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
        }
    }

private:
    bool _on = false;
    QColor _color;
};

CloudSyncTile::CloudSyncTile(ZarvoProvider &provider, QWidget *parent)
    : QFrame(parent)
    , _provider(provider)
    , _icon(new CloudGlyph(this))
    , _title(new QLabel(this))
    , _subtitle(new QLabel(this))
    , _button(new QPushButton(this))
    , _spinner(new Spinner(14, AppTheme::accentBlue, _button))
    , _badge(new QWidget(this))
    , _setAsideBox(new QWidget(this))
    , _setAsideTitle(new QLabel(_setAsideBox))
    , _setAsideNote(new QLabel(_setAsideBox))
    , _setAsideRows(new QWidget(_setAsideBox))
{
    setObjectName(QStringLiteral("cloudSyncTile"));
    setAttribute(Qt::WA_StyledBackground);
    _title->setFont(AppTheme::font(13, QFont::DemiBold));
    _subtitle->setProperty("role", QStringLiteral("value"));
    _subtitle->setFont(AppTheme::font(11));
    _button->setObjectName(QStringLiteral("cloudSyncButton"));
    _button->setProperty("emphasized", true);
    auto *inner = new QHBoxLayout(_button);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(_spinner, 0, Qt::AlignCenter);
    // The spinner lies on top of the button as its child. Without this attribute it would take the
    // mouse events over its area instead of the button.
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *dot = new QWidget(_badge);
    dot->setFixedSize(6, 6);
    dot->setAttribute(Qt::WA_StyledBackground);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(kGreen.name()));
    auto *badgeText = _badgeText = new QLabel(_badge);
    badgeText->setFont(AppTheme::font(10, QFont::DemiBold));
    badgeText->setStyleSheet(QStringLiteral("color: %1;").arg(kGreen.name()));
    _badge->setObjectName(QStringLiteral("cloudSyncBadge"));
    _badge->setAttribute(Qt::WA_StyledBackground);
    _badge->setStyleSheet(QStringLiteral("#cloudSyncBadge { background: %1; border-radius: 6px; }")
                              .arg(SettingsStyle::rgba(kGreen, 0.12)));
    auto *badgeRow = new QHBoxLayout(_badge);
    badgeRow->setContentsMargins(8, 4, 8, 4);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(dot);
    badgeRow->addWidget(badgeText);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(_icon);
    row->addLayout(texts, 1);
    row->addWidget(_button);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addLayout(row);
    column->addWidget(_badge, 0, Qt::AlignLeft);

    _setAsideBox->setObjectName(QStringLiteral("setAsidePages"));
    _setAsideTitle->setProperty("role", QStringLiteral("label"));
    _setAsideTitle->setFont(AppTheme::font(12, QFont::DemiBold));
    _setAsideNote->setProperty("role", QStringLiteral("value"));
    _setAsideNote->setFont(AppTheme::font(11));
    _setAsideNote->setWordWrap(true);
    auto *rows = new QVBoxLayout(_setAsideRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto *box = new QVBoxLayout(_setAsideBox);
    box->setContentsMargins(0, 4, 0, 0);
    box->setSpacing(4);
    box->addWidget(_setAsideTitle);
    box->addWidget(_setAsideNote);
    box->addWidget(_setAsideRows);
    column->addWidget(_setAsideBox);
    // Hidden by hand because the first apply() below does not reach buildSetAsideRows(): its list,
    // language and theme all match the defaults in _state, so rowsChanged is false.
    _setAsideBox->hide();

    connect(_button, &QPushButton::clicked, this, [this] {
        // The button acts on the state the tile shows; a running sync
        // takes no second one.
        if (!_state.active)
            _provider.session().googleSignIn();
        else if (!_state.refreshing)
            _provider.sync().forceCloudSync();
    });
    _state.active = true; // differs from the first state applied, so that one lays everything out
    apply(CloudSyncTileState{});
}

// Takes a snapshot and changes nothing, so the result can be compared with the shown state in
// apply().
CloudSyncTileState CloudSyncTile::read(ZarvoProvider &p)
{
    SyncController &sync = p.sync();
    // The values fill the struct by position. dark and korean are both bool, so swapping them, or
    // reordering the fields in the header, would still compile and show the wrong look.
    CloudSyncTileState state{sync.isCloudSyncConfigured(), sync.isRefreshingCloud(), sync.lastCloudSyncAt(),
                             p.isDarkMode(), p.s().isKo()};
    for (const PageSetAside::Entry &e : sync.setAsidePages()) {
        const QString title = e.page.title.trimmed();
        // A non-empty emoji goes in front of the title with a blank between. Without an emoji, a
        // title made of blanks trims to empty, which the row later shows as "Untitled page". The
        // last day counts from the date alone, not the hour: with a keep time of 30 days, a page
        // set aside on 10 March would be kept until 9 April.
        state.setAside.append({e.page.id,
                               e.page.emoji && !e.page.emoji->isEmpty() ? *e.page.emoji + QLatin1Char(' ') + title : title,
                               e.at.date().addDays(PageSetAside::kKeepDays)});
    }
    return state;
}

// Measures against the app's Clock; the overload below takes the current time as an argument,
// which makes the result depend on its inputs alone.
QString CloudSyncTile::_formatSyncTime(const QString &text, const S &s)
{
    return _formatSyncTime(text, Clock::now(), s);
}

QString CloudSyncTile::_formatSyncTime(const QString &text, const QDateTime &now, const S &s)
{
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        // ISO-8601 also allows a blank between the date and the time.
        QString withT = text;
        // A date such as 2024-05-01 fills positions 0 to 9, so only a first blank at position 10
        // can be the separator. Text with a blank elsewhere stays as it is, and the second parse
        // fails like the first.
        if (const qsizetype blank = withT.indexOf(QLatin1Char(' ')); blank == 10)
            withT[blank] = QLatin1Char('T');
        at = QDateTime::fromString(withT, Qt::ISODateWithMs);
    }
    if (!at.isValid())
        return s.tx("CloudSyncTile", "unknown");
    // secsTo() compares instants, so a UTC time in the text and a local now still give the right
    // distance.
    const qint64 secs = at.secsTo(now);
    // A time ahead of now gives a negative distance and lands here too, so a small clock
    // difference reads "just now" and not a negative age.
    if (secs < 60)
        return s.tx("CloudSyncTile", "just now");
    // The divisions below drop the remainder: 3599 seconds read "59m ago", 3600 read "1h ago",
    // 86399 read "23h ago" and 90000 read "1d ago".
    if (secs < 3600)
        return s.tx("CloudSyncTile", "%1m ago").arg(secs / 60);
    if (secs < 86400)
        return s.tx("CloudSyncTile", "%1h ago").arg(secs / 3600);
    return s.tx("CloudSyncTile", "%1d ago").arg(secs / 86400);
}

void CloudSyncTile::apply(const CloudSyncTileState &s)
{
    if (_state == s)
        return;
    // Has to be worked out before _state is overwritten. Language and theme count because the rows
    // carry translated texts and fixed colours from the time they were built; the button count
    // forces a build whenever the buttons do not match the list.
    const bool rowsChanged = _state.setAside != s.setAside || _state.korean != s.korean || _state.dark != s.dark
                             || _restoreButtons.size() != s.setAside.size();
    _state = s;
    const ThemeData t = AppTheme::current(s.dark);
    const QColor accent = AppTheme::accentBlue;
    const QColor iconColor = s.active ? accent : t.secondaryText;
    _icon->set(s.active, iconColor);
    const S tr = S::of(s.korean);
    _badgeText->setText(tr.tx("CloudSyncTile", "Desktop ↔ Web synced in real-time"));
    _title->setText(s.active ? tr.tx("CloudSyncTile", "Cloud Sync Active") : tr.tx("CloudSyncTile", "Cloud Sync"));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(s.active ? accent.name() : t.mainText.name()));
    // No sign-in wins over everything else. An active sync without a last time shows "Syncing...",
    // whether or not a refresh is running.
    _subtitle->setText(!s.active     ? tr.tx("CloudSyncTile", "Sign in with Google to enable")
                       : !s.lastSync ? tr.tx("CloudSyncTile", "Syncing...")
                                     : tr.tx("CloudSyncTile", "Last sync: %1").arg(_formatSyncTime(*s.lastSync, tr)));
    _badge->setVisible(s.active);
    // A refresh counts only while sync is active, so the "Connect" button never gives way to the
    // spinner. A busy button is not disabled; the click handler ignores the press.
    const bool busy = s.active && s.refreshing;
    _spinner->setVisible(busy);
    _button->setText(busy ? QString() : s.active ? tr.tx("CloudSyncTile", "Sync") : tr.tx("CloudSyncTile", "Connect"));
    _button->setIcon(s.active && !busy ? QIcon(GlyphIcon::pixmap(GlyphIcon::Kind::refresh, 12, accent, devicePixelRatioF()))
                                       : QIcon());
    _button->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    SettingsStyle::setKind(_button, s.active ? "chip" : "filled");
    // With its text and icon gone the button would shrink around the spinner. width() still holds
    // the last laid-out width here, so the button keeps its size until the sync ends and the
    // minimum is lifted.
    if (busy)
        _button->setMinimumWidth(_button->width());
    else
        _button->setMinimumWidth(0);
    if (rowsChanged)
        buildSetAsideRows(s);
    // The id selector keeps the background and border on the tile itself, so its child widgets do
    // not each get a frame.
    setStyleSheetIfChanged(
        this, (s.active ? QStringLiteral("#cloudSyncTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(SettingsStyle::rgba(accent, 0.05), SettingsStyle::rgba(accent, 0.35))
                        : QStringLiteral("#cloudSyncTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(t.card.name(), t.cardBorder.name()))
                  + SettingsStyle::tileTextCss(s.dark) + SettingsStyle::buttonCss(s.dark, accent));
}

// Rebuilds the whole box from the given state; apply() calls it only when something the rows
// depend on has changed. An empty list hides the box and leaves no rows.
void CloudSyncTile::buildSetAsideRows(const CloudSyncTileState &s)
{
    _setAsideBox->setVisible(!s.setAside.isEmpty());
    const ThemeData t = AppTheme::current(s.dark);
    const S tr = S::of(s.korean);
    _setAsideTitle->setText(tr.tx("CloudSyncTile", "Pages set aside (%1)").arg(s.setAside.size()));
    _setAsideNote->setText(tr.tx("CloudSyncTile", "A sync took these pages off this device. Each is kept for %1 days; "
                                                  "Restore puts it back on the page list.")
                               .arg(PageSetAside::kKeepDays));
    // Rows are made anew: the list changes only when a pull sets a page
    // aside or the user restores one.
    // Later, not now: the press on a row's Restore is what asks for this.
    for (QWidget *old : _setAsideRows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so the old row is hidden and taken out of the layout
        // first; otherwise it would stand beside the new rows until then. Only direct children are
        // visited, and their labels and buttons go with them.
        old->hide();
        _setAsideRows->layout()->removeWidget(old);
        old->deleteLater();
    }
    // These buttons belong to the old rows, so keeping the pointers would leave them dangling once
    // the rows are deleted.
    _restoreButtons.clear();
    // The month name follows the tile's language, not the system's: 9 March reads "Mar 9" in
    // English.
    const QLocale locale(s.korean ? QLocale::Korean : QLocale::English);
    for (const SetAsidePageRow &page : s.setAside) {
        auto *row = new QWidget(_setAsideRows);
        row->setObjectName(QStringLiteral("setAsidePageRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#setAsidePageRow { background: %1; border-radius: 8px; }").arg(t.card.name()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 6, 6);
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new ElidedLabel(1, row);
        name->setFont(AppTheme::font(12, QFont::Medium));
        name->setColor(t.mainText);
        name->setText(page.title.isEmpty() ? tr.tx("CloudSyncTile", "Untitled page") : page.title);
        auto *until = new ElidedLabel(1, row);
        until->setFont(AppTheme::font(10));
        until->setColor(t.secondaryText);
        until->setText(tr.tx("CloudSyncTile", "Kept until %1")
                           .arg(locale.toString(page.keptUntil, s.korean ? QStringLiteral("M월 d일")
                                                                         : QStringLiteral("MMM d"))));
        texts->addWidget(name);
        texts->addWidget(until);
        line->addLayout(texts, 1);
        auto *restore = new QPushButton(tr.tx("CloudSyncTile", "Restore"), row);
        restore->setObjectName(QStringLiteral("restoreSetAsidePage"));
        restore->setCursor(Qt::PointingHandCursor);
        SettingsStyle::setKind(restore, "chip");
        restore->setProperty("emphasized", true);
        line->addWidget(restore, 0, Qt::AlignVCenter);
        _setAsideRows->layout()->addWidget(row);
        _restoreButtons.append(restore);
        // Both strings are copied into the handler, since page refers to a list that may be
        // replaced before the click. The label's text is used so that the notice also names an
        // untitled page.
        const QString id = page.id;
        const QString shown = name->text();
        connect(restore, &QPushButton::clicked, this, [this, id, shown] {
            const S now = _provider.s();
            // The notice depends on the result, so a restore that reports false shows nothing. The
            // row is not removed here; it goes when a later apply() brings a list without it.
            if (_provider.sync().restoreSetAsidePage(id))
                TransientNotice::show(window(), now.tx("CloudSyncTile", "\"%1\" is back on the page list.").arg(shown),
                                      false, kGreen, 3'000);
        });
    }
}

bool CloudSyncTile::setAsideShown() const
{
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false while
    // the tile or its window is not yet on screen. The badge and spinner checks below use it for
    // the same reason.
    return !_setAsideBox->isHidden();
}

QString CloudSyncTile::title() const
{
    return _title->text();
}

QString CloudSyncTile::subtitle() const
{
    return _subtitle->text();
}

bool CloudSyncTile::badgeShown() const
{
    return !_badge->isHidden();
}

bool CloudSyncTile::spinnerShown() const
{
    return !_spinner->isHidden();
}
