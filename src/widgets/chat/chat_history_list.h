#pragma once

#include "widgets/chat/sidebar_list.h"

class ZarvoProvider;

// The sidebar's chat segment: "New Chat" and the tabs of the active
// workspace, oldest first; a tap switches to a tab, its close mark removes
// it (shown only while the account has more than one tab in all).
class ChatHistoryList : public SidebarList
{
    Q_OBJECT
public:
    ChatHistoryList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent = nullptr);

    void refresh();

private:
    ZarvoProvider &_provider;
};
