#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// The speech bubble that announces cycle results the server produced: a
// violet box with a pointer towards the Cycle switch above it. It pops in
// from its top right corner; a click runs its action.
class CycleBubble : public QWidget
{
public:
    static constexpr int kPopMs = 400;
    static constexpr int kMaxWidth = 220;

    explicit CycleBubble(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    // Scales from 0 to full size.
    void popIn();
    qreal scale() const { return _scale; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString _text;
    std::function<void()> _onTap;
    qreal _scale = 1;
    QVariantAnimation *_anim;
};
