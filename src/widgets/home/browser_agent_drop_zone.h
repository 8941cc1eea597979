#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class QVariantAnimation;
class QPen;
class QTimer;

// The top bar's target for task cards: a task dropped here starts a
// browser-agent run for it. It shows how many runs go on out of three, how
// many wait, and a status line of a run. Only dragged tasks highlight it.
class BrowserAgentDropZone : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRunLimit = 3;
    static constexpr int kMinWidth = 240;
    static constexpr int kMaxHeight = 38;

    // What the browser agent reports; idle until it exists.
    struct AgentState
    {
        int running = 0;
        int waiting = 0;
        std::optional<QString> line;
    };

    explicit BrowserAgentDropZone(ZarvoProvider &provider, QWidget *parent = nullptr);

    void setAgentState(const AgentState &state);
    const AgentState &agentState() const { return _state; }
    bool isBusy() const { return _state.running > 0 || _state.waiting > 0; }
    bool isHighlighted() const { return _hovered; }

    // "0/3", or "3/3 · 2" while runs wait.
    static QString counterText(int running, int waiting);
    QString titleText() const;
    QString detailText() const;
    // What a click on the zone tells: how it is used. A zone that reacts to
    // nothing but drags would look dead to a click.
    QString explanationText() const;
    // The explanation shown by the last click; empty before any.
    QString shownExplanation() const { return _shownExplanation; }

    QSize sizeHint() const override { return {kMinWidth + 80, kMaxHeight}; }
    QSize minimumSizeHint() const override { return {kMinWidth, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void animateLook();
    // The box and its outline, drawn once per look and size.
    const QPixmap &frame(const QColor &fill, const QPen &outline);

    ZarvoProvider &_provider;
    AgentState _state;
    bool _hovered = false;
    // 0..1 towards the highlighted look; the text cross-fades on changes.
    qreal _look = 0;
    qreal _textFade = 1;
    QString _previousText;
    QString _shownExplanation;
    QVariantAnimation *_lookAnim;
    QVariantAnimation *_textAnim;
    QPixmap _frame;
    QString _frameKey;
};
