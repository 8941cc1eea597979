/*
 * Drives two providers signed in to one account through random edits, pulls and server faults,
 * then checks that they and the server end up alike and that nothing was lost. Each step writes
 * what it does into a ledger as it edits, using tokens that are unique across both devices. After
 * the steps comes a quiet period of pulls without faults, and then the server's pages are compared
 * with the ledger. Both devices live in one process and share one clock, which is switched to the
 * acting device before it does anything.
 */
#include "two_device_soak.h"

#include "dev_server.h"
#include "dev_server_fixture.h"
#include "providers/memo/memo_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/workspace/workspace_controller.h"
#include "providers/zarvo_provider.h"
#include "services/sync/cloud_sync_service.h"
#include "test_helpers.h"
#include "utils/clock.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

const QString kEmail = QStringLiteral("soak@example.com");

// The token is taken by value, so the coroutine holds its own copy for as long as it lives.
QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

QStringList linesOf(const QString &text)
{
    // Splitting an empty text would give one empty line; an empty page has to count as having
    // none.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

struct Device
{
    QString name;
    std::unique_ptr<ZarvoProvider> provider;
    int serial = 0;
    QHash<QString, QStringList> renamesMade; // page id -> titles this device set

    // Milliseconds added to the system time while this device acts.
    qint64 clockOffsetMs = 0;

    MemoController &memo() const { return provider->memo(); }
    SyncController &sync() const { return provider->sync(); }
    // The device name comes first, so the two never make the same token: A writes A1, A2 and B
    // writes B1, B2.
    QString token() { return name + QString::number(++serial); }
};

// Everything the two devices did, by unique tokens: every line and every
// title written is a token no one writes twice.
struct Ledger
{
    // Entries stay after the line is gone; check() leaves out those found in replacedLines.
    QSet<QString> createdLines;
    // The page a line was first written on, used to excuse a line whose whole page is gone.
    QHash<QString, QString> pageOfLine;
    QSet<QString> replacedLines; // removed or changed by some device that held them
    QSet<QString> removedLines;  // removed or changed in place by a line edit (not with their page)
    QSet<QString> createdPages;
    QSet<QString> removedPages;
    QHash<QString, QSet<QString>> titlesSet;      // page id -> titles set by some device
    QHash<QString, QSet<QString>> titlesReplaced; // page id -> titles a later rename replaced knowingly
};

std::unique_ptr<ZarvoProvider> makeDevice(DevServerFixture &server, const QString &storePath,
                                          DataProtection &protection, const SoakOptions &options)
{
    auto provider = signedInProvider(storePath, protection, kEmail);
    provider->memo().timings().editPauseMs = 600'000;
    SyncController &sync = provider->sync();
    CloudSyncService &client = sync.cloudSync();
    // The address, limits and token sources are all set before _initCloudSync(), so that the first
    // exchange already uses them.
    client.setBaseUrl(server.baseUrl());
    client.timings().debounceMs = options.debounceMs;
    client.timings().pullIntervalMs = options.pullIntervalMs;
    client.timings().requestTimeoutMs = options.requestTimeoutMs;
    sync.timings().guardWindowMs = options.guardWindowMs;
    sync.timings().startPushLimitMs = options.requestTimeoutMs;
    sync.timings().startPullLimitMs = options.requestTimeoutMs;
    sync.timings().resumePushLimitMs = options.requestTimeoutMs;
    const QString token = issueToken(server.server(), kEmail);
    sync.setAccessTokenProvider([token] { return giveToken(token); });
    DevServer *stand = &server.server();
    // Each renewal issues a new token, while the provider above keeps handing out the first one.
    // The server is held by pointer and must outlive the device.
    sync.setAccessTokenRenewer([stand] { return giveToken(issueToken(*stand, kEmail)); });
    // Runs the event loop until the start has finished, so the caller gets a device that is past
    // it.
    QCoro::waitFor(sync._initCloudSync());
    return provider;
}

// Reads the pages straight from the server's database, so that armed faults on the sync routes
// cannot disturb the result. An account without a row gives an empty list.
QList<MemoPage> serverPages(DevServerFixture &server)
{
    QSqlQuery q(server.server().store().database());
    q.prepare(QStringLiteral("SELECT pages FROM sync_state WHERE account = ?"));
    q.addBindValue(kEmail);
    QList<MemoPage> pages;
    if (!q.exec() || !q.next())
        return pages;
    for (const QJsonValue &v : QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array())
        pages.append(MemoPage::fromJson(v.toObject()));
    return pages;
}

// Flattens pages into comparable strings. Page order counts, and a missing emoji equals an empty
// one.
QStringList shapeOf(const QList<MemoPage> &pages)
{
    QStringList out;
    for (const MemoPage &p : pages)
        out << p.id + QLatin1Char('|') + p.title + QLatin1Char('|') + p.emoji.value_or(QString()) + QLatin1Char('|')
                   + p.text;
    return out;
}

// Picks and carries out one random action at a time, and records it. All its choices come from one
// seeded generator, so adding, dropping or reordering a draw changes what every seed leads to.
class Soak
{
public:
    Soak(DevServerFixture &server, const SoakOptions &options)
        : _server(server)
        , _options(options)
        , _rng(options.seed)
    {
    }

    void step(Device &d)
    {
        // The bounds add up, so each share is the gap to the one before: 28 in 100 add a line, 18
        // change one, 14 remove one, 8 rename, 5 add a page, 4 remove one, 11 pull and 12 toggle
        // the focus. A roll of 70 adds a page.
        const int roll = int(_rng.bounded(100));
        if (roll < 28)
            addLine(d);
        else if (roll < 46)
            changeLine(d);
        else if (roll < 60)
            removeLine(d);
        else if (roll < 68)
            rename(d);
        else if (roll < 73)
            addPage(d);
        else if (roll < 77)
            removePage(d);
        else if (roll < 88)
            d.sync().pullLatestFromCloud();
        else
            d.memo().setMemoFieldFocus(!d.memo().memoFieldFocused());
        // With faults off nothing is drawn here, so the same seed then gives a different run of
        // actions.
        if (_options.faults && int(_rng.bounded(100)) < _options.faultPercent)
            armFault();
    }

    Ledger ledger;
    SoakReport report;

private:
    // Needs at least one page, which removePage() sees to by leaving the last one alone.
    int pickPage(Device &d) { return int(_rng.bounded(quint32(d.memo().pages().size()))); }

    // The user's path: show the page, then type.
    void typeOn(Device &d, int index, const QStringList &lines)
    {
        // updateMemo() takes no page, so the page to edit has to be the current one first.
        if (d.memo().currentPageIndex() != index)
            d.memo().switchPage(index);
        d.memo().updateMemo(lines.join(QLatin1Char('\n')));
        ++report.edits;
    }

    void addLine(Device &d)
    {
        const int index = pickPage(d);
        // A reference into the controller's list: everything needed from it is read before
        // typeOn() changes the pages.
        const MemoPage &page = d.memo().pages()[index];
        QStringList lines = linesOf(page.text);
        const QString token = d.token();
        ledger.createdLines.insert(token);
        ledger.pageOfLine.insert(token, page.id);
        // One more position than there are lines, so that the token can also go at the end: two
        // lines give positions 0 to 2.
        lines.insert(int(_rng.bounded(quint32(lines.size() + 1))), token);
        typeOn(d, index, lines);
    }

    void changeLine(Device &d)
    {
        const int index = pickPage(d);
        const MemoPage &page = d.memo().pages()[index];
        QStringList lines = linesOf(page.text);
        // With nothing to change, a line is added instead, on a page picked anew.
        if (lines.isEmpty())
            return addLine(d);
        const int at = int(_rng.bounded(quint32(lines.size())));
        // The old line goes into both sets: the first excuses its absence at the end, the second
        // makes its return an error.
        ledger.replacedLines.insert(lines[at]);
        ledger.removedLines.insert(lines[at]);
        const QString token = d.token();
        ledger.createdLines.insert(token);
        ledger.pageOfLine.insert(token, page.id);
        lines[at] = token;
        typeOn(d, index, lines);
    }

    void removeLine(Device &d)
    {
        const int index = pickPage(d);
        QStringList lines = linesOf(d.memo().pages()[index].text);
        if (lines.isEmpty())
            return;
        const int at = int(_rng.bounded(quint32(lines.size())));
        ledger.replacedLines.insert(lines[at]);
        ledger.removedLines.insert(lines[at]);
        lines.removeAt(at);
        typeOn(d, index, lines);
    }

    void rename(Device &d)
    {
        // A copy, because the id and the old title are still needed while the page is being
        // renamed.
        const MemoPage page = d.memo().pages()[pickPage(d)];
        const QString title = QStringLiteral("t") + d.token();
        // Whatever this device had seen as the page's name is replaced knowingly.
        QSet<QString> &replaced = ledger.titlesReplaced[page.id];
        // The device's own earlier titles count too, even when no longer shown. If A sets tA1,
        // receives tB1 and then sets tA5, both tB1 and tA1 are replaced.
        replaced.insert(page.title);
        for (const QString &own : std::as_const(d.renamesMade[page.id]))
            replaced.insert(own);
        d.renamesMade[page.id].append(title);
        ledger.titlesSet[page.id].insert(title);
        static const QStringList icons{QStringLiteral("📚"), QStringLiteral("✈️"), QStringLiteral("🏠")};
        d.provider->workspaces().updateWorkspaceMeta(page.id, icons[int(_rng.bounded(quint32(icons.size())))], title);
        ++report.edits;
    }

    void addPage(Device &d)
    {
        const QString title = QStringLiteral("t") + d.token();
        // The id is known only once the page exists, so the ledger is filled in afterwards.
        const QString id = d.provider->workspaces().addWorkspace(title);
        ledger.createdPages.insert(id);
        ledger.titlesSet[id].insert(title);
        d.renamesMade[id].append(title);
        ++report.edits;
        // This line goes to any page of the device, not necessarily the new one.
        addLine(d);
    }

    void removePage(Device &d)
    {
        if (d.memo().pages().size() <= 1)
            return;
        const int index = pickPage(d);
        // Copied before the removal, which takes the page it comes from.
        const QString id = d.memo().pages()[index].id;
        ledger.removedPages.insert(id);
        // Its lines go with it; an edit elsewhere may still bring the page back.
        for (const QString &line : linesOf(d.memo().pages()[index].text))
            ledger.replacedLines.insert(line);
        // Both ways the app removes a page: the workspace rail and the page tab.
        if (_rng.bounded(2) == 0)
            d.provider->workspaces().removeWorkspace(id);
        else
            d.memo().removePage(index);
        ++report.edits;
    }

    void armFault()
    {
        const QString path = _rng.bounded(2) == 0 ? QStringLiteral("/api/sync/push") : QStringLiteral("/api/sync/pull");
        // Six equally likely draws give five outcomes: 2 and 3 share one, which is therefore twice
        // as likely. Its last number runs from 20 to 319.
        switch (_rng.bounded(6)) {
        case 0:
            _server.injectFault(path, 1 + int(_rng.bounded(2)), 401);
            break;
        case 1:
            _server.injectFault(path, 1 + int(_rng.bounded(2)), _rng.bounded(2) == 0 ? 500 : 503);
            break;
        case 2:
        case 3:
            _server.injectFault(path, 1, 0, 20 + int(_rng.bounded(300)));
            break;
        case 4:
            // The network stack resends once by itself: three drops reach the client.
            _server.injectFault(path, 3, 0, 0, true);
            break;
        default:
            // The push is stored and its answer lost: the device cannot tell
            // whether the server holds what it sent.
            _server.injectLostAnswer(path, 3);
            break;
        }
        // Counts faults armed, whether or not a request ever met them.
        ++report.faultsArmed;
    }

    DevServerFixture &_server;
    const SoakOptions &_options;
    QRandomGenerator _rng;
};

// Compares the server's final pages with the ledger and adds what does not fit to the report. It
// judges only the server's copy; whether the devices match it is settled before.
void check(const Ledger &ledger, const QList<MemoPage> &pages, SoakReport &report)
{
    // Holds pointers into `pages`, which must stay unchanged while they are in use.
    QHash<QString, const MemoPage *> byId;
    for (const MemoPage &p : pages)
        byId.insert(p.id, &p);
    for (const QString &id : ledger.createdPages) {
        // A page that any device removed may be there or not; only one nobody removed must have
        // survived.
        if (!ledger.removedPages.contains(id) && !byId.contains(id)) {
            ++report.lostPages;
            report.problems << QStringLiteral("lost page ") + id;
        }
    }
    // Counts each line over all pages together, so a line that turns up on another page than its
    // own is not lost.
    QHash<QString, int> seen;
    QSet<QString> onRemovedPages;
    for (const MemoPage &p : pages) {
        for (const QString &line : linesOf(p.text)) {
            ++seen[line];
            if (ledger.removedPages.contains(p.id))
                onRemovedPages.insert(line);
        }
    }
    for (const QString &line : ledger.createdLines) {
        if (ledger.replacedLines.contains(line))
            continue;
        const QString page = ledger.pageOfLine.value(line);
        if (!byId.contains(page))
            continue; // its page was removed (or is already counted as lost)
        if (!seen.contains(line)) {
            ++report.lostLines;
            report.problems << QStringLiteral("lost line ") + line + QStringLiteral(" of page ") + page;
        }
    }
    // A doubled line adds one however many copies there are. Empty lines are no tokens and are
    // left out.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it.value() > 1 && !it.key().isEmpty())
            ++report.doubledLines;
        // A page removed on one desktop and kept by an edit on the other
        // comes back whole, its removed lines with it: not counted.
        if (ledger.removedLines.contains(it.key()) && !onRemovedPages.contains(it.key()) && !it.key().isEmpty()) {
            ++report.broughtBackLines;
            report.problems << QStringLiteral("brought back line ") + it.key();
        }
    }
    for (const MemoPage &p : pages) {
        const QSet<QString> set = ledger.titlesSet.value(p.id);
        // A page removed on one desktop and kept by an edit on the other comes
        // back as the server last held it, whatever name that was.
        if (set.isEmpty() || ledger.removedPages.contains(p.id))
            continue;
        const QSet<QString> replaced = ledger.titlesReplaced.value(p.id);
        // The title must be one that was set and that no rename replaced knowingly. When A and B
        // rename without seeing each other's title, either may win; when B had seen A's, only B's
        // passes.
        if (!set.contains(p.title) || replaced.contains(p.title)) {
            ++report.lostRenames;
            report.problems << QStringLiteral("page ") + p.id + QStringLiteral(" shows the replaced title ") + p.title
                                   + QStringLiteral(" (set: ") + QStringList(set.cbegin(), set.cend()).join(QLatin1Char(' '))
                                   + QStringLiteral("; replaced: ")
                                   + QStringList(replaced.cbegin(), replaced.cend()).join(QLatin1Char(' '))
                                   + QLatin1Char(')');
        }
    }
}

} // namespace

