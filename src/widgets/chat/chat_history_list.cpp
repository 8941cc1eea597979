#include "widgets/chat/chat_history_list.h"

#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"

ChatHistoryList::ChatHistoryList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent)
    : SidebarList(QStringLiteral("새 채팅"), QStringLiteral("채팅 기록이 없습니다"), std::move(accent), parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("chatHistoryList"));
    addButton()->setOnTap([this] { _provider.chat().addChatTab(); });
    setHandlers([this](const QString &id) { _provider.chat().switchToChatTabId(id); },
                [this](const QString &id) { _provider.chat().removeChatTabId(id); });
    connect(&_provider, &ZarvoProvider::changed, this, &ChatHistoryList::refresh);
    refresh();
}

void ChatHistoryList::refresh()
{
    ChatController &chat = _provider.chat();
    // Removing never leaves the account without a tab, so the last one
    // offers no close mark.
    const bool closable = chat.chatTabs().size() > 1;
    QList<SidebarListRow::Content> rows;
    for (const ChatTabPtr &tab : chat.visibleChatTabs()) {
        const qsizetype count = tab->messages.size();
        rows.append({tab->id, GlyphIcon::Kind::chat, tab->title,
                     count == 0 ? QStringLiteral("새 채팅") : QStringLiteral("메시지 %1개").arg(count),
                     chat.isActiveChatTab(tab), closable});
    }
    showRows(rows);
}
