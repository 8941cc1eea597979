/*
 * Shows the visible chat tabs as sidebar rows and passes the add button, row taps and close marks
 * on to the chat controller. The list keeps no tabs of its own: each change signal from the
 * provider makes refresh() build all rows anew, so a switch or a removal appears here with that
 * signal.
 */
#include "widgets/chat/chat_history_list.h"

#include "l10n/strings.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "services/chat/chat_texts.h"

ChatHistoryList::ChatHistoryList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent)
    : SidebarList(QString(), QString(), std::move(accent), parent)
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
    const S s = _provider.s();
    setTexts(s.tx("ChatHistoryList", "New Chat"), s.tx("ChatHistoryList", "No chat history"));
    // Removing never leaves the account without a tab, so the last one
    // offers no close mark.
    const bool closable = chat.chatTabs().size() > 1;
    QList<SidebarListRow::Content> rows;
    // The rows cover the visible tabs only, while closable counts all of them, so a single row can
    // still carry a close mark.
    for (const ChatTabPtr &tab : chat.visibleChatTabs()) {
        const qsizetype count = tab->messages.size();
        // No messages reads as a new chat, one has its own text, and from two on the number fills
        // %1.
        const QString line = count == 0 ? s.tx("ChatHistoryList", "New Chat")
            : count == 1               ? s.tx("ChatHistoryList", "1 message")
                                       : s.tx("ChatHistoryList", "%1 messages").arg(count);
        rows.append({tab->id, GlyphIcon::Kind::chat, ChatTexts::shownTitle(tab->title, s), line,
                     chat.isActiveChatTab(tab), closable});
    }
    showRows(rows);
}
