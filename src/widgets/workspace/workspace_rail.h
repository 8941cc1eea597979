#pragma once

#include "l10n/strings.h"
#include "models/memo_page.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ZarvoProvider;
class QMenu;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class WorkspaceDialog;
class WorkspaceDeleteDialog;

// A pressable square of the rail: a left click taps; a long press or a
// right click asks for the secondary action at the pointer. Its highlight
// eases in and out over 160 ms.
class RailPressable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kHighlightMs = 160;

    explicit RailPressable(QWidget *parent);

    std::function<void()> onTap;
    std::function<void(QPoint globalPos)> onSecondary;

    void setHighlighted(bool on);
    bool isHighlighted() const { return _highlighted; }
    bool isHovered() const { return _hovered; }

protected:
    qreal highlight() const { return _t; }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _highlighted = false;
    bool _hovered = false;
    bool _longPressed = false;
    qreal _t = 0;
    QPoint _pressAt;
    QTimer *_longPress;
    QVariantAnimation *_anim;
};

// The all-projects button: a bolt on the blue-to-violet gradient, "전체" under it.
class RailBrandButton : public RailPressable
{
    Q_OBJECT
public:
    explicit RailBrandButton(QWidget *parent);
    QSize sizeHint() const override { return {78, 66}; }
    // The label under the bolt and the tooltip, in the app's language.
    void setLanguage(const S &s);
    QString label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
};

// One workspace: its icon (or initial) on a square face and its name cut to
// six characters below.
class WorkspaceTile : public RailPressable
{
    Q_OBJECT
public:
    WorkspaceTile(const MemoPage &page, int index, QWidget *parent);

    std::function<void()> onSelect;
    std::function<void()> onEdit;
    std::function<void()> onDelete; // empty while deletion is not offered

    const MemoPage &page() const { return _page; }
    void setPage(const MemoPage &page, int index);
    void setSelected(bool selected) { setHighlighted(selected); }
    // The language of the tile's menu.
    void setLanguage(const S &s);
    bool isSelected() const { return isHighlighted(); }
    QColor accent() const { return _accent; }
    QString face() const;
    QString label() const;
    QFont labelFont(bool bold) const;

    // The menu of the long press and the right click; already shown.
    QMenu *_showMenu(QPoint globalPos);

    QSize sizeHint() const override { return {78, 70}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MemoPage _page;
    QColor _accent;
    S _s;
};

// The narrow column at the left edge of the wide home screen: the
// all-projects button, the workspaces in page order and the add button.
class WorkspaceRail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 78;

    explicit WorkspaceRail(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();

    RailBrandButton *brandButton() const { return _brand; }
    RailPressable *addButton() const { return _addButton; }
    QList<WorkspaceTile *> tiles() const { return _tiles; }

    // Opened with open(); they change nothing until confirmed.
    WorkspaceDialog *_showEditDialog(std::optional<MemoPage> page);
    WorkspaceDeleteDialog *_confirmDelete(const MemoPage &page);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    RailBrandButton *_brand;
    RailPressable *_addButton;
    QScrollArea *_scroll;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QList<WorkspaceTile *> _tiles;
    std::optional<bool> _paintedDark;
};
