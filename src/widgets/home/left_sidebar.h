#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class ZarvoProvider;
class QLabel;
class QStackedWidget;
class ResizeHandle;
class TapBox;

// The column between the workspace rail and the memo pad: which project is
// current, the chat / bookmark / macro lists behind a segmented control, and
// the collapse button. The macro list comes with the browser-agent work;
// its place is named and empty until then.
class LeftSidebar : public QWidget
{
    Q_OBJECT
public:
    explicit LeftSidebar(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();

    // Brand blue in the all-projects view, else the active workspace's accent.
    static QColor accentOf(const ZarvoProvider &provider);
    QColor accent() const { return _accent; }
    QString badgeText() const { return _badgeText; }
    QString captionText() const;
    QString titleText() const;
    QList<TapBox *> segments() const { return _segments; }
    TapBox *collapseButton() const { return _collapse; }
    QStackedWidget *listArea() const { return _lists; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    QColor _accent;
    QString _badgeText;
    QWidget *_projectHeader;
    QLabel *_caption;
    QLabel *_title;
    QList<TapBox *> _segments;
    TapBox *_collapse;
    QStackedWidget *_lists;
};

// What the wide layout shows instead of the sidebar while it is collapsed:
// 40 px with the expand button and two display-only icons.
class CollapsedSidebarRail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 40;

    explicit CollapsedSidebarRail(ZarvoProvider &provider, QWidget *parent = nullptr);
    TapBox *expandButton() const { return _expand; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    TapBox *_expand;
};

// The sidebar's place in the wide layout's main row: the sidebar at its
// stored width followed by its resize handle, or the collapsed rail.
class LeftSidebarSlot : public QWidget
{
    Q_OBJECT
public:
    explicit LeftSidebarSlot(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh();
    LeftSidebar *sidebar() const { return _sidebar; }
    CollapsedSidebarRail *collapsedRail() const { return _rail; }
    ResizeHandle *handle() const { return _handle; }

private:
    ZarvoProvider &_provider;
    LeftSidebar *_sidebar;
    CollapsedSidebarRail *_rail;
    ResizeHandle *_handle;
};
