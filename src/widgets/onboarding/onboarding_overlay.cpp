/*
 * Dims the window and walks the user through a fixed table of steps, cutting a hole over the
 * widget a step points at and placing a card beside it. _next and _back change _stepIndex, drop
 * the old _targetRect, let _card refill the card, and then have _applyStep switch the tab and
 * schedule _measure. _measure finds the widget and stores its visible rectangle in _targetRect,
 * from which the card's place, the hole and the ring are all derived. Measuring waits for the
 * event loop because the tab switch and the layout can still move the target.
 */
#include "widgets/onboarding/onboarding_overlay.h"

#include "widgets/common/modal_keys.h"

#include "providers/home/home_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "widgets/common/filled_box.h"
#include "widgets/common/glyph_icon.h"
#include "widgets/common/style_sheet.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Serves Back and the counter in both themes, so the constructor sets it once; the theme's own
// colours are set again by _card.
const QColor kMuted(0x9C, 0xA3, 0xAF);

// A widget holds one graphics effect, and setting a new one deletes the old. Calling this
// therefore also removes the fade that _card puts on the card during a switch.
void giveShadow(QWidget *card)
{
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 90));
    card->setGraphicsEffect(shadow);
}

// The step's card paints its own rounded fill and border. Its frame is the
// border's pixel, so that the contents sit inside the border.
class OnboardingCard : public QFrame
{
public:
    explicit OnboardingCard(QWidget *parent)
        : QFrame(parent)
    {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }

    // _card calls this at each provider change, so a repaint is requested just when set reports
    // true.
    void setLook(const QColor &fill, const QColor &border)
    {
        if (_look.set(fill, border))
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FilledBox::paint(p, rect(), _look.fill, _look.border, kRadius);
    }

private:
    static constexpr int kRadius = 16;
    BoxLook _look;
};

// A push button with a look of its own: an optional rounded fill, and its
// icon and text centred in what the padding leaves, in the palette's button
// text colour. It looks the same hovered and pressed; with the keyboard
// focus it carries a ring, so a keyboard user sees which button Enter presses.
class PlainButton : public QPushButton
{
public:
    PlainButton(const QMargins &padding, qreal radius, QWidget *parent)
        : QPushButton(parent)
        , _padding(padding)
        , _radius(radius)
    {
    }

    // Until this is called the colour is invalid and paintEvent draws no fill, which is how Back
    // stays plain.
    void setFill(const QColor &fill)
    {
        if (fill == _fill)
            return;
        _fill = fill;
        update();
    }

    void setRing(const QColor &ring)
    {
        if (ring == _ring)
            return;
        _ring = ring;
        update();
    }

    QSize sizeHint() const override
    {
        // Measured as QPushButton measures its contents.
        ensurePolished();
        // A 30x15 text with a 16x16 icon and margins of 12 and 6 gives 30 + 16 + 4 + 24 = 74 wide
        // and 16 + 12 = 28 high.
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
        QSize size = textSize;
        if (!icon().isNull()) {
            size.rwidth() += iconSize().width() + kIconGap;
            size.setHeight(qMax(textSize.height(), iconSize().height()));
        }
        return size.grownBy(_padding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (_fill.isValid() && _fill.alpha() > 0) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(_fill);
            p.drawRoundedRect(QRectF(rect()), _radius, _radius);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        if (hasFocus() && _ring.isValid()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(_ring, 2));
            p.setBrush(Qt::NoBrush);
            // The ring lies 2 pixels inside the button, so its radius shrinks by as much: 10
            // becomes 8 and 14 becomes 12. Back has radius 0 and gets the minimum of 6.
            const qreal r = std::max<qreal>(_radius - 2, 6);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), r, r);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        QRect textRect = rect().marginsRemoved(_padding);
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        // Some styles show the shortcut underline only at times; the ampersand is then still
        // swallowed but no line is drawn.
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
            flags |= Qt::TextHideMnemonic;
        if (!icon().isNull()) {
            // The icon and the text beside it are centred together.
            const QPixmap pixmap =
                icon().pixmap(iconSize(), devicePixelRatio(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
            // The pixmap counts device pixels, while the layout here is in logical ones: 28 pixels
            // at a ratio of 2 take up 14.
            const QSize pixmapSize = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
            int labelWidth = pixmapSize.width();
            if (!text().isEmpty())
                labelWidth += fontMetrics().boundingRect(rect(), flags, text()).width() + kIconGap;
            QRect iconRect(textRect.x() + (textRect.width() - labelWidth) / 2,
                           textRect.y() + (textRect.height() - pixmapSize.height()) / 2, pixmapSize.width(),
                           pixmapSize.height());
            // The position above is computed for left-to-right text; visualRect mirrors it within
            // textRect for right-to-left layouts and leaves it alone otherwise.
            iconRect = QStyle::visualRect(layoutDirection(), textRect, iconRect);
            // Qt's own styles leave half the gap they measure for.
            if (layoutDirection() == Qt::RightToLeft) {
                flags |= Qt::AlignRight;
                textRect.setRight(iconRect.left() - kIconGap / 2);
            } else {
                flags |= Qt::AlignLeft;
                // QRect::right() is the last column inside the rectangle, so the 1 steps past the
                // icon before the gap is added.
                textRect.setLeft(iconRect.right() + 1 + kIconGap / 2);
            }
            p.drawPixmap(iconRect, pixmap);
        } else {
            flags |= Qt::AlignHCenter;
        }
        style()->drawItemText(&p, textRect, flags, palette(), isEnabled(), text(), QPalette::ButtonText);
    }

private:
    static constexpr int kIconGap = 4;
    QMargins _padding;
    qreal _radius;
    QColor _fill;
    QColor _ring;
};
} // namespace

