/*
 * Draws the settings switch and three tiles: clipboard watching, the about box and the developer
 * mode bar. The two tiles with a switch do not decide their own state: a click is undone on the
 * switch, reported through the onFlip callback, and shown only when the owner calls set(). Their
 * texts stay empty until that first set(), so it has to be called before they are shown. The about
 * tile fills in its own texts at once and takes the version and language later.
 */
#include "widgets/settings/data_about_tiles.h"

#include "platform/screenshot_shortcut.h"
#include "l10n/strings.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kDarkAmber(0x92, 0x40, 0x0E);

// The usual debugging symbol: a small insect, body, head and six legs.
class BugIcon : public QWidget
{
public:
    explicit BugIcon(QWidget *parent)
        : QWidget(parent)
    {
        // The drawing below uses plain pixel coordinates for this size and is not scaled, so a new
        // size needs new coordinates.
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(kDarkAmber, 1.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6, 6.5, 8, 10.5));
        p.drawEllipse(QRectF(7.5, 2.5, 5, 4));
        // Each height gives a pair of legs mirrored around x = 10, rising outwards by 1.5. For 9.0
        // they run from (6, 9) to (2.5, 7.5) and from (14, 9) to (17.5, 7.5).
        for (const qreal y : {9.0, 12.0, 15.0}) {
            p.drawLine(QPointF(6, y), QPointF(2.5, y - 1.5));
            p.drawLine(QPointF(14, y), QPointF(17.5, y - 1.5));
        }
        p.drawLine(QPointF(10, 7), QPointF(10, 17));
    }
};

} // namespace

SettingsSwitch::SettingsSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , _on(AppTheme::accentBlue)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The fixed size comes from the class's own sizeHint(), so layouts cannot stretch the switch
    // and the knob's travel stays the same.
    setFixedSize(sizeHint());
}

void SettingsSwitch::setOnColor(const QColor &color)
{
    _on = color;
    update();
}

// The knob's place comes from the track. At 40 by 22 the track spans x 1 to 39 and y 2 to 20, so
// the knob is 14 wide and its left edge sits at 3 when off and at 23 when on.
void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    // The grey is picked at each paint from the current theme, so a theme change shows with the
    // next repaint. The on colour is stored and changes only through setOnColor().
    p.setBrush(isChecked() ? _on : QColor(AppTheme::isDark ? 0x4B5563 : 0xD1D5DB));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// onFlip must hold a callable, because the click handler calls it without a check and an empty
// std::function throws.
ClipboardWatchTile::ClipboardWatchTile(std::function<void(bool)> onFlip, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("clipboardWatchTile"));
    setProperty("tile", QStringLiteral("pref"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    _square = new QFrame(this);
    _square->setFixedSize(36, 36);
    auto *inSquare = new QHBoxLayout(_square);
    inSquare->setContentsMargins(8, 8, 8, 8);
    _icon = new GlyphLabel(GlyphIcon::Kind::screenshot, 20, _square);
    inSquare->addWidget(_icon);
    row->addWidget(_square);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(this);
    _title->setProperty("role", QStringLiteral("label"));
    _title->setFont(AppTheme::font(14, QFont::DemiBold));
    _subtitle = new QLabel(this);
    _subtitle->setProperty("role", QStringLiteral("value"));
    _subtitle->setFont(AppTheme::font(12));
    _subtitle->setWordWrap(true);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
    _switch = new SettingsSwitch(this);
    _switch->setObjectName(QStringLiteral("clipboardWatchSwitch"));
    row->addWidget(_switch);
    // clicked, not toggled: only the user's flip calls out; the state's
    // answer comes back through set().
    connect(_switch, &QAbstractButton::clicked, this, [this, onFlip = std::move(onFlip)](bool checked) {
        // Qt has already flipped the button when clicked arrives, so this puts the old state back.
        // It has to come before onFlip: the owner may call set() from inside the callback, and
        // undoing afterwards would overwrite that answer. From off, a click gives checked = true,
        // the switch returns to off, onFlip(true) runs, and set(true) turns it on. setChecked()
        // does not emit clicked, so nothing loops.
        _switch->setChecked(!checked);
        onFlip(checked);
    });
}

QColor ClipboardWatchTile::iconColor() const
{
    return _icon->color();
}

void ClipboardWatchTile::set(bool on, bool korean)
{
    _switch->setChecked(on);
    const QColor tint = on ? AppTheme::accentBlue : QColor(0x9C, 0xA3, 0xAF);
    _icon->setColor(tint);
    // The square uses the icon's tint at alpha 38 of 255, about 15 percent. When off that is
    // rgba(156,163,175,38).
    _square->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,38); border: none; border-radius: 9px;")
                               .arg(tint.red())
                               .arg(tint.green())
                               .arg(tint.blue()));
    setTextIfChanged(_title, S::of(korean).tx("DataAboutTiles", "Auto-detect %1").arg(ScreenshotShortcut::areaCaptureKey()));
    setTextIfChanged(_subtitle, on ? S::of(korean).tx("DataAboutTiles", "Zarvo auto-creates tasks when you capture screen")
                                   : S::of(korean).tx("DataAboutTiles", "Disabled — use the screenshot button manually"));
}

