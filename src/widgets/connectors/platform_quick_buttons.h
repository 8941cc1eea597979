#pragma once

#include "l10n/strings.h"
#include "models/link_health.h"
#include "models/platform_catalog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ZarvoProvider;
class QVariantAnimation;
class QTimer;

// Hover and press feedback shared by the round buttons of the row: scale
// 0.9 pressed, 1.07 hovered, else 1; a tooltip after the pointer rests.
class QuickRoundButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDiameter = 26;
    static constexpr int kScaleMs = 130;
    static constexpr int kOpacityMs = 160;
    static constexpr int kTooltipMs = 350;

    explicit QuickRoundButton(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setTip(const QString &tip) { _tip = tip; }
    QString tip() const { return _tip; }
    bool hovered() const { return _hovered; }
    bool pressed() const { return _pressed; }
    qreal targetScale() const;
    qreal scale() const { return _scale; }
    void setDimmed(bool dimmed);
    bool dimmed() const { return _dimmed; }
    qreal opacity() const { return _opacity; }
    // The dragged dot's own place: a faint copy that does not tap.
    void setPlaceholder(bool placeholder);
    bool placeholder() const { return _placeholder; }
    void tap();

Q_SIGNALS:
    void longPressed(QPoint grabOffset);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The circle, already scaled and faded.
    virtual void paintFace(QPainter &p, const QRectF &circle) = 0;
    void paintEvent(QPaintEvent *event) override;
    bool _longPressEnabled = false;

private:
    void animateScale();

    std::function<void()> _onTap;
    QString _tip;
    bool _hovered = false;
    bool _pressed = false;
    bool _dimmed = false;
    bool _placeholder = false;
    bool _longPressFired = false;
    QPoint _pressPos;
    qreal _scale = 1.0;
    qreal _opacity = 1.0;
    QVariantAnimation *_scaleAnim;
    QVariantAnimation *_opacityAnim;
    QTimer *_tipTimer;
    QTimer *_longPress;
};

// One pinned platform: its logo in a small circle.
class PlatformDot : public QuickRoundButton
{
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 220;
    PlatformDot(const PlatformMeta &platform, QWidget *parent = nullptr);
    const PlatformMeta &platform() const { return _platform; }
    // The connection of an `account` platform: a mark on the dot and its
    // tooltip tell it, with the words the connectors sheet uses.
    void setLinkState(std::optional<LinkState> link, const S &s = {});
    std::optional<LinkState> linkState() const { return _link; }

protected:
    void paintFace(QPainter &p, const QRectF &circle) override;

private:
    PlatformMeta _platform;
    std::optional<LinkState> _link;
    S _s;
};

// The "+" at the end of the row.
class AddConnectorButton : public QuickRoundButton
{
    Q_OBJECT
public:
    explicit AddConnectorButton(QWidget *parent = nullptr);

protected:
    void paintFace(QPainter &p, const QRectF &circle) override;
};

// The row of dots and the add button; a long-pressed dot is dragged along
// the row and dropped onto another dot's slot.
class PinnedPlatformsRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlotGap = 6;
    static constexpr int kAddGap = 8;
    static constexpr int kHoverWidenPx = 5;

    PinnedPlatformsRow(QList<PlatformMeta> platforms, QWidget *parent = nullptr);
    ~PinnedPlatformsRow() override;

    std::function<void(QStringList)> onReorder;
    std::function<void(PlatformMeta)> onTap;
    std::function<void()> onAdd;

    // The ids after dropping `dropped` onto slot `slot`: removed, then put
    // back at the slot, clamped to the shortened list. Unknown ids change nothing.
    static QStringList reorderedIds(QStringList ids, const QString &dropped, int slot);

    QList<PlatformDot *> dots() const { return _dots; }
    AddConnectorButton *addButton() const { return _add; }
    std::optional<QString> draggingId() const { return _draggingId; }
    // The slot under the pointer while dragging, when it would accept.
    int hoverSlot() const { return _hoverSlot; }
    QWidget *dragFeedback() const { return _feedback; }

Q_SIGNALS:
    // A drag ended, dropped or not.
    void dragFinished();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startDrag(PlatformDot *dot, QPoint grabOffset);
    void moveDrag(QPoint rowPos);
    void endDrag(bool drop);
    int slotAt(int x) const;
    void layoutDots();

    QList<PlatformMeta> _platforms;
    QList<PlatformDot *> _dots;
    AddConnectorButton *_add;
    std::optional<QString> _draggingId;
    int _hoverSlot = -1;
    qreal _hoverAmount = 0;
    QVariantAnimation *_hoverAnim;
    QPoint _grabOffset;
    QPointer<QWidget> _feedback;
};

// The memo pad header's quick buttons: the pinned platforms of the state,
// rebuilt on every change, and what their taps open.
class PlatformQuickButtons : public QWidget
{
    Q_OBJECT
public:
    explicit PlatformQuickButtons(ZarvoProvider &provider, QWidget *parent = nullptr);

    PinnedPlatformsRow *row() const { return _row; }
    void rebuild();
    // The dots' connection marks, from the state.
    void refreshStates();

    // The sheets open over the bar's window.
    void openDetail(const PlatformMeta &platform);
    class ConnectorPickerSheet *openConnectorPicker();

private:
    ZarvoProvider &_provider;
    PinnedPlatformsRow *_row = nullptr;
    QStringList _shown;
};
