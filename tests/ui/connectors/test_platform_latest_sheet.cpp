/*
 * Opens the latest-items sheet without a connected account and checks what it shows, then follows
 * the Outlook sign-in up to its client ID prompt. A sheet starts in the loading state and moves to
 * its final body state from the event loop, so the tests wait for that state before they act.
 * connectOutlook() is a coroutine that asks for the ID and goes on only with a usable answer. One
 * test puts its own answer in place of the prompt through promptClientId, and the last two work
 * the real dialog as a child of the window.
 */
#include "workspace_fixture.h"

#include "models/platform_catalog.h"
#include "providers/mail/mail_controller.h"
#include "widgets/connectors/outlook_client_id_dialog.h"
#include "widgets/connectors/platform_latest_sheet.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

// Carries the prompt's answer through the data table with "no value" kept apart from an empty
// string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The window is a member of the derived struct, so it is destroyed, along with the sheets it owns,
// before the base class members. A sheet therefore does not outlive the provider it uses.
struct Fixture : ProviderFixture
{
    QWidget window;
    Fixture()
    {
        provider = providerOnStore(storePath(), protection);
        window.resize(700, 600);
        window.show();
    }
    // The catalog entry is dereferenced unchecked, so the id has to exist there. The window owns
    // the sheet, and callers must not delete it through another owner.
    PlatformLatestSheet *open(const QString &id)
    {
        auto *sheet = new PlatformLatestSheet(p(), *PlatformCatalog::byId(id), &window);
        sheet->open();
        return sheet;
    }
};
} // namespace

class TestPlatformLatestSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statesWithoutAConnection_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QString>("open");
        // External and coming-soon platforms have nothing to load, so they expect no refresh
        // button. The Korean text writes the object particle in both forms, "을(를)", because the
        // right one depends on the final sound of the inserted name.
        QTest::newRow("external ko") << true << "chatgpt" << "external" << "ChatGPT 빠른 열기"
                                     << "아직 Zarvo 안에서 직접 동기화되지는 않지만, 아래 버튼으로 ChatGPT을(를) 바로 열 수 있어요. "
                                        "곧 자동 모니터링 모드에 추가됩니다."
                                     << false << "ChatGPT 열기";
        QTest::newRow("external en")
            << false << "chatgpt" << "external" << "ChatGPT quick open"
            << "Not synced inside Zarvo yet, but the button below opens ChatGPT right away. Automatic monitoring is coming soon."
            << false << "Open ChatGPT";
        QTest::newRow("coming soon ko") << true << "slack" << "coming_soon" << "Slack 연동은 곧 제공돼요"
                                        << "Zarvo 24시간 에이전트 모드에서 본격적으로 자동 모니터링됩니다. 곧 만나요!" << false
                                        << "Slack 열기";
        QTest::newRow("coming soon en") << false << "slack" << "coming_soon" << "Slack integration is coming soon"
                                        << "It will be monitored automatically in Zarvo's 24-hour agent mode. See you soon!"
                                        << false << "Open Slack";
        // Notion and Gmail share the not_connected state and differ only in their texts, each of
        // which points to its own place in the settings.
        QTest::newRow("notion not connected ko")
            << true << "notion" << "not_connected" << "Notion이 아직 연결되지 않았어요"
            << "설정 → Notion에서 통합 토큰 또는 OAuth로 연결하면 최신 페이지를 바로 볼 수 있어요." << true
            << "Notion 열기";
        QTest::newRow("notion not connected en")
            << false << "notion" << "not_connected" << "Notion is not connected yet"
            << "Connect with an Integration Token or OAuth in Settings → Notion to see the latest pages here." << true
            << "Open Notion";
        QTest::newRow("gmail not signed in ko") << true << "gmail" << "not_connected" << "Gmail이 아직 연결되지 않았어요"
                                                << "Settings → Google 에서 로그인하면 최신 메일을 바로 볼 수 있어요." << true
                                                << "Gmail 열기";
        QTest::newRow("gmail not signed in en") << false << "gmail" << "not_connected" << "Gmail is not connected yet"
                                                << "Sign in under Settings → Google to see the latest mail here." << true
                                                << "Open Gmail";
        // Outlook has a state of its own, since its sign-in starts from this sheet through
        // connectOutlook() and not from the settings.
        QTest::newRow("outlook without tokens ko") << true << "outlook" << "outlook_connect" << "Outlook 계정을 연결하세요"
                                                   << "Microsoft 계정으로 로그인하면 받은 편지함을 Zarvo 안에서 바로 볼 수 "
                                                      "있어요. 처음 연결 시 Azure 앱의 client ID 를 한 번만 입력하면 됩니다."
                                                   << true << "Outlook 열기";
        QTest::newRow("outlook without tokens en")
            << false << "outlook" << "outlook_connect" << "Connect your Outlook account"
            << "Sign in with a Microsoft account to see your inbox right inside Zarvo. The first time, enter your Azure app's "
               "client ID once."
            << true << "Open Outlook";
    }
    void statesWithoutAConnection()
    {
        QFETCH(bool, korean);
        QFETCH(QString, id);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, refresh);
        QFETCH(QString, open);
        Fixture f;
        // The language is set before the sheet is opened, so its texts are built in it from the
        // start.
        f.p().setLocale(korean ? AppLocale::ko : AppLocale::en);
        PlatformLatestSheet *sheet = f.open(id);
        // Has to come straight after opening, before the event loop runs: even a platform with
        // nothing to fetch starts out as loading, and the wait below would already have moved it
        // on.
        QCOMPARE(sheet->bodyState(), QStringLiteral("loading"));
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->bodyState(), state);
        QCOMPARE(sheet->emptyTitle(), title);
        QCOMPARE(sheet->emptySubtitle(), subtitle);
        QCOMPARE(sheet->hasRefreshButton(), refresh);
        QCOMPARE(sheet->openButtonText(), open);
        // The sheet is a child drawn inside the window, not a top-level window of its own.
        QVERIFY(!sheet->isWindow());
    }

    void blankOrCancelledClientIdStartsNoSignIn_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        // No value stands for a dismissed prompt, the other two for an answer without content. All
        // three have to end the same way.
        QTest::newRow("cancelled") << std::optional<QString>();
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   "));
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void blankOrCancelledClientIdStartsNoSignIn()
    {
        QFETCH(std::optional<QString>, answer);
        Fixture f;
        PlatformLatestSheet *sheet = f.open(QStringLiteral("outlook"));
        QTRY_COMPARE(sheet->bodyState(), QStringLiteral("outlook_connect"));
        int asked = 0;
        // Set before connectOutlook() runs, in place of the dialog. The coroutine uses locals by
        // reference, which holds because waitFor() below finishes it before they go. The initial
        // text is taken by value, so it lives in the coroutine's own frame.
        sheet->promptClientId = [&](QString initial) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            Q_UNUSED(initial);
            co_return answer;
        };
        QCoro::waitFor(sheet->connectOutlook());
        // Exactly one question: a blank answer ends the attempt and does not bring the prompt up
        // again.
        QCOMPARE(asked, 1);
        QVERIFY(!sheet->connectingOutlook());
        QVERIFY(!f.p().mail().hasOutlookClientId());
        // The sheet is back where it was, so the user can start over.
        QCOMPARE(sheet->bodyState(), QStringLiteral("outlook_connect"));
    }

    // The real dialog's answer arrives as the app's event loop runs it: the
    // deletions posted on the way go before the calls queued after them.
    void clientIdDialogAnswers()
    {
        Fixture f;
        f.p().setLocale(AppLocale::ko);
        PlatformLatestSheet *sheet = f.open(QStringLiteral("outlook"));
        QTRY_COMPARE(sheet->bodyState(), QStringLiteral("outlook_connect"));
        // The task is kept but not waited for. It stays suspended until the dialog answers, and
        // waiting here would hold up the very click that gives the answer.
        auto connecting = sheet->connectOutlook();
        OutlookClientIdDialog *dialog = nullptr;
        // The assignment is part of the polled condition, so the search is repeated until the
        // dialog exists and the pointer is set once it does.
        QTRY_VERIFY((dialog = f.window.findChild<OutlookClientIdDialog *>()));
        QCOMPARE(dialog->saveButton()->text(), QStringLiteral("저장하고 연결"));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Outlook 연결 설정"));
        // The blanks around the ID must not stop it from being accepted, as they do when the field
        // holds nothing else.
        dialog->field()->setText(QStringLiteral(" 12345678-90ab-cdef-1234-567890abcdef "));
        dialog->saveButton()->click();
        // Runs the deletions posted so far by hand, ahead of the wait below, so the answer has to
        // reach the coroutine even if its dialog is already gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(f.p().mail().hasOutlookClientId());
        QTRY_VERIFY(!f.window.findChild<OutlookClientIdDialog *>());
    }

    // The prompt is an in-window card like the app's other dialogs, opens
    // with the caret in its field and cannot be saved blank.
    void clientIdPromptIsAnInWindowCard()
    {
        Fixture f;
        PlatformLatestSheet *sheet = f.open(QStringLiteral("outlook"));
        QTRY_COMPARE(sheet->bodyState(), QStringLiteral("outlook_connect"));
        auto connecting = sheet->connectOutlook();
        OutlookClientIdDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window.findChild<OutlookClientIdDialog *>()));
        QVERIFY(!dialog->isWindow());
        // The parent is the window and not the sheet, which is why the search for the dialog
        // starts at the window.
        QCOMPARE(dialog->parentWidget(), &f.window);
        QVERIFY(dialog->card()->geometry().width() <= f.window.width());
        // Focus arrives through the event loop after the dialog is shown, so it is polled. The
        // cast gives both sides of the comparison the same type.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->field()));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Outlook connection setup"));
        QVERIFY(!dialog->saveButton()->isEnabled());
        // Three blanks are text to the field but not an ID, so the button stays disabled just as
        // it does for the empty field above.
        dialog->field()->setText(QStringLiteral("   "));
        QVERIFY(!dialog->saveButton()->isEnabled());
        // Enter on a blank field answers nothing.
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        // Return is a second way to save besides the button, so it needs the same check for
        // blanks: the dialog stays open.
        QVERIFY(dialog->isVisible());
        dialog->cancelButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!f.window.findChild<OutlookClientIdDialog *>());
        QVERIFY(!f.p().mail().hasOutlookClientId());
        // The flag is up while the prompt is open and drops only when the coroutine resumes with
        // the cancelled answer, which can be later than the dialog's deletion.
        QTRY_VERIFY(!sheet->connectingOutlook());
    }
};

QTEST_MAIN(TestPlatformLatestSheet)
#include "test_platform_latest_sheet.moc"
