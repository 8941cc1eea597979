#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;
class QLabel;

namespace BubbleParts {
// The assistant's round mark with its stars, and a red count badge over its
// top-right corner when the count is above 1.
void paintZarvoAvatar(QPainter &painter, const QRectF &rect, int count);
// The red badge with the count in white.
void paintBadge(QPainter &painter, const QPointF &centre, int count);
} // namespace BubbleParts

// A 30 x 30 widget showing the assistant's mark.
class ZarvoAvatar : public QWidget
{
public:
    explicit ZarvoAvatar(int count, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count;
};

// The tab at rest on an edge: straight on the edge side, a half circle
// towards the window, the stars, and the count badge above 1.
class HalfCircleTab : public QWidget
{
public:
    explicit HalfCircleTab(QWidget *parent = nullptr);
    void setState(int count, bool left);
    int count() const { return _count; }
    bool isLeft() const { return _left; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count = 1;
    bool _left = true;
};

// The floating bubble: the mark with the count and the message in at most
// three lines.
class BubbleCollapsed : public QWidget
{
public:
    explicit BubbleCollapsed(QWidget *parent = nullptr);
    void setState(const QString &text, int count);
    QString text() const { return _text; }
    int count() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    ZarvoAvatar *_avatar;
};
