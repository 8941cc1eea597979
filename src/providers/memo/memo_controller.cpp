/*
 * Carries out the page and task operations that need several parts in step, and forwards the rest.
 * A removal changes the page list first, then drops what the view kept for the page. If another
 * page became current, switchPage() derives its tasks and tells the listeners. The parts share the
 * pages, the derived task list and the timings held here, so a change made by one is seen by the
 * others. Stored values go through keys worked out for the account at the time of use, which makes
 * the order of saving, clearing and loading matter when accounts change.
 */
#include "providers/memo/memo_controller.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/home/home_widget_controller.h"
#include "providers/memo/all_projects_view.h"
#include "providers/memo/completion_memory.h"
#include "providers/memo/memo_text.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/alarm_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

// The parts take references to one another, so the order of creation is fixed: the edits need the
// pages, the analysis needs the edits and the memory, the completion needs the analysis, and the
// view borrows the analysis's parser. _tasks and _timings are plain members and exist before this
// body runs.
MemoController::MemoController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
    // Both functions ask the provider on each call instead of keeping a store or a key, so a part
    // created once keeps working when the account changes.
    const AccountStore store{[this]() -> PreferenceStore & { return _provider.storage().prefs(); },
                             [this](const QString &base) { return _provider._userKey(base); }};
    _pages = new MemoPages(store, _timings, this);
    _pages->setDirtyMarker([this](const QString &id) { _provider._markPageDirty(id); });
    connect(_pages, &MemoPages::removalDue, this, [this] {
        // A quit already waiting when the notice ran out (a close or a signal
        // on a busy machine, its turn not come yet) is handled before the
        // removal is committed, and keeps the page.
        const QString id = _pages->pendingRemoval() ? _pages->pendingRemoval()->page.id : QString();
        // The id is carried along because another removal may be waiting by the time this turn
        // comes. If page A's notice ran out and page B is held by then, the ids differ and B keeps
        // its full notice.
        QTimer::singleShot(0, this, [this, id] {
            const auto &pending = _pages->pendingRemoval();
            if (pending && pending->page.id == id && !_provider.quitRequested())
                commitPageRemoval();
        });
    });
    _memory = std::make_unique<CompletionMemory>(store);
    _edits = std::make_unique<TaskEdits>(*_pages, _tasks);
    _analysis = new MemoAnalysis(_provider, *_pages, _tasks, *_edits, *_memory, _timings, this);
    _completion = new TaskCompletion(_provider, store, *_pages, _tasks, *_memory, *_analysis, _timings, this);
    _view = new AllProjectsView(*_pages, _tasks, _analysis->parser(), _timings, [this] { _provider.notifyListeners(); },
                                this);
}

// Defined here because the header only forward-declares CompletionMemory, and unique_ptr needs the
// complete type to delete it.
MemoController::~MemoController() = default;

// ---------------------------------------------------------------- pages

void MemoController::switchPage(int index)
{
    if (index < 0 || index >= _pages->pages().size())
        return;
    _pages->setCurrentIndex(index);
    _analysis->setLineCountFromCurrentPage();
    // The returned task is not awaited: a QCoro task starts at once, and this method goes on to
    // notify at its first suspension. Listeners may therefore be told of the new page before its
    // tasks are known.
    if (!_pages->currentIsBlank())
        _analysis->analyse();
    else
        _analysis->clearTaskList();
    _provider.notifyListeners();
}

void MemoController::removePage(int index)
{
    if (_pages->pages().size() <= 1 || index < 0 || index >= _pages->pages().size())
        return;
    // The id is kept because an index cannot tell whether the page shown is still the same one
    // once the list has shifted.
    const QString shownBefore = _pages->current()->id;
    _pages->removeAt(index);
    _view->forgetPage(shownBefore == _pages->current()->id ? QString() : shownBefore);
    _pages->requestSave();
    // A different page is now current: derive its tasks as a switch would,
    // so the removed page's tasks do not linger on the board.
    if (_pages->current()->id != shownBefore) {
        switchPage(_pages->currentIndex());
        return;
    }
    _provider.notifyListeners();
}

void MemoController::removePageWithUndo(const QString &id, bool withWorkspace)
{
    // Comes before the checks, so a waiting removal is settled even when this call then finds no
    // such page, or only one page left.
    commitPageRemoval();
    const int index = _pages->indexOf(id);
    if (_pages->pages().size() <= 1 || index < 0)
        return;
    // Nothing to lose: a blank page goes at once.
    if (MemoText::isBlank(_pages->pages().at(index).text)) {
        if (withWorkspace) {
            _provider.chat().onWorkspaceRemoved(id);
            removePageKeepingActive(id);
        } else {
            removePage(index);
        }
        return;
    }
    _pages->holdRemoval(index, withWorkspace);
    _view->forgetPage(id);
    if (_pages->pendingRemoval()->wasCurrent) {
        // The held page has already left the list, so the same index now names the page after it.
        // With three pages, removing index 0 gives min(0, 1) = 0, the next page; removing index 2
        // gives min(2, 1) = 1, the new last one. switchPage() notifies, hence the early return.
        switchPage(std::min(index, int(_pages->pages().size()) - 1));
        return;
    }
    _provider.notifyListeners();
}

