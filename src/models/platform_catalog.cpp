/*
 * Holds the fixed table of platforms and answers questions about it. Lookup by id and the category
 * list both walk the same rows, so a platform added to the table shows up in both without further
 * changes. The default pins are a separate list of ids that has to be kept in step with the table
 * by hand.
 */
#include "models/platform_catalog.h"

// The table is built on the first call and lives until the program ends, so callers may hold on to
// the reference. The language makes this first construction happen once even when several threads
// arrive together.
const QList<PlatformMeta> &PlatformCatalog::rows()
{
    using S = PlatformStatus;
    // Rows are filled by position, so a new row must keep the order of the others. The flag after
    // the asset path is true for the .svg files and false for the .png and .webp ones; it has to
    // change along with the file type. Ids must stay unique, because the search by id stops at the
    // first match. The row order also decides the order of the categories.
    static const QList<PlatformMeta> catalog{
        {QStringLiteral("notion"), QStringLiteral("Notion"), QStringLiteral("assets/notion_logo.png"), false, QColor(0x11, 0x11, 0x11), S::account,
         QStringLiteral("https://www.notion.so"), QStringLiteral("Workspace")},
        {QStringLiteral("slack"), QStringLiteral("Slack"), QStringLiteral("assets/slack_logo.png"), false, QColor(0x61, 0x1F, 0x69), S::account,
         QStringLiteral("https://slack.com"), QStringLiteral("Messaging")},
        {QStringLiteral("teams"), QStringLiteral("Microsoft Teams"), QStringLiteral("assets/teams_logo.svg"), true, QColor(0x46, 0x4E, 0xB8),
         S::comingSoon, QStringLiteral("https://teams.microsoft.com"), QStringLiteral("Messaging")},
        {QStringLiteral("gmail"), QStringLiteral("Gmail"), QStringLiteral("assets/gmail_logo.webp"), false, QColor(0xEA, 0x43, 0x35), S::account,
         QStringLiteral("https://mail.google.com"), QStringLiteral("Mail")},
        {QStringLiteral("outlook"), QStringLiteral("Outlook"), QStringLiteral("assets/outlook_logo.svg"), true, QColor(0x0F, 0x6C, 0xBD), S::account,
         QStringLiteral("https://outlook.live.com/mail"), QStringLiteral("Mail")},
        {QStringLiteral("google_calendar"), QStringLiteral("Google Calendar"), QStringLiteral("assets/google_calendar_logo.svg"), true,
         QColor(0x1A, 0x73, 0xE8), S::account, QStringLiteral("https://calendar.google.com"), QStringLiteral("Calendar")},
        {QStringLiteral("chatgpt"), QStringLiteral("ChatGPT"), QStringLiteral("assets/chatgpt_logo.svg"), true, QColor(0x10, 0xA3, 0x7F), S::external,
         QStringLiteral("https://chatgpt.com"), QStringLiteral("AI")},
        {QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("assets/claude_logo.svg"), true, QColor(0xCC, 0x78, 0x5C), S::external,
         QStringLiteral("https://claude.ai"), QStringLiteral("AI")},
        {QStringLiteral("gemini"), QStringLiteral("Gemini"), QStringLiteral("assets/gemini_logo.webp"), false, QColor(0x42, 0x85, 0xF4), S::external,
         QStringLiteral("https://gemini.google.com"), QStringLiteral("AI")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor"), QStringLiteral("assets/cursor_logo.png"), false, QColor(0x6E, 0x6E, 0x6E), S::external,
         QStringLiteral("https://cursor.com"), QStringLiteral("AI")},
        {QStringLiteral("excel"), QStringLiteral("Excel"), QStringLiteral("assets/excel_logo.svg"), true, QColor(0x10, 0x7C, 0x41), S::comingSoon,
         QStringLiteral("https://www.office.com/launch/excel"), QStringLiteral("Office")},
        {QStringLiteral("word"), QStringLiteral("Word"), QStringLiteral("assets/word_logo.svg"), true, QColor(0x2B, 0x57, 0x9A), S::comingSoon,
         QStringLiteral("https://www.office.com/launch/word"), QStringLiteral("Office")},
        {QStringLiteral("figma"), QStringLiteral("Figma"), QStringLiteral("assets/figma_logo.svg"), true, QColor(0xA2, 0x59, 0xFF), S::external,
         QStringLiteral("https://www.figma.com"), QStringLiteral("Design")},
        {QStringLiteral("jira"), QStringLiteral("Jira"), QStringLiteral("assets/jira_logo.svg"), true, QColor(0x26, 0x84, 0xFF), S::comingSoon,
         QStringLiteral("https://www.atlassian.com/software/jira"), QStringLiteral("Project")},
        {QStringLiteral("github"), QStringLiteral("GitHub"), QStringLiteral("assets/github_logo.png"), false, QColor(0x1F, 0x23, 0x28), S::comingSoon,
         QStringLiteral("https://github.com"), QStringLiteral("Project")},
        {QStringLiteral("drive"), QStringLiteral("Google Drive"), QStringLiteral("assets/drive_logo.png"), false, QColor(0x1A, 0x73, 0xE8), S::comingSoon,
         QStringLiteral("https://drive.google.com"), QStringLiteral("Workspace")},
    };
    return catalog;
}

// Compares ids exactly, including case: "gmail" is found, "Gmail" is not. The result is a copy of
// the row, so changing it leaves the table as it was. An unknown id gives no value.
std::optional<PlatformMeta> PlatformCatalog::byId(const QString &id)
{
    for (const PlatformMeta &row : rows())
        if (row.id == id)
            return row;
    return std::nullopt;
}

// Each category appears once, at the place of its first row. The list starts with Workspace,
// Messaging, Mail; the drive row at the end adds nothing, since notion has already brought in
// Workspace.
QStringList PlatformCatalog::categories()
{
    QStringList out;
    for (const PlatformMeta &row : rows())
        if (!out.contains(row.category))
            out.append(row.category);
    return out;
}

// These ids repeat the spelling used in the table, and nothing here checks them: after a rename in
// one place only, byId would no longer find the pinned platform. A pin does not depend on the
// status, as teams is listed here while its row is marked comingSoon.
QStringList PlatformCatalog::defaultPinnedIds()
{
    return {QStringLiteral("notion"), QStringLiteral("slack"), QStringLiteral("teams"), QStringLiteral("gmail")};
}
