/*
 * Checks the form for pasting a Notion token by hand: closed, empty, accepted and rejected. Each
 * test builds its own fixture and gives the form a callback, counted where a save matters. A token
 * that needs checking leaves the form busy when save() returns, so the tests look at the busy
 * state first and then wait for the outcome; a blank one fails within the call. The clock stands
 * still during every test.
 */
#include "notion_fixture.h"

#include "theme/app_theme.h"
#include "utils/clock.h"
#include "widgets/settings/notion_manual_token_form.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kToken = QStringLiteral("ntn_1234567890abcdef");
}

class TestNotionTokenForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function and cleanup after it, even when the test fails,
    // so the fixed time does not pass from one test to the next.
    void init()
    {
        Clock::setSource([] { return QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00Z"), Qt::ISODate); });
    }
    void cleanup() { Clock::setSource({}); }

    void opensWithAnEmptyHiddenField()
    {
        NotionFixture f;
        // A token is stored first, so that there is one the field could wrongly show.
        f.p().storage().saveNotionToken(kToken);
        f.notion().initAtStartup();
        NotionManualTokenForm form(f.p(), {});
        form.show();
        QVERIFY(form.openButton()->isVisible());
        QVERIFY(!form.tokenField()->isVisible());
        QCOMPARE(form.openButton()->text(), QStringLiteral("Paste Integration Token manually"));
        QTest::mouseClick(form.openButton(), Qt::LeftButton);
        QVERIFY(form._expanded());
        QVERIFY(form.tokenField()->isVisible());
        QCOMPARE(form.tokenField()->echoMode(), QLineEdit::Password);
        QCOMPARE(form.tokenField()->text(), QString()); // never prefilled with the stored token
    }

    void emptySecret()
    {
        NotionFixture f;
        f.p().setLocale(AppLocale::ko);
        NotionManualTokenForm form(f.p(), {});
        form.expand();
        form.tokenField()->setText(QStringLiteral("   "));
        // Blanks alone count as empty. The error is there when save() returns, with no server
        // asked, so the checks need no wait.
        form.save();
        QCOMPARE(form._errorText(), std::optional<QString>(QStringLiteral("토큰이 비어 있습니다.")));
        QVERIFY(!form._busy());
    }

    void validSecretIsSavedAndCloses()
    {
        NotionFixture f;
        // Registered without blanks around it: the check can pass only if the form trims what was
        // pasted.
        addNotionToken(f.dev(), kToken, QStringLiteral("W"));
        int saved = 0;
        NotionManualTokenForm form(f.p(), [&saved] { ++saved; });
        form.expand();
        form.tokenField()->setText(QStringLiteral("  ") + kToken + QStringLiteral("  "));
        form.save();
        // Read before the event loop runs again, so the check cannot have finished yet.
        QVERIFY(form._busy());
        QCOMPARE(form.saveButton()->text(), QStringLiteral("Checking…"));
        QVERIFY(!form.saveButton()->isEnabled());
        QTRY_COMPARE(saved, 1);
        QCOMPARE(f.p().storage().loadNotionToken(), std::optional<QString>(kToken));
        // The store gives the token back, but its file must not hold it as plain text.
        QVERIFY(!f.storeFile().contains(kToken.toUtf8()));
        // A passed check leaves its time in the preferences and the watch timer running; after a
        // rejected one neither may be there.
        QVERIFY(f.prefs().contains(QStringLiteral("zarvo_notion_last_check")));
        QVERIFY(f.notion().notionWatchTimer());
        // The mask keeps the first six characters, "ntn_12", and the last four, "cdef".
        QCOMPARE(f.notion().notionTokenMasked(), std::optional<QString>(QStringLiteral("ntn_12…cdef")));
    }

    void rejectedSecretIsRemovedAgain()
    {
        NotionFixture f;
        f.p().setLocale(AppLocale::ko);
        int saved = 0;
        NotionManualTokenForm form(f.p(), [&saved] { ++saved; });
        form.expand();
        // Never registered with the fixture, unlike the token in the accepted case, so the check
        // turns it down.
        form.tokenField()->setText(QStringLiteral("ntn_rejected_secret"));
        form.save();
        QTRY_COMPARE(form._errorText(), std::optional<QString>(QStringLiteral("토큰이 유효하지 않습니다. 다시 확인해 주세요.")));
        // Waited for separately, as the error may show before the token is gone again.
        QTRY_VERIFY(!f.notion().isNotionReady());
        QVERIFY(!form._busy());
        QCOMPARE(saved, 0);
        // The rejected token must leave no entry behind, or the next start would find one.
        QVERIFY(!f.prefs().contains(QStringLiteral("zarvo_notion_token")));
        QVERIFY(!f.prefs().contains(QStringLiteral("zarvo_notion_last_check")));
        QVERIFY(!f.notion().notionWatchTimer());
    }

    // Pictures for review: set ZARVO_SHOT_DIR to write them.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZARVO_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("ZARVO_SHOT_DIR not set");
        QDir().mkpath(dir);
        // Two themes and two languages make four pictures, each from a fresh fixture.
        for (const bool dark : {false, true}) {
            for (const AppLocale locale : {AppLocale::en, AppLocale::ko}) {
                NotionFixture f;
                f.p().setLocale(locale);
                // The mode can only be flipped here, so it is flipped just when it differs from
                // the one wanted.
                if (f.p().isDarkMode() != dark)
                    f.p().toggleDarkMode();
                // Declared after the fixture, so the frame and the three forms it owns go first.
                QWidget frame;
                frame.setAutoFillBackground(true);
                frame.setPalette(AppTheme::current(dark).palette());
                frame.setFont(AppTheme::font(13));
                auto *layout = new QVBoxLayout(&frame);
                layout->setContentsMargins(20, 20, 20, 20);
                auto *closed = new NotionManualTokenForm(f.p(), {}, &frame);
                auto *open = new NotionManualTokenForm(f.p(), {}, &frame);
                open->expand();
                open->tokenField()->setText(QStringLiteral("ntn_pasted"));
                open->save(); // goes busy
                auto *failed = new NotionManualTokenForm(f.p(), {}, &frame);
                failed->expand();
                failed->tokenField()->setText(QStringLiteral(" "));
                failed->save();
                layout->addWidget(closed);
                layout->addWidget(open);
                layout->addWidget(failed);
                frame.resize(460, frame.sizeHint().height());
                frame.show();
                QVERIFY(QTest::qWaitForWindowExposed(&frame));
                const QString name = QStringLiteral("%1/notion_token_form_%2_%3.png")
                                         .arg(dir, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en"));
                // Dark and Korean, for example, gives notion_token_form_dark_ko.png.
                QVERIFY(frame.grab().save(name));
                // Lets the running check end, either way, before the fixture it uses goes out of
                // scope.
                QTRY_VERIFY(!open->_busy() || open->_errorText());
            }
        }
    }
};

QTEST_MAIN(TestNotionTokenForm)
#include "test_notion_token_form.moc"