bool MemoController::undoPageRemoval()
{
    const std::optional<PendingPageRemoval> back = _pages->restoreRemoval();
    if (!back)
        return false;
    // A page that was current is switched to, which derives its tasks again. Otherwise the board
    // already shows the right tasks and only the page list needs redrawing. No save is asked for,
    // since the store kept the page all along.
    if (back->wasCurrent) {
        switchPage(back->index);
        return true;
    }
    _provider.notifyListeners();
    return true;
}

void MemoController::commitPageRemoval()
{
    // Must come before the save and the push: while the removal waits, the page still counts among
    // those to be stored and synced. With nothing waiting the call does nothing, so callers need
    // not check first.
    const std::optional<PendingPageRemoval> gone = _pages->releaseRemoval();
    if (!gone)
        return;
    if (gone->withWorkspace)
        _provider.chat().onWorkspaceRemoved(gone->page.id);
    _pages->requestSave();
    _provider._pushToCloud();
    // The page's tasks are gone now: their calendar events follow.
    _provider.calendar()._autoSyncToGoogle();
    _provider.notifyListeners();
}

void MemoController::appendPageAndSelect(const MemoPage &page)
{
    _pages->append(page);
    _pages->setCurrentIndex(int(_pages->pages().size()) - 1);
    // An analysis still running for the previous page must not fill the new one.
    _analysis->clearTaskList();
    _pages->requestSave();
}

void MemoController::removePageKeepingActive(const QString &id)
{
    const int index = _pages->indexOf(id);
    if (_pages->pages().size() <= 1 || index < 0)
        return;
    // When another page goes, the text shown and its tasks stay as they are, so no analysis is
    // started. Only the removal of the shown page goes through switchPage() below.
    if (index != _pages->shownIndex()) {
        _pages->removeKeepingShown(index);
        _view->forgetPage(id);
        _pages->requestSave();
        _provider.notifyListeners();
        return;
    }
    _pages->removeAt(index);
    _view->forgetPage(id);
    _pages->requestSave();
    switchPage(std::min(index, int(_pages->pages().size()) - 1));
}

void MemoController::replacePagesFromSync(QList<MemoPage> pages)
{
    // The line count is taken after the replacement, so that the next keystroke is compared with
    // the merged text and not the old one. Analysis and notification are left to the caller.
    _pages->replaceFromSync(std::move(pages));
    _view->forgetParses();
    _analysis->setLineCountFromCurrentPage();
}

void MemoController::_loadPages()
{
    _view->forgetParses();
    _loadLineAlarms();
    _pages->load();
    _provider.sync()._loadSyncBookkeeping();
}

namespace {
// The base name from which _userKey() makes the account's key. Loading and storing must both use
// it, and a changed value would no longer find reminders already stored.
const char kLineAlarmsKey[] = "zarvo_line_alarms";
}

void MemoController::_loadLineAlarms()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = _provider._userKey(QString::fromLatin1(kLineAlarmsKey));
    const std::optional<QString> text = prefs.getString(key);
    // Stays empty when nothing is stored or the value is not an object, and is handed over in
    // either case, so reminders of a previously loaded account do not linger. A stored [1, 2] is
    // valid JSON but an array, so it is set aside; a missing value is not.
    QJsonObject memory;
    if (text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (doc.isObject())
            memory = doc.object();
        else
            prefs.setAsideValue(key, QStringLiteral("not a JSON object of line reminders"));
    }
    _provider.alarms().restoreLineAlarms(memory);
}

void MemoController::_storeLineAlarms()
{
    _provider.storage().prefs().setString(_provider._userKey(QString::fromLatin1(kLineAlarmsKey)),
                                          _provider.alarms().lineAlarmsText());
}

// ---------------------------------------------------------------- the page's text

void MemoController::setMemoFieldFocus(bool focused)
{
    // A repeated report of the same state is dropped, so one stay in the field counts as one
    // interaction. Losing the focus counts as none.
    if (focused == _memoFieldFocused)
        return;
    _memoFieldFocused = focused;
    if (focused)
        _provider.recordUserInteraction();
}

QCoro::Task<> MemoController::_appendWidgetMemoLine(const QString &line)
{
    // Without a page there would be nothing to append to. The body never suspends, so it has
    // finished when the caller gets the task back; a co_await added before the last use of line
    // would need a copy of it, as line is only a reference.
    if (_pages->pages().isEmpty())
        _pages->resetToDefault();
    updateMemo(withLineAppended(memoText(), line));
    _pages->bumpRevision();
    _analysis->trigger();
    _provider.homeWidget()._updateHomeWidgetSummary();
    co_return;
}

