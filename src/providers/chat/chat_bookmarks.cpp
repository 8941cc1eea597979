// The bookmark store of the left sidebar's bookmark list: one global list
// (not per account) under "zarvo_bookmarks", bound to workspaces.
#include "providers/chat/chat_controller.h"

#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace {
const char kBookmarksKey[] = "zarvo_bookmarks";
const char kBookmarkTag[] = "Bookmarks";
} // namespace

// A bookmark without a workspace shows in each of them. With A active, the list holds the
// bookmarks of A and the unbound ones in stored order, and those of B stay hidden until B is
// active or all projects are shown.
QList<Bookmark> ChatController::visibleBookmarks() const
{
    const WorkspaceController &ws = _provider.workspaces();
    if (ws.allProjectsMode())
        return _bookmarks;
    const QString active = ws.activeWorkspaceId();
    QList<Bookmark> out;
    for (const Bookmark &b : _bookmarks)
        if (!b.workspaceId || *b.workspaceId == active)
            out.append(b);
    return out;
}

// Gives the reason for a refusal, or nullopt when there is none. Empty input is not refused here
// either, so addBookmark() tests for it separately.
std::optional<QString> ChatController::bookmarkRefusal(const QString &url, const S &s)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    // The quoted input is cut to 80 characters to keep the message short when a long text was
    // pasted.
    const QString reason = s.tx("ChatController", "\"%1\" is not a web address. Enter one such as naver.com or https://example.com.")
                               .arg(address.left(80));
    // Spaces and control characters have no place in an address; a browser
    // would search for them, and the list would open something else.
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return reason;
    // Judged as the address it opens: a bare name opens over https.
    const bool hasScheme = address.contains(QLatin1String("://"));
    const QUrl opened(hasScheme ? address : QStringLiteral("https://") + address, QUrl::StrictMode);
    const QString scheme = opened.scheme().toLower();
    if (!opened.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return reason;
    const QString host = opened.host();
    // QUrl gives an IPv6 host without its brackets, so "[::1]" arrives as "::1". It has no dot,
    // and the colon test is what gets it past the dot rule below.
    const bool ip = host.startsWith(QLatin1Char('[')) || host.contains(QLatin1Char(':'))
                    || QRegularExpression(QStringLiteral("^[0-9.]+$")).match(host).hasMatch();
    // A name needs an inner dot: "intranet", ".com" and "naver.com." are refused, while
    // "localhost" and IP addresses pass.
    if (host.isEmpty() || (!host.contains(QLatin1Char('.')) && host != QLatin1String("localhost") && !ip)
        || host.startsWith(QLatin1Char('.')) || host.endsWith(QLatin1Char('.')))
        return reason;
    return std::nullopt;
}

// False means that nothing was stored. An empty label is replaced by the address, and with no
// active workspace the bookmark stays unbound, so visibleBookmarks() shows it everywhere.
bool ChatController::addBookmark(const QString &label, const QString &url)
{
    QString address = url.trimmed();
    if (address.isEmpty())
        return false;
    if (const auto refusal = bookmarkRefusal(address, _provider.s())) {
        zlog(kBookmarkTag, QStringLiteral("Bookmark refused: not a web address"));
        return false;
    }
    if (!address.startsWith(QLatin1String("http")))
        address.prepend(QStringLiteral("https://"));
    const QString name = label.trimmed();
    const QString workspace = _provider.workspaces().activeWorkspaceId();
    const QString id = QStringLiteral("bm_") + QString::number(Clock::now().toMSecsSinceEpoch() * 1000);
    _bookmarks.append(Bookmark(id, name.isEmpty() ? address : name, address, Clock::now(),
                               workspace.isEmpty() ? std::nullopt : std::optional<QString>(workspace)));
    _saveBookmarks();
    _provider.notifyListeners();
    return true;
}

void ChatController::removeBookmark(const QString &id)
{
    _bookmarks.removeIf([&](const Bookmark &b) { return b.id == id; });
    _saveBookmarks();
    _provider.notifyListeners();
}

// Unbound bookmarks stay. The list is written only if something was removed, and unlike
// removeBookmark() this does not notify the listeners.
void ChatController::removeWorkspaceBookmarks(const QString &workspaceId)
{
    const qsizetype before = _bookmarks.size();
    _bookmarks.removeIf([&](const Bookmark &b) { return b.workspaceId && *b.workspaceId == workspaceId; });
    if (_bookmarks.size() != before)
        _saveBookmarks();
}

void ChatController::_saveBookmarks()
{
    // Joined by hand because a QJsonObject sorts its keys, which would lose the order
    // toOrderedJson() gives them. A size above 1 means an entry already follows the bracket, so a
    // comma is due.
    QByteArray list("[");
    for (const Bookmark &b : std::as_const(_bookmarks)) {
        if (list.size() > 1)
            list += ',';
        list += b.toOrderedJson();
    }
    list += ']';
    _provider.storage().prefs().setString(QString::fromLatin1(kBookmarksKey), QString::fromUtf8(list));
}

void ChatController::_loadBookmarks()
{
    _bookmarks.clear();
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = QString::fromLatin1(kBookmarksKey);
    // A missing key means nothing was saved yet and gives the defaults. A stored "[]" is a valid
    // empty list, so someone who removed all bookmarks does not get the defaults back.
    if (!prefs.contains(key)) {
        _bookmarks = Bookmark::defaults();
        return;
    }
    const std::optional<QString> text = prefs.getString(key);
    QJsonParseError error{};
    const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8(), &error) : QJsonDocument();
    // `text` is tested as well because without it no parse runs and `error` still says NoError.
    bool ok = text && error.error == QJsonParseError::NoError && doc.isArray();
    // Entry by entry: the bookmarks before an unreadable one are kept.
    if (ok) {
        // If the third of five entries is unreadable, the first two are kept, reading stops, and
        // the defaults are added after them below.
        for (const QJsonValue &v : doc.array()) {
            const std::optional<Bookmark> b = v.isObject() ? Bookmark::fromJson(v.toObject()) : std::nullopt;
            if (!b) {
                ok = false;
                break;
            }
            _bookmarks.append(*b);
        }
    }
    if (ok)
        return;
    // The stored text goes aside first; the list read so far and the
    // defaults then take the key, so the next start reads what shows now.
    prefs.setAsideValue(key, QStringLiteral("unreadable bookmark list"));
    zlog("Zarvo", QStringLiteral("Stored bookmarks unreadable after %1 entries; the defaults follow them")
                      .arg(_bookmarks.size()));
    _bookmarks.append(Bookmark::defaults());
    _saveBookmarks();
}