// The progress dots: the current one long and in the accent, the others
// short and grey; a step change slides the widths over 220 ms.
class OnboardingDots : public QWidget
{
public:
    static constexpr int kAnimMs = 220;

    // The animation runs a plain 0 to 1 progress; paintEvent turns it into widths and colours, so
    // the dots need no animation of their own.
    explicit OnboardingDots(QWidget *parent)
        : QWidget(parent)
        , _anim(new QVariantAnimation(this))
    {
        setFixedHeight(6);
        // With 8 steps this is 108: seven short dots of 6, one long dot of 18 and a gap of 6 after
        // each of the eight.
        setMinimumWidth(OnboardingOverlay::kStepCount * 12 + 12);
        _anim->setDuration(kAnimMs);
        _anim->setStartValue(0.0);
        _anim->setEndValue(1.0);
        connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _progress = v.toReal();
            update();
        });
    }

    // The accent is stored before the early return, so a theme change on the same step still
    // reaches the next paint. A new index restarts the slide from full widths, even when the slide
    // before it had not ended. At the first call _previous becomes -1, which matches no dot, so
    // one dot grows and none shrinks.
    void setCurrent(int index, const QColor &accent)
    {
        _accent = accent;
        if (index == _current)
            return;
        _previous = _current;
        _current = index;
        _progress = 0;
        _anim->stop();
        _anim->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor grey(0x9C, 0xA3, 0xAF);
        grey.setAlphaF(0.35f);
        qreal x = 0;
        for (int i = 0; i < OnboardingOverlay::kStepCount; ++i) {
            const qreal from = i == _previous ? 1 : 0;
            const qreal to = i == _current ? 1 : 0;
            // t is how far a dot is the current one, and it drives both width and colour. Halfway
            // through a slide the old and new dots both have t = 0.5, so each is 12 wide with an
            // alpha of 0.675, and their joint width stays constant.
            const qreal t = from + (to - from) * _progress;
            const qreal w = 6 + 12 * t;
            QColor c;
            c.setRgbF(grey.redF() + (_accent.redF() - grey.redF()) * t, grey.greenF() + (_accent.greenF() - grey.greenF()) * t,
                      grey.blueF() + (_accent.blueF() - grey.blueF()) * t,
                      grey.alphaF() + (1 - grey.alphaF()) * t);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    QVariantAnimation *_anim;
    int _current = -1;
    int _previous = -1;
    qreal _progress = 1;
    QColor _accent;
};

// The order here is the order of the guide, and kStepFocus is matched to it by index, so a step
// that is added or moved must change both tables and kStepCount. QT_TRANSLATE_NOOP merely marks a
// text for extraction; _card translates it later under the same "OnboardingOverlay" context, which
// has to stay equal.
const _OnboardingStep OnboardingOverlay::kSteps[kStepCount] = {
    {"✨", QT_TRANSLATE_NOOP("OnboardingOverlay", "Welcome!"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Zarvo is your AI assistant for tasks & schedule.\nLet me point out the key features step by step."), nullptr, -1},
    {"📝", QT_TRANSLATE_NOOP("OnboardingOverlay", "Jot tasks here"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Type your to-dos here — or paste a whole email/note.\nZarvo turns it into organized tasks."), "memoInput", 0},
    {"🔌", QT_TRANSLATE_NOOP("OnboardingOverlay", "Connect your apps"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Connect Gmail, Notion, Slack, Teams and more —\nyour schedule and mail flow in automatically."), "connectors", 0},
    {"🖥️", QT_TRANSLATE_NOOP("OnboardingOverlay", "Computer control"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Turn on Computer control from the \"+\" menu here and\nZarvo operates your computer to get things done!"), "chatBar", 0},
    {"🎙️", QT_TRANSLATE_NOOP("OnboardingOverlay", "Voice mode"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Tap the mic here to use voice mode and\ntalk to Zarvo hands-free."), "chatBar", 0},
    {"🤖", QT_TRANSLATE_NOOP("OnboardingOverlay", "AI Scheduler"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Ask anything in the AI Scheduler here\nand delegate your scheduling."), "aiScheduler", 1},
    {"🪄", QT_TRANSLATE_NOOP("OnboardingOverlay", "Enrich tasks"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Run enrich on a task and AI fills in\ndeadlines, priority and detailed steps."), "aiScheduler", 1},
    {"🔔", QT_TRANSLATE_NOOP("OnboardingOverlay", "All set!"),
     QT_TRANSLATE_NOOP("OnboardingOverlay", "Zarvo will now proactively watch your schedule\nand nudge you with desktop alarms. Let's go!"), nullptr, -1},
};

namespace {
// Steps whose text points at one control of their target (the "+" menu,
// the mic, a task's enrich button) ring that control where it shows; the
// whole target otherwise.
const char *const kStepFocus[OnboardingOverlay::kStepCount] = {
    nullptr, nullptr, nullptr, "plusMenuButton", "chatSendButton", nullptr, "enrichButton", nullptr,
};

// The part of the widget its ancestors leave in view (a scrolled list cuts
// its rows), in its own coordinates.
QRect shownPart(const QWidget *w)
{
    // Each ancestor's area is mapped into the widget's coordinates and intersected. A row 40 high
    // placed at y 80 in a list 100 high sees that list as -80 to 20, which leaves its top 20
    // pixels. The walk ends at the window, and a fully hidden widget gives an empty rectangle.
    QRect r = w->rect();
    for (const QWidget *p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) {
        const QWidget *parent = p->parentWidget();
        r &= QRect(w->mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    return r;
}

// isVisible() stays true for a row scrolled out of its list, hence the extra test of the part that
// shows. Null counts as not on screen.
bool onScreen(const QWidget *w)
{
    return w && w->isVisible() && w->width() > 0 && w->height() > 0 && !shownPart(w).isEmpty();
}
} // namespace

// The card's labels and buttons are children of _cardFrame, so it has to be created before them.
// Skip is a child of the overlay itself and keeps its corner while the card moves.
OnboardingOverlay::OnboardingOverlay(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _cardFrame(new OnboardingCard(this))
    , _emoji(new QLabel(_cardFrame))
    , _title(new QLabel(_cardFrame))
    , _counter(new QLabel(_cardFrame))
    , _body(new QLabel(_cardFrame))
    , _dots(new OnboardingDots(_cardFrame))
    , _backBtn(new PlainButton(QMargins(10, 8, 10, 8), 0, _cardFrame))
    , _primaryBtn(new PlainButton(QMargins(18, 8, 18, 8), 10, _cardFrame))
    , _skipBtn(new PlainButton(QMargins(12, 6, 12, 6), 14, this))
    , _switchAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("onboardingOverlay"));
    _cardFrame->setObjectName(QStringLiteral("onboardingCard"));
    _emoji->setFont(AppTheme::font(24));
    _title->setFont(AppTheme::font(16, QFont::ExtraBold));
    // Word wrap makes the card's height depend on its width, which is why _positionedCard asks the
    // layout for a height at a given width.
    _title->setWordWrap(true);
    _counter->setFont(AppTheme::font(12));
    _body->setFont(AppTheme::font(13));
    _body->setWordWrap(true);
    _backBtn->setFlat(true);
    _backBtn->setObjectName(QStringLiteral("onboardingBack"));
    _primaryBtn->setObjectName(QStringLiteral("onboardingPrimary"));
    _skipBtn->setObjectName(QStringLiteral("onboardingSkip"));
    for (QPushButton *b : {_backBtn, _primaryBtn, _skipBtn})
        b->setCursor(Qt::PointingHandCursor);
    QFont primaryFont = _primaryBtn->font();
    primaryFont.setWeight(QFont::Bold);
    _primaryBtn->setFont(primaryFont);
    setTextColor(_primaryBtn, Qt::white);
    setTextColor(_backBtn, kMuted);
    setTextColor(_counter, kMuted);
    setTextColor(_skipBtn, Qt::white);
    // The members are declared as QPushButton because PlainButton is local to this source; the
    // cast holds as long as the initialisers above create PlainButtons.
    static_cast<PlainButton *>(_skipBtn)->setFill(QColor(0, 0, 0, 64));

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(_emoji);
    top->addWidget(_title, 1);
    top->addWidget(_counter, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(_backBtn);
    buttons->addStretch(1);
    buttons->addWidget(_primaryBtn);
    auto *column = new QVBoxLayout(_cardFrame);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(12);
    column->addLayout(top);
    column->addWidget(_body);
    column->addWidget(_dots);
    column->addLayout(buttons);
    giveShadow(_cardFrame);

    _switchAnim->setDuration(kCardSwitchMs);
    _switchAnim->setEasingCurve(QEasingCurve::OutCubic);
    _switchAnim->setStartValue(0.0);
    _switchAnim->setEndValue(1.0);
    connect(_switchAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The same progress drives the opacity here and the slide in _positionedCard. The cast
        // gives null when the card carries its shadow instead of a fade, and then just the
        // position changes.
        _switchProgress = v.toReal();
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(_cardFrame->graphicsEffect()))
            fade->setOpacity(_switchProgress);
        _positionedCard();
    });
    // The shadow comes back once the new card stands.
    connect(_switchAnim, &QVariantAnimation::finished, this, [this] {
        // finished comes when the animation reaches its end, not when stop() cuts it short, so a
        // quick second step does not replace the new fade with a shadow.
        giveShadow(_cardFrame);
    });

    connect(_backBtn, &QPushButton::clicked, this, [this] { _back(); });
    connect(_primaryBtn, &QPushButton::clicked, this, [this] { _next(); });
    connect(_skipBtn, &QPushButton::clicked, this, [this] { _skip(); });
    // Any provider change refills the card, for instance with another language or theme. _card
    // compares the step so that this does not replay the transition.
    connect(&_provider, &ZarvoProvider::changed, this, [this] { _card(); });
    // The guide answers the keyboard as a dialog would: Next has the focus,
    // Enter presses it, Escape skips, the arrows step back and forth.
    _keys = new ModalKeys(this, {_backBtn, _primaryBtn, _skipBtn}, _primaryBtn, [this] { _skip(); });
    // On the last step _next would finish the guide, so the arrow stops there and leaves that to
    // the button.
    _keys->onKey(Qt::Key_Right, [this] {
        if (_stepIndex < kStepCount - 1)
            _next();
    });
    _keys->onKey(Qt::Key_Left, [this] { _back(); });

    // The overlay is not visible yet, so this first fill neither animates the card nor asks for
    // the focus.
    _card();
    // After the first frame: the tab switch and the first measurement.
    QTimer::singleShot(0, this, [this] { _applyStep(); });
}

QColor OnboardingOverlay::accent(bool dark)
{
    return dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
}

bool OnboardingOverlay::_narrow() const
{
    return window()->width() < kNarrowBelow;
}

// Called after _stepIndex has changed. The delayed calls read _stepIndex when they fire, so one
// left over from an earlier step measures the step that is current by then. The overlay is their
// context object, so they are dropped if it is destroyed first.
void OnboardingOverlay::_applyStep()
{
    const _OnboardingStep &step = kSteps[_stepIndex];
    // Wide windows keep their tab, and steps with -1 leave it alone in narrow ones too.
    if (_narrow() && step.mobileTab >= 0)
        _provider.home().setMobileTab(step.mobileTab);
    QTimer::singleShot(0, this, [this] { _measure(); });
    // The tab switch and the layout may still move the target.
    QTimer::singleShot(kRemeasureMs, this, [this] { _measure(); });
}

// The widget registered with the controller wins if it has a size and is visible; otherwise the
// window is searched for a matching "onboardingKey" property or object name. Returns null when
// neither gives a usable widget, and the step then shows a centred card.
QWidget *OnboardingOverlay::findTarget(const QString &name) const
{
    auto usable = [](QWidget *w) { return w && w->isVisible() && w->width() > 0 && w->height() > 0; };
    const QPointer<QObject> &key = OnboardingController::of(_provider).onboardingKey(name);
    if (auto *w = qobject_cast<QWidget *>(key.data()); usable(w))
        return w;
    QWidget *root = window();
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // The overlay lives in the searched window too, so it and its own children are left out.
        if (w == this || isAncestorOf(w))
            continue;
        if ((w->property("onboardingKey").toString() == name || w->objectName() == name) && usable(w))
            return w;
    }
    return nullptr;
}

// Unlike findTarget this requires a part of the widget to be in view, so among several equally
// named buttons the first one not scrolled away is taken. Null makes _measure keep the whole
// target.
QWidget *OnboardingOverlay::findFocus(const QString &name, QWidget *target) const
{
    // Inside the target first (the chat bar's own buttons), then anywhere
    // on the screen (a task card's button, below the board's header).
    for (QWidget *root : {target, window()}) {
        const QList<QWidget *> found = root->findChildren<QWidget *>(name);
        for (QWidget *w : found)
            if (w != this && !isAncestorOf(w) && onScreen(w))
                return w;
    }
    return nullptr;
}

// Safe to repeat: it derives the rectangle afresh and does nothing more when the result is
// unchanged. A step without a target, or with one that is not found or lies outside the window,
// leaves the rectangle unset.
void OnboardingOverlay::_measure()
{
    const _OnboardingStep &step = kSteps[_stepIndex];
    std::optional<QRectF> rect;
    if (step.targetKey) {
        QWidget *target = findTarget(QString::fromUtf8(step.targetKey));
        if (target && kStepFocus[_stepIndex])
            if (QWidget *inner = findFocus(QString::fromLatin1(kStepFocus[_stepIndex]), target))
                target = inner;
        if (target) {
            // Only the part that shows (a scrolled list cuts its rows), and
            // with the ring's room inside the window, so that no edge of the
            // ring is cut at the window's border.
            const QRect shown = shownPart(target);
            // Going through global coordinates lets the target sit anywhere in the widget tree,
            // not just below the overlay's parent.
            const QRectF r(mapFromGlobal(target->mapToGlobal(shown.topLeft())), QSizeF(shown.size()));
            // The hole grows by 6 and the ring needs 2 more. A target starting at x 0 is cut to
            // start at 8, so the hole starts at 2 and the 2-pixel border covers 1 to 3.
            const qreal room = kHoleGrow + 2;
            const QRectF inside = QRectF(this->rect()).adjusted(room, room, -room, -room);
            const QRectF cut = r.intersected(inside);
            if (!cut.isEmpty())
                rect = cut;
        }
    }
    // The second measurement of a step usually matches the first; stopping here spares the move
    // and the full repaint.
    if (rect == _targetRect)
        return;
    _targetRect = rect;
    _positionedCard();
    update();
}

// On the last step this ends the guide and leaves _stepIndex as it is. The overlay does not hide
// itself; it just reports to the controller.
void OnboardingOverlay::_next()
{
    if (_stepIndex >= kStepCount - 1) {
        OnboardingController::of(_provider).finishOnboarding();
        return;
    }
    ++_stepIndex;
    // Without a target the card is centred until _measure has found the new one, so it does not
    // stand beside the old step's widget.
    _targetRect.reset();
    // The old hole and ring go at once, not only where the card moves.
    update();
    _card();
    _applyStep();
}

void OnboardingOverlay::_back()
{
    if (_stepIndex <= 0)
        return;
    --_stepIndex;
    _targetRect.reset();
    update();
    _card();
    _applyStep();
}

void OnboardingOverlay::_skip()
{
    OnboardingController::of(_provider).finishOnboarding();
}

// Refills the card from the current step, language and theme. It runs on step changes and on
// provider changes alike, so the transition and the focus depend on stepChanged.
void OnboardingOverlay::_card()
{
    const S s = _provider.s();
    const bool dark = _provider.isDarkMode();
    const _OnboardingStep &step = kSteps[_stepIndex];
    const ThemeData t = AppTheme::current(dark);
    const QColor a = accent(dark);
    const QString stepKey = QString::number(_stepIndex);
    // The card remembers the step it last showed in a property. Empty at first, it differs from
    // "0", so the first call counts as a change.
    const bool stepChanged = _cardFrame->property("step").toString() != stepKey;
    _cardFrame->setProperty("step", stepKey);

    // Asked for just on a real step change, so a provider change in the middle of a step leaves
    // the focus where the user put it.
    if (stepChanged && isVisible())
        _keys->takeFocus();
    _emoji->setText(QString::fromUtf8(step.emoji));
    _title->setText(s.tx("OnboardingOverlay", step.title));
    _counter->setText(QStringLiteral("%1 / %2").arg(_stepIndex + 1).arg(kStepCount));
    _body->setText(s.tx("OnboardingOverlay", step.body));
    _backBtn->setText(s.tx("OnboardingOverlay", "Back"));
    _backBtn->setVisible(_stepIndex > 0);
    const bool last = _stepIndex == kStepCount - 1;
    _primaryBtn->setText(last ? s.tx("OnboardingOverlay", "Get started") : s.tx("OnboardingOverlay", "Next"));
    _skipBtn->setText(s.tx("OnboardingOverlay", "Skip"));
    _skipBtn->setIcon(QIcon(GlyphIcon::pixmap(GlyphIcon::Kind::close, 14, Qt::white, devicePixelRatioF())));
    _dots->setCurrent(_stepIndex, a);

    QColor border = a;
    border.setAlphaF(0.35f);
    static_cast<OnboardingCard *>(_cardFrame)
        ->setLook(dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white),
                  QColor(border.red(), border.green(), border.blue(), border.alpha()));
    setTextColor(_emoji, t.mainText);
    setTextColor(_title, t.mainText);
    setTextColor(_body, t.secondaryText);
    static_cast<PlainButton *>(_primaryBtn)->setFill(a);
    // White inside the filled buttons, the accent around the plain one.
    static_cast<PlainButton *>(_primaryBtn)->setRing(Qt::white);
    static_cast<PlainButton *>(_skipBtn)->setRing(Qt::white);
    static_cast<PlainButton *>(_backBtn)->setRing(a);
    // The translated text can change the button's width, so it is resized first and then moved to
    // keep its right edge 16 pixels from the border.
    _skipBtn->adjustSize();
    _skipBtn->move(width() - _skipBtn->width() - 16, 14);

    if (stepChanged && isVisible()) {
        // The new card fades in while sliding up into place.
        auto *fade = new QGraphicsOpacityEffect(_cardFrame);
        fade->setOpacity(0);
        _cardFrame->setGraphicsEffect(fade);
        // Reset before the _positionedCard call below, so that the new card is first placed at the
        // low end of its slide.
        _switchProgress = 0;
        _switchAnim->stop();
        _switchAnim->start();
    }
    _positionedCard();
}

// With a target the card goes on the side with more room: above a target in the lower half, below
// one in the upper half. Without one it is centred, so a card 180 high in a 1000x700 window lands
// at (335, 260).
QRect OnboardingOverlay::cardGeometry(const QSize &window, const std::optional<QRectF> &target, int cardHeight)
{
    const int W = window.width();
    const int H = window.height();
    const int w = qMin(W - 2 * kEdge, kCardMaxWidth);
    if (!target)
        return QRect((W - w) / 2, (H - cardHeight) / 2, w, cardHeight);
    const qreal cx = target->center().x();
    // The card is centred on the target but kept 16 from the sides: a target centred at x 200
    // gives 200 - 165 = 35, one centred at x 100 gives -65 and is raised to 16.
    const int left = qBound(kEdge, qRound(cx - w / 2.0), qMax(kEdge, W - w - kEdge));
    // qBound needs its upper limit to be no less than its lower one; in a window less than 96
    // high, H - 80 would fall below kEdge.
    const int maxDistance = qMax(kEdge, H - 80);
    int top;
    if (target->center().y() >= H / 2.0) {
        // Above the target: the distance is from the window's bottom.
        const int distance = qBound(kEdge, qRound(H - target->top() + kEdge), maxDistance);
        // In a window 700 high, a target starting at y 600 gives a distance of 116, so a card 180
        // high gets top 404 and ends 16 above it. A target from 100 to 680 gives -96, which the
        // clamp below raises to 16.
        top = H - distance - cardHeight;
    } else {
        // A target ending at y 120 puts the card's top at 136.
        top = qBound(kEdge, qRound(target->bottom() + kEdge), maxDistance);
    }
    // A tall target leaves no room beside it: the card then covers part of
    // it rather than leaving the window, while the window has room for it.
    if (H - cardHeight >= 2 * kEdge)
        top = qBound(kEdge, top, H - cardHeight - kEdge);
    return QRect(left, top, w, cardHeight);
}

void OnboardingOverlay::_positionedCard()
{
    // This must be the same width that cardGeometry computes, or the height measured here would
    // belong to a differently wrapped text.
    const int w = qMin(width() - 2 * kEdge, kCardMaxWidth);
    _cardFrame->setFixedWidth(qMax(0, w));
    const int h = _cardFrame->layout()->hasHeightForWidth() ? _cardFrame->layout()->totalHeightForWidth(w)
                                                             : _cardFrame->sizeHint().height();
    QRect r = cardGeometry(size(), _targetRect, h);
    // The slide covers 4 percent of the height: a card 200 high starts 8 pixels low and reaches
    // its place at progress 1.
    r.translate(0, qRound((1 - _switchProgress) * 0.04 * h));
    _cardFrame->setGeometry(r);
}

// The hole lies inside both shapes, and an even count leaves it unfilled. A 100x40 target gives a
// 112x52 hole. paintEvent uses this path for the dimming and again as the clip for the glow.
QPainterPath OnboardingOverlay::spotlightPath(const QSizeF &canvas, const std::optional<QRectF> &target)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), canvas));
    if (target)
        path.addRoundedRect(target->adjusted(-kHoleGrow, -kHoleGrow, kHoleGrow, kHoleGrow), kHoleRadius, kHoleRadius);
    return path;
}

void OnboardingOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, qRound(0.62 * 255)));
    p.drawPath(spotlightPath(size(), _targetRect));
    if (!_targetRect)
        return;
    // The ring: a soft glow, then the 2-pixel border.
    const QRectF ring = _targetRect->adjusted(-kHoleGrow, -kHoleGrow, kHoleGrow, kHoleGrow);
    const QColor a = accent(_provider.isDarkMode());
    p.setBrush(Qt::NoBrush);
    // The glow lies on the dimmed side only; the hole stays clear.
    p.setClipPath(spotlightPath(size(), _targetRect));
    // Nine strokes overlap, from wide and faint (18 wide, alpha 0.015) to narrow and stronger (2
    // wide, alpha 0.135), so the glow thickens towards the ring. The widest one reaches 13.5
    // pixels outwards.
    for (int i = 9; i >= 1; --i) {
        QColor glow = a;
        glow.setAlphaF(float(0.45 * (1.0 - i / 10.0) / 3.0));
        p.setPen(QPen(glow, 2.0 * i));
        p.drawRoundedRect(ring.adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), kHoleRadius + i / 2.0, kHoleRadius + i / 2.0);
    }
    // Half of the border lies inside the hole, where the clip would cut it off.
    p.setClipping(false);
    QColor edge = a;
    edge.setAlphaF(0.9f);
    p.setPen(QPen(edge, 2));
    p.drawRoundedRect(ring, kHoleRadius, kHoleRadius);
}

// The card is placed at once with the last known target, so it fits the new size before the fresh
// measurement arrives.
void OnboardingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _skipBtn->move(width() - _skipBtn->width() - 16, 14);
    _positionedCard();
    // The window changed: measure again after the layout has settled.
    QTimer::singleShot(0, this, [this] { _measure(); });
}

// Presses on the dimmed area go nowhere.
void OnboardingOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// Accepting the release keeps it from passing on to the parent widget, as a plain QWidget would
// let it.
void OnboardingOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
