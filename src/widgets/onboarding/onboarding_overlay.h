#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class QFrame;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;
class OnboardingDots;
class ModalKeys;

// One step of the guide.
struct _OnboardingStep
{
    const char *emoji;
    const char *title; // English; the Korean comes from the translations
    const char *body;
    const char *targetKey; // null: no target, the card is centred
    int mobileTab;         // -1: none
};

// The spotlight guide: dims the window except a rounded hole around the
// part of the home screen the current step talks about, rings the hole,
// and shows the step's card with Back / Next and a Skip in the corner.
// It swallows every press outside its card and its Skip button.
class OnboardingOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStepCount = 8;
    static constexpr int kNarrowBelow = 600;
    static constexpr int kRemeasureMs = 360;
    static constexpr int kCardSwitchMs = 260;
    static constexpr qreal kHoleGrow = 6;
    static constexpr qreal kHoleRadius = 12;
    static constexpr int kCardMaxWidth = 330;
    static constexpr int kEdge = 16;

    static const _OnboardingStep kSteps[kStepCount];

    explicit OnboardingOverlay(ZarvoProvider &provider, QWidget *parent = nullptr);

    int stepIndex() const { return _stepIndex; }
    std::optional<QRectF> targetRect() const { return _targetRect; }
    QFrame *card() const { return _cardFrame; }
    QPushButton *backButton() const { return _backBtn; }
    QPushButton *primaryButton() const { return _primaryBtn; }
    QPushButton *skipButton() const { return _skipBtn; }
    QLabel *titleLabel() const { return _title; }
    QLabel *bodyLabel() const { return _body; }
    QLabel *counterLabel() const { return _counter; }

    // The dimmed shape: the whole canvas, and with a target the grown,
    // rounded hole, filled by the even-odd rule.
    static QPainterPath spotlightPath(const QSizeF &canvas, const std::optional<QRectF> &target);
    // Where the card of height cardHeight goes in a window of this size.
    static QRect cardGeometry(const QSize &window, const std::optional<QRectF> &target, int cardHeight);
    static QColor accent(bool dark);

    void _next();
    void _back();
    void _skip();
    void _measure();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _narrow() const;
    void _applyStep();
    void _card();
    void _positionedCard();
    QWidget *findTarget(const QString &name) const;
    QWidget *findFocus(const QString &name, QWidget *target) const;

    ZarvoProvider &_provider;
    int _stepIndex = 0;
    std::optional<QRectF> _targetRect;
    QFrame *_cardFrame;
    QLabel *_emoji;
    QLabel *_title;
    QLabel *_counter;
    QLabel *_body;
    OnboardingDots *_dots;
    QPushButton *_backBtn;
    QPushButton *_primaryBtn;
    QPushButton *_skipBtn;
    ModalKeys *_keys = nullptr;
    QVariantAnimation *_switchAnim;
    QGraphicsOpacityEffect *_cardOpacity = nullptr;
    qreal _switchProgress = 1;
};
