/*
 * Paints the sign-in page as a centred column that offers either a button or a progress block, and
 * starts the Google sign-in on a press. The constructor builds all widgets once; refresh() then
 * reads the provider and the theme and sets texts, visibility and the loading flag, so it has to
 * run again when those change. A press goes from clicked through the loading check to tapped() and
 * on to the coroutine onSignInTapped(), which shows a notice on failure. The button paints from
 * one stored look, which animateLook() moves towards targetLook(). Entrances run through a
 * temporary graphics effect.
 */
#include "screens/login_screen.h"

#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/spinner.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

const QColor kBlue(0x25, 0x63, 0xEB);
const QColor kGrey(0x9C, 0xA3, 0xAF);
const QColor kDarkBackground(0x12, 0x12, 0x12);
const QColor kLightBackground(0xFA, 0xFA, 0xFB);
const QColor kDarkTitle(0xE4, 0xE4, 0xE4);
const QColor kLightTitle(0x11, 0x18, 0x27);
const QColor kNoticeBackground(0x5B, 0x7F, 0xD7);
constexpr int kMaxBodyWidth = 400;
constexpr int kNoticeMs = 3000;
// Milliseconds for one move between two looks; a move that interrupts another takes the full time
// again.
constexpr int kLookMs = 200;

// Builds the colour text for style sheets. The opacity argument replaces the colour's own alpha:
// kBlue at 0.6 becomes "rgba(37, 99, 235, 0.60)".
QString rgba(QColor color, qreal opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(opacity, 0, 'f', 2);
}

QLabel *textLabel(QWidget *parent, int px, QFont::Weight weight, qreal spacing = 0)
{
    auto *label = new QLabel(parent);
    label->setFont(TextStyle{px, weight, spacing, 0, {}}.font());
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Replaces the label's whole style sheet, so any other rule put there is lost. The font survives
// because it is set through setFont().
void setTextColor(QLabel *label, const QColor &color, qreal opacity = 1.0)
{
    label->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(rgba(color, opacity)));
}

// Fades and scales its widget about the widget's centre; used for entrance
// animations, then removed.
class ScaleFadeEffect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;

    void set(qreal opacity, qreal scale)
    {
        _opacity = opacity;
        _scale = scale;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        // Full size and full opacity need no pixmap, so the source is painted directly.
        if (_opacity >= 1.0 && _scale >= 1.0) {
            drawSource(painter);
            return;
        }
        if (_opacity <= 0.0 || _scale <= 0.0)
            return;
        QPoint offset;
        // The source is taken as a picture in logical coordinates; offset receives where its top
        // left corner belongs.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * _opacity);
        // Moving the centre to the origin, scaling and moving back keeps the centre still. With
        // the centre at (100, 50) and scale 0.8, the corner (0, 0) lands on (20, 10).
        painter->translate(centre);
        painter->scale(_scale, _scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    // Both start at zero, so nothing is drawn until set() is called.
    qreal _opacity = 0.0;
    qreal _scale = 0.0;
};

// Runs t from 0 to 1 over durationMs and hands it to step; the effect goes
// when the animation ends, so the settled screen paints directly.
void entrance(QWidget *widget, int durationMs, std::function<void(ScaleFadeEffect *, qreal)> step)
{
    auto *effect = new ScaleFadeEffect(widget);
    // The first step runs before the effect is attached, so the first frame already shows the
    // state at t = 0.
    step(effect, 0.0);
    widget->setGraphicsEffect(effect);
    auto *anim = new QVariantAnimation(widget);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(durationMs);
    QObject::connect(anim, &QVariantAnimation::valueChanged, effect,
                     [effect, step](const QVariant &v) { step(effect, v.toReal()); });
    // Clearing the effect also deletes it, because the widget owns it. The valueChanged connection
    // has the effect as its context and ends with it.
    QObject::connect(anim, &QVariantAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The curve's value over the part [from, to] of the controller's run.
qreal interval(const QEasingCurve &curve, qreal t, qreal from, qreal to)
{
    // Progress is clamped to 0..1 outside the part. For the part 0.2 to 1.0, t = 0.6 gives 0.5,
    // and t = 0.1 gives -0.125, held at 0. from and to must differ.
    return curve.valueForProgress(qBound(0.0, (t - from) / (to - from), 1.0));
}

} // namespace

// ---------------------------------------------------------------- button

SignInButton::SignInButton(QWidget *parent)
    : QAbstractButton(parent)
    , _anim(new QVariantAnimation(this))
    , _shadow(new QGraphicsDropShadowEffect(this))
    , _spinner(new Spinner(18, QColor(255, 255, 255, 230), this))
{
    setObjectName(QStringLiteral("signInButton"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    _spinner->hide();
    setGraphicsEffect(_shadow);
    // The look has no initial value of its own, so it is set here, without animation, before the
    // first paint.
    _look = targetLook();
    applyLook(_look);
    _anim->setDuration(kLookMs);
    // A press while loading is no tap.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!_loading)
            Q_EMIT tapped();
    });
    applyName();
}

// The label depends on both the loading flag and the language, so this has to follow a change of
// either.
void SignInButton::applyName()
{
    // The painted label is the button's text, so screen readers read what
    // the user sees, in the user's language.
    setText(label());
    setAccessibleName(label());
}

SignInButton::Look SignInButton::targetLook() const
{
    // Hover lifts the shadow always; the lighter fill and stronger shadow
    // colour only show while the button can be tapped.
    const bool active = _hovering && !_loading;
    // Hovered while loading, for example, gives fill 1.0 and shadow opacity 0.2, but the raised
    // offset 6 and blur 20.
    return Look{active ? 0.9 : 1.0, active ? 0.3 : 0.2, _hovering ? 6.0 : 4.0, _hovering ? 20.0 : 12.0};
}

// The shadow effect takes its values at once; the fill is read from the stored look in
// paintEvent(), hence the update().
void SignInButton::applyLook(const Look &look)
{
    _look = look;
    QColor shadow = kBlue;
    shadow.setAlphaF(look.shadowOpacity);
    _shadow->setColor(shadow);
    _shadow->setOffset(0, look.shadowOffset);
    _shadow->setBlurRadius(look.shadowBlur);
    update();
}

void SignInButton::animateLook()
{
    // Starting from the look shown now, not from the last target, keeps a reversal halfway from
    // jumping.
    const Look from = _look;
    const Look to = targetLook();
    _anim->stop();
    // The lambda of the run before still holds its old end points; left connected, it would apply
    // its own look on each step as well.
    _anim->disconnect(this);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &v) {
        const qreal t = v.toReal();
        // Linear blend: halfway into a hover, fill 1.0 to 0.9 gives 0.95 and blur 12 to 20 gives
        // 16.
        const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
        applyLook(Look{mix(from.fillOpacity, to.fillOpacity), mix(from.shadowOpacity, to.shadowOpacity),
                       mix(from.shadowOffset, to.shadowOffset), mix(from.shadowBlur, to.shadowBlur)});
    });
    _anim->start();
}

