#include "widgets/memo/memo_pad.h"

#include "models/memo_page.h"
#include "platform/screenshot_shortcut.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/capture/capture_controller.h"
#include "services/capture/desktop_clipboard_service.h"
#include "utils/log.h"
#include "providers/chat/chat_controller.h"
#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_page_tabs.h"
#include "widgets/memo/memo_pad_header.h"
#include "widgets/memo/memo_pad_text.h"
#include "widgets/memo/memo_selection_toolbar.h"
#include "widgets/memo/memo_sorted_view.h"
#include "widgets/memo/page_text_loader.h"
#include "widgets/board/task_palette.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/common/transient_notice.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kToolbarHalf = 110;
constexpr int kToolbarMinLeft = 8;
constexpr int kToolbarAbove = 48;
constexpr int kNoticeMs = 5000;

QString hintText(const S &s)
{
    return s.tx("MemoPad", "Tasks, deadlines, ideas... write freely\n\nExamples:\n- Submit homework (by tomorrow)\n"
                           "- Competition docs due 3/25\n- Prepare startup pitch\n- Someday update portfolio\n\n"
                           "Press Enter and AI will auto-analyze");
}

QWidget *namedSlot(QWidget *parent, const char *name, const char *onboardingKey)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    if (onboardingKey)
        w->setProperty("onboardingKey", QLatin1String(onboardingKey));
    return w;
}

