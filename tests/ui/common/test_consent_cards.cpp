// The cards through which the user answers what voice mode, the bubble and
// remote coding jobs ask leave for: each shows on its own surface, shows
// exactly what will run, and its buttons answer the gate; the running remote
// job shows its prompt; the allowed remote folders are listed in Settings.

#include "ai_replies.h"
#include "backend_fixture.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include "providers/proactive/proactive_controller.h"
#include "providers/remote/remote_controller.h"
#include "screens/home_screen.h"
#include "services/agent/approval_gate.h"
#include "services/ai/zarvo_api_client.h"
#include "services/remote/remote_dispatch_service.h"
#include "services/remote/remote_job_consent.h"
#include "theme/app_theme.h"
#include "widgets/common/approval_card.h"
#include "widgets/common/approval_card_stack.h"
#include "widgets/common/consent_overlay.h"
#include "widgets/proactive/bubble_chat.h"
#include "widgets/proactive/proactive_bubble_overlay.h"
#include "widgets/settings/settings_panel.h"
#include "widgets/settings/settings_tiles.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// An email request for the given surface. The body of 300 letters is long enough to tell the full
// text from an excerpt. Without a run id the card has no run to allow, so its run-wide button
// stays hidden.
ApprovalRequest request(const QString &surface, const QString &runId = {})
{
    ApprovalRequest r;
    r.tool = QStringLiteral("send_email");
    r.title = QStringLiteral("Send this email?");
    r.details = {QStringLiteral("To: kim@example.com"), QStringLiteral("Subject: Plan"),
                 QStringLiteral("Body: ") + QString(300, QLatin1Char('x'))};
    r.surface = surface;
    r.runId = runId;
    return r;
}

// Starts an ask and keeps its answer.
struct Asking
{
    // Empty while the request waits, then true or false. It is shared with the coroutine, which
    // can therefore still write its answer after the Asking has gone out of scope.
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
    Asking(ApprovalGate &gate, ApprovalRequest r)
    {
        // The lambda captures nothing and takes everything as parameters: those are kept in the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement. The gate is passed by reference and has to outlive the wait. The returned
        // task is dropped, and the coroutine runs on by itself.
        [](ApprovalGate &g, ApprovalRequest req, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            const bool allowed = co_await g.ask(std::move(req));
            *out = allowed;
        }(gate, std::move(r), answer);
    }
};


// What overlaps on a laid-out card: a line drawn over the box of what will
// run, a label or button over another, a button narrower than its label, or
// the card cut by its surface. Empty when nothing does.
QString overlapOn(const ApprovalCard *card)
{
    // Only direct children are taken, so their geometries share the card's coordinates and can be
    // compared as they are. Hidden ones are left out, since their old geometry means nothing.
    QList<QWidget *> parts;
    for (QWidget *w : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && (qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w) || w == static_cast<QWidget *>(card->detailsBox())))
            parts << w;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Each pair is looked at once. Rectangles that merely touch do not intersect, so widgets
        // laid out edge to edge pass.
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (parts[i]->geometry().intersects(parts[j]->geometry()))
                return parts[i]->objectName() + QStringLiteral(" over ") + parts[j]->objectName();
        if (!card->rect().contains(parts[i]->geometry()))
            return parts[i]->objectName() + QStringLiteral(" outside the card");
        // A button laid out narrower than its size hint cuts its label: one that asks for 90
        // pixels and gets 70 is reported.
        if (auto *b = qobject_cast<QPushButton *>(parts[i]); b && b->width() < b->sizeHint().width())
            return b->objectName() + QStringLiteral(" squeezed");
    }
    // Climbs from the card to the widget directly below the window, the corner overlay or the
    // bubble chat. The card must therefore sit inside such a surface and not directly on the
    // window.
    QWidget *surface = card->parentWidget();
    while (surface && !surface->parentWidget()->isWindow())
        surface = surface->parentWidget();
    // The card may be nested several widgets deep, so its rectangle is mapped into the surface's
    // coordinates before the two are compared.
    const QRect onSurface(card->mapTo(surface, QPoint(0, 0)), card->size());
    if (surface && !surface->rect().contains(onSurface))
        return QStringLiteral("the card is cut");
    return {};
}

} // namespace

