#pragma once

#include "widgets/chat/sidebar_list.h"

#include <qcoro/qcorotask.h>

class ZarvoProvider;

// The sidebar's bookmark segment: "Add Bookmark" (the add dialog) and the
// bookmarks of the active workspace; a tap opens the address in the
// browser, the close mark removes the bookmark at once.
class BookmarkList : public SidebarList
{
    Q_OBJECT
public:
    BookmarkList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent = nullptr);

    void refresh();
    // Opens a web address (http or https only); anything else, or a launch
    // that fails, shows "Cannot open address: " and the address.
    QCoro::Task<> openBookmark(QString url);
    static constexpr int kNoticeMs = 2000;

private:
    ZarvoProvider &_provider;
};
