/*
 * Drives a real chat panel with synthetic keys, clicks, drags and clipboard contents, and checks
 * what reaches the input field, the pending attachments and the tab's messages. The panel tests
 * build a WorkspaceFixture first and an AiChatBar on its provider second, act on the widgets, then
 * read the outcome from the bar or from the chat controller. Helpers above the class make
 * attachments, files and messages, send hover and drag events, and cut the send road short. The
 * tests share process-wide state, such as the clipboard, the URL launcher, the notifier and the
 * API address, so initTestCase sets part of it once and cleanup drops the launcher after each
 * test.
 */
#include "paint_count.h"
#include "workspace_fixture.h"

#include "platform/desktop_url_launcher.h"
#include "utils/url_launcher.h"
#include "providers/chat/chat_controller.h"
#include "recording_notifier.h"
#include "services/calendar/notification_service.h"
#include "theme/app_theme.h"
#include "services/ai/zarvo_api_client.h"
#include "services/chat/artifact_download.h"
#include "services/chat/artifact_line.h"
#include "utils/clock.h"
#include "utils/url_utils.h"
#include "widgets/board/task_drag.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/artifact_card.h"
#include "widgets/chat/chat_drop_overlay.h"
#include "widgets/chat/chat_input_row.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/empty_chat_hints.h"
#include "widgets/chat/plus_menu_button.h"
#include "widgets/chat/screenshot_overlay.h"
#include "widgets/common/tap_box.h"
#include "widgets/common/transient_notice.h"
#include "widgets/common/zarvo_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {
// Notes each address and reports success, so a test can tell what would have been opened without a
// browser starting. Both routes append to the same list: a test sees the order of the launches but
// not which route a launch took.
class RecordingLauncher final : public UrlLauncher
{
public:
    QStringList opened;
    // Nothing is awaited before co_return, so the address is in the list by the time the call
    // returns; openOriginalLeavesTheViewOpen reads the list right after its tap and counts on
    // that.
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

// The bar alone in its window, shown.
std::unique_ptr<AiChatBar> shownBar(WorkspaceFixture &f)
{
    // The false picks the panel without the empty-chat hints, the kind theDockedPanelHasNoHints
    // checks; the tests of the hints pass true.
    auto bar = std::make_unique<AiChatBar>(f.p(), false);
    bar->resize(600, 500);
    bar->show();
    // A window paints once it is exposed, so paint counts and grabbed pixels mean something only
    // after this wait. A timeout merely warns: the caller goes on and its own checks decide.
    if (!QTest::qWaitForWindowExposed(bar.get()))
        qWarning("the chat bar's window was not exposed");
    return bar;
}

// Adds a message to the current tab and then notifies by hand, in that order, so that listeners
// woken by the notification find the message in place. isUser keeps its default here; the
// screenshots test sets it itself for the one message that shall come from the user.
void post(ZarvoProvider &p, const QString &text)
{
    ChatMessage m;
    m.text = text;
    m.ts = Clock::now();
    p.chat().appendMessage(p.chat().currentChatTab(), m);
    p.notifyListeners();
}

// Describes a file that is never created: the path under /tmp and the size of 10 are made up. That
// is enough for tests that look at lists, names and buttons; a test whose subject is the file
// itself uses makeFile instead.
ChatAttachment attachment(const QString &name)
{
    ChatAttachment a;
    a.filePath = QStringLiteral("/tmp/") + name;
    a.fileName = name;
    a.mimeType = QStringLiteral("application/pdf");
    a.fileSize = 10;
    return a;
}

// Returns the full path of a new file of the given size inside dir. The QFile closes at the end of
// the function, so the size is on disk before a caller hands the path on. The file goes away with
// the QTemporaryDir, which must therefore outlive the use of the path.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size = 4)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(size); // sparse: a large file costs nothing
    return path;
}

