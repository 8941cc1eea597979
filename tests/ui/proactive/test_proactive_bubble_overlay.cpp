/*
 * Drives a ProactiveBubbleOverlay through its tab, bubble and card forms in a real window and
 * checks where it sits, which presses it takes and what its conversations hold. Before each test
 * init() builds a new backend fixture, a window filled by one button, and the overlay on top of
 * that button, so childAt() tells which of them a press would reach. Messages enter through the
 * proactive controller. Tests that need an answer push a scripted reply first, then start the
 * card's _send() coroutine and either wait for it or act while it is pending. The geometry and
 * velocity helpers are also called directly, with plain numbers.
 */
#include "ai_replies.h"
#include "backend_fixture.h"
#include "paint_count.h"
#include "task_outcome.h"
#include "test_helpers.h"

#include "utils/url_launcher.h"
#include "providers/chat/chat_controller.h"
#include "providers/home/home_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/proactive/proactive_controller.h"
#include "services/agent/approval_gate.h"
#include "services/ai/zarvo_api_client.h"
#include "theme/app_theme.h"
#include "utils/url_utils.h"
#include "widgets/common/approval_card.h"
#include "widgets/common/approval_card_stack.h"
#include "widgets/proactive/bubble_chat.h"
#include "widgets/proactive/bubble_geometry.h"
#include "widgets/proactive/bubble_parts.h"
#include "widgets/proactive/proactive_bubble_overlay.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Scripted replies are pushed and recorded requests are looked up under this one key. It has to
// equal the one the card's _send() asks under, or the pushed reply would not be the one the card
// gets.
const QString kFreeform = QStringLiteral("gemini-service.freeform");


// Replaces the opening of pages during a test: both launch methods note the address in one list
// and report success without opening anything. Since neither can fail, an empty list means that no
// launch was asked for, not that one went wrong.
class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList opened;
    // The body has no suspension point and QCoro starts a task at once, so the address is already
    // in the list when the call returns.
    QCoro::Task<LaunchOutcome> launchExternal(QUrl url) override
    {
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
    QCoro::Task<LaunchOutcome> launchDefault(QUrl url) override
    {
        opened << url.toString();
        co_return LaunchOutcome::answer(true);
    }
};
}

class TestProactiveBubbleOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> _b;
    // Declared after the fixture, so it is destroyed before it: the overlay inside is built on the
    // fixture's app object and must not outlive it.
    std::unique_ptr<QWidget> _window;
    // This pointer and the overlay's are owned by the window through Qt's parent link. They dangle
    // once cleanup() has reset the window, until init() sets them again.
    QPushButton *_beneath = nullptr;
    ProactiveBubbleOverlay *_overlay = nullptr;

    // Looked up through the fixture on every call, because init() replaces the fixture and a kept
    // reference would point into the old one.
    ProactiveController &pro() { return _b->p().proactive(); }
    // Puts a message in as if it had just arrived. The context is not the shown text: it turns up
    // in the prompt's "situation" block and in the chat's prefill.
    void notice(const QString &text, const QString &context = QString()) { pro()._notifyIncoming(text, context); }
    // No layout manages the two children, so both are stretched by hand. The overlay then starts
    // at the window's origin, and a point given to the window's childAt() can be read directly
    // against the tab's geometry.
    void resize(int w, int h)
    {
        _window->resize(w, h);
        _beneath->setGeometry(0, 0, w, h);
        _overlay->setGeometry(0, 0, w, h);
    }

