#pragma once

#include "l10n/strings.h"

#include <QColor>
#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>

// How a workspace (a memo page) is named and coloured wherever it is shown:
// the rail, the overview, the sidebar header and the chat panel.
namespace WorkspaceColors {

// A page as this header reads it: a `title` and an optional own colour
// `colorValue` (ARGB). The memo's pages are such pages; the theme itself
// takes only those two values and knows no model.
template <typename Page>
concept PageLike = requires(const Page &page) {
    { page.title } -> std::convertible_to<QString>;
    { page.colorValue } -> std::convertible_to<std::optional<quint32>>;
};

// The eight accent colours taken by position when a page has no colour of its own.
const QList<QColor> &palette();

// A page title trimmed; "Untitled" in the given language ("무제") when that
// is empty; a title that is exactly "Page <digits>" or "Project <digits>"
// shows as "Project <digits>" in that language.
QString displayName(const QString &title, const S &s);
// The same of a page (none reads as an empty title), by default in Korean.
template <PageLike Page> QString displayName(const Page *page, const S &s)
{
    return displayName(page ? page->title : QString(), s);
}
template <PageLike Page> QString displayName(const Page &page, const S &s) { return displayName(page.title, s); }
template <PageLike Page> QString displayName(const Page *page) { return displayName(page, S::of(true)); }
template <PageLike Page> QString displayName(const Page &page) { return displayName(page.title, S::of(true)); }
inline QString displayName(std::nullptr_t) { return displayName(QString(), S::of(true)); }

// A stored title as the page tabs show it: the names the app gives new pages
// ("Page <digits>", "Project <digits>") in the given language, any other
// title as it stands.
QString tabTitle(const QString &title, const S &s);

// The page's own colour when it has one, else the palette entry of its
// position (negative counts as 0) modulo 8.
QColor accentFor(const std::optional<quint32> &ownColor, int index);
template <PageLike Page> QColor accentFor(const Page *page, int index)
{
    return accentFor(page ? page->colorValue : std::optional<quint32>(), index);
}
template <PageLike Page> QColor accentFor(const Page &page, int index) { return accentFor(page.colorValue, index); }

// The first user-perceived character of a text, upper-cased; an emoji or a
// letter with combining marks stays whole.
QString initialOf(const QString &text);

// A text of at most maxUnits UTF-16 units is returned whole; a longer one is
// cut to its first maxUnits units and "…" is added. The cut moves back to the
// last character boundary so that no surrogate pair or emoji is split, but
// always keeps the first character.
QString cutLabel(const QString &text, int maxUnits);

} // namespace WorkspaceColors
