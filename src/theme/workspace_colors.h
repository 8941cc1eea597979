#pragma once

#include <QColor>
#include <QList>
#include <QString>

struct MemoPage;
struct S;

// How a workspace (a memo page) is named and coloured wherever it is shown:
// the rail, the overview, the sidebar header and the chat panel.
namespace WorkspaceColors {

// The eight accent colours taken by position when a page has no colour of its own.
const QList<QColor> &palette();

// The page's title trimmed; "무제" when that is empty (or there is no page);
// a title that is exactly "Page <digits>" shows as "Project <digits>".
QString displayName(const MemoPage *page);
inline QString displayName(const MemoPage &page) { return displayName(&page); }
// The same in the given language ("Untitled" in English).
QString displayName(const MemoPage *page, const S &s);
inline QString displayName(const MemoPage &page, const S &s) { return displayName(&page, s); }

// A stored title as the page tabs show it: the names the app gives new pages
// ("Page <digits>", "Project <digits>") in the given language, any other
// title as it stands.
QString tabTitle(const QString &title, const S &s);

// The page's own colour when it has one, else the palette entry of its
// position (negative counts as 0) modulo 8.
QColor accentFor(const MemoPage *page, int index);
inline QColor accentFor(const MemoPage &page, int index) { return accentFor(&page, index); }

// The first user-perceived character of a text, upper-cased; an emoji or a
// letter with combining marks stays whole.
QString initialOf(const QString &text);

// A text of at most maxUnits UTF-16 units is returned whole; a longer one is
// cut to its first maxUnits units and "…" is added. The cut moves back to the
// last character boundary so that no surrogate pair or emoji is split, but
// always keeps the first character.
QString cutLabel(const QString &text, int maxUnits);

} // namespace WorkspaceColors