private Q_SLOTS:
    void initTestCase() { startLogCapture(); }

    // QTest runs this before every test function and every data row. A failed check here keeps
    // that test's body from running.
    void init()
    {
        _b = std::make_unique<BackendFixture>(QStringList{QString()});
        QVERIFY2(_b->server.isRunning(), qPrintable(_b->server.errorString()));
        // The API client is one shared instance that outlives the fixture, so it has to be pointed
        // at the new server each time.
        ZarvoApiClient::instance().setBaseUrl(_b->server.baseUrl());
        _window = std::make_unique<QWidget>();
        _beneath = new QPushButton(QStringLiteral("home"), _window.get());
        // A child made later is stacked above its earlier siblings, so building the overlay after
        // the button puts it on top.
        _overlay = new ProactiveBubbleOverlay(_b->p(), _window.get());
        resize(1000, 700);
        _window->show();
        // Paint events come only to an exposed window, and the paint counting test relies on them.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // The window goes first, because the overlay in it refers to the fixture. Both resets leave
    // null behind, so screenshots() can call this by hand and QTest can still call it afterwards.
    void cleanup()
    {
        _window.reset();
        _b.reset();
    }

    // The bubble asks on its own card before it opens a page; Escape there
    // denies, nothing opens, and the turn says what really happened rather
    // than the model's "Opened it."
    void theBubbleAfterADeny()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        // The test keeps its own share of the recorder so that it can read the list after the turn
        // has ended.
        setUrlLauncher(launcher);
        notice("A new invoice came in", "Gmail | invoice");
        // Turns are looked up by the message's id, so the id is taken while the message is known
        // to be first in the list.
        const QString id = pro().proactiveMessages().first().id;
        _overlay->tapTab();
        BubbleChat *card = _overlay->chat();
        QVERIFY(card);
        _b->ai().script().push(kFreeform, modelReply(R"({"action":"open_url","args":{"url":"evil.example/pay"},"say":"Opened it."})"));
        card->input()->setText(QStringLiteral("open the invoice"));
        // Started but not waited for: the coroutine can't finish until the consent card is
        // answered, and the answer comes from the lines below.
        QCoro::Task<> sending = card->_send();
        // Runs the event loop until the scripted reply has come back and its action has put up a
        // card.
        QTRY_COMPARE(card->consentCards()->count(), 1);
        ApprovalCard *ask = card->consentCards()->cards().first();
        QVERIFY(ask->isVisible());
        // The reply named the address without a scheme. The card shows the completed one, so the
        // user decides about the full address.
        QCOMPARE(ask->detailsText(), QStringLiteral("https://evil.example/pay"));
        // The key press below goes to whatever holds the focus. This check makes sure that is the
        // deny button and not the reply field, where Escape would close the whole card.
        QCOMPARE(_window->focusWidget(), ask->denyButton());
        QTest::keyClick(_window->focusWidget(), Qt::Key_Escape);
        QCoro::waitFor(std::move(sending));
        const QList<BubbleTurn> turns = _overlay->turnsOf(id);
        QCOMPARE(turns.last().text, QStringLiteral("The user declined; nothing was done."));
        QVERIFY(!turns.last().isUser);
        // Looks through the whole conversation, since the model's claim could also have been added
        // as a turn before the one about the decline.
        for (const BubbleTurn &t : turns)
            QVERIFY(!t.text.contains(QStringLiteral("Opened it")));
        QVERIFY(launcher->opened.isEmpty());
        // Polled because the answered card may leave the stack a little after the send has
        // finished.
        QTRY_COMPARE(card->consentCards()->count(), 0);
        // The launcher is set for the whole process, not per fixture, so the recorder is taken out
        // before the next test.
        setUrlLauncher(nullptr);
    }

    // Even with no message the overlay covers the window, so it has to let mouse events through.
    // The point (20, 230) lies where the tab would be, and the press still reaches the button.
    void nothingPendingDrawsNothing()
    {
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::none);
        QVERIFY(_overlay->tab()->isHidden());
        QVERIFY(_overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(_window->childAt(QPoint(20, 230)), _beneath);
    }

    // The first notice's tab repaints its own place and nothing else of the
    // home beneath the overlay: a view far from it gets no paint event.
    void theFirstTabRepaintsOnlyItsPlace()
    {
        // A sibling of the overlay, stacked below it and above the button. It covers x 400 to 599
        // and y 300 to 399, so it shares no pixel with the tab at the left edge.
        auto *far = new QWidget(_window.get());
        far->setGeometry(400, 300, 200, 100);
        far->stackUnder(_overlay);
        far->show();
        PaintCount count;
        count.watch(far);
        count.watch(_overlay->tab());
        // Its first paint has to be over before the counts are cleared, or it would be taken for
        // one that the notice caused.
        QTRY_VERIFY(count.of(far) > 0);
        QCoreApplication::processEvents();
        count.painted.clear();
        notice("first");
        QTRY_VERIFY(count.of(_overlay->tab()) > 0);
        // Delivers repaints that are still queued, so that an unwanted one for the far view is
        // counted before the comparison with zero.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        QCOMPARE(count.of(far), 0);
        // The tab still takes the presses on it, and only those.
        QCOMPARE(_window->childAt(QPoint(20, 230)), _overlay->tab());
        QCOMPARE(_window->childAt(QPoint(100, 230)), _beneath);
        QCOMPARE(_window->childAt(QPoint(450, 320)), far);
    }

    void badgeAndPassThrough()
    {
        notice("first");
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        QVERIFY(_overlay->tab()->isVisible());
        QCOMPARE(_overlay->tab()->count(), 1);
        notice("second");
        QCOMPARE(_overlay->tab()->count(), 2);
        // The tab covers x 0 to 53 and y 200 to 267, so of the two points tried below, x 20 is on
        // it and x 100 is beside it.
        QCOMPARE(_overlay->tab()->geometry(), QRect(0, 200, 54, 68));
        // Presses beside the tab reach the home screen; on it, the tab takes them.
        QCOMPARE(_window->childAt(QPoint(20, 230)), _overlay->tab());
        QCOMPARE(_window->childAt(QPoint(100, 230)), _beneath);
        // The oldest message shows.
        _overlay->panStartTab();
        QCOMPARE(_overlay->bubble()->text(), QStringLiteral("first"));
        QCOMPARE(_overlay->bubble()->count(), 2);
    }

    // The open card shows every message the badge counts: the oldest with
    // its conversation, the newer ones below it, in the order they came.
    void cardShowsWhatTheBadgeCounts()
    {
        notice("first");
        notice("second");
        notice("third");
        QCOMPARE(_overlay->tab()->count(), 3);
        _overlay->tapTab();
        BubbleChat *card = _overlay->chat();
        QVERIFY(card);
        // Collects the texts in reading order: the conversation's turns first, then the waiting
        // messages. It asks the overlay for its card on each call because the card is replaced
        // later in the test. isVisibleTo() counts a label that isn't hidden within the card,
        // whether or not the card itself is on screen yet.
        const auto shown = [this] {
            BubbleChat *card = _overlay->chat();
            QStringList texts;
            for (const char *name : {"assistantTurn", "waitingTurn"})
                for (QLabel *label : card->findChildren<QLabel *>(QLatin1String(name)))
                    if (label->isVisibleTo(card))
                        texts << label->text();
            return texts;
        };
        QCOMPARE(shown(), (QStringList{"first", "second", "third"}));
        // One more arrives while the card is open: the badge and the card agree.
        notice("fourth");
        QCOMPARE(shown().size(), int(pro().proactiveMessages().size()));
        // The open card stays with "first", so the newcomer joins the end of the waiting ones.
        QCOMPARE(card->waitingTexts(), (QStringList{"second", "third", "fourth"}));
        // Three waiting lines make the card taller, and it must still lie within the overlay's
        // 1000 by 700.
        QVERIFY(_overlay->rect().contains(card->geometry()));
        // The oldest leaves for the main chat; the next card shows the rest.
        card->onContinueInChat();
        QCOMPARE(_overlay->tab()->count(), 3);
        _overlay->tapTab();
        // The old pointer is only compared here, not followed, because its card may already be
        // gone.
        QVERIFY(_overlay->chat() && _overlay->chat() != card);
        QCOMPARE(shown(), (QStringList{"second", "third", "fourth"}));
    }

    // At 700 high the tab keeps its usual 200. At 250 it moves up to 130 and, being 68 high, ends
    // at 198. At 150 it sits at 60 and ends at 128, still inside the window.
    void dockYClamp_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        QTest::newRow("250 high") << 250 << 130;
        QTest::newRow("150 high") << 150 << 60;
        QTest::newRow("700 high") << 700 << 200;
    }

    // The height is set before the message arrives, so the tab's first placement has to be limited
    // already. dockY() must report the limited value too, not the usual 200.
    void dockYClamp()
    {
        QFETCH(int, height);
        QFETCH(int, top);
        resize(600, height);
        notice("n");
        QCOMPARE(_overlay->tab()->y(), top);
        QCOMPARE(_overlay->dockY(), qreal(top));
    }

    // A drag of 800 with no speed at release puts the middle well past 500, so it docks right. The
    // tab, 54 wide, then ends flush with the edge, while the card opened from it is 380 wide at x
    // 612 and leaves a gap of 8.
    void cardFromRightTab()
    {
        notice("n");
        _overlay->_onFreeDrag(QPointF(800, 0));
        _overlay->_onFreeDragEnd(QPointF(0, 0));
        QVERIFY(!_overlay->dockLeft());
        // The side is known at release, but the tab's place is compared only after the glide has
        // ended.
        QTRY_VERIFY(!_overlay->isSettling());
        QCOMPARE(_overlay->tab()->x(), 1000 - 54);
        _overlay->tapTab();
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::card);
        QCOMPARE(_overlay->chat()->x(), 612);
    }

    // Without a fast sideways fling the middle picks the side: x 349 gives 499 and docks left, x
    // 350 gives 500 and docks right. A speed of 351 or more decides alone, whatever half the
    // bubble is in.
    void settle_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QPointF>("velocity");
        QTest::addColumn<bool>("left");
        QTest::addColumn<qreal>("y");
        // The bubble is 300 wide: x 350 puts its middle at 500 of 1000.
        QTest::newRow("slow at the middle docks right") << QPointF(350, 300) << QPointF(100, 0) << false << qreal(300);
        QTest::newRow("slow left of the middle") << QPointF(349, 300) << QPointF(0, 0) << true << qreal(300);
        QTest::newRow("fast fling left from the right half") << QPointF(700, 300) << QPointF(-351, 0) << true << qreal(300);
        QTest::newRow("fast fling right") << QPointF(10, 300) << QPointF(400, 0) << false << qreal(300);
        // The expected heights fit a carry of 0.08 of the vertical speed: 560 + 240 = 800, which
        // is cut to 700 - 90 = 610.
        QTest::newRow("downward fling stops at height - 90") << QPointF(100, 560) << QPointF(0, 3000) << true << qreal(610);
        // The carry gives 20 - 240 = -220, which is raised to the upper bound of 8.
        QTest::newRow("upward fling stops at 8") << QPointF(100, 20) << QPointF(0, -3000) << true << qreal(8);
        // Within the bounds the carry stays as it is: 300 + 500 * 0.08 = 340.
        QTest::newRow("vertical carry") << QPointF(100, 300) << QPointF(0, 500) << true << qreal(340);
    }

    // The third argument chooses the width used for the middle. At x 310 a card has its middle at
    // 310 + 190 = 500 and docks right, while a bubble there would have it at 460 and dock left.
    void settle()
    {
        QFETCH(QPointF, pos);
        QFETCH(QPointF, velocity);
        QFETCH(bool, left);
        QFETCH(qreal, y);
        const BubbleGeometry::Settle s = BubbleGeometry::settle(pos, velocity, false, QSizeF(1000, 700));
        QCOMPARE(s.left, left);
        QCOMPARE(s.y, y);
        // On the right the target is 1000 less the bubble's width of 300.
        QCOMPARE(s.target, QPointF(left ? 0 : 700, y));
        // The card is 380 wide.
        QCOMPARE(BubbleGeometry::settle(QPointF(310, 0), {}, true, QSizeF(1000, 700)).left, false);
    }

    void releaseGlidesToTheEdge()
    {
        notice("n");
        // Pulling the tab out starts the bubble at the tab's own place, so the drag below counts
        // from (0, 200).
        _overlay->panStartTab();
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::bubble);
        QCOMPARE(_overlay->bubble()->pos(), QPoint(0, 200));
        _overlay->_onFreeDrag(QPointF(600, 100));
        QCOMPARE(_overlay->bubblePos(), QPointF(600, 300));
        // The middle is at 600 + 150 = 750, so it docks right. The downward speed carries it from
        // 300 by 2000 * 0.08 = 160 to 460.
        _overlay->_onFreeDragEnd(QPointF(0, 2000));
        // Docked at once, gliding in 520 ms.
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        QVERIFY(!_overlay->dockLeft());
        QCOMPARE(_overlay->dockY(), qreal(460));
        QTRY_VERIFY(!_overlay->isSettling());
        // The bubble's target and the tab's place differ in x because each lies flush with the
        // right edge by its own width: 1000 - 300 and 1000 - 54.
        QCOMPARE(_overlay->bubblePos(), QPointF(700, 460));
        QCOMPARE(_overlay->tab()->geometry(), QRect(946, 460, 54, 68));
    }

    // A drag may push the bubble 40 past the left edge but not above the top. On the right and at
    // the bottom 40 stays in view: 1000 - 40 = 960 and 700 - 40 = 660.
    void dragStepBounds()
    {
        const QSizeF screen(1000, 700);
        QCOMPARE(BubbleGeometry::dragStep({0, 0}, {-100, -100}, screen), QPointF(-40, 0));
        QCOMPARE(BubbleGeometry::dragStep({900, 600}, {200, 200}, screen), QPointF(960, 660));
    }

    // Samples are a time in milliseconds and a position; the result is in pixels per second. At
    // 160 the sample from 100 is 60 ms old and no longer counts. Had it counted, 30 px in 60 ms
    // would give 500.
    void velocityFromTheLast50Ms()
    {
        VelocityTracker t;
        QCOMPARE(t.velocity(), QPointF());
        t.add(0, {0, 0});
        t.add(100, {1000, 0}); // a slow start, outside the window later
        t.add(140, {1010, 0});
        t.add(150, {1020, 0});
        t.add(160, {1030, 0});
        // 140..160: 20 px in 20 ms.
        QCOMPARE(t.velocity(), QPointF(1000, 0));
        // Two samples at the same time leave no time span to divide by, so the velocity is zero,
        // as it is with no samples.
        t.reset();
        t.add(5, {0, 0});
        t.add(5, {10, 0});
        QCOMPARE(t.velocity(), QPointF());
    }

    // Goes through real mouse events, where the other tests call the gesture handlers directly, so
    // it also covers how a tap is told from a drag.
    void pointerGestures()
    {
        notice("n");
        QWidget *tab = _overlay->tab();
        // A press and release in place is a tap: the card opens.
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(20, 30));
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::card);
        // Closing the card doesn't dismiss its message, so the tab comes back and can be pressed
        // again.
        _overlay->chat()->onClose();
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        // A press that moves pulls the bubble out; the release docks it.
        QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(20, 30));
        QTest::mouseMove(tab, QPoint(60, 30));
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::bubble);
        // The release is delivered to the bubble although the press went to the tab, so the drag
        // has to end from there as well.
        QTest::mouseRelease(_overlay->bubble(), Qt::LeftButton, {}, QPoint(20, 30));
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
    }

    void closingWhileWaitingDropsTheReply()
    {
        notice("Rent is due", "Gmail | rent");
        const QString id = pro().proactiveMessages().first().id;
        _overlay->tapTab();
        BubbleChat *card = _overlay->chat();
        QVERIFY(card);
        QCOMPARE(card->findChildren<QToolButton *>().first()->toolTip(), QStringLiteral("Continue in chat"));
        QCOMPARE(card->input()->placeholderText(), QStringLiteral("Reply here…"));
        _b->ai().script().push(kFreeform, modelReply(R"({"action":"add_task","args":{"title":"Pay rent"},"say":"Added."})"));
        card->input()->setText(QStringLiteral("  add it  "));
        // Left pending on purpose. The checks that follow run before any event loop does, so the
        // sending state and the ring must be set before the coroutine first suspends.
        QCoro::Task<> sending = card->_send();
        QVERIFY(card->isSending());
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("bubbleChatRing")));
        // A second send while the ring shows adds nothing.
        card->input()->setText(QStringLiteral("again"));
        QCoro::waitFor(card->_send());
        // The two turns are the notice itself and "add it"; "again" was not taken.
        QCOMPARE(_overlay->turnsOf(id).size(), 2);
        // Closed with the request still under way. The coroutine goes on after that and is waited
        // for next, so the script's action has run before the memo is read.
        card->onClose();
        QCoro::waitFor(std::move(sending));
        // The action still ran; only the reply is gone.
        QCOMPARE(_b->p().memo().memoText(), QStringLiteral("Pay rent"));
        const QList<BubbleTurn> turns = _overlay->turnsOf(id);
        QCOMPARE(turns.size(), 2);
        QCOMPARE(turns.at(0).text, QStringLiteral("Rent is due"));
        QVERIFY(!turns.at(0).isUser);
        QCOMPARE(turns.at(1).text, QStringLiteral("add it"));
        QVERIFY(turns.at(1).isUser);
        _overlay->tapTab();
        // Reopening may give a new card or the same one, but it must not still show as sending.
        QVERIFY(_overlay->chat() != card || !_overlay->chat()->isSending());
        // The overlay keeps the turns by message id, so the reopened card shows the user's line
        // again, once.
        QCOMPARE(_overlay->chat()->findChildren<QWidget *>(QStringLiteral("userTurn")).size(), 1);
        // The mail lines went to the proxy inside the quoted block.
        const QString prompt = promptOf(_b->ai().requestsFor(kFreeform).first());
        QCOMPARE(dataBlockText(prompt, QStringLiteral("situation")), QStringLiteral("Gmail | rent"));
    }

    void replyShowsAndContinueInChat()
    {
        _b->p().setLocale(AppLocale::ko);
        notice("first", "ctx one");
        notice("second", "ctx two");
        const QString id = pro().proactiveMessages().first().id;
        _overlay->tapTab();
        BubbleChat *card = _overlay->chat();
        QCOMPARE(card->input()->placeholderText(), QStringLiteral("여기서 바로 답하기…"));
        // A reply that is plain text rather than an action object is shown as it is, with the
        // spaces around it trimmed.
        _b->ai().script().push(kFreeform, modelReply("  Sure.  "));
        card->input()->setText(QStringLiteral("hi"));
        QCoro::waitFor(card->_send());
        QCOMPARE(_overlay->turnsOf(id).last().text, QStringLiteral("Sure."));
        QVERIFY(!card->isSending());
        // The two are "first" and the reply; "second" is shown as a waiting message and isn't
        // counted here.
        QCOMPARE(card->findChildren<QWidget *>(QStringLiteral("assistantTurn")).size(), 2);
        card->onContinueInChat();
        // What moves into the main chat is the notice's own text, not the last reply. Its context
        // goes into the input as a prefill, followed by a blank line for the user to write after.
        QCOMPARE(_b->p().chat().currentChatTab()->messages.last()->text, QStringLiteral("first"));
        QCOMPARE(_b->p().chat().chatPrefill(), std::optional<QString>(QStringLiteral("ctx one\n\n")));
        // Once the message has left for the chat, its turns are dropped here and "second" becomes
        // the oldest.
        QVERIFY(_overlay->turnsOf(id).isEmpty());
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        QCOMPARE(_overlay->tab()->count(), 1);
        _overlay->panStartTab();
        QCOMPARE(_overlay->bubble()->text(), QStringLiteral("second"));
    }

    // Escape closes the card from its field, as its close mark does; the
    // reply typed there is back when the card opens again. Its icon
    // buttons are named for screen readers.
    void escapeClosesTheCardAndKeepsTheDraft()
    {
        notice("n");
        _window->activateWindow();
        // Without an active window QApplication::focusWidget() stays null, and the focus check
        // below would time out.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        _overlay->tapTab();
        BubbleChat *card = _overlay->chat();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card->input()));
        for (QToolButton *button : card->findChildren<QToolButton *>())
            QVERIFY2(!QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty(),
                     qPrintable(button->objectName()));
        // Typed as real keys into the field and not sent, so the text exists only as a draft when
        // Escape closes the card.
        QTest::keyClicks(card->input(), QStringLiteral("later"));
        QTest::keyClick(card->input(), Qt::Key_Escape);
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        _overlay->tapTab();
        QTRY_VERIFY(_overlay->chat() && _overlay->chat()->isVisible());
        QCOMPARE(_overlay->chat()->input()->text(), QStringLiteral("later"));
    }

    // Unlike the bubble, which turns into the tab at release, a dragged card stays open and
    // glides. It ends flush with the right edge at 620, and the new side is kept for the tab after
    // closing.
    void cardDragGlidesAndStaysOpen()
    {
        notice("n");
        _overlay->tapTab();
        BubbleChat *card = _overlay->chat();
        card->onDragStart();
        card->onDragUpdate(QPointF(500, 0));
        card->onDragEnd(QPointF(0, 0));
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::card);
        QTRY_VERIFY(!_overlay->isSettling());
        QCOMPARE(_overlay->chat()->x(), 1000 - 380);
        card->onClose();
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        QVERIFY(!_overlay->dockLeft());
    }

    // First gives the overlay a conversation and drags it away from its starting place, so that
    // each check at the end could fail if anything were carried over.
    void settingsPanelBringsAFreshOverlay()
    {
        notice("n", "ctx");
        _overlay->tapTab();
        _b->ai().script().push(kFreeform, modelReply("Sure."));
        _overlay->chat()->input()->setText(QStringLiteral("hi"));
        QCoro::waitFor(_overlay->chat()->_send());
        _overlay->_onFreeDrag(QPointF(400, 100));
        _overlay->_onFreeDragEnd(QPointF(0, 0));
        // The home screen hides the overlay while the settings panel shows.
        _b->p().home().setShowSettings(true);
        _overlay->hide();
        _b->p().home().setShowSettings(false);
        _overlay->show();
        QCOMPARE(_overlay->form(), ProactiveBubbleOverlay::Form::tab);
        QVERIFY(_overlay->dockLeft());
        QCOMPARE(_overlay->dockY(), qreal(200));
        // The message itself is still pending, as first() relies on; only the conversation about
        // it is gone.
        QVERIFY(_overlay->turnsOf(pro().proactiveMessages().first().id).isEmpty());
    }

    // Pictures for a look at the three forms: set ZARVO_SHOT_DIR to write them.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        for (const bool dark : {false, true}) {
            for (const bool ko : {false, true}) {
                for (const int width : {600, 1440}) {
                    // All the pictures come from a single test function, so the reset that QTest
                    // does between tests is done by hand for each of the eight combinations.
                    cleanup();
                    init();
                    if (_b->p().isDarkMode() != dark)
                        _b->p().toggleDarkMode();
                    _b->p().setLocale(ko ? AppLocale::ko : AppLocale::en);
                    const ThemeData theme = AppTheme::current(dark);
                    QPalette palette = _window->palette();
                    palette.setColor(QPalette::Window, theme.scaffold);
                    _window->setPalette(palette);
                    _window->setAutoFillBackground(true);
                    // Hides the button so that the pictures show the theme's plain background.
                    _beneath->hide();
                    resize(width, 760);
                    notice(ko ? QStringLiteral("내일 일정이 3개나 있어요. 미리 준비물 챙겨둘까요? 회의 자료와 발표 슬라이드를 먼저 확인해 보세요.")
                              : QStringLiteral("You have 3 events tomorrow. Shall I help you prepare? The deck and the notes are still open."),
                           QStringLiteral("ctx"));
                    notice(QStringLiteral("second"));
                    const QString tag = QStringLiteral("%1/bubble_%2_%3_%4").arg(dir, dark ? "dark" : "light", ko ? "ko" : "en").arg(width);
                    QVERIFY(_window->grab().save(tag + "_tab.png"));
                    _overlay->panStartTab();
                    _overlay->_onFreeDrag(QPointF(120, 60));
                    QVERIFY(_window->grab().save(tag + "_bubble.png"));
                    // A fast fling to the left, so the card opens from the left edge in every
                    // picture.
                    _overlay->_onFreeDragEnd(QPointF(-400, 0));
                    QTRY_VERIFY(!_overlay->isSettling());
                    _overlay->tapTab();
                    BubbleChat *card = _overlay->chat();
                    _b->ai().script().push(kFreeform, modelReply(ko ? QStringLiteral("좋아요, 회의 자료 준비를 할일로 추가할게요.") : QStringLiteral("Sure, I'll add preparing the deck as a task.")));
                    card->input()->setText(ko ? QStringLiteral("준비 할일 추가해줘") : QStringLiteral("Add a prep task"));
                    QCoro::waitFor(card->_send());
                    card->input()->setText(ko ? QStringLiteral("그리고 메일도") : QStringLiteral("and the mail too"));
                    // No reply is scripted for this second send. It is kept pending while the
                    // picture is taken, so the card shows its waiting state.
                    QCoro::Task<> pending = card->_send();
                    QVERIFY(_window->grab().save(tag + "_card.png"));
                    card->onClose();
                    // Lets the coroutine end while its window and fixture still exist, because the
                    // next round's cleanup() destroys both.
                    QCoro::waitFor(std::move(pending));
                }
            }
        }
    }
};

QTEST_MAIN(TestProactiveBubbleOverlay)
#include "test_proactive_bubble_overlay.moc"