// Sends the enter before the drop, as a real drag does, so the target goes through the same
// states. sendEvent returns after the target has handled the event, so the effects can be checked
// at once. The events only point to mime: it stays the caller's, who deletes it after the drop.
void dropOn(QWidget *target, QMimeData *mime)
{
    QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Searches from the window down, so a notice is found wherever it hangs in the tree. With no
// notice up the list is empty, which computerUseNeedsARequest uses to wait until a notice has
// gone.
QStringList noticeTexts(QWidget *window)
{
    QStringList texts;
    for (TransientNotice *n : window->findChildren<TransientNotice *>())
        texts << n->text();
    return texts;
}

// Hands the enter or leave event straight to the widget and leaves the real pointer where it is,
// so the tests do not depend on where the mouse of the machine lies. Each event is handled before
// the function returns.
void hover(QWidget *w, bool enter)
{
    if (enter) {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

// Ends every send road at once, so nothing outlives the test.
void quickRoad(ZarvoProvider &p)
{
    ChatHooks &hooks = p.chat().hooks();
    // Answers true for any text, so a plain "hello" is taken for a command as well and goes to the
    // handler below, whose coroutine ends without asking anything of the network.
    hooks.isCursorSlashCommand = [](const QString &) { return true; };
    hooks.handleCursorSlashCommand = [](QString, ChatTabPtr) -> QCoro::Task<> { co_return; };
}

// Builds a small image that really decodes: 8 by 6 red pixels, encoded as PNG into memory and then
// as base64 after the comma of a data URL. It is the one row of theScreenshotView that must reach
// the ready state.
QString pngDataUrl()
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Wraps a value as a fetch that has already finished; std::nullopt stands for a fetch that brought
// nothing. The parameter is taken by value and so lives in the coroutine's own frame: the caller
// may change its variable afterwards without touching this result.
QCoro::Task<std::optional<QByteArray>> bytesOf(std::optional<QByteArray> bytes) { co_return bytes; }

// Looks for the precomposed syllables, U+AC00 to U+D7A3, and the compatibility letters, U+3131 to
// U+318E. Both ranges lie below U+10000, so testing one QChar at a time misses none of them. An
// empty text has no Hangul.
bool hasHangul(const QString &text)
{
    for (const QChar c : text)
        if ((c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) || (c.unicode() >= 0x3131 && c.unicode() <= 0x318E))
            return true;
    return false;
}

// What a user reads on a widget tree: labels, buttons, placeholders and tool tips.
QStringList shownTexts(const QWidget *root)
{
    QStringList out;
    // The root is put in by hand because findChildren returns descendants only, and the panel
    // itself may carry a tool tip.
    QList<const QWidget *> widgets{root};
    for (const QWidget *w : root->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        // isVisibleTo asks whether the widget would show if the root did, so a child of a hidden
        // parent is left out even though it was never hidden itself. The root is taken in any
        // case.
        if (!w->isVisibleTo(root) && w != root)
            continue;
        // Widgets without a tool tip or text add empty strings here and below; they are all
        // removed in one go before the list is returned.
        out << w->toolTip();
        if (auto *label = qobject_cast<const QLabel *>(w))
            out << label->text();
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            out << button->text();
        if (auto *edit = qobject_cast<const QLineEdit *>(w))
            out << edit->placeholderText();
    }
    out.removeAll(QString());
    return out;
}
} // namespace

// QTest finds the private slots through the meta object and runs them in the order they are
// declared. A slot ending in _data supplies the rows for the slot of the same name without the
// suffix, which then runs once per row. Each test builds its own fixture, so tabs, attachments and
// messages do not pass from one test to the next.
class TestChatInputRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard locations to folders of their own, so the tests do not read
        // or write the user's real settings and data. It has to be set before anything asks for
        // such a path.
        QStandardPaths::setTestModeEnabled(true);
        // A send with files asks the AI proxy: a closed port on this machine answers at once.
        ZarvoApiClient::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        // The service is a single instance for the whole process, so setting its notifier once
        // covers the tests that follow, whichever fixture they build.
        NotificationService::instance().setNotifier(std::make_shared<RecordingNotifier>());
    }
    // Runs after each test and each data row, also when a check failed and the test returned
    // early. A launcher installed by one test therefore never serves the next.
    void cleanup() { setUrlLauncher(nullptr); }

    void enterSendsTextOrTheAttachmentPrompt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withAttachment");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("sent"); // empty: nothing is sent
        // The first three rows share the same blank text and differ in the attachment and the
        // language, so they show that a file alone makes the text worth sending and that the
        // locale picks the wording.
        QTest::newRow("blanks alone") << "   " << false << false << "";
        QTest::newRow("blanks and a file") << "   " << true << true << "첨부 파일을 분석해주세요";
        QTest::newRow("blanks and a file, english") << "   " << true << false << "Please analyze the attached file";
        QTest::newRow("text") << "  hello  " << false << false << "hello";
        QTest::newRow("text and a file") << "what is this" << true << true << "what is this";
    }

    // Enter trims what it sends: "  hello  " goes out as "hello". Blank text with a file goes out
    // as a ready-made request in the user's language. Blank text alone sends nothing, and then the
    // field keeps its three blanks and the panel stays folded.
    void enterSendsTextOrTheAttachmentPrompt()
    {
        QFETCH(QString, typed);
        QFETCH(bool, withAttachment);
        QFETCH(bool, korean);
        QFETCH(QString, sent);
        WorkspaceFixture f;
        // The language is set in both cases and before the panel is built, so the expected prompt
        // does not hang on whatever the fixture starts with.
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        quickRoad(f.p());
        AiChatBar bar(f.p(), false);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        if (withAttachment)
            f.p().chat().addPendingAttachment(attachment(QStringLiteral("a.pdf")));
        // Called directly, so that the check of the button below does not have to wait for the row
        // to hear of the new attachment.
        row->refresh();
        row->field()->setText(typed);
        // The button follows the same rule as Enter: it shows when there is an attachment or any
        // text that is not blank. For "   " without a file it stays away.
        QCOMPARE(row->showsSendButton(), withAttachment || !typed.trimmed().isEmpty());
        QTest::keyClick(row->field(), Qt::Key_Return);
        const ChatTabPtr tab = f.p().chat().currentChatTab();
        if (sent.isEmpty()) {
            QCOMPARE(row->field()->text(), typed);
            QVERIFY(tab->messages.isEmpty());
            QVERIFY(!bar.expanded());
            return;
        }
        QVERIFY(row->field()->text().isEmpty());
        QVERIFY(!tab->messages.isEmpty());
        QCOMPARE(tab->messages.first()->text, sent);
        QCOMPARE(tab->messages.first()->attachments.size(), withAttachment ? 1 : 0);
        QVERIFY(bar.expanded());
        // The send is a coroutine that may not be over when the key press returns. Waiting until
        // loading ends keeps the bar and the fixture alive for as long as it needs them.
        QTRY_VERIFY(!f.p().chat().isChatLoading());
    }

    // Every notification refreshes the row: one that changes nothing the
    // send button shows leaves it alone; text, an attachment or the theme
    // repaint it in its new look.
    void sendButtonRepaintsOnlyForItsLook()
    {
        WorkspaceFixture f;
        // The panel must be on screen here: a widget that is not exposed gets no paint events, and
        // a count of zero would then prove nothing.
        const auto bar = shownBar(f);
        ChatInputRow *row = bar->inputRow();
        PaintCount count;
        count.watch(row->rightButton());
        const auto notify = [&] { f.p().notifyListeners(); };
        // The first notification uses up paints still owed from showing the window. Clearing the
        // list afterwards makes the count below start from a settled panel.
        PaintCount::after(notify);
        count.painted.clear();

        PaintCount::after(notify);
        // This check demands exactly zero, while the ones further down ask for more than zero,
        // since one change of look may rightly cause several paints.
        QCOMPARE(count.of(row->rightButton()), 0);

        f.p().chat().addPendingAttachment(attachment(QStringLiteral("a.pdf")));
        // A changed widget asks for its repaint through the event loop, so the count is read after
        // a flush, not right after the change.
        PaintCount::flush();
        QVERIFY(row->showsSendButton());
        QVERIFY(count.of(row->rightButton()) > 0);

        count.painted.clear();
        f.p().toggleDarkMode();
        PaintCount::flush();
        // Puts the theme back when the test returns, also from a failed check. The fixture is
        // declared earlier and so is destroyed later, which keeps the reference in the lambda
        // valid. The remaining checks run in the toggled theme.
        const auto restore = qScopeGuard([&] { f.p().toggleDarkMode(); });
        QVERIFY(count.of(row->rightButton()) > 0);

        count.painted.clear();
        f.p().chat().removePendingAttachment(0);
        PaintCount::flush();
        QVERIFY(!row->showsSendButton());
        QVERIFY(count.of(row->rightButton()) > 0);
    }

    // Position 6 with length 5 selects "world", so pasting "there" gives "hello there", 11
    // characters with the cursor behind the last. The second paste goes in at position 5 without a
    // selection, which gives "hellothere there" and moves the cursor by the five pasted characters
    // to 10.
    void pasteReplacesTheSelection()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.show();
        ChatInputField *field = bar.inputRow()->field();
        field->setText(QStringLiteral("hello world"));
        field->setSelection(6, 5);
        QGuiApplication::clipboard()->setText(QStringLiteral("there"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("hello there"));
        QCOMPARE(field->cursorPosition(), 11);
        QVERIFY(!field->hasSelectedText());
        // Meta+V does the same; with no selection the text goes in at the cursor.
        field->setCursorPosition(5);
        QTest::keyClick(field, Qt::Key_V, Qt::MetaModifier);
        QCOMPARE(field->text(), QStringLiteral("hellothere there"));
        QCOMPARE(field->cursorPosition(), 10);
        // Pasting counts as starting to use the chat, so the panel is open afterwards although
        // nothing was sent.
        QVERIFY(bar.expanded());
    }

    void pastingAnImageAddsTheClipboardChip()
    {
        WorkspaceFixture f;
        QTemporaryDir folder;
        AiChatBar bar(f.p(), false);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        // Must come before the paste: the picture is written to this folder, and the temporary one
        // takes it away again at the end of the test.
        row->setClipboardFolder(folder.path());
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // Puts a decoded picture on the clipboard without any encoded bytes of our own. The result
        // is then expected as a BMP file, whereas pastedImagesKeepTheirFormat offers encoded bytes
        // and expects those.
        QGuiApplication::clipboard()->setImage(img);
        QTest::keyClick(row->field(), Qt::Key_V, Qt::ControlModifier);
        // The attachment may appear after the key press has returned, so it is waited for. Once it
        // is listed the file has to be complete, since its size and contents are checked below
        // without another wait.
        QTRY_COMPARE(f.p().chat().pendingAttachments().size(), 1);
        const ChatAttachment a = f.p().chat().pendingAttachments().first();
        QCOMPARE(a.fileName, QStringLiteral("clipboard_image.bmp"));
        QCOMPARE(a.mimeType, QStringLiteral("image/bmp"));
        QVERIFY(a.filePath.startsWith(folder.path()));
        QCOMPARE(a.fileSize, QFileInfo(a.filePath).size());
        QVERIFY(!QImage(a.filePath).isNull());
        QTRY_COMPARE(row->chips().size(), 1);
        QCOMPARE(row->chips().first()->fileName(), QStringLiteral("clipboard_image.bmp"));
        QVERIFY(row->field()->text().isEmpty());
        // The field is still empty, so the button shows because of the attachment alone.
        QVERIFY(row->showsSendButton());
        QCOMPARE(row->field()->placeholderText(), QStringLiteral("Ask about the file or paste image (Ctrl+V)..."));
        // The chip's close mark takes it away again.
        AttachmentChip *chip = row->chips().first();
        // closeRect is in the chip's own coordinates, which is what mouseClick expects. The click
        // removes the chip, so the pointer is not used again afterwards.
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->closeRect().center());
        QTRY_VERIFY(f.p().chat().pendingAttachments().isEmpty());
        QTRY_VERIFY(row->chips().isEmpty());
        QVERIFY(!row->showsSendButton());
    }

    // An image that came encoded is kept byte for byte in its own format; a
    // mislabelled blob is no image at all.
    void pastedImagesKeepTheirFormat_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        // Encodes a real picture in the given format. JPEG loses detail each time it is encoded,
        // so comparing the saved bytes with these shows that the picture was not decoded and
        // written anew.
        auto encoded = [](const char *format) {
            QImage img(120, 80, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, format);
            return bytes;
        };
        QTest::newRow("png") << "image/png" << encoded("PNG") << "clipboard_image.png";
        QTest::newRow("jpeg") << "image/jpeg" << encoded("JPG") << "clipboard_image.jpg";
        // The label says PNG but the bytes are markup. The empty file name tells the test that
        // nothing may be attached.
        QTest::newRow("not really a png") << "image/png" << QByteArray("<script>x</script>") << QString();
    }

    void pastedImagesKeepTheirFormat()
    {
        QFETCH(QString, mime);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        WorkspaceFixture f;
        QTemporaryDir folder;
        AiChatBar bar(f.p(), false);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        row->setClipboardFolder(folder.path());
        // The clipboard takes ownership of the QMimeData, so it is not deleted here, unlike the
        // data of the drop tests.
        auto *data = new QMimeData;
        data->setData(mime, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(row->field(), Qt::Key_V, Qt::ControlModifier);
        if (fileName.isEmpty()) {
            // Nothing can be waited for when nothing shall happen, so the event loop gets one turn
            // to deliver an attachment that would arrive late.
            QCoreApplication::processEvents();
            QVERIFY(f.p().chat().pendingAttachments().isEmpty());
            // The refusal must come before the file is written: an empty folder shows that the
            // blob left no trace on disk.
            QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
            return;
        }
        QTRY_COMPARE(f.p().chat().pendingAttachments().size(), 1);
        const ChatAttachment a = f.p().chat().pendingAttachments().first();
        QCOMPARE(a.fileName, fileName);
        QCOMPARE(a.mimeType, mime);
        QVERIFY(a.filePath.startsWith(folder.path()));
        QCOMPARE(a.fileSize, qint64(bytes.size()));
        QFile saved(a.filePath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    // "/" lists the slash commands, one line each; a tap puts the command in
    // the field; anything else hides the list.
    void slashListsTheCommands()
    {
        WorkspaceFixture f;
        // A narrow chat column in a wide window, as on the home screen.
        QWidget window;
        window.resize(1100, 500);
        AiChatBar bar(f.p(), false, &window);
        // The column takes 440 of the window's 1100 pixels. A list confined to the column would
        // cut its long lines, so the width check below tells whether it uses the room of the
        // window.
        bar.setGeometry(0, 0, 440, 500);
        window.show();
        ChatInputRow *row = bar.inputRow();
        // Typed as key events, so the text takes the way a user's typing takes. The pointer to the
        // list is tested before its visibility because the list may not exist until a slash has
        // been typed.
        QTest::keyClicks(row->field(), QStringLiteral("/"));
        QVERIFY(row->slashList() && row->slashList()->isVisible());
        QCOMPARE(row->slashList()->count(), 2);
        // Only the beginnings are compared, so the description of the options can be reworded
        // without breaking the test.
        QVERIFY(row->slashList()->item(0)->text().startsWith(QStringLiteral("/cursor  Send a coding task")));
        QVERIFY(row->slashList()->item(1)->text().startsWith(QStringLiteral("/code  ")));
        // Each line whole where the window has room: a cut line lost the options.
        QVERIFY2(row->slashList()->viewport()->width() >= row->slashList()->sizeHintForColumn(0),
                 qPrintable(QStringLiteral("%1 < %2").arg(row->slashList()->viewport()->width())
                                .arg(row->slashList()->sizeHintForColumn(0))));
        QTest::keyClicks(row->field(), QStringLiteral("cu"));
        // The field now holds "/cu", which still fits "/cursor" but no longer "/code", so one line
        // is left.
        QCOMPARE(row->slashList()->count(), 1);
        QListWidget *list = row->slashList();
        // An item view takes its mouse events on the viewport, and visualItemRect gives the line's
        // place in the viewport's coordinates, so the two belong together.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        // The command is put in with a blank behind it, ready for the task to be typed next.
        QCOMPARE(row->field()->text(), QStringLiteral("/cursor "));
        QVERIFY(!list->isVisible());
        // A slash opens the list as the first character only; one later in the text is ordinary
        // text.
        row->field()->setText(QStringLiteral("hello /"));
        QVERIFY(!list->isVisible());
    }

    // The list lies in the window over the field, and stays there when the
    // chat column moves or the window changes size while it is open.
    void slashListFollowsTheField()
    {
        WorkspaceFixture f;
        QWidget window;
        window.resize(1100, 500);
        AiChatBar bar(f.p(), false, &window);
        bar.setGeometry(0, 0, 440, 500);
        window.show();
        bar.setExpanded(true); // the field at the foot of the column
        ChatInputRow *row = bar.inputRow();
        QTest::keyClicks(row->field(), QStringLiteral("/"));
        QListWidget *list = row->slashList();
        QVERIFY(list && list->isVisible());
        // The list has to start at the field's left edge, end above the field's top and stay
        // within the window's right edge. The field's position is mapped to the window because the
        // list's own coordinates are the window's. bottom() is the last pixel row inside the list,
        // so touching the field without overlapping it still passes.
        const auto overTheField = [&] {
            const QPoint field = row->field()->mapTo(&window, QPoint(0, 0));
            return list->x() == field.x() && list->geometry().bottom() < field.y()
                   && list->geometry().right() < window.width();
        };
        QTRY_VERIFY(overTheField());
        // The list may be moved a turn of the event loop after the column, so each of these checks
        // is polled. The steps change position, width and window size separately, since following
        // one of them does not prove that the others are followed.
        bar.setGeometry(500, 40, 440, 400); // the column moves, shorter
        QTRY_VERIFY(overTheField());
        bar.resize(560, 400); // wider, in place
        QTRY_VERIFY(overTheField());
        window.resize(900, 700);
        // The column now spans 300 to 860 in a window 900 wide, so the list has less room to its
        // right than before and must still end inside the window.
        bar.setGeometry(300, 200, 560, 500); // into a smaller window
        QTRY_VERIFY(overTheField());
    }

    // The field's rounded box and the slash list's box take the theme's
    // colours and follow a switch to dark; the field's example text is its
    // text colour at half strength.
    void fieldAndSlashListFollowTheTheme()
    {
        WorkspaceFixture f;
        const auto bar = shownBar(f);
        ChatInputRow *row = bar->inputRow();
        ChatInputField *field = row->field();
        // Both themes are checked on the same panel, so the second pass tests a switch on living
        // widgets and not a panel built in the dark.
        for (const bool dark : {false, true}) {
            if (f.p().isDarkMode() != dark)
                f.p().toggleDarkMode();
            const ThemeData theme = AppTheme::current(dark);
            QCOMPARE(field->palette().color(QPalette::Text), theme.mainText);
            QColor example = theme.mainText;
            // Alpha runs from 0 to 255, so 128 is half strength.
            example.setAlpha(128);
            QCOMPARE(field->palette().color(QPalette::PlaceholderText), example);
            // Right of the example text, inside the box.
            const QImage box = field->grab().toImage();
            QCOMPARE(QColor(box.pixel(field->width() - 14, field->height() / 2)),
                     dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF));

            QTest::keyClicks(field, QStringLiteral("/"));
            QListWidget *list = row->slashList();
            QVERIFY(list && list->isVisible());
            QCOMPARE(list->palette().color(QPalette::Text), theme.mainText);
            // Between the bottom border and the last line.
            const QImage lines = list->grab().toImage();
            QCOMPARE(QColor(lines.pixel(list->width() / 2, list->height() - 2)), theme.surface);
            // Emptying the field closes the list, so the next pass opens it with a fresh slash and
            // does not type a second one behind the first.
            field->clear();
        }
    }

    // The list answers the keyboard: Up and Down move the highlight and wrap
    // at the ends, Enter and Tab take the highlighted command (sending
    // nothing, keeping the focus), Escape closes the list and keeps the text.
    void slashListAnswersTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<int>("highlighted"); // -1: not checked
        using K = QList<int>;
        QTest::newRow("first line highlighted") << K{} << "/" << true << 0;
        QTest::newRow("down") << K{Qt::Key_Down} << "/" << true << 1;
        QTest::newRow("down past the end wraps") << K{Qt::Key_Down, Qt::Key_Down} << "/" << true << 0;
        QTest::newRow("up from the first wraps") << K{Qt::Key_Up} << "/" << true << 1;
        QTest::newRow("down, up") << K{Qt::Key_Down, Qt::Key_Up} << "/" << true << 0;
        QTest::newRow("enter takes the first") << K{Qt::Key_Return} << "/cursor " << false << -1;
        QTest::newRow("keypad enter") << K{Qt::Key_Down, Qt::Key_Enter} << "/code " << false << -1;
        QTest::newRow("down, tab") << K{Qt::Key_Down, Qt::Key_Tab} << "/code " << false << -1;
        QTest::newRow("escape keeps the text") << K{Qt::Key_Escape} << "/" << false << -1;
        // Escape leaves the slash in the field but no list over it, so the next Enter is an
        // ordinary send. This is the one row that expects an empty field.
        QTest::newRow("escape, then enter sends as typed") << K{Qt::Key_Escape, Qt::Key_Return} << "" << false << -1;
    }

    void slashListAnswersTheKeyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, text);
        QFETCH(bool, listShown);
        QFETCH(int, highlighted);
        WorkspaceFixture f;
        quickRoad(f.p());
        AiChatBar bar(f.p(), false);
        bar.resize(600, 500);
        bar.show();
        bar.activateWindow();
        // Keyboard focus belongs to the active window. Without this wait the focus check further
        // down could fail for reasons that have nothing to do with the list.
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        ChatInputRow *row = bar.inputRow();
        row->field()->setFocus();
        QTest::keyClicks(row->field(), QStringLiteral("/"));
        // The same pointer is asked again after the keys, which works because the list is hidden
        // when it closes and not destroyed.
        QListWidget *list = row->slashList();
        QVERIFY(list && list->isVisible());
        for (int key : keys)
            QTest::keyClick(row->field(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(row->field()->text(), text);
        QCOMPARE(list->isVisible(), listShown);
        if (highlighted >= 0)
            QCOMPARE(list->currentRow(), highlighted);
        // Tab normally moves the focus to the next widget. The field must still have it here, so
        // the key has to be used up by the list before Qt treats it as focus movement.
        QVERIFY(row->field()->hasFocus());
        // Only Enter without a list sends; a taken command waits for its task.
        const bool sent = text.isEmpty();
        QCOMPARE(f.p().chat().currentChatTab()->messages.isEmpty(), !sent);
        if (sent) {
            QCOMPARE(f.p().chat().currentChatTab()->messages.first()->text, QStringLiteral("/"));
            QTRY_VERIFY(!f.p().chat().isChatLoading());
        }
    }

    // Each tab keeps its own unsent text and attachments: switching away and
    // back restores them, and sending clears only the draft of the tab sent in.
    void aDraftBelongsToItsTab()
    {
        WorkspaceFixture f;
        quickRoad(f.p());
        ChatController &chat = f.p().chat();
        // Tabs made in one millisecond share an id: both are named before the panel is up.
        const ChatTabPtr first = chat.currentChatTab();
        first->id = QStringLiteral("first");
        const ChatTabPtr second = chat.addChatTab();
        second->id = QStringLiteral("second");
        // Adding a tab may leave it current, so the first one is chosen explicitly before the
        // panel is built on it.
        chat.switchToChatTabId(first->id);
        AiChatBar bar(f.p(), false);
        bar.resize(600, 500);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        QTest::keyClicks(row->field(), QStringLiteral("half a thought"));
        // The text is typed into the widget while the attachment goes straight to the controller,
        // so the test covers both halves of a draft.
        chat.addPendingAttachment(attachment(QStringLiteral("a.pdf")));
        QTRY_COMPARE(row->chips().size(), 1);

        chat.switchToChatTabId(second->id);
        // The widget is polled because it may follow the switch a little later; the controller's
        // list is its own state and is read directly.
        QTRY_VERIFY(row->field()->text().isEmpty());
        QVERIFY(chat.pendingAttachments().isEmpty());
        QTRY_VERIFY(row->chips().isEmpty());
        QTest::keyClicks(row->field(), QStringLiteral("other tab"));

        chat.switchToChatTabId(first->id);
        QTRY_COMPARE(row->field()->text(), QStringLiteral("half a thought"));
        QCOMPARE(chat.pendingAttachments().size(), 1);
        QCOMPARE(chat.pendingAttachments().first().fileName, QStringLiteral("a.pdf"));
        QTRY_COMPARE(row->chips().size(), 1);

        chat.switchToChatTabId(second->id);
        QTRY_COMPARE(row->field()->text(), QStringLiteral("other tab"));
        QVERIFY(chat.pendingAttachments().isEmpty());
        QTest::keyClick(row->field(), Qt::Key_Return);
        // Exactly one message: the shortened send road adds no answer of its own.
        QCOMPARE(second->messages.size(), 1);
        QCOMPARE(second->messages.first()->text, QStringLiteral("other tab"));
        QVERIFY(second->messages.first()->attachments.isEmpty());
        QTRY_VERIFY(!chat.isChatLoading());

        chat.switchToChatTabId(first->id);
        QTRY_COMPARE(row->field()->text(), QStringLiteral("half a thought"));
        QCOMPARE(chat.pendingAttachments().size(), 1);
        // The send happened in the other tab, so this one has its text and its file back and still
        // no message.
        QVERIFY(first->messages.isEmpty());
        // Going back once more shows that the sent draft was really dropped and does not return
        // with the tab.
        chat.switchToChatTabId(second->id);
        QTRY_VERIFY(row->field()->text().isEmpty());
        QVERIFY(chat.pendingAttachments().isEmpty());
    }

    void guessesMimeTypes_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        QTest::newRow("PDF in capitals") << "PDF" << "application/pdf";
        QTest::newRow("jpeg") << "jpeg" << "image/jpeg";
        QTest::newRow("Jpg") << "Jpg" << "image/jpeg";
        QTest::newRow("webp") << "webp" << "image/webp";
        QTest::newRow("docx") << "docx" << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("pptx") << "pptx" << "application/vnd.openxmlformats-officedocument.presentationml.presentation";
        QTest::newRow("csv") << "csv" << "text/csv";
        QTest::newRow("none") << "" << "application/octet-stream";
        QTest::newRow("unknown") << "zip" << "application/octet-stream";
    }

    // Needs no fixture because the guess is a static function of the extension. The rows fix its
    // rules: upper and lower case count the same, so "PDF" and "Jpg" are known, and an empty or
    // unknown extension such as "zip" gives the general binary type.
    void guessesMimeTypes()
    {
        QFETCH(QString, extension);
        QTEST(ChatInputRow::_guessMime(extension), "mime");
    }

    void droppedFilesBecomeAttachments()
    {
        WorkspaceFixture f;
        QTemporaryDir dir;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 300);
        bar.show();
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        auto *mime = new QMimeData;
        // Five addresses of five kinds: two existing files, a folder, a path that does not exist
        // and a web address. Only the two files may become attachments, in the order they were
        // dropped; the others are passed over without spoiling the drop.
        mime->setUrls({QUrl::fromLocalFile(makeFile(dir, QStringLiteral("Report.PDF"), 1234)),
                       QUrl::fromLocalFile(makeFile(dir, QStringLiteral("notes"))),
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder"))),
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.txt"))),
                       QUrl(QStringLiteral("https://example.com/remote.pdf"))});
        // The two events are sent here one by one and not through dropOn, so that the overlay can
        // be looked at between them.
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(bar.dropOverlay()->fileDragOver());
        QVERIFY(bar.dropOverlay()->isVisible());
        QCOMPARE(bar.dropOverlay()->text(), QStringLiteral("Drop files here"));
        QDropEvent drop(QPointF(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &drop);
        QVERIFY(!bar.dropOverlay()->fileDragOver());
        QVERIFY(!bar.dropOverlay()->isVisible());
        const QList<ChatAttachment> pending = f.p().chat().pendingAttachments();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending.at(0).fileName, QStringLiteral("Report.PDF"));
        QCOMPARE(pending.at(0).mimeType, QStringLiteral("application/pdf"));
        // The size is the file's real one, 1234 bytes, and the name keeps its capitals although
        // the type was guessed without regard to them.
        QCOMPARE(pending.at(0).fileSize, qint64(1234));
        QCOMPARE(pending.at(1).fileName, QStringLiteral("notes"));
        QCOMPARE(pending.at(1).mimeType, QStringLiteral("application/octet-stream"));
        QVERIFY(bar.expanded());
        // Both drag events keep a bare pointer to the data, so it may go only after the drop has
        // been handled.
        delete mime;
    }

    // The drop is taken although a folder yields no attachment: the panel opens, so the user sees
    // that the chat received it.
    void aDroppedFolderAddsNothingButOpensThePanel()
    {
        WorkspaceFixture f;
        QTemporaryDir dir;
        AiChatBar bar(f.p(), false);
        bar.show();
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(dir.path())});
        dropOn(&bar, mime);
        QVERIFY(f.p().chat().pendingAttachments().isEmpty());
        QVERIFY(bar.expanded());
        delete mime;
    }

    // Files the AI services would refuse are refused here, before anything reads them.
    void tooLargeFilesAreRefusedWithAMessage()
    {
        WorkspaceFixture f;
        QTemporaryDir dir;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 300);
        bar.show();
        auto *mime = new QMimeData;
        // 21 MB is 22,020,096 bytes, just over the limit of 20 MB, which is 20,971,520. The small
        // picture in the same drop shows that one refused file does not hold back the others.
        mime->setUrls({QUrl::fromLocalFile(makeFile(dir, QStringLiteral("huge.pdf"), 21 * 1024 * 1024)),
                       QUrl::fromLocalFile(makeFile(dir, QStringLiteral("small.png"), 100))});
        dropOn(&bar, mime);
        const QList<ChatAttachment> pending = f.p().chat().pendingAttachments();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().fileName, QStringLiteral("small.png"));
        // Comparing the whole list shows that there is one notice and that it names the refused
        // file alone.
        QCOMPARE(noticeTexts(bar.window()), QStringList{QStringLiteral("File too large (max 20 MB): huge.pdf")});
        delete mime;
    }

    void pickedFilesBecomeAttachments()
    {
        WorkspaceFixture f;
        QTemporaryDir dir;
        AiChatBar bar(f.p(), false);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        // Opens the dialog and returns while it is still up, so the test can reach it through
        // fileDialog and answer in the user's place.
        row->_pickFile();
        QFileDialog *dialog = row->fileDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->nameFilters().first().contains(
            QStringLiteral("*.jpg *.jpeg *.png *.gif *.webp *.pdf *.doc *.docx *.txt *.csv *.xlsx *.pptx")));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Emitting the signal stands in for the user's choice. The files are created first because
        // their sizes are read when the signal is handled. The order is kept as picked, b before
        // a, and "JPG" in capitals is still recognised.
        Q_EMIT dialog->filesSelected({makeFile(dir, QStringLiteral("b.xlsx"), 7), makeFile(dir, QStringLiteral("a.JPG"), 9)});
        const QList<ChatAttachment> pending = f.p().chat().pendingAttachments();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending.at(0).mimeType,
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        QCOMPARE(pending.at(1).mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(pending.at(1).fileSize, qint64(9));
        // Closes the dialog, which emitting the signal by itself does not do.
        dialog->reject();
    }

    void aDroppedTaskFillsTheInput_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // The rows differ in what the field holds: nothing, blanks, or text. Blanks count as
        // empty, while real text is trimmed and stays on top, with the task request on a line of
        // its own below it.
        QTest::newRow("english, empty input")
            << false << "" << "Help me with this task: Pay rent · due 3/3 · priority today";
        QTest::newRow("korean, empty input") << true << "   " << "이 할일을 도와줘: Pay rent · 마감 3/3 · 우선순위 오늘";
        QTest::newRow("english, kept text")
            << false << "  first ask  " << "first ask\nHelp me with this task: Pay rent · due 3/3 · priority today";
    }

    void aDroppedTaskFillsTheInput()
    {
        QFETCH(bool, korean);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        WorkspaceFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        AiChatBar bar(f.p(), false);
        bar.resize(600, 300);
        bar.show();
        bar.inputRow()->field()->setText(typed);
        TaskItem task;
        task.id = QStringLiteral("t1");
        task.rawText = task.displayText = QStringLiteral("Pay rent");
        task.priority = TaskPriority::today;
        // The deadline appears as month and day, 3/3, without the year or the hour.
        task.deadline = QDateTime(QDate(2026, 3, 3), QTime(9, 0));
        // The task travels in a format of its own inside ordinary mime data, so the file address
        // added next makes a drag that could be read either way.
        QMimeData *mime = TaskDrag::mimeData(task);
        mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf"))}); // the task wins
        QDragEnterEvent enter(QPoint(20, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &enter);
        QVERIFY(bar.dropOverlay()->taskDragOver());
        QCOMPARE(bar.dropOverlay()->text(), korean ? QStringLiteral("할일을 채팅에 놓으세요") : QStringLiteral("Drop task into chat"));
        QDropEvent drop(QPointF(20, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &drop);
        QVERIFY(!bar.dropOverlay()->taskDragOver());
        QCOMPARE(bar.inputRow()->field()->text(), expected);
        // The cursor stands behind the last character, so the user can go on typing. The cast is
        // there because QCOMPARE wants the same type on both sides and size() is wider than int.
        QCOMPARE(bar.inputRow()->field()->cursorPosition(), int(expected.size()));
        // A dropped task is only written into the field: no message is sent and the file address
        // that came along is ignored.
        QVERIFY(f.p().chat().currentChatTab()->messages.isEmpty());
        QVERIFY(f.p().chat().pendingAttachments().isEmpty());
        QVERIFY(bar.expanded());
        QCOMPARE(noticeTexts(bar.window()), QStringList{korean ? QStringLiteral("할일을 채팅 입력창에 추가했어요")
                                                               : QStringLiteral("Task added to the chat input")});
        delete mime;
    }

    // The prompt is joined from the parts that exist. Without a deadline the "due" part disappears
    // together with its separator, and without a text the priority follows the introduction
    // directly, with no separator left at the front.
    void taskPromptLeavesOutWhatIsMissing()
    {
        TaskItem task;
        task.rawText = task.displayText = QStringLiteral("Plan trip");
        task.priority = TaskPriority::someday;
        QCOMPARE(ChatInputRow::taskDropPrompt(task, S::of(false)), QStringLiteral("Help me with this task: Plan trip · priority someday"));
        task.rawText = task.displayText = QString();
        task.priority = TaskPriority::unclear;
        QCOMPARE(ChatInputRow::taskDropPrompt(task, S::of(true)), QStringLiteral("이 할일을 도와줘: 우선순위 확인필요"));
    }

    void aPrefillReplacesWhatWasTyped()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.show();
        bar.inputRow()->field()->setText(QStringLiteral("typed"));
        f.p().chat().prefillChat(QStringLiteral("from elsewhere"));
        QTRY_COMPARE(bar.inputRow()->field()->text(), QStringLiteral("from elsewhere"));
        // The handed-over text is used once and then cleared. If it stayed, a later refresh could
        // put it over what the user has typed since.
        QVERIFY(!f.p().chat().chatPrefill());
        // "from elsewhere" has 14 characters, so the cursor is at the end.
        QCOMPARE(bar.inputRow()->field()->cursorPosition(), 14);
        QVERIFY(bar.expanded());
        // The hand-over is for the user to go on typing: the field has the focus.
        QCOMPARE(bar.focusWidget(), static_cast<QWidget *>(bar.inputRow()->field()));
    }

    // A blank request is refused with a notice, and then the field and the folded panel stay as
    // they were. A real request leaves the field and opens the panel.
    void computerUseNeedsARequest()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 300);
        bar.show();
        ChatInputRow *row = bar.inputRow();
        row->field()->setText(QStringLiteral("   "));
        row->_runComputerUseFromInput();
        QCOMPARE(noticeTexts(bar.window()), QStringList{QStringLiteral("Type what you want the computer to do first.")});
        QCOMPARE(row->field()->text(), QStringLiteral("   "));
        QVERIFY(!bar.expanded());
        // The notice goes away by itself after a while; twenty seconds allow more than the usual
        // five of QTRY_VERIFY for that.
        QTRY_VERIFY_WITH_TIMEOUT(noticeTexts(bar.window()).isEmpty(), 20'000);

        row->field()->setText(QStringLiteral("open the news"));
        row->_runComputerUseFromInput();
        QVERIFY(row->field()->text().isEmpty());
        QVERIFY(bar.expanded());
    }

    // ---------------------------------------------------------------- plus menu

    void theMenuStaysWhileThePointerMovesIntoIt()
    {
        // Leaving the button does not close the menu at once: a check runs a little later and
        // closes it only if the pointer is on neither of the two. That pause is what lets the
        // pointer cross from the button into the menu.
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 400);
        bar.show();
        PlusMenuButton *plus = bar.inputRow()->plusButton();
        hover(plus, true);
        QVERIFY(plus->isMenuOpen());
        PlusMenu *menu = plus->menu();
        QCOMPARE(menu->rows().size(), 4);
        // Above the button: its bottom edge over the button's top.
        QVERIFY(menu->geometry().bottom() < plus->mapTo(bar.window(), QPoint(0, 0)).y());
        hover(plus, false);
        hover(menu, true);
        // Waiting for the counter proves that the delayed check has run and decided to keep the
        // menu. Looking at the menu right after the leave event would pass even if it were about
        // to close.
        QTRY_COMPARE(plus->closeChecks(), 1);
        QVERIFY(plus->isMenuOpen());
        hover(menu, false);
        QTRY_VERIFY(!plus->isMenuOpen());
        // Two leave events, two checks: the first kept the menu, the second closed it.
        QCOMPARE(plus->closeChecks(), 2);
    }

    void aTapOnTheButtonTogglesTheMenu()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 400);
        bar.show();
        PlusMenuButton *plus = bar.inputRow()->plusButton();
        hover(plus, true);
        QVERIFY(plus->isMenuOpen());
        plus->tap(); // closes at once although the pointer still hovers
        QVERIFY(!plus->isMenuOpen());
        plus->tap();
        QVERIFY(plus->isMenuOpen());
        // After a tap has closed the menu the pointer has to leave and come back before hovering
        // opens it again.
        plus->tap();
        hover(plus, false);
        hover(plus, true);
        QVERIFY(plus->isMenuOpen());
        // The button leaving the screen takes the menu with it.
        plus->hide();
        QVERIFY(!plus->isMenuOpen());
    }

    void anOpenMenuKeepsItsLanguage()
    {
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::en);
        AiChatBar bar(f.p(), false);
        bar.resize(600, 400);
        bar.show();
        PlusMenuButton *plus = bar.inputRow()->plusButton();
        hover(plus, true);
        // Asks for the menu and its rows at each call, since a reopened menu may consist of new
        // rows; pointers kept from the first opening might be stale.
        auto labels = [plus] {
            QStringList out;
            for (PlusMenuRow *row : plus->menu()->rows())
                out << row->label();
            return out;
        };
        const QStringList english{"Attach file", "Paste image", "Run Computer Use", "Voice chat"};
        QCOMPARE(labels(), english);
        f.p().setLocale(AppLocale::ko);
        // The language changed while the menu was open, and its labels stay as they were. The two
        // taps below close and reopen it, and the new rows then speak Korean.
        QCOMPARE(labels(), english);
        plus->tap();
        plus->tap();
        // The extra parentheses keep the preprocessor from splitting the list at its commas into
        // several macro arguments.
        QCOMPARE(labels(), (QStringList{"파일 첨부", "이미지 붙여넣기", "Computer Use 실행", "음성 대화"}));
    }

    void aRowClosesTheMenuThenActs()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 400);
        bar.show();
        PlusMenuButton *plus = bar.inputRow()->plusButton();
        hover(plus, true);
        // Rows count from 0: attach, paste, Computer Use, voice. The field is empty, so the notice
        // asking for a request shows that the action really ran after the menu closed.
        PlusMenuRow *computerUse = plus->menu()->rows().at(2);
        QTest::mouseClick(computerUse, Qt::LeftButton);
        QVERIFY(!plus->isMenuOpen());
        QCOMPARE(noticeTexts(bar.window()), QStringList{QStringLiteral("Type what you want the computer to do first.")});

        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        plus->tap();
        QTest::mouseClick(plus->menu()->rows().at(1), Qt::LeftButton);
        QVERIFY(!plus->isMenuOpen());
        QCOMPARE(bar.inputRow()->field()->text(), QStringLiteral("pasted"));
    }

    // ---------------------------------------------------------------- hints

    // Every text of the panel in the chosen language: no Hangul in English,
    // the same Korean as before in Korean.
    void thePanelSpeaksOneLanguage_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::newRow("english") << false;
        QTest::newRow("korean") << true;
    }

    void thePanelSpeaksOneLanguage()
    {
        QFETCH(bool, korean);
        WorkspaceFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        AiChatBar bar(f.p(), true);
        bar.resize(760, 620);
        bar.show();
        QVERIFY(bar.emptyHints() && bar.emptyHints()->isVisible());
        QStringList texts = shownTexts(&bar);
        // The hints' texts are read from their data. The prompt in particular is not on show yet:
        // it appears in the field only after a tap on the card.
        for (const HintCard *card : bar.emptyHints()->cards())
            texts << card->hint().title << card->hint().subtitle << card->hint().prompt;
        // These texts belong to states the panel is not in, busy or under a drag, so they are
        // asked for directly. 125 seconds are 2 minutes and 5 seconds, with the seconds written in
        // two digits: "2분 05초".
        texts << bar.busyText() << bar.dropOverlay()->text() << AiChatBar::_formatElapsed(125, f.p().s());
        // The placeholder has one wording for an empty row and another with a file attached. The
        // first was gathered above, so attaching a file now brings in the second.
        f.p().chat().addPendingAttachment(attachment(QStringLiteral("a.pdf")));
        bar.inputRow()->refresh();
        texts << bar.inputRow()->field()->placeholderText();
        // Guards the loop below: with nothing gathered it would find no Hangul and pass without
        // having looked at anything.
        QVERIFY(texts.size() > 10);
        if (!korean) {
            for (const QString &t : texts)
                QVERIFY2(!hasHangul(t), qPrintable(t));
            return;
        }
        for (const QString &t : {QStringLiteral("무엇을 도와드릴까요?"), QStringLiteral("아래를 눌러 바로 시작해보세요"),
                                 QStringLiteral("AI에게 질문... (이미지 Ctrl+V 가능)"),
                                 QStringLiteral("파일에 대해 질문하거나 이미지 붙여넣기 (Ctrl+V)..."),
                                 QStringLiteral("스케줄 관리, 어떻게 시작할까요?"),
                                 QStringLiteral("이번 주 스케줄을 정리하고 우선순위를 매겨줘"),
                                 QStringLiteral("파일을 여기에 놓으세요"), QStringLiteral("2분 05초")})
            QVERIFY2(texts.contains(t), qPrintable(t));
    }

    void aHintFillsTheInputAndSendsNothing()
    {
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::ko);
        AiChatBar bar(f.p(), true);
        bar.resize(700, 600);
        bar.show();
        QVERIFY(bar.emptyHints());
        QVERIFY(bar.emptyHints()->isVisible());
        const QList<HintCard *> cards = bar.emptyHints()->cards();
        QCOMPARE(cards.size(), 4);
        // The first code point lies beyond U+FFFF and takes two QChars, so the expected text is
        // built from UTF-32. The second is the variation selector that asks for the coloured emoji
        // form.
        QCOMPARE(cards.at(1)->hint().emoji, QString::fromUcs4(U"\U0001F5A5\uFE0F"));
        // A tap on a card only fills the field, so the user can change the wording before sending;
        // the message list stays empty.
        QTest::mouseClick(cards.at(2), Qt::LeftButton);
        QTRY_COMPARE(bar.inputRow()->field()->text(), QStringLiteral("내일 오후 3시 팀 미팅 준비 자료 만들기"));
        QVERIFY(f.p().chat().currentChatTab()->messages.isEmpty());
        // The first message ends the empty state, and the hints leave with it.
        post(f.p(), QStringLiteral("hello"));
        QTRY_VERIFY(!bar.emptyHints()->isVisible());
    }

    void theDockedPanelHasNoHints()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.show();
        bar.setExpanded(true);
        // Both ways of having no hints are accepted: never created, or created and hidden.
        QVERIFY(!bar.emptyHints() || !bar.emptyHints()->isVisible());
    }

    // ---------------------------------------------------------------- artifacts

    void anArtifactLineIsACardThatDownloads()
    {
        WorkspaceFixture f;
        f.p().setLocale(AppLocale::ko);
        QTemporaryDir dir;
        ArtifactDownloader &downloader = f.p().chat().artifactDownloader();
        downloader.setFolder(dir.path());
        downloader.setOpener([](const QString &) { return true; });
        std::optional<QByteArray> next; // none: the fetch fails
        // The lambda reads next anew at each fetch, so assigning it further down turns a failing
        // download into a working one without a new hook.
        downloader.setFetch([&next](QString) { return bytesOf(next); });
        AiChatBar bar(f.p(), false);
        bar.resize(600, 600);
        bar.show();
        bar.setExpanded(true);
        // The blanks in front and the line break behind do not keep the line from being read as an
        // artifact.
        post(f.p(), QStringLiteral("  [artifact:pdf:abcdefgh]\n"));
        ArtifactCard *card = nullptr;
        // The list makes its cards in its own time, so the search is repeated until one turns up.
        // The inner parentheses mark the assignment inside the condition as intended.
        QTRY_VERIFY((card = bar.messageList()->findChild<ArtifactCard *>()));
        // The line gives no file name, so the card shows the label of the kind and the first six
        // characters of the id: "abcdefgh" becomes "PDF_abcdef".
        QCOMPARE(card->shownName(), QStringLiteral("PDF_abcdef"));

        // Has to be announced before the click. QTest then swallows the message and also fails the
        // test if it never comes.
        QTest::ignoreMessage(QtDebugMsg, "[ZarvoProvider] artifact download failed: empty bytes");
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        QTRY_COMPARE(card->error(), std::optional<QString>(QStringLiteral("다운로드 실패")));
        QVERIFY(!card->done());
        QVERIFY(QDir(dir.path()).isEmpty());

        next = QByteArrayLiteral("%PDF");
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        QTRY_VERIFY(card->done());
        QVERIFY(!card->error());
        // On disk the unnamed artifact gets a prefix and its whole id, not the shortened name
        // shown on the card.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("zarvo_artifact_abcdefgh"))));
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        // A second download does not overwrite the first: the name gets a number, so a file the
        // user may have edited stays.
        QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("zarvo_artifact_abcdefgh (1)"))));

        // An error escaping the download shows its text; done keeps its value.
        downloader.setFetch([](QString) -> QCoro::Task<std::optional<QByteArray>> {
            throw std::runtime_error("disk gone");
            // Never reached, but its presence makes the lambda a coroutine. The exception is then
            // stored in the returned task and comes out where the task is awaited, not at the call
            // itself.
            co_return std::nullopt;
        });
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        QTRY_COMPARE(card->error(), std::optional<QString>(QStringLiteral("오류: disk gone")));
        QVERIFY(card->done());
        QVERIFY(!card->downloading());
    }

    // The desktop's opener answers by its exit: one that ends with "no
    // method available" opened nothing, and the card says so in amber with
    // the folder, instead of a green tick. Show in folder says the same when
    // nothing opens the folder.
    void aFileNothingOpensIsSaidOnItsCard_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fileOpens");
        QTest::addColumn<bool>("folderOpens");
        QTest::addColumn<QString>("savedLine");
        QTest::addColumn<QString>("afterFolder");
        // The %1 is filled in by the test, since the folder is a temporary one that does not exist
        // yet when the rows are made. A row whose two texts are equal expects the click on the
        // folder button to add no complaint.
        QTest::newRow("en 600, nothing opens") << false << 600 << false << false << "No app opens it here · saved in %1"
                                               << "No app opens the folder here · saved in %1";
        QTest::newRow("en 1440, opened") << false << 1440 << true << true << "Saved in %1" << "Saved in %1";
        QTest::newRow("ko 600, nothing opens") << true << 600 << false << false << "열 수 있는 앱이 없어요 · 저장 위치: %1"
                                               << "폴더를 열 수 있는 앱이 없어요 · 저장 위치: %1";
        QTest::newRow("ko 1440, file opens, folder not") << true << 1440 << true << false << "저장 위치: %1"
                                                         << "폴더를 열 수 있는 앱이 없어요 · 저장 위치: %1";
    }
    void aFileNothingOpensIsSaidOnItsCard()
    {
        QFETCH(bool, korean);
        QFETCH(int, width);
        QFETCH(bool, fileOpens);
        QFETCH(bool, folderOpens);
        QFETCH(QString, savedLine);
        QFETCH(QString, afterFolder);
        WorkspaceFixture f;
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        QTemporaryDir dir;
        QTemporaryDir bin;
        // A stand-in for xdg-open: it notes what it was asked to open and
        // answers as xdg-open does where no application takes the type.
        const QString opener = bin.filePath(QStringLiteral("opener"));
        {
            QFile script(opener);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // arg replaces a percent sign followed by a digit, so printf's %s and the shell's $1
            // pass through unchanged. %1 becomes the log file, %2 the answer for folders and %3
            // the answer for files. The script writes its log line before it answers, so a request
            // that fails is recorded as well.
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"
                                        "if [ -d \"$1\" ]; then ok=%2; else ok=%3; fi\n"
                                        "[ \"$ok\" = 1 ] && exit 0\n"
                                        "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
                             .arg(bin.filePath(QStringLiteral("asked")))
                             .arg(folderOpens ? 1 : 0)
                             .arg(fileOpens ? 1 : 0)
                             .toUtf8());
            // The file must be closed before it is run: its contents have to be on disk, and Linux
            // refuses to execute a file that is still open for writing.
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // Waited for, never raced, on a loaded machine.
        DesktopUrlLauncher::answerWaitMs = 120'000;
        // No opener is set on the downloader in this test, so the saved file goes through the
        // global launcher and thereby to the script.
        setUrlLauncher(std::make_shared<DesktopUrlLauncher>(opener));
        ArtifactDownloader &downloader = f.p().chat().artifactDownloader();
        downloader.setFolder(dir.path());
        downloader.setFetch([](QString) { return bytesOf(QByteArrayLiteral("%PDF-1.4")); });
        AiChatBar bar(f.p(), false);
        bar.resize(width, 600);
        bar.show();
        bar.setExpanded(true);
        post(f.p(), QStringLiteral("[artifact:pdf:abcdefgh|report.pdf]"));
        ArtifactCard *card = nullptr;
        QTRY_VERIFY((card = bar.messageList()->findChild<ArtifactCard *>()));
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        // The script runs as a process of its own, which may take longer than the usual wait. The
        // card may call itself done only after the answer is in, because noOpener is read right
        // below without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(card->done(), 15'000);
        const QString saved = dir.filePath(QStringLiteral("report.pdf"));
        QCOMPARE(card->savedPath(), std::optional<QString>(saved));
        QCOMPARE(card->noOpener(), !fileOpens);
        const QString folder = QDir::toNativeSeparators(dir.path());
        QCOMPARE(card->savedLine(), savedLine.arg(folder));
        // Reads the log afresh at each call and gives one entry per request. Before the script has
        // run there is no log, which counts as no requests; the empty piece behind the last line
        // break is skipped.
        const auto asked = [&bin] {
            QFile file(bin.filePath(QStringLiteral("asked")));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                  : QStringList();
        };
        QCOMPARE(asked(), QStringList{saved});
        const QString shots = qEnvironmentVariable("ZARVO_SHOT_DIR");
        // The tag of the row decides the last part, so the pictures of the rows do not overwrite
        // each other: the first becomes "en_600_nothing_opens". They are saved only when the
        // environment variable names a folder.
        const QString name = QStringLiteral("%1_%2_%3").arg(korean ? "ko" : "en").arg(width).arg(QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("nothing")) ? "nothing_opens" : "opens");
        if (!shots.isEmpty())
            QVERIFY(card->grab().save(QDir(shots).filePath(QStringLiteral("artifact_card_%1.png").arg(name))));

        QVERIFY(card->showInFolderButton()->isVisible());
        QTest::mouseClick(card->showInFolderButton(), Qt::LeftButton);
        // The request shows up in the log before the script has answered, so the card's verdict on
        // the folder needs a wait of its own.
        QTRY_COMPARE(asked().size(), 2);
        QCOMPARE(asked().last(), dir.path());
        QTRY_COMPARE(card->folderUnopened(), !folderOpens);
        QCOMPARE(card->savedLine(), afterFolder.arg(folder));
        if (!shots.isEmpty() && !folderOpens)
            QVERIFY(card->grab().save(QDir(shots).filePath(QStringLiteral("artifact_card_%1_folder.png").arg(name))));
    }

    void shownNames_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("label");
        QTest::newRow("named") << "[artifact:xlsx:x1|sales.xlsx]" << true << "sales.xlsx" << "Excel";
        // An id shorter than six characters is used whole, hence "HWP_ab" in English and the
        // Korean label with the same ending.
        QTest::newRow("short id") << "[artifact:hwp:ab]" << true << "한글_ab" << "한글";
        // Kinds are told apart by case: "PDF" is not the known "pdf" and falls back to the general
        // label for files.
        QTest::newRow("capital kind") << "[artifact:PDF:abcdefgh]" << true << "파일_abcdef" << "파일";
        QTest::newRow("convert") << "[artifact:convert:c1|out.png]" << true << "out.png" << "변환";
        QTest::newRow("powerpoint") << "[artifact:powerpoint:p1]" << true << "PowerPoint_p1" << "PowerPoint";
        QTest::newRow("short id, english") << "[artifact:hwp:ab]" << false << "HWP_ab" << "HWP";
        QTest::newRow("capital kind, english") << "[artifact:PDF:abcdefgh]" << false << "File_abcdef" << "File";
        QTest::newRow("convert, english") << "[artifact:convert:c1]" << false << "Convert_c1" << "Convert";
    }

    void shownNames()
    {
        QFETCH(QString, line);
        QFETCH(bool, korean);
        // The parse result is taken without a check, so each row must hold a well-formed artifact
        // line. A name in the line wins over the made-up one, as "sales.xlsx" shows.
        const ArtifactToken token = *ArtifactLine::parse(line);
        QTEST(ArtifactCard::shownName(token, S::of(korean)), "shown");
        QTEST(ArtifactStyle::forKind(token.kind, false, S::of(korean)).label, "label");
    }

    void aLineWithOtherTextStaysText()
    {
        WorkspaceFixture f;
        AiChatBar bar(f.p(), false);
        bar.resize(600, 600);
        bar.show();
        bar.setExpanded(true);
        // Words before the token make this an ordinary text message. In the next one the line
        // stands alone, but the dot in the id breaks the pattern.
        post(f.p(), QStringLiteral("here: [artifact:pdf:abcdefgh|x.pdf]"));
        post(f.p(), QStringLiteral("[artifact:pdf:abc.def|x.pdf]"));
        // Waits until both messages are in the list; otherwise the absence of a card could simply
        // mean that nothing had arrived yet.
        QTRY_COMPARE(bar.messageList()->model()->rowCount(), 2);
        QVERIFY(!bar.messageList()->findChild<ArtifactCard *>());
    }

    // ---------------------------------------------------------------- screenshot view

    void theScreenshotView_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("state");
        // The first three rows fail at different points: the text is not base64, the decoded bytes
        // are no image, or there is no comma and so no data at all. The state travels as int,
        // which a data column takes without registering the enum.
        QTest::newRow("broken base64") << "data:image/png;base64,@@not base64@@" << int(ScreenshotOverlay::State::failed);
        QTest::newRow("not an image") << "data:image/png;base64,aGVsbG8=" << int(ScreenshotOverlay::State::failed);
        QTest::newRow("no comma") << "data:image/png" << int(ScreenshotOverlay::State::failed);
        QTest::newRow("an image") << pngDataUrl() << int(ScreenshotOverlay::State::ready);
    }

    void theScreenshotView()
    {
        QFETCH(QString, url);
        QFETCH(int, state);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // QPointer turns null when the view is destroyed, so the test of the pointer further down
        // is the test that the view has closed.
        QPointer<ScreenshotOverlay> view = ScreenshotOverlay::open(&window, url);
        QCOMPARE(int(view->state()), state);
        QCOMPARE(view->geometry(), window.rect());
        // A failed view still has an area of 300 by 200 in place of the image, which gives the
        // click below something to hit. A ready view limits its zoom: asking for 10 gives 4.
        if (view->state() == ScreenshotOverlay::State::failed)
            QCOMPARE(view->imageRect().size(), QSizeF(300, 200));
        else {
            view->setZoom(10);
            QCOMPARE(view->zoom(), 4.0);
        }
        // A click on the image keeps it; Escape closes.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->imageRect().center().toPoint());
        QVERIFY(view);
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!view);
    }

    void openOriginalLeavesTheViewOpen()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        setUrlLauncher(launcher);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The picture is handed over along with its address, so the view has something to show
        // without fetching anything.
        QPointer<ScreenshotOverlay> view = ScreenshotOverlay::open(&window, QStringLiteral("https://example.com/shot.png"),
                                                                   QImage(10, 10, QImage::Format_RGB32));
        view->openOriginalChip()->tap();
        QCOMPARE(launcher->opened, QStringList{QStringLiteral("https://example.com/shot.png")});
        QVERIFY(view);
        // A click on the backdrop closes.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(4, 300));
        QTRY_VERIFY(!view);
        // The QPointer is used again for a second view, after the first is known to be gone.
        view = ScreenshotOverlay::open(&window, QStringLiteral("https://example.com/shot.png"), QImage(10, 10, QImage::Format_RGB32));
        view->closeButton()->tap();
        QTRY_VERIFY(!view);
    }

    // Pictures to look at, made only when ZARVO_SCREENSHOT_DIR names a folder.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("ZARVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZARVO_SCREENSHOT_DIR to save the chat input pictures");
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        WorkspaceFixture f;
        // The mode is switched before any panel exists, so the widgets are built in the theme they
        // are pictured in.
        if (dark)
            f.p().toggleDarkMode();
        // As the app's root does for the whole application.
        QApplication::setPalette(AppTheme::current(dark).palette());
        ZarvoStyle::install(dark);
        f.p().setLocale(AppLocale::ko);
        // Stays empty on purpose: the downloads in this test fail, which puts an error on one of
        // the cards for the picture.
        std::optional<QByteArray> none;
        f.p().chat().artifactDownloader().setFetch([&none](QString) { return bytesOf(none); });

        AiChatBar hints(f.p(), true);
        hints.resize(760, 620);
        hints.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hints));
        QTest::qWait(300);
        QVERIFY(hints.grab().save(dir + QStringLiteral("/chat_hints_%1.png").arg(theme)));
        // Taken off the screen before the second panel comes up; both hang on the same provider.
        hints.hide();

        AiChatBar bar(f.p(), false);
        bar.resize(640, 520);
        bar.show();
        bar.setExpanded(true);
        bar.dragHandle(-200);
        ChatMessage ask;
        ask.isUser = true;
        ask.text = QStringLiteral("분기 보고서를 PDF로 만들어줘");
        ask.ts = Clock::now();
        f.p().chat().appendMessage(f.p().chat().currentChatTab(), ask);
        post(f.p(), QStringLiteral("[artifact:pdf:abc123|2026_1분기_보고서.pdf]"));
        post(f.p(), QStringLiteral("[artifact:xlsx:x9y8z7w6]"));
        post(f.p(), QStringLiteral("[artifact:zip:zz1|archive.tar.gz]"));
        f.p().chat().addPendingAttachment(attachment(QStringLiteral("quarterly_report_final_version.pdf")));
        ChatAttachment image = attachment(QStringLiteral("clipboard_image.bmp"));
        image.mimeType = QStringLiteral("image/bmp");
        f.p().chat().addPendingAttachment(image);
        bar.inputRow()->field()->setText(QStringLiteral("이 파일 요약해줘"));
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The three artifact lines posted above must all have become cards before one is picked
        // for the failing download.
        QTRY_COMPARE(bar.messageList()->findChildren<ArtifactCard *>().size(), 3);
        ArtifactCard *failing = bar.messageList()->findChildren<ArtifactCard *>().last();
        // Starts the download directly, without a click. The error is waited for, so that the
        // picture shows it and not the download in progress.
        failing->_onDownload();
        QTRY_VERIFY(failing->error());
        QTest::qWait(400);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/chat_row_%1.png").arg(theme)));
        hover(bar.inputRow()->plusButton(), true);
        // Hovering a row shows its highlight without running its action; a click here would paste.
        hover(bar.inputRow()->plusButton()->menu()->rows().at(1), true);
        QTest::qWait(200);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/chat_plus_menu_%1.png").arg(theme)));
        // Closes the menu, so that it does not cover the drop overlay in the next picture.
        bar.inputRow()->plusButton()->tap();

        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf"))});
        // Only the enter is sent, never a drop, so the file need not exist. The leave event
        // afterwards takes the overlay down again before the data is deleted.
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &enter);
        QTest::qWait(100);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/chat_drop_%1.png").arg(theme)));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&bar, &leave);
        delete mime;

        QWidget window;
        window.resize(760, 560);
        window.show();
        // The data cannot be decoded, so the picture shows the failed state. The window is grabbed
        // and not the view, because the view lies on top of it as a child.
        ScreenshotOverlay::open(&window, QStringLiteral("data:image/png;base64,@@"));
        QTest::qWait(100);
        QVERIFY(window.grab().save(dir + QStringLiteral("/chat_screenshot_broken_%1.png").arg(theme)));
    }
};

// Supplies main with an application object, which the widgets need. The generated moc code is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestChatInputRow)
#include "test_chat_input_row.moc"