void SignInButton::setLoading(bool loading)
{
    // An unchanged flag returns early, so refresh() can call this freely without restarting the
    // animation.
    if (_loading == loading)
        return;
    _loading = loading;
    applyName();
    _spinner->setVisible(loading);
    // The new label and icon change the content's width, so the spinner must be placed again. Null
    // marks that no real resize took place and keeps the base out of it.
    resizeEvent(nullptr);
    animateLook();
}

void SignInButton::setLanguage(const S &s)
{
    // Only the locale is compared; strings with the same locale are not taken over.
    if (s.locale == _s.locale)
        return;
    _s = s;
    applyName();
    updateGeometry();
    update();
}

QString SignInButton::label() const
{
    return _loading ? _s.tx("LoginScreen", "Signing in...") : _s.tx("LoginScreen", "Sign in with Google");
}

QSize SignInButton::sizeHint() const
{
    const QFontMetrics fm(TextStyle{15, QFont::DemiBold, 0.5, 0, {}}.font());
    // The width is the widest column less its two 32 px margins, 336. The height is at least 52:
    // 16 above, 20 for the icon, 16 below; a taller font raises it.
    return {kMaxBodyWidth - 64, 16 + qMax(20, fm.height()) + 16};
}

// The icon, a 12 px gap and the label, centred as one block. At width 336 with a label of 150 the
// idle block is 182 wide and starts at 77. Painting and spinner placement both use it, so they
// stay aligned.
QRect SignInButton::contentRect() const
{
    const QFontMetrics fm(TextStyle{15, QFont::DemiBold, 0.5, 0, {}}.font());
    const int icon = _loading ? 18 : 20;
    const int width = icon + 12 + fm.horizontalAdvance(label());
    return QRect((this->width() - width) / 2, 0, width, height());
}

void SignInButton::resizeEvent(QResizeEvent *event)
{
    const QRect content = contentRect();
    _spinner->move(content.left(), (height() - 18) / 2);
    if (event)
        QAbstractButton::resizeEvent(event);
}

void SignInButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = kBlue;
    fill.setAlphaF(_look.fillOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (hasFocus()) {
        // The keyboard's place: a white ring inside the edge, seen on the
        // blue fill in either theme.
        p.setPen(QPen(QColor(255, 255, 255, 220), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 3, the radius drops from 12 to 9 so that the ring runs parallel to the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 9, 9);
        p.setPen(Qt::NoPen);
    }

    const QRect content = contentRect();
    int x = content.left();
    if (!_loading) {
        const QRectF box(x, (height() - 20) / 2.0, 20, 20);
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 4, 4);
        p.setPen(kBlue);
        p.setFont(TextStyle{12, QFont::Bold, 0, 0, {}}.font());
        p.drawText(box, Qt::AlignCenter, QStringLiteral("G"));
        x += 20;
    } else {
        // While loading, the spinner is a child widget that paints itself; only its 18 px are
        // skipped here.
        x += 18;
    }
    x += 12;
    p.setPen(Qt::white);
    // Icon sizes, gap and this font must match those in contentRect(), or the block drifts off
    // centre.
    p.setFont(TextStyle{15, QFont::DemiBold, 0.5, 0, {}}.font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
}

void SignInButton::enterEvent(QEnterEvent *event)
{
    // The flag has to change first, since animateLook() reads its target from it.
    _hovering = true;
    animateLook();
    QAbstractButton::enterEvent(event);
}

void SignInButton::leaveEvent(QEvent *event)
{
    _hovering = false;
    animateLook();
    QAbstractButton::leaveEvent(event);
}

void SignInButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the base's own key; Return and Enter press the button too.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // Repeats from a held key are swallowed, so holding it presses the button once.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SignInButton::focusInEvent(QFocusEvent *event)
{
    // The focus ring is drawn from hasFocus(), so gaining or losing the focus needs a repaint.
    QAbstractButton::focusInEvent(event);
    update();
}

void SignInButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------- screen

LoginScreen::LoginScreen(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _body(new QWidget(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addWidget(_body, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);

    _mark = textLabel(_body, 42, QFont::ExtraBold, 8);
    _mark->setText(QStringLiteral("ZARVO"));
    setTextColor(_mark, kBlue);
    column->addWidget(_mark);
    column->addSpacing(12);

    _tagLine = textLabel(_body, 14, QFont::Medium, 2);
    setTextColor(_tagLine, kGrey, 0.6);
    column->addWidget(_tagLine);
    column->addSpacing(48);

    _title = textLabel(_body, 22, QFont::Bold);
    _title->setObjectName(QStringLiteral("loginTitle"));
    column->addWidget(_title);
    column->addSpacing(8);

    _subtitle = textLabel(_body, 13, QFont::Normal);
    _subtitle->setObjectName(QStringLiteral("loginSubtitle"));
    _subtitle->setWordWrap(true);
    setTextColor(_subtitle, kGrey, 0.7);
    column->addWidget(_subtitle);
    column->addSpacing(40);

    _button = new SignInButton(_body);
    column->addWidget(_button);
    // The returned task is not kept: the coroutine runs on by itself and must check whether the
    // screen still exists.
    connect(_button, &SignInButton::tapped, this, [this] { onSignInTapped(); });

    _progress = new QWidget(_body);
    _progress->setObjectName(QStringLiteral("loginProgress"));
    auto *progress = new QVBoxLayout(_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(0);
    progress->addWidget(new Spinner(32, kBlue, _progress), 0, Qt::AlignHCenter);
    progress->addSpacing(16);
    _progressTitle = textLabel(_progress, 14, QFont::Medium);
    _progressTitle->setObjectName(QStringLiteral("loginProgressTitle"));
    setTextColor(_progressTitle, kBlue);
    progress->addWidget(_progressTitle);
    progress->addSpacing(6);
    _progressHint = textLabel(_progress, 12, QFont::Normal);
    setTextColor(_progressHint, kGrey, 0.6);
    progress->addWidget(_progressHint);
    column->addWidget(_progress);
    _progress->hide();

    // The page's entrance (800 ms): fade in over its first 60 %, grow from
    // nothing over its last 80 %; the mark has its own 600 ms entrance.
    entrance(_body, 800, [](ScaleFadeEffect *effect, qreal t) {
        // At 240 ms, t is 0.3: opacity is 0.75 and scale about 0.33. Until t passes 0.2 the scale
        // is 0, so nothing shows during the first 160 ms.
        effect->set(interval(QEasingCurve(QEasingCurve::OutQuad), t, 0.0, 0.6),
                    interval(QEasingCurve(QEasingCurve::OutCubic), t, 0.2, 1.0));
    });
    entrance(_mark, 600, [](ScaleFadeEffect *effect, qreal t) {
        const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        // The mark starts at 80 % of its size; halfway through the run, eased is 0.875 and the
        // scale 0.975.
        effect->set(eased, 0.8 + 0.2 * eased);
    });

    refresh();
}

void LoginScreen::refresh()
{
    const S s = _provider.s();
    const bool dark = AppTheme::isDark;
    setTextColor(_title, dark ? kDarkTitle : kLightTitle);
    _tagLine->setText(s.tx("LoginScreen", "AI Agent Scheduler"));
    _title->setText(s.tx("LoginScreen", "Sign In Required"));
    _button->setLanguage(s);
    _subtitle->setText(s.tx("LoginScreen", "Sign in with Google to continue"));
    _progressTitle->setText(s.tx("LoginScreen", "Loading your data from cloud..."));
    _progressHint->setText(s.tx("LoginScreen", "Please wait a moment"));

    const bool syncing = _provider.isSyncingAfterLogin();
    // Read before the visibility changes below, so that a button which has just appeared can be
    // told from one already there.
    const bool buttonWasShown = _button->isVisible();
    _button->setVisible(!syncing);
    _progress->setVisible(syncing);
    _button->setLoading(_provider.session().isSigningIn());
    if (!buttonWasShown && _button->isVisible())
        focusButton();
    update();
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers the whole screen being shown: refresh() takes no focus on a hidden screen, because
    // isVisible() is false there for its children too.
    focusButton();
}

void LoginScreen::focusButton()
{
    // After the frame: the gate may still be switching screens, and the
    // focus of the screen before would otherwise win.
    QTimer::singleShot(0, this, [this] {
        // The check runs when the timer fires, as the screen or button may have been hidden since.
        if (!isVisible() || !_button->isVisible())
            return;
        QWidget *now = QApplication::focusWidget();
        if (now && now != this && isAncestorOf(now))
            return;
        _button->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> LoginScreen::onSignInTapped()
{
    // Taps while a sign-in runs do nothing, also before the first repaint.
    if (_provider.session().isSigningIn())
        co_return;
    // The screen may be deleted during the wait. The guarded pointer tells so afterwards, and the
    // local provider reference avoids reaching through a dead object; the provider itself must
    // outlive the wait.
    QPointer<LoginScreen> self(this);
    ZarvoProvider &provider = _provider;
    const bool signedIn = co_await provider.session().googleSignIn();
    // self is tested before isVisible(), which would otherwise be called on a deleted screen.
    // Success and a hidden screen need no notice.
    if (signedIn || !self || !isVisible())
        co_return;
    const S s = provider.s();
    // The session's own error text is preferred; the general message stands in when there is none.
    showFailureNotice(provider.session().signInError().value_or(s.tx("LoginScreen", "Sign in failed")));
}

void LoginScreen::showFailureNotice(const QString &text)
{
    if (_notice)
        _notice->deleteLater();
    auto *notice = new QLabel(text, this);
    notice->setObjectName(QStringLiteral("signInNotice"));
    notice->setWordWrap(true);
    notice->setFont(TextStyle{13, QFont::Normal, 0, 0, {}}.font());
    notice->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 12px 16px;")
                              .arg(rgba(kNoticeBackground, 0.9)));
    // Stored before placing, because placeNotice() works on this pointer. It turns null by itself
    // when the notice is deleted.
    _notice = notice;
    placeNotice();
    notice->show();
    notice->raise();
    // The notice is the timer's context, so a replaced notice takes its timer with it and cannot
    // end the newer one early.
    QTimer::singleShot(kNoticeMs, notice, &QObject::deleteLater);
}

void LoginScreen::placeNotice()
{
    if (!_notice)
        return;
    // At least 16 px stay free on each side, up to a width of 560: a screen 800 wide gives 560 at
    // x = 120, one 400 wide gives 368 at x = 16.
    const int width = qMax(0, qMin(this->width() - 32, 560));
    _notice->setFixedWidth(width);
    // The width is fixed first, so the height is worked out for the text as wrapped at that width.
    _notice->adjustSize();
    _notice->move((this->width() - width) / 2, height() - _notice->height() - 24);
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    // The column fills a narrow window and stops at 400 in a wider one; the layout then centres
    // it.
    _body->setFixedWidth(qMin(kMaxBodyWidth, width()));
    placeNotice();
    QWidget::resizeEvent(event);
}

void LoginScreen::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The background follows the theme at paint time, whereas the title's colour changes only in
    // refresh().
    p.fillRect(rect(), AppTheme::isDark ? kDarkBackground : kLightBackground);
    QWidget::paintEvent(event);
}
