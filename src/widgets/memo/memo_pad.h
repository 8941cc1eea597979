#pragma once

#include <QHash>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ZarvoProvider;
class AiChatBar;
class MemoEditor;
class MemoPadHeader;
class MemoPageTabs;
class MemoSelectionToolbar;
class MemoSortedView;
class PageTextLoader;
class QStackedWidget;
class QTextDocument;
class QTimer;

// What the memo pad asks of parts of the app that live elsewhere: the chat
// (investigate a selection, centre-chat mode), the calendar (save a
// selection) and the capture intake (the clipboard image). Each default
// logs that the part is not in this build and does nothing.
struct MemoPadHooks
{
    std::function<void(const QString &text)> investigateText;
    std::function<void(const QString &text)> saveTextToCalendar;
    std::function<bool()> centerChatMode;
    std::function<void()> toggleCenterChatMode;
    // Saves the clipboard's image to a file now; absent without one.
    std::function<std::optional<QString>()> grabClipboardImage;
    std::function<void(const QString &path)> handleSharedImage;
};

// Delays of the selection toolbar; tests shorten them.
struct MemoPadTimings
{
    int selectionCheckMs = 80; // after a pointer release
    int toolbarHideMs = 400;   // after a release that leaves no selection
};

// The central panel of the home screen: the header and page tabs over the
// editor of the current memo page (or its sorted view, or the centred chat),
// with the docked chat below. The editor keeps one text document per page
// index; text the state rewrites comes in without being echoed back as an
// edit, and only real text changes go out to the state.
class MemoPad : public QWidget
{
    Q_OBJECT
public:
    explicit MemoPad(ZarvoProvider &provider, QWidget *parent = nullptr);
    ~MemoPad() override;

    void refresh();

    void setHooks(MemoPadHooks hooks);
    const MemoPadHooks &hooks() const { return _hooks; }
    MemoPadTimings &timings() { return _timings; }

    // View state.
    double zoom() const { return _zoom; }
    // The sorted view belongs to the home screen's state, shared by every pad.
    bool sortedView() const;
    void toggleSortedView();
    QString selectedText() const { return _selectedText; }
    std::optional<QPoint> toolbarPosition() const { return _toolbarPosition; }
    bool toolbarShown() const;

    // The memo pad's own controls.
    void toggleStarOnLine(const QString &selectedText);
    void applyZoomWheel(int deltaY);
    void grabClipboardImageNow();
    // The text of the sorted view for the current state.
    QString sortedMemoText() const;
    // Line index -> keyword colour for the current state.
    QHash<int, QColor> highlightedLines() const;
    // Sets the text document of a page index, when there is one, to the
    // page's text (after a tab switched to it).
    void reloadPageDocument(int pageIndex);
    // Adds "Project N" after the last page and makes it current.
    static void addPage(ZarvoProvider &provider);

    MemoEditor *editor() const { return _editor; }
    MemoPadHeader *header() const { return _header; }
    MemoPageTabs *pageTabs() const { return _tabs; }
    MemoSelectionToolbar *toolbar() const { return _toolbar; }
    MemoSortedView *sortedViewWidget() const { return _sorted; }
    QTimer *toolbarHideTimer() const { return _hideTimer; }
    QTextDocument *documentFor(int pageIndex) const { return _documents.value(pageIndex); }
    QWidget *mainArea() const { return _main; }
    // The chat panel in the placement of the current mode.
    AiChatBar *chatBar() const { return _chatBar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTextDocument *documentForCurrentPage(bool *created);
    void syncEditor();
    void syncEditorNow();
    void onUserEdited();
    // The editor now shows the current page's text as the page holds it
    // (up to the lines still to come, while the page loads).
    void noteEditorMatchesPage();
    // Whether a document still loading holds the page's text so far.
    bool loadingDocumentHolds(const QTextDocument *doc, const QString &pageText) const;
    // Whether the editor holds the current page's text as it stands.
    bool editorHoldsPage() const;
    void checkSelection();
    std::optional<QPoint> calculateToolbarPosition() const;
    void onToolbarAction(int action);
    void dismissToolbar();
    void applyTheme();
    void placeChatBar(bool centre);

    ZarvoProvider &_provider;
    MemoPadHooks _hooks;
    MemoPadTimings _timings;
    MemoPadHeader *_header;
    MemoPageTabs *_tabs;
    QStackedWidget *_mainStack;
    QWidget *_main;
    QStackedWidget *_views;
    MemoEditor *_editor;
    MemoSortedView *_sorted;
    QWidget *_centerChat;
    QWidget *_dockedChat;
    AiChatBar *_chatBar = nullptr;
    MemoSelectionToolbar *_toolbar;
    QTimer *_hideTimer;

    QHash<int, QTextDocument *> _documents;
    PageTextLoader *_loader;
    double _zoom = 1.0;
    QString _selectedText;
    std::optional<QPoint> _toolbarPosition;
    int _lastRevision = 0;
    bool _editorStale = false; // the page changed while this pad was hidden
    std::optional<bool> _appliedDark;
    // The current page's text when the editor last held the same, shared
    // (no copy): while the page still holds this very text, the user's
    // change can be applied to it as a change. Let go of before the change
    // so that the page's text changes in place.
    QString _matched;
    QString _matchedPage;
    QString _shownSorted;
};
