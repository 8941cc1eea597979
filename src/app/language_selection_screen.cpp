/*
 * Builds a centred page with two language cards and passes the chosen AppLocale to a callback.
 * LanguageSelectionScreen creates both cards through one helper, which ties each card's signals to
 * its locale, so the cards themselves know nothing of locales. In a card, pointer and focus events
 * go through setHighlighted(), which starts an animation, and the animation's value drives the
 * repainting. Enter and Space depend on that highlight, while a mouse click does not.
 */
#include "app/language_selection_screen.h"

#include "app/fade_in.h"
#include "theme/app_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {
QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent,
              qreal spacing = 0)
{
    auto *l = new QLabel(text, parent);
    QFont f = TextStyle{px, weight, spacing, 0, {}}.font();
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(color.name()));
    return l;
}
} // namespace

LanguageSelectionScreen::LanguageSelectionScreen(std::function<void(AppLocale)> onSelected, QWidget *parent)
    : QWidget(parent)
    , _onSelected(std::move(onSelected))
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);

    auto *word = label(QStringLiteral("ZARVO"), 36, QFont::ExtraBold, theme.mainText, this, 6);
    layout->addWidget(word);
    layout->addWidget(label(QStringLiteral("AI Agent Scheduler"), 13, QFont::Normal, theme.smallText, this));
    layout->addSpacing(48);
    layout->addWidget(label(QStringLiteral("Choose your language"), 17, QFont::DemiBold, theme.mainText, this));
    layout->addWidget(label(QStringLiteral("You can change this later in Settings"), 13, QFont::Normal,
                            theme.secondaryText, this));
    layout->addSpacing(32);

    auto *row = new QHBoxLayout();
    row->setSpacing(16);
    row->addStretch(1);
    // Creation order sets the tab order, so Tab and Right go from English to Korean; swapping the
    // two calls would swap that, whatever the row shows.
    _en = _languageCard(QStringLiteral("EN"), QStringLiteral("English"), AppLocale::en, QStringLiteral("Default"),
                        QStringLiteral("Recommended"));
    _ko = _languageCard(QStringLiteral("KO"), QStringLiteral("Korean"), AppLocale::ko, QStringLiteral("한국어"),
                        QString());
    row->addWidget(_en);
    row->addWidget(_ko);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);

    FadeIn::slideUp(word, 600, 0, 0.8);
    // The whole page fades in over 800 ms as well.
    FadeIn::opacity(this, 800);
}

LanguageCard *LanguageSelectionScreen::_languageCard(const QString &code, const QString &name, AppLocale locale,
                                                     const QString &caption, const QString &badge)
{
    auto *card = new LanguageCard(code, name, caption, badge, this);
    card->setObjectName(QStringLiteral("languageCard_") + code);
    // Before a language is chosen each card names itself in its own.
    card->setAccessibleName(locale == AppLocale::ko ? QStringLiteral("한국어") : QStringLiteral("English"));
    // Keyboard highlights arrive here too, not just the pointer's. A card reporting false clears
    // _hovered only if it still holds that card's locale: with English focused by Tab and the
    // pointer then entering Korean, _hovered is ko and must survive English losing the focus.
    connect(card, &LanguageCard::hoverChanged, this, [this, locale](bool inside) {
        if (inside)
            _hovered = locale;
        else if (_hovered == locale)
            _hovered.reset();
    });
    connect(card, &LanguageCard::clicked, this, [this, locale] {
        if (_onSelected)
            _onSelected(locale);
    });
    return card;
}

LanguageCard *LanguageSelectionScreen::card(AppLocale locale) const
{
    return locale == AppLocale::ko ? _ko : _en;
}

void LanguageSelectionScreen::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).scaffold);
    QWidget::paintEvent(event);
}