MemoPadHooks defaultHooks(ZarvoProvider &provider)
{
    ZarvoProvider *p = &provider;
    MemoPadHooks hooks;
    hooks.investigateText = [p](const QString &text) { p->chat().investigateText(text); };
    hooks.saveTextToCalendar = [p](const QString &text) { p->calendar().saveTextToCalendar(text); };
    hooks.centerChatMode = [p] { return p->chat().centerChatMode(); };
    hooks.toggleCenterChatMode = [p] { p->chat().toggleCenterChatMode(); };
    hooks.grabClipboardImage = []() -> std::optional<QString> {
        try {
            DesktopClipboardService grabber; // a fresh one: the watcher's poll is not disturbed
            return grabber.saveClipboardDibNow();
        } catch (const std::exception &e) {
            zlog("Screenshot", QStringLiteral("Clipboard grab error: ") + QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    };
    hooks.handleSharedImage = [p](const QString &path) { p->capture().handleSharedImage(path); };
    return hooks;
}
} // namespace

MemoPad::MemoPad(ZarvoProvider &provider, QWidget *parent)
    : QWidget(parent)
    , _provider(provider)
    , _hooks(defaultHooks(provider))
{
    setObjectName(QStringLiteral("memoPad"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new MemoPadHeader(provider, *this, this);
    column->addWidget(_header);
    _tabs = new MemoPageTabs(provider, *this, this);
    column->addWidget(_tabs);

    _mainStack = new QStackedWidget(this);
    _main = new QWidget(_mainStack);
    _main->setObjectName(QStringLiteral("memoMainArea"));
    auto *mainLayout = new QVBoxLayout(_main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    _views = new QStackedWidget(_main);
    _views->setObjectName(QStringLiteral("memoViews"));
    _editor = new MemoEditor(_views);
    _sorted = new MemoSortedView(_views);
    _views->addWidget(_editor);
    _views->addWidget(_sorted);
    mainLayout->addWidget(_views);
    _mainStack->addWidget(_main);
    // The chat panel in its centre form takes this place in centre-chat mode.
    _centerChat = namedSlot(_mainStack, "centerChatSlot", nullptr);
    _mainStack->addWidget(_centerChat);
    column->addWidget(_mainStack, 1);

    // The chat panel in its docked form takes this place.
    _dockedChat = namedSlot(this, "dockedChatSlot", "chatBar");
    column->addWidget(_dockedChat);

    _toolbar = new MemoSelectionToolbar(_main);
    _toolbar->setOnAction([this](MemoSelectionToolbar::Action a) { onToolbarAction(int(a)); });
    _hideTimer = new QTimer(this);
    _hideTimer->setSingleShot(true);
    connect(_hideTimer, &QTimer::timeout, this, &MemoPad::dismissToolbar);

    _loader = new PageTextLoader(this);
    _loader->loaded = [this](QTextDocument *doc) {
        // The bands of lines that were not in yet.
        if (_editor->document() == doc) {
            _editor->setLineColors({});
            _editor->setLineColors(highlightedLines());
        }
    };
    connect(_editor, &MemoEditor::userEdited, this, &MemoPad::onUserEdited);
    connect(_editor, &MemoEditor::focusChangedTo, this,
            [this](bool focused) {
                _provider.memo().setMemoFieldFocus(focused);
                // Text changed elsewhere while the user typed comes in now.
                if (!focused)
                    syncEditor();
            });
    connect(_editor, &MemoEditor::pointerReleased, this, [this] {
        QTimer::singleShot(_timings.selectionCheckMs, this, &MemoPad::checkSelection);
    });
    connect(_editor, &MemoEditor::zoomWheel, this, &MemoPad::applyZoomWheel);
    connect(_editor, &MemoEditor::pasteRefused, this, [this](qsizetype chars) {
        TransientNotice::showProblem(window() ? window() : this,
                                     MemoPadText::pasteTooLarge(_provider.s(), chars, MemoEditor::kMaxPasteChars),
                                     kNoticeMs);
    });

    // A press anywhere else in the window takes the focus from the editor,
    // so that the pull of cloud data (held back while the editor has the
    // focus) is not held back by a click on the board.
    qApp->installEventFilter(this);

    connect(&_provider, &ZarvoProvider::changed, this, &MemoPad::refresh);
    refresh();
}

MemoPad::~MemoPad()
{
    qApp->removeEventFilter(this);
    // A pad that goes away stops reporting without reporting a loss: the
    // state keeps the last focus it was told until a pad reports again. The
    // editor outlives this object's members by a moment (children go last)
    // and loses its focus then: nothing may answer it.
    _editor->disconnect(this);
}

void MemoPad::setHooks(MemoPadHooks hooks)
{
    const MemoPadHooks fallback = defaultHooks(_provider);
    if (!hooks.investigateText)
        hooks.investigateText = fallback.investigateText;
    if (!hooks.saveTextToCalendar)
        hooks.saveTextToCalendar = fallback.saveTextToCalendar;
    if (!hooks.centerChatMode)
        hooks.centerChatMode = fallback.centerChatMode;
    if (!hooks.toggleCenterChatMode)
        hooks.toggleCenterChatMode = fallback.toggleCenterChatMode;
    if (!hooks.grabClipboardImage)
        hooks.grabClipboardImage = fallback.grabClipboardImage;
    if (!hooks.handleSharedImage)
        hooks.handleSharedImage = fallback.handleSharedImage;
    _hooks = std::move(hooks);
    refresh();
}

void MemoPad::refresh()
{
    applyTheme();
    const bool centre = _hooks.centerChatMode();
    // The editor follows the page also while it is not shown.
    syncEditor();

    _tabs->setVisible(!centre);
    _dockedChat->setVisible(!centre);
    _mainStack->setCurrentWidget(centre ? _centerChat : _main);
    placeChatBar(centre);
    if (centre)
        dismissToolbar();
    const bool sorted = sortedView();
    if (sorted) {
        const QString text = sortedMemoText();
        if (text != _shownSorted || !_sorted->isVisible()) {
            _shownSorted = text;
            _sorted->setContent(text, _provider.s().isKo(), AppTheme::isDark);
        }
        _views->setCurrentWidget(_sorted);
        dismissToolbar();
    } else {
        _views->setCurrentWidget(_editor);
    }
    // The guide points at whichever of the two is shown.
    _editor->setProperty("onboardingKey", sorted ? QVariant() : QVariant(QStringLiteral("memoInput")));
    _sorted->setProperty("onboardingKey", sorted ? QVariant(QStringLiteral("memoInput")) : QVariant());
    _editor->setHint(hintText(_provider.s()));
    _toolbar->setKorean(_provider.s().isKo());
    _header->refresh();
    if (!centre)
        _tabs->refresh();
}

void MemoPad::placeChatBar(bool centre)
{
    if (_chatBar && _chatBar->centerMode() == centre)
        return;
    // Each placement gets a panel of its own with fresh view state.
    if (_chatBar) {
        _chatBar->hide();
        _chatBar->setParent(nullptr);
        _chatBar->deleteLater();
    }
    QWidget *slot = centre ? _centerChat : _dockedChat;
    if (!slot->layout()) {
        auto *layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    _chatBar = new AiChatBar(_provider, centre, slot);
    slot->layout()->addWidget(_chatBar);
}

QTextDocument *MemoPad::documentForCurrentPage(bool *created)
{
    const int index = _provider.memo().currentPageIndex();
    *created = false;
    if (QTextDocument *doc = _documents.value(index))
        return doc;
    auto *doc = new QTextDocument(this);
    _loader->load(doc, _provider.memo().memoText());
    _documents.insert(index, doc);
    *created = true;
    return doc;
}

void MemoPad::syncEditor()
{
    // A pad the user cannot see (the other layout's, in a window that shows
    // one) brings its editor up to date when it is shown: copying a page of
    // thousands of lines into a hidden editor at every change stalled the
    // typing and pasting in the pad that is seen.
    if (window()->isVisible() && !isVisible()) {
        _editorStale = true;
        _matched = QString();
        return;
    }
    syncEditorNow();
}

void MemoPad::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_editorStale)
        syncEditorNow();
}

void MemoPad::syncEditorNow()
{
    _editorStale = false;
    const MemoController &memo = _provider.memo();
    bool created = false;
    QTextDocument *doc = documentForCurrentPage(&created);
    const bool swapped = _editor->document() != doc;
    _editor->showDocument(doc);

    const QString page = memo.memoText();
    const int revision = memo.memoRevision();
    // A page still coming in holds the page already; one that changed
    // meanwhile comes in whole now and is brought up to date as usual.
    const bool loading = _loader->isLoading(doc) && (created || loadingDocumentHolds(doc, page));
    if (_loader->isLoading(doc) && !loading)
        _loader->finish(doc);
    if (loading)
        noteEditorMatchesPage();
    if (revision != _lastRevision) {
        // Rewritten on the user's behalf: comes in even while typing, in
        // place, with the cursor and the focus kept.
        _lastRevision = revision;
        if (!loading) {
            _editor->replaceText(page);
            noteEditorMatchesPage();
        }
    } else if (!loading && (swapped || (!_editor->hasFocus() && !editorHoldsPage()))) {
        // Without a new revision, text changed elsewhere comes in only while
        // the user is not typing in this page. A page the editor is known
        // to hold already is not read and compared again: at every
        // notification (a pull, a landed analysis) that copied a page of
        // 20,000 lines out of the editor, 5-8 ms, while the window was not
        // the active one.
        _editor->replaceText(page);
        noteEditorMatchesPage();
    }
    _editor->setLineColors(highlightedLines());
}

void MemoPad::reloadPageDocument(int pageIndex)
{
    QTextDocument *doc = _documents.value(pageIndex);
    if (!doc || pageIndex != _provider.memo().currentPageIndex())
        return;
    const QString page = _provider.memo().memoText();
    if (_loader->isLoading(doc)) {
        if (loadingDocumentHolds(doc, page))
            return;
        _loader->finish(doc);
    }
    if (_editor->document() == doc) {
        _editor->replaceText(page);
        noteEditorMatchesPage();
    }
}

bool MemoPad::loadingDocumentHolds(const QTextDocument *doc, const QString &pageText) const
{
    // The page is still the very text the editor matched (the loader's own,
    // or what the last key left): no need to read and compare a page of
    // thousands of lines at every notification while it comes in.
    if (doc == _editor->document() && editorHoldsPage())
        return true;
    return _loader->fullText(doc) == pageText;
}

bool MemoPad::editorHoldsPage() const
{
    // The page's text is the very buffer the editor was last matched with:
    // any change to the page since made a new one (a key applied in place
    // lets go of the match first).
    const MemoPage *page = _provider.memo().currentPage();
    return page && page->id == _matchedPage && MemoAnalysis::isSameText(_matched, page->text);
}

void MemoPad::noteEditorMatchesPage()
{
    // A page still coming in counts too: the editor holds the page up to
    // the lines still to come, so a key stands at the same place in both.
    const MemoPage *page = _provider.memo().currentPage();
    _matched = page ? page->text : QString();
    _matchedPage = page ? page->id : QString();
}

void MemoPad::onUserEdited()
{
    // A slice of the page coming in is the page's own text, no edit.
    if (_loader->isAppending()) {
        _editor->takeEdit();
        return;
    }
    // A text change by the user hides the toolbar at once (its place stays).
    if (_toolbar->isVisible() || !_selectedText.isEmpty()) {
        _toolbar->dismiss();
        _hideTimer->stop();
        _selectedText.clear();
    }
    MemoController &memo = _provider.memo();
    const std::optional<MemoEditor::Edit> edit = _editor->takeEdit();
    const MemoPage *page = memo.currentPage();
    // A keystroke is applied to the page as the change it is, without
    // reading the whole text, while the page holds the very text the
    // editor held before it.
    const bool matched = edit && page && page->id == _matchedPage && MemoAnalysis::isSameText(_matched, page->text);
    _matched = QString();
    QTextDocument *doc = _editor->document();
    if (matched && memo.applyMemoEdit(edit->position, edit->removed, edit->added)
        && memo.currentPage()->text.size() == doc->characterCount() - 1 + _loader->pendingSize(doc)) {
        noteEditorMatchesPage();
        return;
    }
    // A page still coming in: its lines not in yet are part of it.
    const QString text = _loader->fullText(doc);
    // Only text changes are edits; the page may already hold this text.
    if (text != memo.memoText())
        memo.updateMemo(text);
    noteEditorMatchesPage();
}

bool MemoPad::toolbarShown() const
{
    return _toolbar->isVisible() && !_selectedText.isEmpty() && _toolbarPosition.has_value();
}

void MemoPad::checkSelection()
{
    const QTextCursor cursor = _editor->textCursor();
    if (cursor.hasSelection()) {
        const QString selected = cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).trimmed();
        if (selected.isEmpty())
            return;
        _toolbarPosition = calculateToolbarPosition();
        _selectedText = selected;
        _hideTimer->stop();
        if (_toolbarPosition) {
            const int left = qMax(kToolbarMinLeft, _toolbarPosition->x() - kToolbarHalf);
            const int top = qMax(0, _toolbarPosition->y());
            _toolbar->showAt(QPoint(left, top));
        } else {
            _toolbar->dismiss();
        }
        return;
    }
    if (_toolbar->isVisible())
        _hideTimer->start(_timings.toolbarHideMs);
}

std::optional<QPoint> MemoPad::calculateToolbarPosition() const
{
    // From the measured cursor rectangles: the middle of the selection's
    // first and last column, one bar's height above its first line.
    QTextCursor cursor = _editor->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    QTextCursor start(_editor->document());
    start.setPosition(cursor.selectionStart());
    QTextCursor end(_editor->document());
    end.setPosition(cursor.selectionEnd());
    const QRect a = _editor->cursorRect(start);
    const QRect b = _editor->cursorRect(end);
    if (!a.isValid() && !b.isValid())
        return std::nullopt;
    const QPoint offset = _editor->viewport()->mapTo(_main, QPoint(0, 0));
    const int x = (a.left() + b.left()) / 2 + offset.x();
    const int y = qMax(0, a.top() + offset.y() - kToolbarAbove);
    return QPoint(x, y);
}

void MemoPad::onToolbarAction(int action)
{
    const QString selected = _selectedText;
    dismissToolbar();
    switch (MemoSelectionToolbar::Action(action)) {
    case MemoSelectionToolbar::Action::star:
        toggleStarOnLine(selected);
        break;
    case MemoSelectionToolbar::Action::search:
        _hooks.investigateText(selected);
        break;
    case MemoSelectionToolbar::Action::calendar:
        _hooks.saveTextToCalendar(selected);
        break;
    }
}

void MemoPad::dismissToolbar()
{
    _hideTimer->stop();
    _toolbar->dismiss();
    _selectedText.clear();
    _toolbarPosition.reset();
}

void MemoPad::toggleStarOnLine(const QString &selectedText)
{
    MemoController &memo = _provider.memo();
    if (memo.pages().isEmpty())
        return;
    const QString page = memo.memoText();
    const auto edit = MemoPadText::findStarEdit(page, selectedText);
    if (!edit)
        return;
    QTextDocument *doc = _editor->document();
    if (doc->toPlainText() == page) {
        // Through the editor, as if typed: one undoable step, reported like
        // any edit, so the page is marked changed, pushed and analysed
        // again, and the starred line keeps its task.
        const QTextBlock block = doc->findBlockByNumber(edit->line);
        QTextCursor cursor(block);
        cursor.beginEditBlock();
        if (edit->remove) {
            cursor.setPosition(block.position() + 2, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.insertText(MemoPadText::starMark());
        }
        cursor.endEditBlock();
        return;
    }
    memo.updateMemo(MemoPadText::applyStarEdit(page, *edit));
    _provider.notifyListeners();
}

void MemoPad::applyZoomWheel(int deltaY)
{
    const double next = MemoPadText::zoomStep(_zoom, deltaY);
    if (next == _zoom)
        return;
    _zoom = next;
    _editor->setZoom(_zoom);
    _header->refresh();
}

bool MemoPad::sortedView() const
{
    return _provider.home().sortedView();
}

void MemoPad::toggleSortedView()
{
    _provider.home().toggleSortedView();
}

void MemoPad::grabClipboardImageNow()
{
    const std::optional<QString> path = _hooks.grabClipboardImage();
    if (path && !path->isEmpty()) {
        _hooks.handleSharedImage(*path);
        return;
    }
    const QColor blue = AppTheme::isDark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3);
    QWidget *host = window() ? window() : this;
    TransientNotice::show(host, MemoPadText::screenshotNotice(_provider.s(), ScreenshotShortcut::areaCaptureKey()), false,
                          TaskPalette::withAlpha(blue, 0.9), kNoticeMs);
}

QString MemoPad::sortedMemoText() const
{
    const MemoController &memo = _provider.memo();
    return MemoPadText::sortedMemoText(memo.rawTasks(), memo.tasks(), _provider.s(), memo.memoText());
}

QHash<int, QColor> MemoPad::highlightedLines() const
{
    return MemoPadText::highlightedLines(_provider.memo().rawTasks(), _provider.home().highlightKeyword());
}

void MemoPad::addPage(ZarvoProvider &provider)
{
    MemoController &memo = provider.memo();
    QList<MemoPage> pages = memo.pages();
    MemoPage page;
    page.id = QString::number(Clock::now().toMSecsSinceEpoch());
    page.title = MemoPadText::newPageTitle(int(pages.size()));
    page.text.clear();
    pages.append(page);
    // Stores the list; the new blank page then becomes current, which
    // empties the board without an analysis and notifies.
    memo.replacePagesFromSync(std::move(pages));
    memo.switchPage(int(memo.pages().size()) - 1);
}

bool MemoPad::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && _editor->hasFocus() && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // Presses in other windows (menus, dialogs) leave the focus alone.
        if (w->window() == window() && w != _editor && !_editor->isAncestorOf(w))
            _editor->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void MemoPad::applyTheme()
{
    if (_appliedDark == AppTheme::isDark)
        return;
    _appliedDark = AppTheme::isDark;
    const ThemeData theme = AppTheme::current(AppTheme::isDark);
    QPalette pal = _editor->palette();
    pal.setColor(QPalette::Base, theme.surface);
    pal.setColor(QPalette::Text, theme.mainText);
    pal.setColor(QPalette::Highlight, TaskPalette::withAlpha(TaskPalette::accent(theme.dark), 0.3));
    pal.setColor(QPalette::HighlightedText, theme.mainText);
    _editor->setPalette(pal);
    _editor->setDark(theme.dark);
    _shownSorted.clear();
    update();
}

void MemoPad::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(AppTheme::isDark).surface);
}
