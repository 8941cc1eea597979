#include "workspace_fixture.h"

#include "utils/url_launcher.h"
#include "providers/chat/chat_controller.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"
#include "utils/clock.h"
#include "utils/url_utils.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_item_model.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_tab_strip.h"
#include "widgets/common/tap_box.h"
#include "widgets/memo/memo_pad.h"

#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <qcoro/qcorotimer.h>

namespace {
class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList opened;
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

// A request whose road waits until the test opens the gate: the chat is
// busy (loading, agent working) for as long as the test wants.
struct HeldRequest
{
    QTimer gate;
    explicit HeldRequest(ZarvoProvider &p)
    {
        gate.setSingleShot(true);
        gate.start(3'600'000);
        ChatHooks &hooks = p.chat().hooks();
        hooks.isCursorSlashCommand = [](const QString &) { return true; };
        QTimer *g = &gate;
        hooks.handleCursorSlashCommand = [g](QString, ChatTabPtr) -> QCoro::Task<> { co_await *g; };
        p.chat().sendChatMessage(QStringLiteral("/code do it"));
    }
    void release() { gate.start(0); }
};

void post(ZarvoProvider &p, const QString &text, bool user = false, bool opensToolCall = false)
{
    ChatMessage m;
    m.text = text;
    m.isUser = user;
    m.ts = Clock::now();
    m.opensToolCall = opensToolCall;
    p.chat().appendMessage(p.chat().currentChatTab(), m);
    p.notifyListeners();
}

// A point over a link of the row, in viewport coordinates; null when none.
QPoint linkPoint(ChatMessageList &list, int row)
{
    const QRect r = list.visualRect(list.model()->index(row, 0));
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 3)
            if (list.hitAt({x, y}).what == ChatMessageList::Hit::What::link)
                return {x, y};
    return {};
}

// The point (viewport coordinates) at a text position of one of a row's texts.
QPoint textPoint(ChatMessageList &list, int row, int pos, int part = ChatMessageList::kMainText)
{
    ChatMessageList::TextPart text = list.textPart(row, part);
    if (!text.doc) // a text that cannot be picked (an answer being typed): where it is drawn
        text = {list.rowLayout(row).doc.get(), list.rowLayout(row).docAt};
    const QTextBlock block = text.doc->findBlock(pos);
    const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
    const QRectF br = text.doc->documentLayout()->blockBoundingRect(block);
    const QPointF at(line.cursorToX(pos - block.position()), br.top() + line.y() + line.height() / 2);
    return (QPointF(list.visualRect(list.model()->index(row, 0)).topLeft()) + text.at + at).toPoint();
}

// A long model answer (headings, lists, code, tables) of about `bytes`,
// ending with a link to `lastUrl`.
QString longAnswer(int bytes, const QString &lastUrl)
{
    QString s;
    for (int i = 0; s.size() < bytes; ++i)
        s += QStringLiteral("## Step %1\n\nThe **agent** read `config.yaml`; see [the docs](https://example.com/d%1).\n\n"
                            "- first item\n  - nested\n1. ordered\n\n```cpp\nint main() {\n    return run();\n}\n```\n\n"
                            "| name | value |\n|---|--:|\n| a | %1 |\n| b | 22 |\n\n> A quoted remark.\n\n")
                 .arg(i);
    return s + QStringLiteral("Last: [the end](%1)").arg(lastUrl);
}

// A point in the viewport over the text at `pos` of row `row`'s answer,
// scrolling the list so that it is in view.
QPoint pointInView(ChatMessageList &list, int row, int pos)
{
    QPoint at = textPoint(list, row, pos);
    if (at.y() < 20 || at.y() > list.viewport()->height() - 20) {
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + at.y() - list.viewport()->height() / 2);
        at = textPoint(list, row, pos);
    }
    return at;
}

// Where the words `text` (and `offset` characters on) are drawn while a
// row's answer shows its end on its own, in viewport coordinates.
QPoint tailPoint(ChatMessageList &list, int row, const QString &text, int offset = 0)
{
    const ChatRowLayout &l = list.rowLayout(row);
    const int pos = l.tail->find(text).selectionStart() + offset;
    const QTextBlock block = l.tail->findBlock(pos);
    const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
    const QRectF br = l.tail->documentLayout()->blockBoundingRect(block);
    return (QPointF(list.visualRect(list.model()->index(row, 0)).topLeft())
            + QPointF(l.docAt.x() + line.cursorToX(pos - block.position()),
                      l.tailAt + br.top() + line.y() + line.height() / 2))
        .toPoint();
}

QMenu *openMenu(ChatMessageList &list, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &event);
    return list.findChild<QMenu *>(QStringLiteral("chatCopyMenu"));
}

QStringList entries(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}
} // namespace

class TestAiChatBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { NotificationService::instance().setNotifier(std::make_shared<RecordingNotifier>()); }
    void cleanup() { Clock::setSource({}); setUrlLauncher(nullptr); }

    void dockedAreaIsEmptyUntilTheFirstMessageThenGrows()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 800);
        bar.show();
        bar.setExpanded(true);
        QVERIFY(bar.tabStrip()->isVisible());
        QCOMPARE(bar.messageAreaHeight(), 0);
        post(f.p(), QStringLiteral("hello"));
        QCOMPARE(bar.areaAnimation()->duration(), 280);
        QCOMPARE(bar.areaAnimation()->endValue().toInt(), 180);
        QTRY_COMPARE(bar.messageAreaHeight(), 180);
    }

    void theSelectedTabIsScrolledIntoView_data()
    {
        QTest::addColumn<int>("selectAfterAdding");
        // -1: the last added tab stays selected (the add button's road).
        QTest::newRow("added tab past the right edge") << -1;
        QTest::newRow("back to the first tab") << 0;
        QTest::newRow("a middle tab") << 4;
    }

    void theSelectedTabIsScrolledIntoView()
    {
        QFETCH(int, selectAfterAdding);
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(260, 600);
        bar.show();
        bar.setExpanded(true);
        for (int i = 0; i < 9; ++i)
            f.p().chat().addChatTab();
        if (selectAfterAdding >= 0)
            f.p().chat().switchChatTab(selectAfterAdding);
        ChatTabStrip *strip = bar.tabStrip();
        auto *scroll = strip->findChild<QScrollArea *>();
        QVERIFY(scroll);
        const int selected = f.p().chat().currentChatTabIndex();
        const auto inView = [&] {
            TapBox *tab = strip->tabAt(selected);
            if (!tab)
                return false;
            const QRect r(tab->mapTo(scroll->viewport(), QPoint(0, 0)), tab->size());
            return scroll->viewport()->rect().contains(r);
        };
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(inView());
    }

    void handleClampsTheHeight()
    {
        WorkspaceFixture f;
        post(f.p(), QStringLiteral("hello"));
        AiChatBar bar(f.p(), false);
        bar.show();
        bar.setExpanded(true);
        bar.dragHandle(-30);
        QCOMPARE(bar.panelHeight(), 210.0);
        QCOMPARE(bar.messageAreaHeight(), 210);
        bar.dragHandle(-1000);
        QCOMPARE(bar.panelHeight(), 500.0);
        bar.dragHandle(5000);
        QCOMPARE(bar.panelHeight(), 80.0);
        QCOMPARE(bar.messageAreaHeight(), 80);
    }

    void aCollapsedPanelReopensWhileTheAgentWorks()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.show();
        QVERIFY(!bar.expanded());
        HeldRequest request(f.p());
        QTRY_VERIFY(bar.expanded());
        QCOMPARE(bar.panelHeight(), 240.0);
        QVERIFY(bar.busyLine()->isVisible());
        QCOMPARE(bar.busyText(), QStringLiteral("Thinking..."));

        bar.expandToggle()->tap();
        QVERIFY(!bar.expanded());
        f.p().notifyListeners();
        QTRY_VERIFY(bar.expanded());

        request.release();
        QTRY_VERIFY(!f.p().chat().isAgentWorking());
        QVERIFY(!bar.busyLine()->isVisible());
        bar.expandToggle()->tap();
        f.p().notifyListeners();
        QCoreApplication::processEvents();
        QVERIFY(!bar.expanded());
    }

    void scrollingUpShowsTheNewMessagesPill()
    {
        WorkspaceFixture f;
        for (int i = 0; i < 60; ++i)
            post(f.p(), QStringLiteral("message %1").arg(i));
        AiChatBar bar(f.p(), false);
        bar.resize(600, 800);
        bar.show();
        bar.setExpanded(true);
        QScrollBar *sb = bar.messageList()->verticalScrollBar();
        QTRY_VERIFY(sb->maximum() > 200);
        bar._scrollToBottom(1);
        QTRY_COMPARE(sb->value(), sb->maximum());
        QVERIFY(!bar.showNewPill());

        sb->setValue(sb->maximum() - 40);
        QVERIFY(!bar.showNewPill());
        sb->setValue(sb->maximum() - 41);
        QVERIFY(bar.showNewPill());
        QVERIFY(bar.newMessagesPill()->isVisible());

        // New messages do not move the list while the user reads above.
        const int at = sb->value();
        const int started = bar.scrollAnimationsStarted();
        post(f.p(), QStringLiteral("newer"));
        QCoreApplication::processEvents();
        QCOMPARE(sb->value(), at);
        QCOMPARE(bar.scrollAnimationsStarted(), started);

        bar.newMessagesPill()->tap();
        QVERIFY(!bar.newMessagesPill()->isVisible());
        QTRY_COMPARE(sb->value(), sb->maximum());
        QVERIFY(bar.atBottom());
    }

    // The pill has its own place under the list and covers no message; the
    // user's own message takes the list to its end, with no pill for it.
    void anOwnMessageGoesToTheEndWithoutThePill()
    {
        WorkspaceFixture f;
        for (int i = 0; i < 60; ++i)
            post(f.p(), QStringLiteral("message %1").arg(i), i % 2 == 0);
        AiChatBar bar(f.p(), false);
        bar.resize(600, 800);
        bar.show();
        bar.setExpanded(true);
        QScrollBar *sb = bar.messageList()->verticalScrollBar();
        QTRY_VERIFY(sb->maximum() > 200);
        bar._scrollToBottom(1);
        QTRY_COMPARE(sb->value(), sb->maximum());
        sb->setValue(sb->maximum() / 2);
        QTRY_VERIFY(bar.newMessagesPill()->isVisible());
        const QRect pill(bar.newMessagesPill()->mapTo(&bar, QPoint()), bar.newMessagesPill()->size());
        QWidget *rows = bar.messageList()->viewport();
        const QRect shown(rows->mapTo(&bar, QPoint()), rows->size());
        QVERIFY2(!pill.intersects(shown), qPrintable(QStringLiteral("pill %1,%2 %3x%4 over rows %5,%6 %7x%8")
                                                         .arg(pill.x()).arg(pill.y()).arg(pill.width()).arg(pill.height())
                                                         .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));

        post(f.p(), QStringLiteral("my own question"), true);
        QTRY_VERIFY(!bar.newMessagesPill()->isVisible());
        QTRY_COMPARE(sb->value(), sb->maximum());
        QVERIFY(bar.atBottom());
        QVERIFY(!bar.showNewPill());
    }

    // Closing the panel (voice mode, a collapse) and opening it again keeps
    // the list where it stood; at the end it stays at the end as answers
    // arrive meanwhile. A panel not opened before opens at the latest.
    void theListKeepsItsPlaceWhenReopened_data()
    {
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("at the end") << true << true;
        QTest::newRow("reading above") << true << false;
        QTest::newRow("never opened") << false << true;
    }

    void theListKeepsItsPlaceWhenReopened()
    {
        QFETCH(bool, openedBefore);
        QFETCH(bool, atEnd);
        WorkspaceFixture f;
        for (int i = 0; i < 60; ++i)
            post(f.p(), QStringLiteral("message %1").arg(i));
        AiChatBar bar(f.p(), false);
        bar.resize(600, 800);
        bar.show();
        QScrollBar *sb = bar.messageList()->verticalScrollBar();
        int place = 0;
        if (openedBefore) {
            bar.setExpanded(true);
            QTRY_VERIFY(sb->maximum() > 400);
            place = atEnd ? sb->maximum() : sb->maximum() / 2;
            sb->setValue(place);
            bar.setExpanded(false);
        }
        for (int i = 0; i < 5; ++i)
            post(f.p(), QStringLiteral("🎤 spoken %1").arg(i));
        QCoreApplication::processEvents();
        bar.setExpanded(true);
        if (atEnd) {
            QTRY_VERIFY(sb->maximum() > std::max(place, 400));
            QTRY_COMPARE(sb->value(), sb->maximum());
        } else {
            QTRY_COMPARE(sb->value(), place);
        }
    }

    void rebuildsCloserThan80msStartOneScroll()
    {
        WorkspaceFixture f;
        QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
        Clock::setSource([&now] { return now; });
        post(f.p(), QStringLiteral("first"));
        AiChatBar bar(f.p(), false);
        bar.show();
        bar.setExpanded(true);
        post(f.p(), QStringLiteral("a"));
        const int started = bar.scrollAnimationsStarted();
        now = now.addMSecs(50);
        post(f.p(), QStringLiteral("b"));
        QCOMPARE(bar.scrollAnimationsStarted(), started);
        now = now.addMSecs(40);
        post(f.p(), QStringLiteral("c"));
        QCOMPARE(bar.scrollAnimationsStarted(), started + 1);
    }

    void formatElapsed_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("text");
        QTest::newRow("7") << 7 << true << QStringLiteral("7초");
        QTest::newRow("59") << 59 << true << QStringLiteral("59초");
        QTest::newRow("60") << 60 << true << QStringLiteral("1분 00초");
        QTest::newRow("125") << 125 << true << QStringLiteral("2분 05초");
        QTest::newRow("7, english") << 7 << false << QStringLiteral("7s");
        QTest::newRow("125, english") << 125 << false << QStringLiteral("2m 05s");
    }
    void formatElapsed()
    {
        QFETCH(int, seconds);
        QFETCH(bool, korean);
        QFETCH(QString, text);
        QCOMPARE(AiChatBar::_formatElapsed(seconds, S::of(korean)), text);
    }

    void tabStripShowsEveryTabAndClosesOnlyWithMoreThanOne()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), true);
        bar.show();
        QCOMPARE(bar.tabStrip()->tabCount(), 1);
        QVERIFY(!bar.tabStrip()->closeMark());

        // A tab of another workspace is in the strip and can be chosen.
        ChatTabPtr other = f.p().chat().addChatTab(QStringLiteral("Elsewhere"));
        other->workspaceId = QStringLiteral("some-other-workspace");
        f.p().chat().switchChatTab(0);
        f.p().notifyListeners();
        QCOMPARE(bar.tabStrip()->tabCount(), 2);
        QVERIFY(bar.tabStrip()->closeMark());
        bar.tabStrip()->tabAt(1)->tap();
        QCOMPARE(f.p().chat().currentChatTab(), other);

        f.p().notifyListeners();
        bar.tabStrip()->closeMark()->tap();
        f.p().notifyListeners();
        QCOMPARE(bar.tabStrip()->tabCount(), 1);
        bar.tabStrip()->addButton()->tap();
        f.p().notifyListeners();
        QCOMPARE(bar.tabStrip()->tabCount(), 2);
    }

    void typingAnAnswerReLaysOutOnlyItsRow()
    {
        WorkspaceFixture f;
        for (int i = 0; i < 200; ++i)
            post(f.p(), QStringLiteral("**message** %1 with https://example.com/%1").arg(i), i % 2 == 0);
        const ChatMessagePtr answer = f.p().chat().postToCurrentTab(QString());
        f.p().chat().setMessageStreaming(answer, true);
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(600, 700);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCoreApplication::processEvents();
        const int rows = list->model()->rowCount();
        QCOMPARE(rows, 201);
        const int before = list->layoutsBuilt();
        QString text;
        for (int tick = 0; tick < 10; ++tick) {
            text += QStringLiteral("ab");
            f.p().chat().setMessageText(answer, text);
            f.p().notifyListeners();
            list->layoutNow();
        }
        QCOMPARE(list->layoutsBuilt() - before, 10);
        QVERIFY(list->rowLayout(rows - 1).streaming);
        // The cursor's clock runs only while the answer is in view.
        list->scrollToBottom();
        QTRY_VERIFY(list->framesRunning());
        list->scrollToTop();
        QTRY_VERIFY(!list->framesRunning());
        // The finished answer keeps the document it was typed into.
        const QTextDocument *typedDoc = list->rowLayout(rows - 1).doc.get();
        f.p().chat().setMessageStreaming(answer, false);
        f.p().notifyListeners();
        QVERIFY(!list->rowLayout(rows - 1).streaming);
        QCOMPARE(list->rowLayout(rows - 1).doc.get(), typedDoc);
        QCOMPARE(typedDoc->toPlainText(), text);
    }

    // Each step of a typed answer repaints only the lines it changed (and
    // only those are drawn): what stands in the window after every step is
    // what a full paint of the panel shows.
    void typedStepsRepaintWhatAWholePaintShows_data()
    {
        QTest::addColumn<QString>("answer");
        const QString sentence = QStringLiteral("The **agent** checked `the file` and found https://example.com/x, ok. ");
        QTest::newRow("one long paragraph") << sentence.repeated(12);
        QTest::newRow("paragraphs and a list")
            << sentence.repeated(3) + QStringLiteral("\n\n- first ") + sentence + QStringLiteral("\n- second ")
                   + sentence.repeated(2) + QStringLiteral("\n\n## Next\n\n") + sentence.repeated(2);
    }
    void typedStepsRepaintWhatAWholePaintShows()
    {
        QFETCH(QString, answer);
        WorkspaceFixture f;
        for (int i = 0; i < 30; ++i)
            post(f.p(), QStringLiteral("**message** %1 with https://example.com/%1").arg(i), i % 2 == 0);
        const ChatMessagePtr streamed = f.p().chat().postToCurrentTab(QString());
        f.p().chat().setMessageStreaming(streamed, true);
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(600, 500);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        list->scrollToBottom();
        QCoreApplication::processEvents();
        const int row = list->model()->rowCount() - 1;
        QBackingStore *store = bar.backingStore();
        QVERIFY(store);
        int compared = 0;
        for (int shown = 3; shown < answer.size() + 3; shown += 3) {
            f.p().chat().setMessageText(streamed, answer.left(shown));
            f.p().notifyListeners();
            list->layoutNow();
            QCoreApplication::sendPostedEvents();
            list->scrollToBottom();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            if (shown % 30 != 0 && shown + 3 < answer.size() + 3)
                continue;
            const auto *painted = dynamic_cast<const QImage *>(store->paintDevice());
            QVERIFY(painted);
            const QImage inWindow = painted->copy(QRect(QPoint(0, 0), bar.size())).convertToFormat(QImage::Format_RGB32);
            const QImage whole = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(whole.size(), inWindow.size());
            // The blinking bar after the last character follows a clock.
            const QPoint listAt = list->viewport()->mapTo(&bar, QPoint(0, 0));
            const QRect caret =
                QRectF(list->rowLayout(row).cursorAt, QSizeF(1, 1)).toAlignedRect().adjusted(-6, -6, 6, 24).translated(
                    listAt + list->visualRect(list->model()->index(row, 0)).topLeft());
            int differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    if (!caret.contains(x, y) && whole.pixel(x, y) != inWindow.pixel(x, y))
                        ++differing;
            QCOMPARE(differing, 0);
            ++compared;
        }
        QVERIFY(compared >= 5);
    }

    // A fenced block of a finished answer offers a copy button under the
    // pointer; the tap copies the block's code exactly, markup included.
    void codeBlocksHaveACopyButton()
    {
        WorkspaceFixture f;
        post(f.p(), QStringLiteral("Run this:\n\n```sh\necho \"<b>hi</b>\"\n  ls -la\n```\n\nand then\n\n```\nsecond\n```"));
        AiChatBar bar(f.p(), true);
        bar.resize(600, 700);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCoreApplication::processEvents();
        const QList<ChatMessageList::CodeArea> areas = list->codeAreas(0);
        QCOMPARE(areas.size(), 2);
        QCOMPARE(areas[0].code, QStringLiteral("echo \"<b>hi</b>\"\n  ls -la"));
        QCOMPARE(areas[1].code, QStringLiteral("second"));
        QVERIFY(areas[0].rect.bottom() < areas[1].rect.top());

        QTest::mouseMove(list->viewport(), QPoint(1, 1));
        QTest::mouseMove(list->viewport(), areas[1].rect.center());
        QTRY_VERIFY(list->codeCopyButton()->isVisible());
        QCOMPARE(list->codeUnderButton(), QStringLiteral("second"));
        QTest::mouseMove(list->viewport(), areas[0].rect.center());
        QCOMPARE(list->codeUnderButton(), areas[0].code);
        QVERIFY(areas[0].rect.contains(list->codeCopyButton()->geometry().center()));
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(list->codeCopyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), areas[0].code);

        // Beside the code the button goes.
        QTest::mouseMove(list->viewport(), QPoint(areas[0].rect.left() + 4, areas[0].rect.top() - 6));
        QVERIFY(!list->codeCopyButton()->isVisible());
    }

    // A rich answer (heading, list, code, table) draws as blocks in both
    // themes and languages. With ZARVO_SHOT_DIR set, the four pictures are
    // written there for review.
    // An ended run whose allowed step failed reads so on its collapsed
    // header, in the failed step's colour, in both languages and themes.
    // With ZARVO_SHOT_DIR set, the pictures are written there for review.
    void failedRunHeaderSaysSo_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QString>("problem");
        QTest::newRow("light en") << false << AppLocale::en << QStringLiteral("1 step failed");
        QTest::newRow("dark en") << true << AppLocale::en << QStringLiteral("1 step failed");
        QTest::newRow("light ko") << false << AppLocale::ko << QStringLiteral("1개 단계 실패");
        QTest::newRow("dark ko") << true << AppLocale::ko << QStringLiteral("1개 단계 실패");
    }
    void failedRunHeaderSaysSo()
    {
        QFETCH(bool, dark);
        QFETCH(AppLocale, locale);
        QFETCH(QString, problem);
        WorkspaceFixture f;
        f.p().setLocale(locale);
        if (dark != f.p().isDarkMode())
            f.p().toggleDarkMode();
        const bool ko = locale == AppLocale::ko;
        post(f.p(), ko ? QStringLiteral("김 대리에게 보고서 보내줘") : QStringLiteral("Send Kim the report"), true);
        post(f.p(), QStringLiteral("[step:analyzing] ") + (ko ? QStringLiteral("카카오톡 전송 · 김 대리에게 전송 중...")
                                                            : QStringLiteral("KakaoTalk send · Sending to Kim...")));
        post(f.p(), QStringLiteral("[step:failed] ")
                        + (ko ? QStringLiteral("카카오톡 전송 실패 · KakaoTalk send error: no EWMH window manager is running")
                              : QStringLiteral("KakaoTalk send failed · KakaoTalk send error: no EWMH window manager is running")));
        post(f.p(), QStringLiteral("[step:analyzing] ") + (ko ? QStringLiteral("완료 · 김 대리에게 보냈어요.")
                                                            : QStringLiteral("Done · Sent to Kim on KakaoTalk.")));
        post(f.p(), ko ? QStringLiteral("⚠️ 1개 단계 실패: 카카오톡 전송 실패\n\n김 대리에게 카카오톡으로 보냈어요.")
                       : QStringLiteral("⚠️ 1 step failed: KakaoTalk send failed\n\nSent to Kim on KakaoTalk."));
        AiChatBar bar(f.p(), true);
        bar.resize(720, 420);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCoreApplication::processEvents();
        const ChatRowLayout &group = list->rowLayout(1);
        QCOMPARE(group.kind, ChatRowLayout::Kind::group);
        QCOMPARE(group.problem, problem);
        QCOMPARE(group.stepKind, AuraKind::failed);
        QVERIFY(!group.problemRect.isNull());
        const QByteArray shots = qgetenv("ZARVO_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(bar.grab().save(QDir(QString::fromLocal8Bit(shots))
                                        .filePath(QStringLiteral("failed_run_header_%1_%2.png")
                                                      .arg(dark ? "dark" : "light", ko ? "ko" : "en"))));
    }

    // A run's header counts its tool calls, not its lines; a step the
    // user's Stop cut short reads "stopped" in grey, not "failed" in red; a
    // run with two failed calls counts both.
    void runHeaderCountsCallsAndStops_data()
    {
        QTest::addColumn<AppLocale>("locale");
        QTest::addColumn<QStringList>("lines"); // "*" before a line that starts a call
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("kind");
        const QStringList stopped{"*[step:analyzing] Run in terminal · sleep 60",
                                  "[step:analyzing] Run in terminal · Waiting for approval...",
                                  "[step:analyzing] Run in terminal · Allowed — running...",
                                  "[step:stopped] Run in terminal stopped · Terminal error: stopped"};
        QTest::newRow("stopped, en") << AppLocale::en << stopped << 1 << "1 step stopped" << int(AuraKind::stopped);
        QTest::newRow("stopped, ko") << AppLocale::ko << stopped << 1 << "1개 단계 중지" << int(AuraKind::stopped);
        QStringList twoFailed;
        for (const char *tool : {"Run in terminal", "Open file", "Read file"}) {
            twoFailed << QStringLiteral("*[step:analyzing] %1 · ...").arg(QLatin1String(tool))
                      << QStringLiteral("[step:analyzing] %1 · Waiting for approval...").arg(QLatin1String(tool))
                      << QStringLiteral("[step:analyzing] %1 · Allowed — running...").arg(QLatin1String(tool));
            if (QLatin1String(tool) != QLatin1String("Read file"))
                twoFailed << QStringLiteral("[step:failed] %1 failed · exit 4").arg(QLatin1String(tool));
        }
        twoFailed << "[step:analyzing] Ended · The report is sorted.";
        QTest::newRow("two failed of three calls, en") << AppLocale::en << twoFailed << 3 << "2 steps failed" << int(AuraKind::failed);
        QTest::newRow("two failed of three calls, ko") << AppLocale::ko << twoFailed << 3 << "2개 단계 실패" << int(AuraKind::failed);
    }
    void runHeaderCountsCallsAndStops()
    {
        QFETCH(AppLocale, locale);
        QFETCH(QStringList, lines);
        QFETCH(int, steps);
        QFETCH(QString, problem);
        QFETCH(int, kind);
        WorkspaceFixture f;
        f.p().setLocale(locale);
        post(f.p(), QStringLiteral("do it"), true);
        for (QString line : lines) {
            const bool call = line.startsWith(QLatin1Char('*'));
            post(f.p(), call ? line.mid(1) : line, false, call);
        }
        AiChatBar bar(f.p(), true);
        bar.resize(720, 420);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCoreApplication::processEvents();
        const ChatRowLayout &group = list->rowLayout(1);
        QCOMPARE(group.kind, ChatRowLayout::Kind::group);
        QCOMPARE(group.steps, steps);
        QCOMPARE(group.problem, problem);
        QCOMPARE(int(group.stepKind), kind);
        QVERIFY(group.stepKind != AuraKind::stopped || ChatSteps::color(group.stepKind) != ChatSteps::color(AuraKind::failed));
        const QByteArray shots = qgetenv("ZARVO_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(bar.grab().save(QDir(QString::fromLocal8Bit(shots))
                                        .filePath(QStringLiteral("run_header_%1.png")
                                                      .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("_")).replace(QLatin1Char(' '), QLatin1Char('-'))))));
    }

    void richAnswerInBothThemesAndLanguages_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<AppLocale>("locale");
        QTest::newRow("light en") << false << AppLocale::en;
        QTest::newRow("dark en") << true << AppLocale::en;
        QTest::newRow("light ko") << false << AppLocale::ko;
        QTest::newRow("dark ko") << true << AppLocale::ko;
    }

    void richAnswerInBothThemesAndLanguages()
    {
        QFETCH(bool, dark);
        QFETCH(AppLocale, locale);
        WorkspaceFixture f;
        f.p().setLocale(locale);
        if (dark != f.p().isDarkMode())
            f.p().toggleDarkMode();
        const bool ko = locale == AppLocale::ko;
        post(f.p(), ko ? QStringLiteral("표로 정리해 줘") : QStringLiteral("Sum it up in a table"), true);
        post(f.p(), ko ? QStringLiteral("## 요약\n\n*세 가지*가 **중요해요**:\n\n1. 설치\n2. 설정\n   - `config.json` 편집\n\n"
                                        "```bash\nsudo apt install zarvo\nzarvo --setup\n```\n\n| 단계 | 시간 |\n|:--|--:|\n"
                                        "| 설치 | 2분 |\n| 설정 | 5분 |\n\n> 자세한 내용: [문서](https://docs.example.com)")
                       : QStringLiteral("## Summary\n\n*Three* things **matter**:\n\n1. Install\n2. Configure\n   - edit "
                                        "`config.json`\n\n```bash\nsudo apt install zarvo\nzarvo --setup\n```\n\n| Step | "
                                        "Time |\n|:--|--:|\n| Install | 2 min |\n| Configure | 5 min |\n\n> More: "
                                        "[the docs](https://docs.example.com)"));
        AiChatBar bar(f.p(), true);
        bar.resize(620, 760);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCoreApplication::processEvents();
        const QTextDocument *doc = list->rowLayout(1).doc.get();
        QVERIFY(doc);
        // Blocks, not syntax: no fence, pipe or heading mark is left.
        const QString plain = doc->toPlainText();
        for (const char *syntax : {"```", "|", "## ", "**"})
            QVERIFY2(!plain.contains(QLatin1String(syntax)), syntax);
        QCOMPARE(list->codeAreas(1).size(), 1);
        // A move to where the last row's pointer stood would be dropped as
        // no move at all: the pointer comes from elsewhere.
        QTest::mouseMove(list->viewport(), QPoint(1, 1));
        QTest::mouseMove(list->viewport(), list->codeAreas(1).first().rect.center());
        QTRY_VERIFY(list->codeCopyButton()->isVisible());
        QCOMPARE(list->codeCopyButton()->text(), ko ? QStringLiteral("복사") : QStringLiteral("Copy"));
        const QByteArray shots = qgetenv("ZARVO_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(bar.grab().save(QDir(QString::fromLocal8Bit(shots))
                                        .filePath(QStringLiteral("rich_answer_%1_%2.png")
                                                      .arg(dark ? "dark" : "light", ko ? "ko" : "en"))));
    }

    void stepsGroupIntoOneBlockThatStopsGlowingWhenIdle()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), true);
        bar.resize(600, 700);
        bar.show();
        HeldRequest request(f.p());
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        for (const char *step : {"[step:thinking] 요청을 분석하고 있어요...", "[step:analyzing] Reading · detail",
                                 "[step:capturing] Page · https://x.example"}) {
            f.p().chat().postAssistant(tab, QString::fromUtf8(step));
            f.p().notifyListeners();
        }
        ChatMessageList *list = bar.messageList();
        QCOMPARE(list->model()->rowCount(), 2); // the request, then the block
        ChatRowLayout block = list->rowLayout(1);
        QCOMPARE(block.kind, ChatRowLayout::Kind::group);
        QCOMPARE(block.steps, 3);
        QVERIFY(block.live);
        QCOMPARE(block.stepKind, AuraKind::capturing);
        QCOMPARE(block.preview, QStringLiteral("Page · https://x.example"));

        // Expanded, then a fourth step: a new block, collapsed.
        list->itemModel()->toggleExpanded(1);
        QVERIFY(list->rowLayout(1).expanded);
        QCOMPARE(list->rowLayout(1).details.size(), 3);
        f.p().chat().postAssistant(tab, QStringLiteral("[step:thinking] more"));
        f.p().notifyListeners();
        QVERIFY(!list->rowLayout(1).expanded);
        QCOMPARE(list->rowLayout(1).steps, 4);

        // Expanded again, then the chat goes idle: same block, no glow, still open.
        list->itemModel()->toggleExpanded(1);
        request.release();
        QTRY_VERIFY(!f.p().chat().isAgentWorking());
        f.p().chat().postAssistant(tab, QStringLiteral("Done."));
        f.p().notifyListeners();
        QCOMPARE(list->model()->rowCount(), 3);
        QVERIFY(!list->rowLayout(1).live);
        QVERIFY(list->rowLayout(1).expanded);
        QCOMPARE(list->rowLayout(1).countChip.isNull(), false);
        bar.grab(); // paints every kind of row without trouble
    }

    // A tapped header opens the block over 220 ms, anchored at the top: the
    // rows under it follow every frame, no row is laid out again for a
    // frame, and a tap mid-way turns back from the height shown.
    void aBlockOpensAndClosesOverItsAnimation()
    {
        WorkspaceFixture f;
        post(f.p(), QStringLiteral("go"), true);
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        for (const char *step : {"[step:thinking] one", "[step:analyzing] two\nlines", "[step:capturing] three"})
            f.p().chat().postAssistant(tab, QString::fromUtf8(step));
        f.p().chat().postAssistant(tab, QStringLiteral("Done."));
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(600, 700);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCOMPARE(list->model()->rowCount(), 3);
        const int closed = list->rowLayout(1).height;
        QVERIFY(!list->blockHeightAnimation(1));

        // A tap on the header starts both clocks.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        const QPoint header = row.topLeft() + list->rowLayout(1).header.center().toPoint();
        const int built = list->layoutsBuilt();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header);
        QVariantAnimation *height = list->blockHeightAnimation(1);
        QVariantAnimation *turn = list->chevronAnimation(1);
        QVERIFY(height && turn);
        QVERIFY(list->rowLayout(1).expanded);
        const int open = list->rowLayout(1).height;
        QVERIFY(open > closed);
        QCOMPARE(height->duration(), 220);
        QCOMPARE(height->easingCurve().type(), QEasingCurve::OutCubic);
        QCOMPARE(height->startValue().toInt(), closed);
        QCOMPARE(height->endValue().toInt(), open);
        QCOMPARE(turn->duration(), 180);
        QCOMPARE(turn->startValue().toReal(), 0.0);
        QCOMPARE(turn->endValue().toReal(), 180.0);
        // The toggle showed nothing new yet: the row still takes its closed height.
        list->layoutNow();
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).height(), closed);

        for (int t : {40, 110, 160}) {
            height->setCurrentTime(t);
            turn->setCurrentTime(t);
            list->layoutNow();
            const QRect block = list->visualRect(list->model()->index(1, 0));
            const int shown = height->currentValue().toInt();
            QVERIFY2(shown > closed && shown < open, qPrintable(QString::number(shown)));
            QCOMPARE(block.height(), shown);
            QCOMPARE(block.top(), row.top());
            QCOMPARE(list->visualRect(list->model()->index(2, 0)).top(), block.bottom() + 1);
            bar.grab(); // the cut step rows and the turning chevron paint
        }
        QCOMPARE(list->layoutsBuilt() - built, 1); // the open layout, once

        // Closing mid-way starts from the height shown, not from the full one.
        height->setCurrentTime(110);
        const int midway = height->currentValue().toInt();
        list->toggleBlock(1);
        QVERIFY(!list->rowLayout(1).expanded);
        QCOMPARE(list->blockHeightAnimation(1), height);
        QCOMPARE(height->startValue().toInt(), midway);
        QCOMPARE(height->endValue().toInt(), closed);
        QCOMPARE(turn->endValue().toReal(), 0.0);
        height->setCurrentTime(100);
        list->layoutNow();
        bar.grab(); // the open block's step rows are drawn while it closes
        turn->setCurrentTime(180);
        height->setCurrentTime(220);
        QVERIFY(!list->blockHeightAnimation(1));
        list->layoutNow();
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).height(), closed);
        QCOMPARE(list->layoutsBuilt() - built, 2);
    }

    // Holding the header down tints it: all four corners rounded while the
    // block is closed, only the top two while it is open.
    void aHeldHeaderIsHighlighted()
    {
        WorkspaceFixture f;
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        for (const char *step : {"[step:thinking] one", "[step:analyzing] two"})
            f.p().chat().postAssistant(tab, QString::fromUtf8(step));
        f.p().chat().postAssistant(tab, QStringLiteral("Done."));
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(600, 700);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        const QPoint at = list->visualRect(list->model()->index(0, 0)).topLeft();
        const QRect header = list->rowLayout(0).header.toRect().translated(at);
        const QPoint inside(header.center().x(), header.top() + 3);
        const QPoint corner(header.left() + 2, header.bottom() - 2);
        auto pressedAndIdle = [&] {
            const QImage idle = list->viewport()->grab().toImage();
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, header.center());
            const QImage held = list->viewport()->grab().toImage();
            return std::pair{held, idle};
        };

        auto [held, idle] = pressedAndIdle();
        QVERIFY(held.pixel(inside) != idle.pixel(inside));
        QCOMPARE(held.pixel(corner), idle.pixel(corner)); // rounded: the corner stays clear
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, header.center());
        QCOMPARE(list->viewport()->grab().toImage().pixel(inside), idle.pixel(inside));
        QVERIFY(list->rowLayout(0).expanded);
        list->blockHeightAnimation(0)->setCurrentTime(ChatMessageList::kBlockMotionMs);
        list->layoutNow();

        std::tie(held, idle) = pressedAndIdle();
        QVERIFY(held.pixel(inside) != idle.pixel(inside));
        QVERIFY(held.pixel(corner) != idle.pixel(corner)); // open: square at the bottom
        const QPoint below(header.center().x(), header.bottom() + 4);
        QCOMPARE(held.pixel(below), idle.pixel(below)); // the step rows are not tinted
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, header.center());
    }

    // A drag over a message's text picks part of it: Ctrl+C and the menu's
    // "Copy" copy that part, "Copy All" still the whole text; a typed
    // answer is not picked, and a new press lets go of the old part.
    void dragPicksPartOfAMessagesText()
    {
        WorkspaceFixture f;
        post(f.p(), QStringLiteral("Hello brave new world"));
        post(f.p(), QStringLiteral("mine to keep"), true);
        const ChatMessagePtr answer = f.p().chat().postToCurrentTab(QStringLiteral("typing along"));
        f.p().chat().setMessageStreaming(answer, true);
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(600, 600);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        QCOMPARE(list->model()->rowCount(), 3);
        auto drag = [&](int row, int from, int to) {
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, textPoint(*list, row, from));
            QMouseEvent move(QEvent::MouseMove, textPoint(*list, row, to), list->viewport()->mapToGlobal(textPoint(*list, row, to)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &move);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, textPoint(*list, row, to));
        };

        drag(0, 6, 11);
        QCOMPARE(list->selectedText(), QStringLiteral("brave"));
        bar.grab(); // the picked part paints highlighted
        QApplication::clipboard()->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("brave"));

        auto *menu = openMenu(*list, textPoint(*list, 0, 8));
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Copy", "Select All", "Copy All"}));
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("Copy All"));
        QApplication::clipboard()->clear();
        menu->actions().last()->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hello brave new world"));
        delete menu;

        drag(1, 8, 12); // backwards or forwards, the user's text too
        QCOMPARE(list->selectedText(), QStringLiteral("keep"));
        drag(2, 0, 6);
        QCOMPARE(list->selectedText(), QString());
        // The answer finished: now it can be picked.
        f.p().chat().setMessageStreaming(answer, false);
        f.p().notifyListeners();
        list->layoutNow();
        drag(2, 7, 0);
        QCOMPARE(list->selectedText(), QStringLiteral("typing "));
    }

    // Step texts of an open block and a screenshot row's text are picked
    // like a message's: by a drag, a double click (a word), Ctrl+A or the
    // menu's "Select All" (the whole text), Shift with the arrows; Ctrl+C
    // copies the part. Their menu has no "Copy All".
    void stepAndScreenshotTextsArePicked()
    {
        WorkspaceFixture f;
        post(f.p(), QStringLiteral("go"), true);
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        for (const char *step : {"[step:thinking] one", "[step:analyzing] two\nlines", "[step:capturing] three"})
            f.p().chat().postAssistant(tab, QString::fromUtf8(step));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
        }
        ChatMessage shot;
        shot.text = QStringLiteral("[step:capturing] Page shown here");
        shot.imageUrl = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
        f.p().chat().appendMessage(tab, shot);
        f.p().chat().postAssistant(tab, QStringLiteral("Done and dusted."));
        f.p().notifyListeners();
        AiChatBar bar(f.p(), true);
        bar.resize(600, 700);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->itemModel()->toggleExpanded(1);
        list->doItemsLayout();
        QCOMPARE(list->model()->rowCount(), 4);
        QVERIFY(list->rowLayout(1).expanded);

        // A drag over the second step's text.
        auto drag = [&](int row, int part, int from, int to) {
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, textPoint(*list, row, from, part));
            const QPoint end = textPoint(*list, row, to, part);
            QMouseEvent move(QEvent::MouseMove, end, list->viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &move);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
        };
        drag(1, 1, 0, 3);
        QCOMPARE(list->selectedText(), QStringLiteral("two"));
        bar.grab(); // the picked part paints inside the block
        QApplication::clipboard()->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("two"));
        QVERIFY(list->rowLayout(1).expanded); // a press on a step text does not close the block
        QMenu *menu = openMenu(*list, textPoint(*list, 1, 1, 1));
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Copy", "Select All"}));
        menu->actions().last()->trigger();
        delete menu;
        QCOMPARE(list->selectedText(), QStringLiteral("two\nlines"));
        // A click leaves the caret; Shift+Down picks down to the next line.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, textPoint(*list, 1, 0, 1));
        QCOMPARE(list->selectedText(), QString());
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(list->selectedText(), QStringLiteral("two\n"));
        // Outside the texts a block has no menu.
        const QPoint header = list->visualRect(list->model()->index(1, 0)).topLeft()
                              + list->rowLayout(1).header.center().toPoint();
        QVERIFY(!openMenu(*list, header));

        // The screenshot row: a double click picks a word, Shift+End
        // stretches it, Ctrl+A takes the whole text.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, textPoint(*list, 2, 7));
        QCOMPARE(list->selectedText(), QStringLiteral("shown"));
        QTest::keyClick(list, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(list->selectedText(), QStringLiteral("shown here"));
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list->selectedText(), QStringLiteral("Page shown here"));
        menu = openMenu(*list, textPoint(*list, 2, 2));
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Copy"}));
        delete menu;

        // The answer: a click leaves the caret, Shift+Ctrl+Right picks words.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, textPoint(*list, 3, 0));
        QCOMPARE(list->selectedText(), QString());
        QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(list->selectedText(), QStringLiteral("Done "));
        menu = openMenu(*list, textPoint(*list, 3, 2));
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Copy", "Select All", "Copy All"}));
        delete menu;
        // A press on the header still opens and closes the block.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, header);
        QVERIFY(!list->rowLayout(1).expanded);
    }

    void screenshotRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("state");
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
        }
        const QString good = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
        QTest::newRow("decoded") << "[step:analyzing] Page" << good << int(AuraKind::analyzing)
                                 << int(ChatMessageList::ImageState::ready);
        QTest::newRow("no marker: capturing") << "Screen" << good << int(AuraKind::capturing)
                                              << int(ChatMessageList::ImageState::ready);
        QTest::newRow("broken base64") << "[step:capturing] x" << "data:image/png;base64,@@@not base64!!"
                                       << int(AuraKind::capturing) << int(ChatMessageList::ImageState::failed);
        QTest::newRow("truncated image") << "[step:capturing] x" << good.left(good.size() / 2)
                                         << int(AuraKind::capturing) << int(ChatMessageList::ImageState::failed);
        QTest::newRow("no comma") << "[step:capturing] x" << "data:image/png;base64" << int(AuraKind::capturing)
                                  << int(ChatMessageList::ImageState::failed);
        QTest::newRow("file address") << "[step:capturing] x" << "file:///etc/passwd" << int(AuraKind::capturing)
                                      << int(ChatMessageList::ImageState::failed);
    }
    void screenshotRows()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(int, kind);
        QFETCH(int, state);
        WorkspaceFixture f;
        ChatMessage m;
        m.text = text;
        m.imageUrl = url;
        f.p().chat().appendMessage(f.p().chat().currentChatTab(), m);
        AiChatBar bar(f.p(), true);
        bar.resize(600, 600);
        bar.show();
        ChatMessageList *list = bar.messageList();
        const ChatRowLayout &row = list->rowLayout(0);
        QCOMPARE(row.kind, ChatRowLayout::Kind::screenshot);
        QCOMPARE(int(row.stepKind), kind);
        QCOMPARE(int(list->imageState(url)), state);
        if (state == int(ChatMessageList::ImageState::failed))
            QCOMPARE(row.thumb.height(), 60.0);
        bar.grab();
    }

    void messageMarkupShowsAsText()
    {
        WorkspaceFixture f;
        post(f.p(), QStringLiteral("<img src=x onerror=alert(1)> <a href=javascript:alert(1)>go</a>"));
        post(f.p(), QStringLiteral("<b>mine</b>"), true);
        AiChatBar bar(f.p(), true);
        bar.resize(600, 600);
        bar.show();
        ChatMessageList *list = bar.messageList();
        QCOMPARE(list->rowLayout(0).doc->toPlainText(),
                 QStringLiteral("<img src=x onerror=alert(1)> <a href=javascript:alert(1)>go</a>"));
        QCOMPARE(list->rowLayout(1).doc->toPlainText(), QStringLiteral("<b>mine</b>"));
        QVERIFY(linkPoint(*list, 0).isNull());
    }

    void linksAndSourceChipsOpenInTheBrowser()
    {
        WorkspaceFixture f;
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        post(f.p(), QStringLiteral("See https://example.com/a, then.\n\nSources:\n- https://www.news.com/one"));
        AiChatBar bar(f.p(), true);
        bar.resize(600, 600);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        const ChatRowLayout &row = list->rowLayout(0);
        QCOMPARE(row.chips.size(), 1);
        const QPoint link = linkPoint(*list, 0);
        QVERIFY(!link.isNull());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, link);
        const QPoint chip = (row.chips.first().rect.center() + list->visualRect(list->model()->index(0, 0)).topLeft()).toPoint();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chip);
        QCOMPARE(launcher->opened, (QStringList{"https://example.com/a", "https://www.news.com/one"}));
    }

    // A long answer drawn anew is laid out as far as it is painted and the
    // rest when idle; when its estimated height becomes exact, what the
    // reader sees does not move, whether the answer lies above the view or
    // the list stands at its end.
    void aLongAnswerBecomingExactDoesNotMoveTheView_data()
    {
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("answer above the view") << false;
        QTest::newRow("list at its end") << true;
    }

    void aLongAnswerBecomingExactDoesNotMoveTheView()
    {
        QFETCH(bool, atEnd);
        WorkspaceFixture f;
        post(f.p(), longAnswer(20 * 1024, QStringLiteral("https://example.com/end")));
        for (int i = 0; i < 25; ++i)
            post(f.p(), QStringLiteral("message %1").arg(i), i % 2 == 0);
        ChatMessageList list;
        list.setTab(f.p().chat().currentChatTab(), false);
        list.resize(600, 700);
        list.show();
        list.layoutNow();
        QVERIFY(list.layingOut());
        const ChatRowLayout &answer = list.rowLayout(0);
        QVERIFY(answer.lazy);
        const int estimated = answer.height;
        QScrollBar *sb = list.verticalScrollBar();
        // The reader looks at the short messages under the answer.
        sb->setValue(atEnd ? sb->maximum() : sb->maximum() - 100);
        QVERIFY(list.visualRect(list.model()->index(0, 0)).bottom() < 0);
        const int watched = 20;
        const int top = list.visualRect(list.model()->index(watched, 0)).top();
        QTRY_VERIFY(!list.layingOut());
        QVERIFY(!list.rowLayout(0).lazy);
        // The estimate was off, so the list did take a new height.
        QVERIFY2(list.rowLayout(0).height != estimated, "the estimate happened to be exact");
        QCOMPARE(list.rowLayout(0).height, int(std::ceil(4 + list.rowLayout(0).doc->size().height())) + 12);
        QTRY_COMPARE(list.visualRect(list.model()->index(watched, 0)).top(), top);
        if (atEnd)
            QCOMPARE(sb->value(), sb->maximum());
    }

    // A long answer at the end of the list, as a tab opens: the first paint
    // shows its last blocks laid out on their own, and they stay where they
    // are drawn once the whole is laid out.
    void aLongAnswerAtTheEndStaysInPlaceOnceLaidOut()
    {
        WorkspaceFixture f;
        post(f.p(), longAnswer(20 * 1024, QStringLiteral("https://example.com/end")));
        ChatMessageList list;
        list.resize(600, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // No turn of the loop from here to the first paint: nothing is laid
        // out in the background meanwhile.
        list.setTab(f.p().chat().currentChatTab(), false);
        list.layoutNow();
        QVERIFY(list.rowLayout(0).lazy);
        QScrollBar *sb = list.verticalScrollBar();
        sb->setValue(sb->maximum());
        list.viewport()->repaint();
        QVERIFY(list.rowLayout(0).lazy);
        QVERIFY(list.rowLayout(0).tail);
        const QPoint shown = tailPoint(list, 0, QStringLiteral("the end"));
        QTRY_VERIFY(!list.layingOut());
        QTRY_COMPARE(list.visualRect(list.model()->index(0, 0)).height(), list.rowLayout(0).height);
        QCOMPARE(sb->value(), sb->maximum());
        QVERIFY(!list.rowLayout(0).tail);
        // Where the whole draws the last words: where the tail drew them, but
        // for the fraction of a pixel the rows are rounded to.
        QTextDocument *doc = list.rowLayout(0).doc.get();
        const QPoint laidOut = textPoint(list, 0, doc->find(QStringLiteral("the end")).selectionStart());
        QVERIFY2(std::abs(laidOut.y() - shown.y()) <= 1, qPrintable(QStringLiteral("%1 -> %2").arg(shown.y()).arg(laidOut.y())));
        QCOMPARE(laidOut.x(), shown.x());
    }

    // A press on an answer's end shown on its own lays the whole out first,
    // so the link under the pointer is the one that opens, and the view
    // stays where it was.
    void aPressOnALongAnswersEndHitsItsText()
    {
        WorkspaceFixture f;
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        post(f.p(), longAnswer(20 * 1024, QStringLiteral("https://example.com/end")));
        ChatMessageList list;
        list.resize(600, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setTab(f.p().chat().currentChatTab(), false);
        list.layoutNow();
        QScrollBar *sb = list.verticalScrollBar();
        sb->setValue(sb->maximum());
        list.viewport()->repaint();
        QVERIFY(list.rowLayout(0).tail);
        // Where the last link is drawn now: in the tail.
        const QPoint at = tailPoint(list, 0, QStringLiteral("the end"), 2);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!list.rowLayout(0).lazy);
        QCOMPARE(launcher->opened, QStringList{QStringLiteral("https://example.com/end")});
    }

    // Links work on a long answer as soon as it is shown, in the part laid
    // out for the first paint and, once idle, in the part laid out later;
    // a pick in the first part copies its text.
    void aLongAnswerIsUsableWhileAndAfterItIsLaidOut()
    {
        WorkspaceFixture f;
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        post(f.p(), longAnswer(20 * 1024, QStringLiteral("https://example.com/end")));
        ChatMessageList list;
        list.setTab(f.p().chat().currentChatTab(), false);
        list.resize(600, 700);
        list.show();
        list.layoutNow();
        QVERIFY(list.layingOut());
        QTextDocument *doc = list.rowLayout(0).doc.get();
        // The first link, painted first.
        const int first = doc->find(QStringLiteral("the docs")).selectionStart() + 2;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pointInView(list, 0, first));
        QCOMPARE(launcher->opened, QStringList{QStringLiteral("https://example.com/d0")});
        QVERIFY(list.layingOut());
        // A word picked in the first part, still before the rest is laid out.
        const int word = doc->find(QStringLiteral("agent")).selectionStart() + 1;
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, pointInView(list, 0, word));
        QCOMPARE(list.selectedText(), QStringLiteral("agent"));
        QTRY_VERIFY(!list.layingOut());
        // The last link, laid out in the idle slices.
        doc = list.rowLayout(0).doc.get();
        const int last = doc->find(QStringLiteral("the end")).selectionStart() + 2;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, pointInView(list, 0, last));
        QCOMPARE(launcher->opened.last(), QStringLiteral("https://example.com/end"));
    }

    void copyAllCopiesTheWholeRawText()
    {
        WorkspaceFixture f;
        const QString text = QStringLiteral("**Bold** answer\n\nSources:\n- https://a.com/x");
        post(f.p(), text);
        AiChatBar bar(f.p(), true);
        bar.resize(600, 600);
        bar.show();
        ChatMessageList *list = bar.messageList();
        list->layoutNow();
        const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        auto *menu = list->findChild<QMenu *>(QStringLiteral("chatCopyMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Copy All"));
        menu->actions().first()->trigger();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    void memoPadPlacesThePanelByMode()
    {
        WorkspaceFixture f;
        MemoPad pad(f.p());
        pad.resize(700, 800);
        pad.show();
        QVERIFY(pad.chatBar());
        QVERIFY(!pad.chatBar()->centerMode());
        QCOMPARE(pad.chatBar()->parentWidget()->objectName(), QStringLiteral("dockedChatSlot"));
        pad.chatBar()->setExpanded(true);
        pad.hooks().toggleCenterChatMode();
        f.p().notifyListeners();
        QTRY_VERIFY(pad.chatBar()->centerMode());
        QCOMPARE(pad.chatBar()->parentWidget()->objectName(), QStringLiteral("centerChatSlot"));
        // A new panel: fresh view state.
        QVERIFY(!pad.chatBar()->expanded());
        QTRY_VERIFY(pad.chatBar()->messageArea()->isVisible());
    }
};

QTEST_MAIN(TestAiChatBar)
#include "test_ai_chat_bar.moc"