LanguageCard::LanguageCard(const QString &code, const QString &name, const QString &caption, const QString &badge,
                           QWidget *parent)
    : QWidget(parent)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    setFixedSize(180, 150);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(label(code, 22, QFont::ExtraBold, theme.smallText, this, 2));
    _name = label(name, 15, QFont::DemiBold, theme.mainText, this);
    _name->setObjectName(QStringLiteral("cardName"));
    layout->addWidget(_name);
    layout->addWidget(label(caption, 12, QFont::Normal, theme.secondaryText, this));
    if (!badge.isEmpty()) {
        auto *b = label(badge, 10, QFont::Medium, AppTheme::accentBlue, this, 0.5);
        b->setObjectName(QStringLiteral("cardBadge"));
        layout->addWidget(b);
    }
    layout->addStretch(1);

    _anim = new QVariantAnimation(this);
    _anim->setDuration(200);
    // Past its initial 0, _highlight is written only here, so what paintEvent() shows follows the
    // animation and not the _highlighted flag, which flips at once.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _highlight = v.toReal();
        update();
    });
}

// Returning early when nothing changes keeps hoverChanged to real changes: a pointer entering a
// card the keyboard already highlighted neither restarts the animation nor emits again.
void LanguageCard::setHighlighted(bool on)
{
    if (_highlighted == on)
        return;
    _highlighted = on;
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    _name->setStyleSheet(QStringLiteral("background: transparent; color: %1;")
                             .arg((on ? AppTheme::accentBlue : theme.mainText).name()));
    _anim->stop();
    // Starting from the value reached so far avoids a jump: a card left when _highlight is 0.4
    // fades from 0.4 to 0, not from 1.
    _anim->setStartValue(_highlight);
    _anim->setEndValue(on ? 1.0 : 0.0);
    _anim->start();
    Q_EMIT hoverChanged(on);
}

void LanguageCard::enterEvent(QEnterEvent *event)
{
    setHighlighted(true);
    QWidget::enterEvent(event);
}

void LanguageCard::leaveEvent(QEvent *event)
{
    // A card the keyboard focused stays highlighted when the pointer leaves, since Enter and Space
    // need the highlight.
    setHighlighted(_keyboardFocus);
    QWidget::leaveEvent(event);
}

void LanguageCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Only a focus the user moved shows: the window's own first focus when
    // it opens would look like a choice made for them.
    const Qt::FocusReason why = event->reason();
    _keyboardFocus = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason
                     || why == Qt::OtherFocusReason;
    if (_keyboardFocus)
        setHighlighted(true);
}

void LanguageCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _keyboardFocus = false;
    setHighlighted(underMouse());
}

void LanguageCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // After a focus that does not show, such as the window's own first one, a stray Enter or
        // Space chooses nothing and goes to the base class.
        if (_highlighted) {
            Q_EMIT clicked();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Moves along the focus chain with a Tab or Backtab reason, so focusInEvent() highlights
        // the card it reaches.
        if (focusNextPrevChild(event->key() == Qt::Key_Right))
            return;
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void LanguageCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release comes to the widget that got the press, even when it happens outside, so the
    // position test lets the user cancel by dragging off the card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void LanguageCard::paintEvent(QPaintEvent *)
{
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    // The shadow grows with the highlight.
    for (int i = 0; i < 4; ++i) {
        // The larger layers are fainter. At rest the alphas are 6, 3, 2 and 2 (1.5 rounded up);
        // fully highlighted they are 16, 8, 5 and 4.
        QColor shadow(0, 0, 0, qRound((6 + 10 * _highlight) / (i + 1)));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), 14 + i, 14 + i);
    }
    QColor fill = theme.card;
    QColor tint = AppTheme::accentBlue;
    tint.setAlphaF(0.08 * _highlight);
    QColor border = theme.cardBorder;
    QColor strong = AppTheme::accentBlue;
    // Blends each channel linearly: going from 0.2 to 0.6, a _highlight of 0.5 gives 0.4. At 0 the
    // theme's border remains and at 1 it is the accent.
    border = QColor::fromRgbF(border.redF() + (strong.redF() - border.redF()) * _highlight,
                              border.greenF() + (strong.greenF() - border.greenF()) * _highlight,
                              border.blueF() + (strong.blueF() - border.blueF()) * _highlight);
    p.setBrush(fill);
    p.setPen(QPen(border, 1 + _highlight));
    p.drawRoundedRect(r, 14, 14);
    // A second pass over the opaque shape: the tint reaches 8 % at full highlight and is invisible
    // at rest.
    p.setBrush(tint);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, 14, 14);
}
