/*
 * Fills a sidebar list with the visible bookmarks and connects its taps: the add button opens a
 * dialog, a row opens its address in the browser, the close mark removes the entry. A tap reports
 * only the bookmark's id, so the address is looked up at that moment. Every change signal from the
 * provider rebuilds texts and rows through refresh(), which the constructor also runs once for the
 * first fill.
 */
#include "widgets/chat/bookmark_list.h"

#include "l10n/strings.h"
#include "providers/chat/chat_controller.h"
#include "providers/zarvo_provider.h"
#include "utils/url_utils.h"
#include "widgets/chat/bookmark_dialog.h"
#include "widgets/common/transient_notice.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

BookmarkList::BookmarkList(ZarvoProvider &provider, std::function<QColor()> accent, QWidget *parent)
    : SidebarList(QString(), QString(), std::move(accent), parent)
    , _provider(provider)
{
    setObjectName(QStringLiteral("bookmarkList"));
    addButton()->setOnTap([this] {
        auto *dialog = new BookmarkDialog(_provider, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    setHandlers(
        [this](const QString &id) {
            // An id that is no longer in the list opens nothing.
            for (const Bookmark &b : _provider.chat().bookmarks())
                if (b.id == id) {
                    openBookmark(b.url);
                    return;
                }
        },
        [this](const QString &id) { _provider.chat().removeBookmark(id); });
    connect(&_provider, &ZarvoProvider::changed, this, &BookmarkList::refresh);
    refresh();
}

void BookmarkList::refresh()
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    const S s = _provider.s();
    setTexts(s.tx("BookmarkList", "Add Bookmark"), s.tx("BookmarkList", "No bookmarks"));
    QList<SidebarListRow::Content> rows;
    for (const Bookmark &b : _provider.chat().visibleBookmarks())
        rows.append({b.id, GlyphIcon::Kind::globe, b.label, QString(b.url).remove(scheme), false, true});
    showRows(rows);
}

QCoro::Task<> BookmarkList::openBookmark(QString url)
{
    // A stored address is data: only a web address goes to the browser.
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme();
    // QUrl lower-cases the scheme it parses, so these comparisons also match an address typed in
    // capitals.
    const bool web = address.isValid() && !address.host().isEmpty()
                     && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (web) {
        // The widget can be deleted while the launch is awaited, so self must be checked before
        // any member is used again.
        QPointer<BookmarkList> self(this);
        const bool opened = co_await openExternalUrl(url);
        if (!self || opened)
            co_return;
    }
    // A refusal, not a success: no check mark.
    TransientNotice::showProblem(window(), _provider.s().tx("BookmarkList", "Cannot open address: %1").arg(url),
                                 kNoticeMs);
}
