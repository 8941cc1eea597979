#include "workspace_fixture.h"

#include "models/platform_catalog.h"
#include "providers/mail/mail_controller.h"
#include "widgets/connectors/platform_latest_sheet.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
struct Fixture : ProviderFixture
{
    QWidget window;
    Fixture()
    {
        provider = providerOnStore(storePath(), protection);
        window.resize(700, 600);
        window.show();
    }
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
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("refresh");
        QTest::newRow("external") << "chatgpt" << "external" << "ChatGPT 빠른 열기"
                                  << "아직 Zarvo 안에서 직접 동기화되지는 않지만, 아래 버튼으로 ChatGPT을(를) 바로 열 수 있어요. "
                                     "곧 자동 모니터링 모드에 추가됩니다."
                                  << false;
        QTest::newRow("coming soon") << "slack" << "coming_soon" << "Slack integration is coming soon"
                                     << "Zarvo 24시간 에이전트 모드에서 본격적으로 자동 모니터링됩니다. 곧 만나요!" << false;
        QTest::newRow("notion not connected")
            << "notion" << "not_connected" << "Notion is not connected yet"
            << "Settings → Notion 에서 Integration Token 또는 OAuth로 연결하면 최신 페이지를 바로 볼 수 있어요." << true;
        QTest::newRow("gmail not signed in") << "gmail" << "not_connected" << "Gmail is not connected yet"
                                             << "Settings → Google 에서 로그인하면 최신 메일을 바로 볼 수 있어요." << true;
        QTest::newRow("outlook without tokens") << "outlook" << "outlook_connect" << "Outlook 계정을 연결하세요"
                                                << "Microsoft 계정으로 로그인하면 받은 편지함을 Zarvo 안에서 바로 볼 수 "
                                                   "있어요. 처음 연결 시 Azure 앱의 client ID 를 한 번만 입력하면 됩니다."
                                                << true;
    }
    void statesWithoutAConnection()
    {
        QFETCH(QString, id);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, refresh);
        Fixture f;
        PlatformLatestSheet *sheet = f.open(id);
        QCOMPARE(sheet->bodyState(), QStringLiteral("loading"));
        QTRY_VERIFY(!sheet->loading());
        QCOMPARE(sheet->bodyState(), state);
        QCOMPARE(sheet->emptyTitle(), title);
        QCOMPARE(sheet->emptySubtitle(), subtitle);
        QCOMPARE(sheet->hasRefreshButton(), refresh);
        QCOMPARE(sheet->openButtonText(), QStringLiteral("Open ") + PlatformCatalog::byId(id)->name);
        QVERIFY(!sheet->isWindow());
    }

    void blankOrCancelledClientIdStartsNoSignIn_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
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
        sheet->promptClientId = [&](QString initial) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            Q_UNUSED(initial);
            co_return answer;
        };
        QCoro::waitFor(sheet->connectOutlook());
        QCOMPARE(asked, 1);
        QVERIFY(!sheet->connectingOutlook());
        QVERIFY(!f.p().mail().hasOutlookClientId());
        QCOMPARE(sheet->bodyState(), QStringLiteral("outlook_connect"));
    }

    // The real dialog's answer arrives as the app's event loop runs it: the
    // deletions posted on the way go before the calls queued after them.
    void clientIdDialogAnswers()
    {
        Fixture f;
        PlatformLatestSheet *sheet = f.open(QStringLiteral("outlook"));
        QTRY_COMPARE(sheet->bodyState(), QStringLiteral("outlook_connect"));
        auto connecting = sheet->connectOutlook();
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = sheet->findChild<QDialog *>()));
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral(" 12345678-90ab-cdef-1234-567890abcdef "));
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("저장하고 연결"))
                b->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(f.p().mail().hasOutlookClientId());
        QTRY_VERIFY(!sheet->findChild<QDialog *>());
    }
};

QTEST_MAIN(TestPlatformLatestSheet)
#include "test_platform_latest_sheet.moc"