bool MemoController::addExtractedTasksToMemo(const QStringList &lines)
{
    if (!_pages->appendLines(lines))
        return false;
    _provider._pushToCloudImmediate();
    _provider.notifyListeners();
    _analysis->trigger();
    return true;
}

void MemoController::rewriteCurrentPage(const QString &text)
{
    // The road of a keystroke (save, dirty mark, push, analysis), then the
    // raise that reloads an editor holding the focus.
    updateMemo(text);
    _pages->bumpRevision();
}

// ---------------------------------------------------------------- tasks

void MemoController::insertTaskAtFront(const TaskItem &task)
{
    // The change is made on a copy and goes in through replace(), so that the list's version rises
    // with it.
    QList<TaskItem> tasks = _tasks.items();
    tasks.prepend(task);
    _tasks.replace(std::move(tasks));
}

void MemoController::removeTaskWithLine(const QString &id)
{
    const qsizetype index = _tasks.indexOf(id);
    if (index < 0)
        return;
    const TaskItem task = _tasks.items().at(index);
    MemoPage *page = _pages->current();
    const QString before = memoText();
    _completion->removeLine(task.lineIndex, task.rawText);
    // Comparing the texts tells whether a line really went. If none did, the task still leaves the
    // list, but the page is neither marked nor pushed.
    const QString after = memoText();
    _tasks.removeId(id);
    if (!page || after == before)
        return;
    // The line search rewrote the page in place; the rewrite road must see
    // the change to mark and push it.
    page->text = before;
    rewriteCurrentPage(after);
}

void MemoController::updateTask(const QString &id, const TaskEdit &edit)
{
    const std::optional<TaskItem> before = _edits->update(id, edit);
    if (!before)
        return;
    // The alarm service gets the task as it was and as it is now. The lookup relies on the edited
    // task still being in the list under the same id.
    _provider.alarms().updateAlarm(*before, _tasks.items().at(_tasks.indexOf(id)));
    _provider._pushToCloud();
    // A task given another date takes its calendar event along.
    if (edit.deadline)
        _provider.calendar()._autoSyncToGoogle();
    _provider.notifyListeners();
}

void MemoController::_refreshDDays()
{
    // Listeners are told only when a count really changed, so calling this repeatedly on the same
    // day costs no redraw.
    if (_tasks.refreshDDays(Clock::now().date()))
        _provider.notifyListeners();
}

QString MemoController::_normalizeRawText(const QString &text)
{
    return MemoText::normalized(text);
}

void MemoController::_loadCompletedRawTexts()
{
    _memory->load();
}

const QStringList &MemoController::completedRawTexts() const
{
    return _memory->texts();
}

QList<TaskItem> MemoController::_filterCompletedTasks(const QList<TaskItem> &tasks) const
{
    return _memory->filter(tasks);
}

// ---------------------------------------------------------------- views

QList<TaskItem> MemoController::tasks() const
{
    return _view->tasks();
}

bool MemoController::allProjectsMode() const
{
    return _view->isOn();
}

void MemoController::setAllProjectsMode(bool on)
{
    if (_view->isOn() == on)
        return;
    _view->setOn(on);
    _provider.notifyListeners();
}

void MemoController::setAllProjectsModeQuietly(bool on)
{
    _view->setOn(on);
}

QList<TaskItem> MemoController::parsedTasksOf(const MemoPage &page) const
{
    return _view->parsedTasksOf(page);
}

QList<TaskItem> MemoController::_scopeToCurrentWorkspace(const QList<TaskItem> &tasks) const
{
    return _view->scopeToCurrentPage(tasks);
}

QList<TaskItem> MemoController::_allProjectsTasks() const
{
    return _view->allProjectsTasks();
}

// ---------------------------------------------------------------- lifetime

void MemoController::clearAccountData()
{
    // Written first, while memory still holds the account's pages; after the reset only the
    // default page would be left to write. The key is worked out during the call, so the leaving
    // account must still be the provider's current one.
    _pages->saveNow();
    _pages->resetToDefault();
    _analysis->clearAccount();
    _memory->clear();
    _completion->clearAccount();
    // The leaving account's store kept the page: it stays, as after a quit.
    _pages->releaseRemoval();
    _pages->bumpRevision();
    _view->clearAccount();
    // The reminder memory belongs to the account cleared; it is stored as it stands.
    _provider.alarms().restoreLineAlarms({});
}

void MemoController::dispose()
{
    // The analysis is stopped first and the pages are written last, after the steps that might
    // still touch them. A removal still waiting on its notice is not committed here, so its page
    // stays stored.
    _analysis->dispose();
    _completion->commitLearning();
    _pages->saveNow();
}