QString SoakReport::summary() const
{
    return QStringLiteral("rounds=%1 edits=%2 faults=%3 converged=%4 lostPages=%5 lostLines=%6 lostRenames=%7 doubledLines=%8 "
                          "broughtBackLines=%9")
        .arg(rounds)
        .arg(edits)
        .arg(faultsArmed)
        .arg(converged ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(lostPages)
        .arg(lostLines)
        .arg(lostRenames)
        .arg(doubledLines)
        .arg(broughtBackLines);
}

SoakReport runTwoDeviceSoak(DevServerFixture &server, const QString &storeDir, const SoakOptions &options)
{
    // Declared before the devices, so that it is destroyed after the providers that were given it.
    NoProtection protection;
    Soak soak(server, options);
    Device a{QStringLiteral("A"), makeDevice(server, QDir(storeDir).filePath(QStringLiteral("soak-a.json")), protection, options)};
    Device b{QStringLiteral("B"), makeDevice(server, QDir(storeDir).filePath(QStringLiteral("soak-b.json")), protection, options)};
    // No step creates this page, so it is entered by hand; otherwise its loss would go unnoticed.
    soak.ledger.createdPages.insert(QStringLiteral("1"));
    a.sync().cloudSync().startPeriodicSync();
    b.sync().cloudSync().startPeriodicSync();

    // Only B is shifted: with a skew of 5000 its clock runs five seconds ahead of A's.
    b.clockOffsetMs = options.clockSkewMs;
    // One process holds both desktops: the clock is the one of the desktop
    // that acts, from its step until the other one acts.
    const auto actAs = [](const Device &d) {
        // Copied out of the device, so the clock source holds a plain number. The time is read at
        // each call and keeps moving.
        const qint64 offset = d.clockOffsetMs;
        Clock::setSource([offset] { return QDateTime::currentDateTime().addMSecs(offset); });
    };
    // A generator of its own for turns and pauses, so that these draws do not use up those of the
    // actions.
    QRandomGenerator pace(options.seed ^ 0x5eed);
    for (int round = 0; round < options.rounds; ++round) {
        Device &d = pace.bounded(2) == 0 ? a : b;
        actAs(d);
        soak.step(d);
        ++soak.report.rounds;
        // The upper bound is included: a maximum of 50 gives 0 to 50. At 0 only the events already
        // waiting are handled.
        const int pause = int(pace.bounded(quint32(options.maxPauseMs + 1)));
        if (pause > 0)
            QTest::qWait(pause);
        else
            QCoreApplication::processEvents();
    }

    // The quiet period: no more faults, nobody typing; pull until both
    // devices and the server agree.
    server.clearFaults();
    // Steps toggle the focus, so either device may come out of the rounds with it still set.
    for (Device *d : {&a, &b})
        d->memo().setMemoFieldFocus(false);
    SoakReport &report = soak.report;
    // Ends at the first agreement. Several rounds may be needed, since what B brings to the server
    // after A has pulled reaches A only in the next one.
    for (int quiet = 0; quiet < options.quietRounds && !report.converged; ++quiet) {
        for (Device *d : {&a, &b}) {
            actAs(*d);
            // A device still busy after the wait is caught by the check below.
            (void)QTest::qWaitFor([d] { return d->sync().isIdle(); }, options.requestTimeoutMs * 2);
            // Waits for the pull to end, so the devices take turns and each works under its own
            // clock.
            QCoro::waitFor(d->sync()._pullFromCloud());
        }
        // Read once per round, so that both devices are held against the same state. Being equal
        // to it also makes them equal to each other.
        const QStringList server0 = shapeOf(serverPages(server));
        // Matching pages alone are not enough: a device that is busy or has unsent pages could
        // still change them.
        report.converged = a.sync().isIdle() && b.sync().isIdle() && a.sync().dirtyPageIds().isEmpty()
                           && b.sync().dirtyPageIds().isEmpty() && shapeOf(a.memo().pages()) == server0
                           && shapeOf(b.memo().pages()) == server0;
    }
    // Puts the three states one below the other, so that a failed run shows who differs.
    if (!report.converged) {
        report.problems << QStringLiteral("A:      ") + shapeOf(a.memo().pages()).join(QStringLiteral(" / "));
        report.problems << QStringLiteral("B:      ") + shapeOf(b.memo().pages()).join(QStringLiteral(" / "));
        report.problems << QStringLiteral("server: ") + shapeOf(serverPages(server)).join(QStringLiteral(" / "));
    }
    // The clock source is global and would otherwise shift the time for whatever runs next.
    Clock::setSource({});
    // Runs without agreement too, so the report then also tells what the server is missing.
    check(soak.ledger, serverPages(server), report);
    a.sync().dispose();
    b.sync().dispose();
    return report;
}
