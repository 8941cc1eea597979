#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The card's box: background, border and rounded corners around the
// content. While the chat investigates the task (accent) or a browser run
// works on it (browser blue) the border glows, rising and falling.
class CardFrame : public QWidget
{
public:
    static constexpr qreal kGlowFrom = 0.3;

    explicit CardFrame(QWidget *parent = nullptr);

    void setColors(const QColor &accent, const QColor &background, const QColor &neutralBorder);
    void setActivity(bool investigating, bool browserActive);
    bool isGlowing() const;
    qreal glow() const { return _glow; }
    // A card that shows another task keeps no hover of the one before.
    void clearHover();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QVariantAnimation *_glowAnim;
    qreal _glow = kGlowFrom;
    bool _browserActive = false;
    bool _investigating = false;
    QColor _accent;
    QColor _background;
    QColor _neutralBorder;
    bool _hovered = false;
};
