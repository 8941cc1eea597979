// The sheet of a waiting image: its countdown line, the hold on focus and
// the send.
#include "providers/capture/capture_controller.h"
#include "providers/zarvo_provider.h"
#include "test_helpers.h"
#include "utils/clock.h"
#include "widgets/capture/share_command_overlay.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Runs the share sheet against a real provider whose analyzer is replaced by a recorder, so a send
// ends in `_commands`. Before each test `init()` builds a fresh provider and window; a test then
// calls `open()`, which hands an image file to the capture controller and lays the sheet over the
// window. Countdown time passes only through ticks the tests make by hand. The image folder is
// shared by the whole run, while provider, window and recorded commands start anew each time.
class TestShareCommandOverlay : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    NoProtection _protection;
    std::unique_ptr<ZarvoProvider> _provider;
    std::unique_ptr<QWidget> _window;
    QList<std::optional<QString>> _commands;
    int _serial = 0;

    // Looked up on each call because `init()` replaces the provider; valid only between `init()`
    // and `cleanup()`.
    CaptureController &capture() { return _provider->capture(); }

    // Waits until the controller has taken the image before building the sheet, so the sheet
    // starts with it pending. The window owns the returned sheet, so the pointer is dead after
    // `cleanup()`.
    ShareCommandOverlay *open(const QString &path)
    {
        QCoro::waitFor(capture().handleSharedImage(path));
        auto *overlay = new ShareCommandOverlay(*_provider, _window.get());
        overlay->show();
        QObject::connect(_provider.get(), &ZarvoProvider::changed, overlay, &ShareCommandOverlay::refresh);
        return overlay;
    }

    QString image()
    {
        const QString path = _dir.filePath(QStringLiteral("shot.png"));
        QImage img(200, 120, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        img.save(path);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        // The serial gives each test its own state file (p1.json, p2.json, ...), so nothing saved
        // by one test is loaded by the next.
        _provider = signedInProvider(_dir.filePath(QStringLiteral("p%1.json").arg(++_serial)), _protection,
                                     QStringLiteral("kim@example.com"), {QStringLiteral("메모")});
        // One hour between timer ticks: the real timer cannot fire during a test and disturb the
        // counted ticks. Set before any image is shared.
        capture().timings().countdownTickMs = 3'600'000;
        // The sheet's Korean texts are checked here; English has its own case.
        _provider->setLocale(AppLocale::ko);
        _commands.clear();
        capture().setAnalyzer([this](QString, std::optional<QString> command) -> QCoro::Task<QJsonObject> {
            _commands.append(command);
            co_return QJsonObject();
        });
        _window = std::make_unique<QWidget>();
        _window->resize(900, 640);
        auto *other = new QPushButton(QStringLiteral("elsewhere"), _window.get());
        other->setObjectName(QStringLiteral("elsewhere"));
        other->move(10, 10);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The window goes first: it deletes the sheet, which was built on a reference to the
        // provider.
        _window.reset();
        _provider.reset();
    }

    void englishSheetShowsNoHangul()
    {
        _provider->setLocale(AppLocale::en);
        auto *overlay = open(image());
        QCOMPARE(overlay->statusText(), QStringLiteral("Extracting 1 task automatically in 3 s"));
        QCOMPARE(overlay->hintText(), QStringLiteral("Type a command (none: handled automatically)..."));
        for (QWidget *w : overlay->findChildren<QWidget *>()) {
            QString all = w->toolTip() + w->accessibleName();
            if (auto *l = qobject_cast<QLabel *>(w))
                all += l->text();
            if (auto *e = qobject_cast<QLineEdit *>(w))
                all += e->placeholderText();
            // The range is the Unicode block of composed Hangul syllables; 초, for example, is
            // U+CD08 and would fail here.
            for (QChar c : all)
                QVERIFY2(c.unicode() < 0xAC00 || c.unicode() > 0xD7A3, qPrintable(all));
        }
        // Switching while it is open brings the other language in whole.
        _provider->setLocale(AppLocale::ko);
        overlay->refresh();
        QCOMPARE(overlay->statusText(), QStringLiteral("3초 후 자동으로 할일 1개 추출"));
        QCOMPARE(overlay->hintText(), QStringLiteral("명령어 입력 (없으면 자동 처리)..."));
    }

    void secondsLeftFollowTheTicks()
    {
        ShareCommandOverlay *overlay = open(image());
        QCOMPARE(overlay->statusText(), QStringLiteral("3초 후 자동으로 할일 1개 추출"));
        QVERIFY(!overlay->showsPlaceholderImage());
        // Twenty ticks make one shown second, and a started second counts in full: after 19 ticks
        // the line still says 3, the 20th brings 2 and the 40th brings 1.
        for (int i = 0; i < 19; ++i)
            capture()._countdownTick(*_provider->pendingSharedImage());
        QCOMPARE(overlay->statusText(), QStringLiteral("3초 후 자동으로 할일 1개 추출"));
        capture()._countdownTick(*_provider->pendingSharedImage());
        QCOMPARE(overlay->statusText(), QStringLiteral("2초 후 자동으로 할일 1개 추출"));
        for (int i = 0; i < 20; ++i)
            capture()._countdownTick(*_provider->pendingSharedImage());
        QCOMPARE(overlay->statusText(), QStringLiteral("1초 후 자동으로 할일 1개 추출"));
        QCOMPARE(overlay->hintText(), QStringLiteral("명령어 입력 (없으면 자동 처리)..."));
    }

    void focusHoldsAndAnEmptyFieldReleases()
    {
        ShareCommandOverlay *overlay = open(image());
        // Qt gives keyboard focus only within the active window, so without this the field might
        // never report focus.
        _window->activateWindow();
        overlay->commandField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(capture().shareCountdownPaused());
        QCOMPARE(overlay->statusText(), QStringLiteral("⏸ 대기 중 — 명령 입력 후 전송하세요"));
        QCOMPARE(overlay->hintText(), QStringLiteral("명령 입력 후 → 전송"));
        _window->findChild<QPushButton *>(QStringLiteral("elsewhere"))->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!capture().shareCountdownPaused());

        overlay->commandField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(capture().shareCountdownPaused());
        overlay->commandField()->setText(QStringLiteral("노션"));
        _window->findChild<QPushButton *>(QStringLiteral("elsewhere"))->setFocus(Qt::MouseFocusReason);
        // Wait for the focus to leave first; otherwise the hold checked next could still be the
        // one from focus, not from the text.
        QTRY_VERIFY(!overlay->commandField()->hasFocus());
        QVERIFY(capture().shareCountdownPaused()); // typed text keeps the hold
        // The key event is delivered straight to the field, so Return sends even though the focus
        // is elsewhere.
        QTest::keyClick(overlay->commandField(), Qt::Key_Return);
        QTRY_COMPARE(_commands.size(), 1);
        QCOMPARE(_commands.first().value_or(QString()), QStringLiteral("노션"));
        QVERIFY(!_provider->pendingSharedImage());
    }

    void undecodableImageShowsThePlaceholder()
    {
        const QString path = _dir.filePath(QStringLiteral("broken.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        // Closing flushes the text to disk, so the sheet reads a file with content that is no
        // image, not an empty one.
        f.close();
        ShareCommandOverlay *overlay = open(path);
        QVERIFY(overlay->showsPlaceholderImage());
        QCOMPARE(overlay->statusText(), QStringLiteral("3초 후 자동으로 할일 1개 추출"));
    }
};

QTEST_MAIN(TestShareCommandOverlay)
#include "test_share_command_overlay.moc"