AboutTile::AboutTile(QWidget *parent)
    : SettingsTile(parent)
{
    setObjectName(QStringLiteral("aboutTile"));
    setProperty("tile", QStringLiteral("pref"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *name = new QLabel(QStringLiteral("ZARVO"), this);
    QFont font = AppTheme::font(14, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::accentBlue.name()));
    top->addWidget(name);
    // The same placeholder that setVersion() shows for an empty version, so the label looks alike
    // before and after an unknown result.
    _version = new QLabel(QStringLiteral("v…"), this);
    _version->setObjectName(QStringLiteral("aboutVersion"));
    _version->setProperty("role", QStringLiteral("value"));
    _version->setFont(AppTheme::font(11));
    top->addWidget(_version);
    top->addStretch(1);
    column->addLayout(top);
    _tagline = new QLabel(this);
    _tagline->setProperty("role", QStringLiteral("value"));
    _tagline->setFont(AppTheme::font(11));
    column->addWidget(_tagline);
    // Fills the tagline in the default language, so it is not blank before the owner passes the
    // real one.
    setLanguage(S{});
}

void AboutTile::setLanguage(const S &s)
{
    setTextIfChanged(_tagline, s.tx("DataAboutTiles", "AI Scheduling Assistant"));
}

void AboutTile::setVersion(const QString &version)
{
    setTextIfChanged(_version, QStringLiteral("v") + (version.isEmpty() ? QStringLiteral("…") : version));
}

// As with the clipboard tile, onFlip must hold a callable. The colours are fixed ambers, not theme
// colours, so the bar looks the same in light and dark mode.
DeveloperModeBar::DeveloperModeBar(std::function<void(bool)> onFlip, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("developerModeBar"));
    // QLabel derives from QFrame, so a plain QFrame rule would put the border around both labels
    // as well; the object name limits it to the bar.
    setStyleSheet(QStringLiteral("QFrame#developerModeBar { background: #FEF3C7;"
                                 " border: 1px solid #F59E0B; border-radius: 8px; }"
                                 "QLabel { background: transparent; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // The icon and the switch are aligned to the top so that they stay level with the title when
    // the text below it wraps onto more lines.
    row->addWidget(new BugIcon(this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    _title = new QLabel(this);
    _title->setFont(AppTheme::font(13, QFont::Bold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(kDarkAmber.name()));
    _text = new QLabel(this);
    _text->setWordWrap(true);
    _text->setFont(AppTheme::font(11));
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(kDarkAmber.name()));
    texts->addWidget(_title);
    texts->addWidget(_text);
    row->addLayout(texts, 1);
    _switch = new SettingsSwitch(this);
    _switch->setObjectName(QStringLiteral("developerModeSwitch"));
    _switch->setOnColor(kAmber);
    row->addWidget(_switch, 0, Qt::AlignTop);
    connect(_switch, &QAbstractButton::clicked, this, [this, onFlip = std::move(onFlip)](bool checked) {
        // Undone before the callback for the same reason as in the clipboard tile: a set() made
        // from within onFlip must have the last word.
        _switch->setChecked(!checked);
        onFlip(checked);
    });
}

// Sets the switch and the texts but not the bar's visibility, which is left to the owner. The
// texts depend on the language only, not on the switch.
void DeveloperModeBar::set(bool on, bool korean)
{
    _switch->setChecked(on);
    setTextIfChanged(_title, S::of(korean).tx("DataAboutTiles", "Developer mode"));
    setTextIfChanged(_text, S::of(korean).tx("DataAboutTiles", "Chat/agent errors show full stack traces and API JSON. /cursor shows osascript & "
                                 "process diagnostics on failure. macOS: also allow Zarvo → System Events under "
                                 "Automation."));
}
