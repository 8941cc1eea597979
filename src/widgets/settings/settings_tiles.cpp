/*
 * Draws the rows of a settings panel and turns clicks on them into actions. Callers push text and
 * colours in through setters, which mostly compare the new value with the current one, so that a
 * refresh with equal values costs little. Much of the look hangs on the dynamic properties "role"
 * and "tile", which a style sheet can select on. A click passes from the press and release
 * handlers of SettingsTile to tap(), which checks isTappable() before it calls the stored action.
 * ErrorBanner and EventRow keep their full text apart from the label and cut it anew when resized.
 */
#include "widgets/settings/settings_tiles.h"

#include "theme/app_theme.h"
#include "widgets/common/spinner.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

// Property selectors are matched when a widget is polished, so setting the property alone would
// leave the old look; unpolish and polish make the style match again. Values are compared as
// strings, and a property that was never set reads as empty, so giving it an empty value does
// nothing.
void setStyleProperty(QWidget *widget, const char *name, const QString &value)
{
    if (widget->property(name).toString() == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Also called from the resize handlers below, where an unchanged cut must not start another
// layout.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

namespace {
// The format is fixed because QLabel otherwise guesses it, and an event title or error that looks
// like HTML would be rendered as markup.
QLabel *roleLabel(const char *role, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setProperty("role", QLatin1String(role));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// alpha is a fraction from 0 to 1, written out as 0 to 255: 0.14 gives 35.7, rounded to 36.
QString rgba(QColor c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}
} // namespace

SettingsTile::SettingsTile(QWidget *parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

// The flag is stored before tappableChanged() runs because PrefTile's override reads isTappable()
// to choose its look. Tiles start tappable, so setTappable(true) on a new tile returns early and
// sets no cursor.
void SettingsTile::setTappable(bool tappable)
{
    if (_tappable == tappable)
        return;
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    tappableChanged();
}

void SettingsTile::tap()
{
    if (isTappable())
        _onTap();
}

// Accepting the press keeps it from the widget behind the tile and makes Qt send the matching
// release here, even if the pointer has left the tile by then.
void SettingsTile::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release must both be of the left button, and the release must fall inside the
    // tile, so dragging off before letting go cancels the click. The flag is reset before tap(),
    // which comes last because the action is the caller's code and may do anything, such as open a
    // dialog.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (click)
        tap();
}

QLabel *_sectionLabel(const QString &text, QWidget *parent)
{
    auto *l = roleLabel("section", parent);
    l->setText(text);
    QFont f = AppTheme::font(11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    l->setContentsMargins(4, 0, 0, 0);
    return l;
}

PrefTile::PrefTile(GlyphIcon::Kind icon, QWidget *parent)
    : SettingsTile(parent)
    , _icon(new GlyphLabel(icon, 18, this))
    , _label(roleLabel("label", this))
    , _value(roleLabel("value", this))
    , _chevron(new GlyphLabel(GlyphIcon::Kind::chevronRight, 14, this))
{
    setProperty("tile", QStringLiteral("pref"));
    // Set by hand, since setTappable(true) changes nothing on a tile that starts tappable.
    setCursor(Qt::PointingHandCursor);
    _label->setFont(AppTheme::font(13, QFont::Medium));
    _value->setFont(AppTheme::font(12));
    // Long values (a time-zone name) wrap instead of widening the panel.
    _label->setWordWrap(true);
    _value->setWordWrap(true);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(_icon);
    // The stretch of 1 gives the spare width to the label, which keeps the value and the chevron
    // at the right edge.
    row->addWidget(_label, 1);
    row->addWidget(_value);
    row->addWidget(_chevron);
    _chevron->setColor(AppTheme::current(AppTheme::isDark).secondaryText);
    _icon->setColor(AppTheme::current(AppTheme::isDark).secondaryText);
}

void PrefTile::set(const QString &label, const QString &value)
{
    setTextIfChanged(_label, label);
    setTextIfChanged(_value, value);
}

void PrefTile::setIconColor(const QColor &color)
{
    // The constructor and this method colour both glyphs alike, so comparing the icon's colour
    // answers for the chevron too.
    if (_icon->color() != color) {
        _icon->setColor(color);
        _chevron->setColor(color);
    }
}

void PrefTile::tappableChanged()
{
    _chevron->setVisible(isTappable());
    // A row without an action is drawn as plain text, not as a button.
    setStyleProperty(this, "tile", isTappable() ? QStringLiteral("pref") : QStringLiteral("prefStatic"));
}

ActionTile::ActionTile(GlyphIcon::Kind icon, QWidget *parent)
    : SettingsTile(parent)
    , _icon(new GlyphLabel(icon, 16, this))
    , _title(roleLabel("label", this))
    , _subtitle(roleLabel("value", this))
    , _chevron(new GlyphLabel(GlyphIcon::Kind::chevronRight, 14, this))
{
    setProperty("tile", QStringLiteral("action"));
    setCursor(Qt::PointingHandCursor);
    _title->setFont(AppTheme::font(13, QFont::DemiBold));
    _subtitle->setFont(AppTheme::font(11));
    _subtitle->setWordWrap(true);
    auto *square = new QFrame(this);
    square->setProperty("role", QStringLiteral("iconSquare"));
    square->setFixedSize(30, 30);
    auto *sq = new QHBoxLayout(square);
    // Margins of 7 on both sides of the 30 pixel square leave 16, the size of the icon.
    sq->setContentsMargins(7, 7, 7, 7);
    sq->addWidget(_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(square);
    row->addLayout(texts, 1);
    row->addWidget(_chevron);
}

void ActionTile::set(const QString &title, const QString &subtitle)
{
    setTextIfChanged(_title, title);
    setTextIfChanged(_subtitle, subtitle);
}

void ActionTile::setAccent(const QColor &color)
{
    if (_icon->color() != color) {
        _icon->setColor(color);
        _chevron->setColor(color);
    }
}

IntegrationTile::IntegrationTile(const QColor &color, const QString &initial, const QString &name, QWidget *parent)
    : SettingsTile(parent)
    , _color(color)
    , _badge(new QLabel(initial, this))
    , _name(roleLabel("label", this))
    , _status(roleLabel("value", this))
    , _button(new QLabel(this))
    , _spinner(new Spinner(14, color, this))
{
    // setConnected() selects on this name; if the two differ, the tint is lost.
    setObjectName(QStringLiteral("integrationTile"));
    setProperty("tile", QStringLiteral("pref"));
    _badge->setFixedSize(32, 32);
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setFont(AppTheme::font(15, QFont::Bold));
    _badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                              .arg(color.name(), rgba(color, 0.14)));
    _name->setText(name);
    _name->setFont(AppTheme::font(13, QFont::DemiBold));
    _status->setFont(AppTheme::font(11));
    _button->setProperty("role", QStringLiteral("pill"));
    _button->setFont(AppTheme::font(11, QFont::DemiBold));
    _button->setAlignment(Qt::AlignCenter);
    _spinner->hide();
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_name);
    texts->addWidget(_status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(_badge);
    row->addLayout(texts, 1);
    row->addWidget(_spinner);
    row->addWidget(_button);
}

void IntegrationTile::setStatus(const QString &status)
{
    setTextIfChanged(_status, status);
}

// The role is set back to "pill" because setNote() may have changed it. While busy the text is
// still stored in the hidden label, so buttonText() returns it.
void IntegrationTile::setButton(const QString &text, bool busy)
{
    setStyleProperty(_button, "role", QStringLiteral("pill"));
    setTextIfChanged(_button, text);
    _button->setVisible(!busy);
    _spinner->setVisible(busy);
}

// Reuses the button's label under the role "value", which is also what makes buttonShown() return
// false while the note is visible.
void IntegrationTile::setNote(const QString &text)
{
    setStyleProperty(_button, "role", QStringLiteral("value"));
    setTextIfChanged(_button, text);
    _button->setVisible(true);
    _spinner->setVisible(false);
}

bool IntegrationTile::buttonShown() const
{
    // isHidden() reflects whether the label itself was hidden; isVisible() would also be false
    // whenever the panel around it is not on screen.
    return !_button->isHidden() && _button->property("role").toString() == QLatin1String("pill");
}

bool IntegrationTile::spinnerShown() const
{
    return !_spinner->isHidden();
}

void IntegrationTile::setConnected(bool connected)
{
    // The selector by name keeps the border off the child labels. An empty sheet drops the tile's
    // own rules, so those of the surrounding panel apply again.
    const QString css = connected ? QStringLiteral("#integrationTile { background: %1; border: 1px solid %2; }")
                                        .arg(rgba(_color, 0.08), rgba(_color, 0.45))
                                  : QString();
    if (styleSheet() != css)
        setStyleSheet(css);
}

ErrorBanner::ErrorBanner(QWidget *parent)
    : QFrame(parent)
    , _label(roleLabel("error", this))
{
    setProperty("tile", QStringLiteral("error"));
    setAttribute(Qt::WA_StyledBackground);
    auto *icon = new QLabel(QStringLiteral("!"), this);
    icon->setProperty("role", QStringLiteral("errorIcon"));
    icon->setFixedSize(18, 18);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFont(AppTheme::font(11, QFont::Bold));
    _label->setFont(AppTheme::font(12));
    _label->setWordWrap(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // Aligned to the top so that the mark stays beside the first line when the text takes two.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(_label, 1);
}

void ErrorBanner::setText(const QString &text)
{
    // Compared with _full, not with the label, which may hold a shortened text with a line break
    // added.
    if (_full == text)
        return;
    _full = text;
    elide();
}

void ErrorBanner::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elide();
}

// Two lines at most: the text is cut, with an ellipsis, where a second
// line of the label's width ends.
void ErrorBanner::elide()
{
    const QFontMetrics fm(_label->font());
    // The floor of 40 leaves room for some text while the label has no useful width yet.
    const int w = qMax(40, _label->width());
    QString first = _full;
    int cut = 0;
    // Finds the longest prefix that fits on one line, measured letter by letter, so the break may
    // fall inside a word.
    while (cut < _full.size() && fm.horizontalAdvance(_full.left(cut + 1)) <= w)
        ++cut;
    if (cut >= _full.size()) {
        setTextIfChanged(_label, _full);
        return;
    }
    // If 30 of 50 letters fit, the label gets those 30, a line break and the other 20 uncut. With
    // 100 letters of like width, the remaining 70 are too wide and end in an ellipsis.
    setTextIfChanged(_label, _full.left(cut) + QLatin1Char('\n') + fm.elidedText(_full.mid(cut), Qt::ElideRight, w));
}

EventRow::EventRow(QWidget *parent)
    : QFrame(parent)
    , _title(roleLabel("label", this))
    , _date(roleLabel("value", this))
{
    setProperty("tile", QStringLiteral("event"));
    setAttribute(Qt::WA_StyledBackground);
    auto *icon = new GlyphLabel(GlyphIcon::Kind::calendar, 14, this);
    icon->setColor(QColor(0x42, 0x85, 0xF4));
    _title->setFont(AppTheme::font(12));
    _title->setMinimumWidth(10);
    // With Ignored the title's own width has no say in the layout, so a long title cannot widen
    // the row, and it takes what the icon and date leave.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _date->setFont(AppTheme::font(11));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(icon);
    row->addWidget(_title, 1);
    row->addWidget(_date);
}

void EventRow::set(const QString &title, const QString &date)
{
    setTextIfChanged(_date, date);
    if (_full != title) {
        _full = title;
        setTextIfChanged(_title, QFontMetrics(_title->font()).elidedText(_full, Qt::ElideRight, qMax(10, _title->width())));
    }
}

void EventRow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Cut from _full rather than from the shown text, so letters return when the row grows.
    setTextIfChanged(_title, QFontMetrics(_title->font()).elidedText(_full, Qt::ElideRight, qMax(10, _title->width())));
}
