#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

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
    // A segment's label in the current language, and the pixel size its
    // text is drawn at: the largest at which all three labels read whole.
    QString segmentLabel(int index) const;
    int segmentTextPx() const;
    QFont segmentFont(int px, bool selected) const;
    TapBox *collapseButton() const { return _collapse; }
    QStackedWidget *listArea() const { return _lists; }
    // What the collapse button does instead of folding the stored sidebar
    // (the slot closes its overlay with it).
    std::function<void()> onCollapse;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    QColor _accent;
    QString _badgeText;
    QString _paintedLook; // what the last repaint showed
    QWidget *_projectHeader;
    QLabel *_caption;
    QLabel *_title;
    // The title as cut for the label's width and font: every notification
    // comes to refresh, and cutting the same title again shaped it again.
    struct CutTitle
    {
        QString title;
        QFont font;
        int width = -1;
        QString shown;
    };
    CutTitle _cutTitle;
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
    // What the expand button does instead of unfolding the stored sidebar.
    std::function<void()> onExpand;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    TapBox *_expand;
};

// The sidebar's place in the wide layout's main row: the sidebar at its
// stored width followed by its resize handle, or the collapsed rail.
//
// When the window has no room for it (`setCrowded`), the rail stands in
// whatever the stored choice, and its expand button lays the sidebar over
// the work area until the collapse button or a press beside it closes it.
// Room returning brings the stored choice back; nothing is stored.
class LeftSidebarSlot : public QWidget
{
    Q_OBJECT
public:
    explicit LeftSidebarSlot(ZarvoProvider &provider, QWidget *parent = nullptr);
    ~LeftSidebarSlot() override;

    void refresh();
    LeftSidebar *sidebar() const { return _sidebar; }
    CollapsedSidebarRail *collapsedRail() const { return _rail; }
    ResizeHandle *handle() const { return _handle; }

    // The widget the overlaid sidebar lies in (the home body).
    void setOverlayHost(QWidget *host) { _host = host; }
    void setCrowded(bool crowded);
    bool isCrowded() const { return _crowded; }
    void setOverlayOpen(bool open);
    bool isOverlayOpen() const { return _overlayOpen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeOverlay();

    ZarvoProvider &_provider;
    LeftSidebar *_sidebar;
    CollapsedSidebarRail *_rail;
    ResizeHandle *_handle;
    QPointer<QWidget> _host;
    bool _crowded = false;
    bool _overlayOpen = false;
};