class TestConsentCards : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _b;
    // Declared after the fixture and so destroyed before it, in the same order as in cleanup():
    // the widgets in the window hold on to the fixture's provider.
    std::unique_ptr<QWidget> _window;

    // Usable only between init() and cleanup(). Each test gets the gate of its own fixture, so no
    // request carries over to the next.
    ApprovalGate &gate() { return _b->p().approvals(); }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    // Runs before each test and data row, and is called by hand in screenshots(). The window is
    // made but not shown, so that a test can fill it first.
    void init()
    {
        _b = std::make_unique<BackendFixture>(QStringList{QString()});
        QVERIFY2(_b->server.isRunning(), qPrintable(_b->server.errorString()));
        // The client is a single instance that outlives the fixtures, so it has to be pointed at
        // each new server.
        ZarvoApiClient::instance().setBaseUrl(_b->server.baseUrl());
        _window = std::make_unique<QWidget>();
        _window->resize(1000, 700);
    }

    void cleanup()
    {
        // The window goes first, because its children were built on the provider that the fixture
        // owns.
        _window.reset();
        _b.reset();
    }

    // Voice and remote requests show in the window's corner, a bubble one
    // does not; Allow once answers the waiting step and the card goes.
    void overlayShowsVoiceAndRemoteRequests()
    {
        // The window owns the overlay and deletes it in cleanup(), so the tests hold a plain
        // pointer.
        auto *overlay = new ConsentOverlay(_b->p(), _window.get());
        overlay->place(_window->rect());
        _window->show();
        QVERIFY(overlay->isHidden());

        Asking voice(gate(), request(QStringLiteral("voice")));
        Asking bubble(gate(), request(QStringLiteral("bubble")));
        // Two requests are waiting and one card shows: the bubble's request belongs to another
        // surface. The card is there as soon as the ask is made, so nothing is polled.
        QCOMPARE(overlay->cards()->count(), 1);
        QVERIFY(overlay->isVisible());
        ApprovalCard *card = overlay->cards()->cards().first();
        // The whole body, not an excerpt.
        QCOMPARE(card->detailsText(), request("voice").details.join('\n'));
        // The request has no run id, so there is no run that an allowance could cover.
        QVERIFY(card->allowForRunButton()->isHidden());
        QVERIFY(overlay->geometry().right() <= _window->width() && overlay->width() <= ConsentOverlay::kMaxWidth);

        QTest::mouseClick(card->allowOnceButton(), Qt::LeftButton);
        // The click answers the gate, and the waiting coroutine writes the value when it resumes,
        // so the answer is polled.
        QTRY_COMPARE(*voice.answer, std::optional<bool>(true));
        QTRY_COMPARE(overlay->cards()->count(), 0);
        QVERIFY(overlay->isHidden());
        // Still without a value, so the click answered one request and not all that were waiting.
        QVERIFY(!bubble.answer->has_value());
        // Ends the request that is left, so no coroutine still waits on the gate when the fixture
        // is destroyed. The other tests finish in the same way.
        gate().denyAll();
        QTRY_COMPARE(*bubble.answer, std::optional<bool>(false));
    }

    void denyAndAllowForRun()
    {
        // Built without a window and never shown, which is why this test asks for isHidden() and
        // not for isVisible(). It lists requests of the named surfaces only.
        ApprovalCardStack list(gate(), {QStringLiteral("remote")});
        // The corner's width: the mail fits, so Allow needs no scrolling.
        list.resize(ConsentOverlay::kMaxWidth, 700);
        Asking first(gate(), request(QStringLiteral("remote"), QStringLiteral("run-1")));
        Asking second(gate(), request(QStringLiteral("remote")));
        QCOMPARE(list.count(), 2);
        ApprovalCard *withRun = list.cards().at(0);
        QVERIFY(!withRun->allowForRunButton()->isHidden());
        // Denies the second card while the first stays open, so the click has to reach its own
        // request and not the oldest one.
        QTest::mouseClick(list.cards().at(1)->denyButton(), Qt::LeftButton);
        QTRY_COMPARE(*second.answer, std::optional<bool>(false));
        QTest::mouseClick(withRun->allowForRunButton(), Qt::LeftButton);
        // To the step that is waiting, allowing for the run is the same plain yes as allowing
        // once.
        QTRY_COMPARE(*first.answer, std::optional<bool>(true));
        QTRY_COMPARE(list.count(), 0);
    }

    // Long content on a narrow surface: the box of what will run keeps its
    // lines to itself, and no answer loses its label, in the corner and in
    // the bubble, with one answer row or two.
    void nothingOverlapsOnACard_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("runId");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<bool>("dark");
        // Adds to the body text that passes for other text, and with it the
        // card's line that says so.
        QTest::addColumn<bool>("deceptive");
        // Two widths, two languages and three kinds of card make twelve rows, and the two bubble
        // rows below bring them to fourteen.
        for (const int width : {1000, 600}) {
            for (const bool korean : {false, true}) {
                const char *language = korean ? "ko" : "en";
                // The theme is tied to the language here and reversed in the next row, so both
                // themes are covered without doubling the number of rows.
                QTest::addRow("corner %d %s", width, language) << "voice" << QString() << width << korean << korean
                                                               << false;
                QTest::addRow("corner with run %d %s", width, language) << "remote" << "run-1" << width << korean
                                                                       << !korean << false;
                QTest::addRow("deceptive %d %s", width, language) << "remote" << "run-1" << width << korean
                                                                 << (width == 600) << true;
            }
        }
        QTest::newRow("bubble en") << "bubble" << QString() << 1000 << false << true << false;
        QTest::newRow("bubble ko") << "bubble" << QString() << 1000 << true << false << false;
    }
    void nothingOverlapsOnACard()
    {
        QFETCH(QString, surface);
        QFETCH(QString, runId);
        QFETCH(int, windowWidth);
        QFETCH(bool, korean);
        QFETCH(bool, dark);
        QFETCH(bool, deceptive);
        _b->p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        // The provider offers a toggle and no setter in use here, so the theme is changed only
        // when it differs from the one the row wants.
        if (_b->p().isDarkMode() != dark)
            _b->p().toggleDarkMode();
        _window->resize(windowWidth, 900);
        // Gives the bare window the theme's own background, since no home screen lies behind the
        // cards in this test.
        QPalette palette = _window->palette();
        palette.setColor(QPalette::Window, AppTheme::current(dark).scaffold);
        _window->setPalette(palette);
        _window->setAutoFillBackground(true);
        ApprovalCardStack *stack = nullptr;
        // Both branches end with the stack that the surface really uses, so the checks below are
        // the same for the bubble and the corner.
        if (surface == QLatin1String("bubble")) {
            auto turns = std::make_shared<QList<BubbleTurn>>(QList<BubbleTurn>{BubbleTurn{false, QStringLiteral("hi")}});
            auto *chat = new BubbleChat(_b->p(), ProactiveMessage{QStringLiteral("m"), QStringLiteral("hi"), QStringLiteral("ctx")},
                                        turns, _window.get());
            stack = chat->consentCards();
        } else {
            auto *overlay = new ConsentOverlay(_b->p(), _window.get());
            overlay->place(_window->rect());
            stack = overlay->cards();
        }
        // Shown before the request is made, so the card has to be laid out while its surface is
        // already on screen.
        _window->show();
        ApprovalRequest r = request(surface, runId);
        QStringList body;
        // Thirty lines that wrap make the content longer than a narrow card can show at once,
        // which is also why the size label must appear.
        for (int i = 1; i <= 30; ++i)
            body << QStringLiteral("line %1 of the mail, long enough to wrap on a narrow card").arg(i);
        // Ends in U+202E, the right-to-left override, which is invisible by itself. The rows that
        // are not deceptive still expect no deceptive mark, so this character alone must not raise
        // it.
        r.details = {QStringLiteral("To: kim@example.com"), QStringLiteral("Body: ") + body.join('\n') + QChar(0x202E)};
        // Puts a link between the recipient and the body with a Cyrillic letter in the host, an
        // "e" followed by a combining accent, and a "Z" under 80 accents. The pile of accents also
        // tests whether drawing stays within its own line.
        if (deceptive)
            r.details.insert(1, QStringLiteral("Link: https://g") + QChar(0x0456) + QStringLiteral("thub.com/cafe")
                                    + QChar(0x0301) + QStringLiteral(" Z") + QString(80, QChar(0x0301)));
        Asking ask(gate(), r);
        QTRY_COMPARE(stack->count(), 1);
        ApprovalCard *card = stack->cards().first();
        QTRY_VERIFY(card->isVisible() && card->sizeLabel()->isVisible());
        // Polled until the layout has settled. The comparison is with an empty string, so a
        // failure prints which parts collide.
        QTRY_COMPARE(overlapOn(card), QString());
        QCOMPARE(card->deceptiveLabel()->isVisible(), deceptive);
        // Two conditions at once: a run has to be there, and the text must not be deceptive.
        // "corner with run" shows the button; "deceptive" has the same run id and does not, and
        // "corner" has no run at all.
        QCOMPARE(card->allowForRunButton()->isVisible(), !runId.isEmpty() && !deceptive);
        // Pictures of the surfaces when a folder for them is named.
        if (const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR"); !dir.isEmpty()) {
            // The tag "corner with run 600 ko" is saved as
            // "consent-card-corner-with-run-600-ko-light.png".
            QString name = QString::fromUtf8(QTest::currentDataTag());
            name.replace(QLatin1Char(' '), QLatin1Char('-'));
            QVERIFY(_window->grab().save(QStringLiteral("%1/consent-card-%2-%3.png").arg(dir, name,
                                                                                   _b->p().isDarkMode() ? "dark" : "light")));
        }
        gate().denyAll();
        QTRY_COMPARE(*ask.answer, std::optional<bool>(false));
    }

    // Each of the tricks that passed unmarked: the card says text is set
    // apart and offers no run-wide allowance; a plain card, Korean and
    // Latin in one word included, does neither.
    void deceptiveTextIsMarked_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("deceptive");
        const QString title = QStringLiteral("Send this email?");
        // The "Z" carries 80 combining acute accents, far more than any spelling needs, and is
        // followed by ordinary lines.
        QTest::newRow("80 accents on one letter")
            << title << QStringLiteral("Body: Z") + QString(80, QChar(0x0301)) + QStringLiteral("\nthanks\nKim") << true;
        // U+0456 looks like a Latin "i", so the host reads as "github.com" while being another
        // name.
        QTest::newRow("cyrillic letter in a host")
            << title << QStringLiteral("Body: see https://g") + QChar(0x0456) + QStringLiteral("thub.com/kim") << true;
        // "cafe" followed by a combining accent looks like the same word written with the single
        // letter U+00E9, which is the NFC form, but its characters differ.
        QTest::newRow("not in nfc") << title << QStringLiteral("Subject: cafe") + QChar(0x0301) << true;
        // The detail is plain here, so the mark can only come from looking at the title as well.
        QTest::newRow("in the title") << QStringLiteral("Send this email to g") + QChar(0x0456) + QStringLiteral("thub?")
                                      << "Subject: Plan" << true;
        QTest::newRow("plain") << title << "Body: Zarvo에서 보낸 메일, café 예약 확인" << false;
    }
    void deceptiveTextIsMarked()
    {
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, deceptive);
        ApprovalCardStack list(gate(), {QStringLiteral("remote")});
        list.resize(ConsentOverlay::kMaxWidth, 700);
        // A run id is given in every row, so the only thing that can take the run-wide button away
        // is the deceptive text.
        ApprovalRequest r = request(QStringLiteral("remote"), QStringLiteral("run-1"));
        r.title = title;
        r.details = {QStringLiteral("To: kim@example.com"), detail};
        Asking ask(gate(), r);
        QCOMPARE(list.count(), 1);
        ApprovalCard *card = list.cards().first();
        QCOMPARE(card->deceptiveLabel()->isHidden(), !deceptive);
        QCOMPARE(card->allowForRunButton()->isHidden(), deceptive);
        // Holds in all rows: lookalike letters and accents raise the deceptive label only, and not
        // the one for hidden characters.
        QVERIFY(card->hiddenLabel()->isHidden());
        // What passes for other text is never drawn as it came.
        const QString drawn = card->findChild<QLabel *>(QStringLiteral("approvalTitle"))->text() + QLatin1Char('\n')
            + card->detailsText();
        // In a plain row title and detail are both drawn unchanged. In a deceptive one at least
        // one of the two must differ from what was sent; the harmless one may stay as it is.
        QCOMPARE(drawn.contains(title) && drawn.contains(detail), !deceptive);
        gate().denyAll();
        QTRY_COMPARE(*ask.answer, std::optional<bool>(false));
    }

    // A card whose request timed out goes by itself.
    void unansweredCardGoes()
    {
        // Short enough for the gate to give up while QTRY is polling. Nobody clicks, and the step
        // gets the same false that a denial gives.
        gate().setTimeoutMs(30);
        ApprovalCardStack list(gate(), {QStringLiteral("voice")});
        Asking ask(gate(), request(QStringLiteral("voice")));
        QCOMPARE(list.count(), 1);
        QTRY_COMPARE(*ask.answer, std::optional<bool>(false));
        QTRY_COMPARE(list.count(), 0);
    }

    // The bubble's card shows inside the mini chat, also one raised before
    // the chat was opened, and the chat grows to hold it.
    void bubbleChatHoldsItsCards()
    {
        // Asked before the chat exists, so the chat has to pick up requests that are already
        // waiting when it is built and cannot rely on being told of new ones alone.
        Asking early(gate(), request(QStringLiteral("bubble")));
        auto turns = std::make_shared<QList<BubbleTurn>>(QList<BubbleTurn>{BubbleTurn{false, QStringLiteral("hi")}});
        auto *chat = new BubbleChat(_b->p(), ProactiveMessage{QStringLiteral("m"), QStringLiteral("hi"), QStringLiteral("ctx")},
                                    turns, _window.get());
        _window->show();
        chat->show();
        QCOMPARE(chat->consentCards()->count(), 1);
        // Measured while the card is up and compared after it has gone: the chat must shrink again
        // once the request is answered.
        const int withCard = chat->height();
        QTest::mouseClick(chat->consentCards()->cards().first()->denyButton(), Qt::LeftButton);
        QTRY_COMPARE(*early.answer, std::optional<bool>(false));
        QTRY_COMPARE(chat->consentCards()->count(), 0);
        QVERIFY(chat->height() < withCard);
    }

    // While a remote job runs, the corner shows its prompt and folder.
    void runningRemoteJobShowsItsPrompt()
    {
        auto *overlay = new ConsentOverlay(_b->p(), _window.get());
        overlay->place(_window->rect());
        _window->show();
        RemoteDispatchService &dispatch = _b->p().remote().remoteDispatch();
        // The hook is a callable that may be empty. It must be filled in before it is called
        // below, or no running job would reach the overlay.
        QVERIFY(dispatch.onJobRunning);
        const RemoteJobAsk job{QStringLiteral("j1"), QStringLiteral("add a README"), QStringLiteral("claude_code"),
                               QStringLiteral("/home/kim/src/app")};
        // Calls the hook directly, so no coding job is started. True says that the job runs, and
        // false with the same job says that it ended, which hides the overlay again.
        dispatch.onJobRunning(job, true);
        QTRY_VERIFY(overlay->isVisible());
        QVERIFY(overlay->jobNoticeText().contains(QStringLiteral("add a README")));
        QVERIFY(overlay->jobNoticeText().contains(QStringLiteral("/home/kim/src/app")));
        dispatch.onJobRunning(job, false);
        QTRY_VERIFY(overlay->isHidden());
    }

    // Settings lists the allowed folders, none at first; a tap takes one off.
    void settingsListsAllowedFolders()
    {
        // A real folder that exists for the length of the test, so allowing it does not depend on
        // the machine's own folders.
        QTemporaryDir dir;
        SettingsPanel panel(_b->p());
        panel.refresh();
        QVERIFY(panel.remoteFolderRows().isEmpty());
        QCOMPARE(panel.prefRow(QStringLiteral("remoteFolders"))->value(), QStringLiteral("None · the first job asks"));
        RemoteJobConsent *consent = _b->p().remote().remoteJobConsent();
        consent->allowFolder(dir.path());
        // The folder is allowed behind the panel's back, so the rows are read only after
        // refresh().
        panel.refresh();
        QCOMPARE(panel.remoteFolderRows().size(), 1);
        // The label is compared with the path as the consent store keeps it and not with
        // dir.path(), so the test does not care in what form it is stored.
        const QString folder = consent->allowedFolders().first();
        QCOMPARE(panel.remoteFolderRows().first()->label(), folder);
        panel.remoteFolderRows().first()->tap();
        // The tap changes the stored list at once; the row itself is looked for again only after
        // the next refresh.
        QVERIFY(consent->allowedFolders().isEmpty());
        panel.refresh();
        QVERIFY(panel.remoteFolderRows().isEmpty());
    }

    // Pictures of the cards in the home screen: set ZARVO_SHOT_DIR to write them.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (folder.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        // Two themes, two languages and two widths make eight rounds, and each writes two
        // pictures.
        for (const bool dark : {false, true}) {
            for (const bool ko : {false, true}) {
                for (const int width : {600, 1440}) {
                    // Qt Test calls these two once for the whole function, so each round calls
                    // them itself to start with a new window and a gate that has no requests.
                    cleanup();
                    init();
                    if (_b->p().isDarkMode() != dark)
                        _b->p().toggleDarkMode();
                    _b->p().setLocale(ko ? AppLocale::ko : AppLocale::en);
                    _window->resize(width, 860);
                    auto *home = new HomeScreen(_b->p(), _window.get());
                    home->setGeometry(_window->rect());
                    _window->show();
                    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));

                    ApprovalRequest mail;
                    mail.tool = QStringLiteral("send_email");
                    mail.surface = QStringLiteral("voice");
                    // The request's texts come from the test and not from the app's translations,
                    // so each language is written out here.
                    mail.title = ko ? QStringLiteral("이 메일을 보낼까요?") : QStringLiteral("Send this email?");
                    mail.details = ko ? QStringList{QStringLiteral("받는 사람: kim@example.com"), QStringLiteral("제목: 3분기 계획"),
                                                    QStringLiteral("본문: 안녕하세요, 회의 자료를 첨부합니다. 목요일까지 의견 부탁드려요.")}
                                      : QStringList{QStringLiteral("To: kim@example.com"), QStringLiteral("Subject: Q3 plan"),
                                                    QStringLiteral("Body: Hi, the meeting notes are attached. Comments by Thursday, please.")};
                    // Left waiting while the next request is made, so the first picture shows the
                    // voice card and the remote card together.
                    Asking voice(gate(), mail);
                    ApprovalRequest remote;
                    remote.tool = QStringLiteral("remote_coding_job");
                    remote.surface = QStringLiteral("remote");
                    remote.title = ko ? QStringLiteral("원격 코딩 작업을 이 폴더에서 실행할까요?") : QStringLiteral("Run a remote coding job in this folder?");
                    remote.details = ko ? QStringList{QStringLiteral("프로그램: Claude Code (claude --print)"), QStringLiteral("폴더: /home/kim/src/app"),
                                                      QStringLiteral("요청: 테스트를 고치고 README를 갱신해 줘"),
                                                      QStringLiteral("허용하면 이 폴더가 설정의 허용 폴더 목록에 추가됩니다.")}
                                        : QStringList{QStringLiteral("Program: Claude Code (claude --print)"), QStringLiteral("Folder: /home/kim/src/app"),
                                                      QStringLiteral("Prompt: fix the failing tests and update the README"),
                                                      QStringLiteral("Allowing adds this folder to the allowed folders in Settings.")};
                    Asking job(gate(), remote);
                    // Width 600, dark and Korean give "consent-600-dark-ko", to which the two
                    // pictures add their own endings.
                    const QString tag = QStringLiteral("consent-%1-%2-%3").arg(width).arg(dark ? "dark" : "light", ko ? "ko" : "en");
                    QCoreApplication::processEvents();
                    QVERIFY(_window->grab().save(QDir(folder).filePath(tag + "-voice-remote.png")));
                    // Clears both cards, so the second picture holds the job notice and the
                    // bubble's card without them.
                    gate().denyAll();

                    // Reported as running and not ended in this round, so the notice stays up for
                    // the second picture.
                    _b->p().remote().remoteDispatch().onJobRunning(
                        RemoteJobAsk{QStringLiteral("j"), ko ? QStringLiteral("테스트를 고치고 README를 갱신해 줘") : QStringLiteral("fix the failing tests and update the README"),
                                     QStringLiteral("claude_code"), QStringLiteral("/home/kim/src/app")},
                        true);
                    auto *bubbleOverlay = home->findChild<ProactiveBubbleOverlay *>();
                    // The message comes in first and the bubble's tab is tapped after it, so the
                    // chat has something to open with when the delete request is raised.
                    _b->p().proactive()._notifyIncoming(ko ? QStringLiteral("내일 마감인 할일이 있어요. 정리할까요?") : QStringLiteral("A task is due tomorrow. Tidy up?"),
                                                        QStringLiteral("ctx"));
                    bubbleOverlay->tapTab();
                    ApprovalRequest del;
                    del.tool = QStringLiteral("delete_task");
                    del.surface = QStringLiteral("bubble");
                    del.title = ko ? QStringLiteral("할 일을 삭제할까요?") : QStringLiteral("Delete this task?");
                    del.details = {ko ? QStringLiteral("할 일: 보고서 초안 쓰기") : QStringLiteral("Task: Write the report draft")};
                    Asking bubble(gate(), del);
                    QCoreApplication::processEvents();
                    QVERIFY(_window->grab().save(QDir(folder).filePath(tag + "-bubble-notice.png")));
                    // Answers the bubble's request before the next round calls cleanup() and takes
                    // the gate away.
                    gate().denyAll();
                }
            }
        }
    }
};

QTEST_MAIN(TestConsentCards)
#include "test_consent_cards.moc"
