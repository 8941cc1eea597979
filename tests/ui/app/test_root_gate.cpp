#include "app/fade_in.h"
#include "app/language_selection_screen.h"
#include "app/main_window.h"
#include "app/start_failure_dialog.h"
#include "app/zarvo_app.h"
#include "app/zarvo_home.h"
#include "app/zarvo_splash.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "platform/title_bar.h"
#include "providers/briefing/briefing_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/onboarding/onboarding_controller.h"
#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "screens/login_screen.h"
#include "services/core/endpoints.h"
#include "services/calendar/alarm_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/google/google_calendar_service.h"
#include "ai_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "paint_count.h"
#include "permissions_bind.h"
#include "test_helpers.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "providers/chat/chat_controller.h"
#include "providers/sync/sync_controller.h"
#include "services/sync/cloud_sync_service.h"
#include "widgets/briefing/morning_briefing_overlay.h"
#include "widgets/chat/ai_chat_bar.h"
#include "widgets/chat/chat_input_row.h"
#include "widgets/onboarding/onboarding_overlay.h"
#include "widgets/common/transient_notice.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <optional>

namespace {

// A screen whose every pixel differs from its neighbours' (a frame drawn
// from the wrong place of its picture, or a band of rows drawn twice or not
// at all, shows).
class PatternScreen : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        for (const QRect &r : event->region())
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    p.fillRect(x, y, 1, 1, QColor((x * 7 + y) % 256, (y * 5) % 256, (x * 3 + y * 11) % 256));
    }
};

} // namespace

class TestRootGate : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    NoProtection _protection;
    QString _storePath;

    // A whole app over the store file of this test; each call is a new "start".
    std::unique_ptr<ZarvoApp> startApp(bool waitForInit = true)
    {
        auto store = std::make_unique<PreferenceStore>(_storePath);
        store->load();
        auto storage = std::make_unique<StorageService>();
        storage->initWith(std::move(store), &_protection);
        auto app = std::make_unique<ZarvoApp>();
        app->provider().setStorageForTests(std::move(storage));
        app->start();
        app->window()->show();
        if (waitForInit)
            [&] { QTRY_VERIFY(app->provider().isInitialized()); }();
        return app;
    }

    // A start after the first one: the language was chosen before.
    void languageChosenBefore()
    {
        PreferenceStore store(_storePath);
        store.setBool(QStringLiteral("zarvo_first_launch_done"), true);
        store.waitForWrites();
    }

    // The spotlight guide was seen on an earlier start and the daily
    // briefing is off: no layer comes before a quick add.
    void quietStartBefore()
    {
        PreferenceStore store(_storePath);
        store.setBool(QStringLiteral("zarvo_onboarding_done"), true);
        store.setBool(QString::fromLatin1(PrefKeys::briefingEnabled), false);
        store.waitForWrites();
    }

    // What a completed Google sign-in leaves behind: the home screen shows.
    // Pixels of what the window shows that differ by more than one in a
    // channel from the live screen (drawn with the veil hidden) under the
    // colour at the fade's cover.
    static int differsFromUnderColour(const QImage &shown, QWidget *screen, QWidget *veil, const QColor &color,
                                      qreal cover)
    {
        veil->hide();
        QImage expected = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        veil->show();
        {
            QPainter p(&expected);
            QColor c = color;
            c.setAlphaF(float(cover * color.alphaF()));
            p.fillRect(expected.rect(), c);
        }
        if (shown.size() != expected.size())
            return -1;
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                differ += qAbs(qRed(a) - qRed(b)) > 1 || qAbs(qGreen(a) - qGreen(b)) > 1 || qAbs(qBlue(a) - qBlue(b)) > 1;
            }
        return differ;
    }

    static void signIn(ZarvoApp &app)
    {
        app.provider().session().googleCalendar().signInWithTokenForTests(QStringLiteral("tok"),
                                                                          QStringLiteral("kim@example.com"));
        app.provider().setNeedsLogin(false);
        app.provider().notifyListeners();
        QTRY_COMPARE(app.gate()->currentScreen(), ZarvoHome::Screen::home);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Start-up reads the token file from the app-support folder: keep it
        // in this test's own folder, with the key file instead of a keyring.
        AppPaths::setRootForTests(_dir.path());
        qputenv("ZARVO_KEYRING", "off");
    }

    void init()
    {
        static int serial = 0;
        _storePath = _dir.filePath(QStringLiteral("prefs-%1.json").arg(++serial));
        Clock::setSource({});
    }

    // A data folder that cannot be written gets one clear notice, however
    // many writes fail after it; the session keeps its values in memory.
    void unwritableStoreIsReportedOnce_data()
    {
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("words");
        QTest::newRow("en") << int(AppLocale::en) << QStringLiteral("cannot save to its data folder");
        QTest::newRow("ko") << int(AppLocale::ko) << QStringLiteral("데이터 폴더에 저장할 수 없습니다");
    }

    void unwritableStoreIsReportedOnce()
    {
        QFETCH(int, locale);
        QFETCH(QString, words);
        const QString folder = _dir.filePath(QStringLiteral("blocked-%1").arg(locale));
        // The database's own path is taken by a folder: nothing can be written.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/prefs.db")));
        _storePath = folder + QStringLiteral("/prefs.db");
        auto app = startApp(false);
        app->provider().setLocale(AppLocale(locale));
        QTRY_VERIFY(app->provider().isInitialized());
        const auto notices = [&] {
            int n = 0;
            for (auto *notice : app->gate()->findChildren<TransientNotice *>())
                n += notice->text().contains(words) && notice->text().contains(folder) ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(notices(), 1);
        PreferenceStore &prefs = app->provider().storage().prefs();
        for (int i = 0; i < 3; ++i) {
            app->provider().storage().saveMemo(QStringLiteral("kept %1").arg(i));
            app->provider().notifyListeners();
            QVERIFY(!prefs.waitForWrites());
        }
        QCoreApplication::processEvents();
        QCOMPARE(notices(), 1);
        QVERIFY(prefs.writeProblem().has_value());
        QCOMPARE(prefs.getString(QStringLiteral("zarvo_memo_text")), std::optional<QString>(QStringLiteral("kept 2")));
    }

    // What a start met that the user would otherwise not know of is said in
    // the window once, in the user's language: a damaged store set aside
    // (the data look gone), an old settings file that could not be read, a
    // stale instance lock. The next start says nothing of it again.
    void startNoticesAreShownOnce_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("words");
        QTest::newRow("damaged store, en") << "database" << int(AppLocale::en) << "could not read its saved data";
        QTest::newRow("damaged store, ko") << "database" << int(AppLocale::ko) << "저장된 데이터를 읽을 수 없어";
        QTest::newRow("old file unreadable, en") << "unreadable" << int(AppLocale::en) << "try again at the next start";
        QTest::newRow("old file unreadable, ko") << "unreadable" << int(AppLocale::ko) << "다음에 시작할 때 다시";
        QTest::newRow("old file damaged, en") << "damaged" << int(AppLocale::en) << "old settings file is damaged";
        QTest::newRow("old file damaged, ko") << "damaged" << int(AppLocale::ko) << "이전 설정 파일이 손상되어";
        QTest::newRow("stale lock replaced, en") << "replaced" << int(AppLocale::en) << "this start took it over";
        QTest::newRow("stale lock kept, ko") << "kept" << int(AppLocale::ko) << "잠금 없이 시작했습니다";
    }

    void startNoticesAreShownOnce()
    {
        QFETCH(QString, what);
        QFETCH(int, locale);
        QFETCH(QString, words);
        const PermissionsBind bind;
        if (what == QLatin1String("unreadable") && !bind.holds())
            QSKIP("permissions do not bind here");
        {
            PreferenceStore store(_storePath);
            store.setString(QStringLiteral("zarvo_locale"), appLocaleName(AppLocale(locale)));
            store.setBool(QStringLiteral("zarvo_first_launch_done"), true);
            QVERIFY(store.waitForWrites());
        }
        const QString db = QString(_storePath).replace(QStringLiteral(".json"), QStringLiteral(".db"));
        QString named = _storePath;
        if (what == QLatin1String("database")) {
            QFile::remove(db + QStringLiteral("-wal"));
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'z'));
            named = db + QStringLiteral(".corrupt-");
        } else if (what == QLatin1String("unreadable") || what == QLatin1String("damaged")) {
            // An old file beside a store that has not taken one in yet.
            QFile f(_storePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(what == QLatin1String("damaged") ? QByteArray("{\"zarvo_") : QByteArray("{\"zarvo_theme_dark\":true}"));
            f.close();
            if (what == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(_storePath, QFileDevice::WriteOwner));
            else
                named = _storePath + QStringLiteral(".corrupt-");
        } else {
            named = _dir.filePath(QStringLiteral("support/zarvo.lock"));
        }
        named = QDir::toNativeSeparators(named);
        const auto shown = [&](ZarvoApp &app) {
            int n = 0;
            for (auto *notice : app.gate()->findChildren<TransientNotice *>())
                n += notice->text().contains(words) && notice->text().contains(named) ? 1 : 0;
            return n;
        };
        {
            auto app = startApp(false);
            if (what == QLatin1String("replaced") || what == QLatin1String("kept"))
                app->gate()->noteStaleLock(_dir.filePath(QStringLiteral("support/zarvo.lock")), what == QLatin1String("replaced"));
            QTRY_VERIFY(app->provider().isInitialized());
            if (what == QLatin1String("database")) {
                // The store starts empty: a first start, and the notice
                // waits for the language the user picks.
                QTRY_COMPARE(app->gate()->currentScreen(), ZarvoHome::Screen::language);
                QCoreApplication::processEvents();
                QVERIFY(app->gate()->findChildren<TransientNotice *>().isEmpty());
                QTest::mouseClick(app->gate()->languageScreen()->card(AppLocale(locale)), Qt::LeftButton);
            }
            QCOMPARE(app->provider().locale(), AppLocale(locale));
            QTRY_COMPARE(shown(*app), 1);
            // A picture for a look by eye: set ZARVO_SHOT_DIR to write it.
            if (const QString shots = qEnvironmentVariable("ZARVO_SHOT_DIR"); !shots.isEmpty()) {
                app->window()->resize(600, 760);
                QTest::qWait(400);
                app->window()->grab().save(shots + QStringLiteral("/store-notice-at-start-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','))));
            }
            for (int i = 0; i < 3; ++i)
                app->provider().notifyListeners();
            QCoreApplication::processEvents();
            QCOMPARE(shown(*app), 1);
            app->provider().storage().prefs().waitForWrites();
        }
        // Made readable, the old file is taken in, and nothing more is said.
        if (what == QLatin1String("unreadable"))
            QVERIFY(QFile::setPermissions(_storePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        auto again = startApp();
        QSignalSpy notices(again->gate(), &ZarvoHome::startNoticeShown);
        again->provider().notifyListeners();
        QCoreApplication::processEvents();
        QCOMPARE(shown(*again), 0);
        QCOMPARE(notices.count(), 0);
        if (what == QLatin1String("unreadable"))
            QCOMPARE(again->provider().storage().prefs().getBool(QStringLiteral("zarvo_theme_dark")), std::optional<bool>(true));
    }

    // The store's file replaced by something else while the app runs: the
    // next write finds it, and the window says so once, in the user's
    // language, naming where the file found there is kept.
    void storeReplacedWhileRunningIsSaid_data()
    {
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("words");
        QTest::newRow("en") << int(AppLocale::en) << "Nothing was lost";
        QTest::newRow("ko") << int(AppLocale::ko) << "잃은 것은 없습니다";
    }

    void storeReplacedWhileRunningIsSaid()
    {
        QFETCH(int, locale);
        QFETCH(QString, words);
        {
            PreferenceStore store(_storePath);
            store.setString(QStringLiteral("zarvo_locale"), appLocaleName(AppLocale(locale)));
            store.setBool(QStringLiteral("zarvo_first_launch_done"), true);
            QVERIFY(store.waitForWrites());
        }
        auto app = startApp();
        PreferenceStore &prefs = app->provider().storage().prefs();
        QSignalSpy notices(app->gate(), &ZarvoHome::startNoticeShown);
        {
            QFile f(prefs.filePath());
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(4096, 'z'));
        }
        prefs.setBool(QStringLiteral("zarvo_theme_dark"), true);
        prefs.waitForWrites();
        QTRY_COMPARE(notices.size(), 1);
        const QString text = notices.first().first().toString();
        QVERIFY2(text.contains(words), qPrintable(text));
        QVERIFY(text.contains(QDir::toNativeSeparators(prefs.filePath() + QStringLiteral(".corrupt-"))));
        for (int i = 0; i < 3; ++i)
            app->provider().notifyListeners();
        QCoreApplication::processEvents();
        QCOMPARE(notices.size(), 1);
        QVERIFY(prefs.waitForWrites());
        QCOMPARE(prefs.getString(QStringLiteral("zarvo_locale")), std::optional<QString>(appLocaleName(AppLocale(locale))));
    }

    // A start that cannot go on says why in a window, in the desktop's
    // language.
    void startFailureIsADialog_data()
    {
        QTest::addColumn<int>("locale");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("button");
        QTest::newRow("en") << int(AppLocale::en) << QStringLiteral("already running for this data folder but does not answer")
                            << QStringLiteral("OK");
        QTest::newRow("ko") << int(AppLocale::ko) << QStringLiteral("응답하지 않습니다") << QStringLiteral("확인");
    }

    void startFailureIsADialog()
    {
        QFETCH(int, locale);
        QFETCH(QString, words);
        QFETCH(QString, button);
        std::unique_ptr<QMessageBox> box(StartFailureDialog::create(AppLocale(locale)));
        QVERIFY(box->text().contains(words));
        QVERIFY(!box->informativeText().isEmpty());
        QVERIFY(box->windowTitle().contains(QStringLiteral("Zarvo")));
        QCOMPARE(box->button(QMessageBox::Ok)->text(), button);
    }

    void firstStartShowsLanguageThenLogin()
    {
        auto app = startApp(false);
        QSignalSpy screens(app->gate(), &ZarvoHome::screenChanged);
        // The splash comes first, whatever happens next.
        QCOMPARE(app->gate()->currentScreen(), ZarvoHome::Screen::splash);
        const auto labels = app->gate()->splash()->findChildren<QLabel *>();
        QStringList texts;
        for (auto *l : labels)
            texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("ZARVO")));
        QVERIFY(texts.contains(QStringLiteral("Just write. AI handles the rest.")));

        QTRY_COMPARE(app->gate()->currentScreen(), ZarvoHome::Screen::language);
        auto *language = app->gate()->languageScreen();
        QVERIFY(!language->hovered());
        QVERIFY(!language->card(AppLocale::en)->isHighlighted());
        QVERIFY(!language->card(AppLocale::ko)->isHighlighted());
        QTest::mouseClick(language->card(AppLocale::ko), Qt::LeftButton);
        QCOMPARE(app->gate()->currentScreen(), ZarvoHome::Screen::login);
        QCOMPARE(app->provider().locale(), AppLocale::ko);
        QCOMPARE(app->provider().storage().prefs().getString(QStringLiteral("zarvo_locale")),
                 std::optional<QString>(QStringLiteral("ko")));
        QCOMPARE(app->provider().storage().prefs().getBool(QStringLiteral("zarvo_first_launch_done")),
                 std::optional<bool>(true));
        app.reset();

        auto second = startApp();
        QCOMPARE(second->gate()->currentScreen(), ZarvoHome::Screen::login);
        QVERIFY(!second->gate()->languageScreen());
        QCOMPARE(second->provider().locale(), AppLocale::ko);
    }

    // The steps after start-up (the briefing check, the wake listener) wait
    // for the first screen's frame instead of holding it up, and then run.
    void stepsAfterStartWaitForTheFirstFrame()
    {
        languageChosenBefore();
        auto app = startApp(false);
        std::optional<bool> pendingAtReady;
        connect(&app->provider(), &ZarvoProvider::changed, this, [&] {
            if (!pendingAtReady && app->provider().isInitialized())
                pendingAtReady = app->provider().afterStartPending();
        });
        QTRY_VERIFY(pendingAtReady.has_value());
        QVERIFY(*pendingAtReady);
        QTRY_VERIFY(!app->provider().afterStartPending());
    }

    // While the veil hides the screen wholly, what lies beneath is not
    // painted (the home's first frame would draw a thousand-line page and
    // its cards only to cover them); a veil that lets the screen show
    // through, and the screen once the veil has gone, paint as usual.
    void screenUnderAWholeVeilIsNotPainted_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("paintedBeneath");
        QTest::newRow("opaque colour") << QColor(Qt::red) << false;
        QTest::newRow("translucent colour") << QColor(255, 0, 0, 128) << true;
    }

    void screenUnderAWholeVeilIsNotPainted()
    {
        QFETCH(QColor, color);
        QFETCH(bool, paintedBeneath);
        QWidget screen;
        auto *child = new QLabel(QStringLiteral("content"), &screen);
        child->setGeometry(10, 10, 200, 40);
        PaintCount counter;
        counter.watch(child);
        screen.resize(300, 200);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        FadeIn::fromColor(&screen, 200, color);
        QPointer<QWidget> veil = screen.findChild<QWidget *>(QStringLiteral("fadeInVeil"));
        QVERIFY(veil);
        counter.painted.clear();
        // Synchronous: the fade has not moved on yet.
        screen.repaint();
        QCOMPARE(counter.of(child) > 0, paintedBeneath);
        // What shows is the veil's colour all the same.
        if (!paintedBeneath)
            QCOMPARE(screen.grab().toImage().pixelColor(150, 100), color);
        QTRY_VERIFY(!veil);
        counter.painted.clear();
        screen.repaint();
        QVERIFY(counter.of(child) > 0);
    }

    // A screen fades in under a veil of the window's colour that clears
    // away: the screen itself carries no effect (it would be rendered
    // offscreen on every frame) and takes the pointer all along.
    void screenFadesInUnderAVeil()
    {
        QWidget screen;
        QPointer<QLabel> child = new QLabel(QStringLiteral("content"), &screen);
        screen.resize(300, 200);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        FadeIn::fromColor(&screen, 300, Qt::red);
        // A second fade (a quick switch back) replaces the first; the
        // screen's own children stay.
        FadeIn::fromColor(&screen, 300, Qt::red);
        const auto veils = screen.findChildren<QWidget *>(QStringLiteral("fadeInVeil"));
        QCOMPARE(veils.size(), 1);
        QVERIFY(child);
        QPointer<QWidget> veil = veils.first();
        QVERIFY(!screen.graphicsEffect());
        QVERIFY(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(veil->geometry(), screen.rect());
        // It starts as the window's colour, all over.
        QCOMPARE(screen.grab().toImage().pixelColor(150, 100), QColor(Qt::red));
        screen.resize(400, 260);
        QCOMPARE(veil->geometry(), screen.rect());
        QTRY_VERIFY(!veil);
        QVERIFY(child);
        QVERIFY(screen.grab().toImage().pixelColor(150, 100) != QColor(Qt::red));
    }

    // Once the screen shows through the veil, each frame of the fade draws
    // it from one picture: a frame does not paint the screen's widgets
    // again (a window of cards and a long page cost a whole repaint a frame).
    void fadeFramesDoNotRepaintTheScreen()
    {
        QWidget screen;
        auto *child = new QLabel(QStringLiteral("content"), &screen);
        child->setGeometry(10, 10, 200, 40);
        PaintCount counter;
        counter.watch(child);
        screen.resize(300, 200);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        FadeIn::fromColor(&screen, 400, Qt::red);
        QPointer<QWidget> veil = screen.findChild<QWidget *>(QStringLiteral("fadeInVeil"));
        QVERIFY(veil);
        counter.watch(veil);
        auto *fade = veil->findChild<QVariantAnimation *>();
        QVERIFY(fade);
        fade->pause();
        PaintCount::flush();
        counter.painted.clear();
        for (int at = 50; at <= 350; at += 50) {
            fade->setCurrentTime(at);
            PaintCount::flush();
        }
        QVERIFY(counter.of(veil) >= 7);
        QVERIFY2(counter.of(child) <= 1, qPrintable(QString::number(counter.of(child))));
        // The screen underneath is painted as usual once the veil is gone.
        fade->resume();
        QTRY_VERIFY(!veil);
        counter.painted.clear();
        screen.repaint();
        QVERIFY(counter.of(child) > 0);
    }

    // The fade ends on the screen as it is, and the veil goes without the
    // screen being painted again (a window of cards and a long page cost a
    // whole repaint, a turn that holds a key typed then): what the window
    // shows stays the screen, and what changes later is painted as usual.
    void fadeEndDoesNotRepaintTheScreen_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("opaque colour") << QColor(Qt::red);
        QTest::newRow("translucent colour") << QColor(0, 0, 255, 160);
    }

    void fadeEndDoesNotRepaintTheScreen()
    {
        QFETCH(QColor, color);
        QWidget screen;
        auto *child = new QLabel(QStringLiteral("content"), &screen);
        child->setGeometry(20, 20, 200, 40);
        QFont big = child->font();
        big.setPixelSize(28);
        child->setFont(big);
        PaintCount counter;
        counter.watch(child);
        screen.resize(300, 200);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        FadeIn::fromColor(&screen, 400, color);
        QPointer<QWidget> veil = screen.findChild<QWidget *>(QStringLiteral("fadeInVeil"));
        QVERIFY(veil);
        auto *fade = veil->findChild<QVariantAnimation *>();
        QVERIFY(fade);
        fade->pause();
        fade->setCurrentTime(300);
        PaintCount::flush();
        counter.painted.clear();
        fade->resume();
        QTRY_VERIFY(!veil);
        PaintCount::flush();
        QCOMPARE(counter.of(child), 0);
        const auto differing = [&screen] {
            const QImage shown =
                screen.screen()->grabWindow(screen.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage live = screen.grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (shown.size() != live.size())
                return -1;
            int differ = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x) {
                    const QRgb a = shown.pixel(x, y);
                    const QRgb b = live.pixel(x, y);
                    differ += qAbs(qRed(a) - qRed(b)) > 1 || qAbs(qGreen(a) - qGreen(b)) > 1 ||
                              qAbs(qBlue(a) - qBlue(b)) > 1;
                }
            return differ;
        };
        QCOMPARE(differing(), 0);
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(top->objectName() != QStringLiteral("fadeInVeil"));
        // A change beneath is painted and shown as ever.
        child->setText(QStringLiteral("changed"));
        PaintCount::flush();
        QVERIFY(counter.of(child) > 0);
        QTRY_COMPARE(differing(), 0);
    }

    // What the screen shows during the fade is the live screen under the
    // colour at the fade's opacity: a change beneath (a typed key, a card
    // that arrives) shows at once, whether it comes between two frames or
    // just before one.
    void changeBeneathShowsThroughTheFade_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("paintedBeforeFrame");
        QTest::addColumn<bool>("frameAfter");
        QTest::newRow("between frames") << QColor(Qt::red) << true << false;
        QTest::newRow("a frame later") << QColor(Qt::red) << true << true;
        QTest::newRow("right before a frame") << QColor(Qt::red) << false << true;
        QTest::newRow("translucent colour") << QColor(0, 0, 255, 160) << true << true;
    }

    void changeBeneathShowsThroughTheFade()
    {
        QFETCH(QColor, color);
        QFETCH(bool, paintedBeforeFrame);
        QFETCH(bool, frameAfter);
        QWidget screen;
        auto *child = new QLabel(QStringLiteral("before"), &screen);
        child->setGeometry(20, 20, 200, 40);
        QFont big = child->font();
        big.setPixelSize(28);
        child->setFont(big);
        screen.resize(300, 200);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        FadeIn::fromColor(&screen, 400, color);
        QPointer<QWidget> veil = screen.findChild<QWidget *>(QStringLiteral("fadeInVeil"));
        auto *fade = veil->findChild<QVariantAnimation *>();
        QVERIFY(fade);
        fade->pause();
        fade->setCurrentTime(150);
        PaintCount::flush();
        const auto onScreen = [&screen] {
            return screen.screen()->grabWindow(screen.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage before = onScreen();
        child->setText(QStringLiteral("after"));
        if (paintedBeforeFrame)
            PaintCount::flush();
        if (frameAfter)
            fade->setCurrentTime(200);
        PaintCount::flush();
        const QImage shown = onScreen();
        QVERIFY(shown != before);
        // The screen as it is, under the colour at the fade's opacity.
        const qreal cover = fade->currentValue().toReal();
        QVERIFY(cover > 0 && cover < 1);
        QCOMPARE(differsFromUnderColour(shown, &screen, veil, color, cover), 0);
    }

    // Each frame of the fade shows the screen under the colour at the
    // fade's opacity, wherever the screen sits in its window and over its
    // whole height, at the start, midway and near the end.
    void fadeFrameIsTheScreenUnderTheColour_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("at");
        QTest::newRow("opaque colour, early") << QColor(Qt::red) << 60;
        QTest::newRow("opaque colour, midway") << QColor(30, 200, 90) << 200;
        QTest::newRow("opaque colour, late") << QColor(Qt::white) << 380;
        QTest::newRow("translucent colour") << QColor(0, 0, 255, 160) << 150;
    }

    void fadeFrameIsTheScreenUnderTheColour()
    {
        QFETCH(QColor, color);
        QFETCH(int, at);
        QWidget window;
        window.resize(520, 400);
        auto *screen = new PatternScreen(&window);
        screen->setGeometry(37, 23, 421, 331);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FadeIn::fromColor(screen, 400, color);
        QPointer<QWidget> veil = screen->findChild<QWidget *>(QStringLiteral("fadeInVeil"));
        QVERIFY(veil);
        auto *fade = veil->findChild<QVariantAnimation *>();
        QVERIFY(fade);
        fade->pause();
        // The first frame that shows the screen takes its picture; the
        // frames after it are drawn from the picture.
        fade->setCurrentTime(at / 2);
        PaintCount::flush();
        fade->setCurrentTime(at);
        PaintCount::flush();
        const qreal cover = fade->currentValue().toReal();
        QVERIFY(cover > 0 && cover < 1);
        const QImage shown = window.screen()
                                 ->grabWindow(window.winId(), screen->x(), screen->y(), screen->width(), screen->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(differsFromUnderColour(shown, screen, veil, color, cover), 0);
        // Around the screen the window is untouched.
        const QImage around = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QColor background = window.palette().color(QPalette::Window);
        for (const QPoint &pt : {QPoint(5, 5), QPoint(36, 200), QPoint(459, 200), QPoint(200, 355), QPoint(200, 22)})
            QCOMPARE(around.pixelColor(pt), background);
    }

    void koreanTaglineOnSplash()
    {
        {
            PreferenceStore store(_storePath);
            store.setString(QStringLiteral("zarvo_locale"), QStringLiteral("ko"));
            store.waitForWrites();
        }
        auto app = startApp(false);
        app->provider().setLocale(AppLocale::ko);
        bool found = false;
        for (auto *l : app->gate()->splash()->findChildren<QLabel *>())
            found = found || l->text() == QStringLiteral("적기만 하면, AI가 알아서.");
        QVERIFY(found);
    }

    void darkModeRethemesWithoutRecreatingScreens()
    {
        int darkCalls = 0;
        TitleBar::setApplyStep([&](bool dark) {
            if (dark)
                ++darkCalls;
        });
        auto app = startApp();
        QWidget *screen = app->gate()->currentWidget();
        const int applied = app->themeApplications();
        const QColor before = QApplication::palette().color(QPalette::Window);

        app->provider().notifyListeners();
        QCOMPARE(app->themeApplications(), applied);

        app->provider().toggleDarkMode();
        QCOMPARE(app->themeApplications(), applied + 1);
        QVERIFY(QApplication::palette().color(QPalette::Window) != before);
        QCOMPARE(app->gate()->currentWidget(), screen);
        // Applied after the frame and once more 900 ms later.
        QTRY_COMPARE(darkCalls, 1);
        QTRY_COMPARE_WITH_TIMEOUT(darkCalls, 2, 3000);
        TitleBar::setApplyStep({});
    }

    void focusPullsAtMostEveryTwoSeconds_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("pulls");
        QTest::newRow("1.5 s apart") << 1500 << 1;
        QTest::newRow("2 s apart") << 2000 << 2;
    }

    void focusPullsAtMostEveryTwoSeconds()
    {
        QFETCH(int, gapMs);
        QFETCH(int, pulls);
        QDateTime now(QDate(2026, 12, 14), QTime(9, 0));
        Clock::setSource([&] { return now; });
        auto app = startApp();
        // Whatever the window's own activation did, start from a fresh gap.
        now = now.addSecs(10);
        const QDateTime first = now;
        ZarvoHome *gate = app->gate();
        gate->onWindowFocus();
        QCOMPARE(gate->lastFocusPull(), std::optional<QDateTime>(first));
        now = now.addMSecs(gapMs);
        gate->onWindowFocus();
        // A pull stamps the time; a refused focus event leaves the first stamp.
        QCOMPARE(gate->lastFocusPull(), std::optional<QDateTime>(pulls == 2 ? now : first));
        Clock::setSource({});
    }

    void lifecycleStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("pauses");
        QTest::newRow("inactive") << int(Qt::ApplicationInactive) << true;
        QTest::newRow("suspended") << int(Qt::ApplicationSuspended) << true;
        QTest::newRow("hidden") << int(Qt::ApplicationHidden) << false;
    }

    void lifecycleStates()
    {
        QFETCH(int, state);
        QFETCH(bool, pauses);
        auto app = startApp();
        PreferenceStore &prefs = app->provider().storage().prefs();
        prefs.remove(QStringLiteral("zarvo_last_active"));
        app->gate()->didChangeAppLifecycleState(Qt::ApplicationState(state));
        QCOMPARE(prefs.contains(QStringLiteral("zarvo_last_active")), pauses);
        if (pauses)
            QVERIFY(!prefs.hasPendingWrite());
    }

    void shareNoticeOncePerStatus()
    {
        auto app = startApp();
        QSignalSpy notices(app->gate(), &ZarvoHome::shareNoticeShown);
        app->provider().setShareStatus(QStringLiteral("이미지 분석 중..."), true);
        app->provider().setShareStatus(QStringLiteral("이미지 분석 중..."), true);
        QTRY_COMPARE(notices.count(), 1);
        QVERIFY(notices.at(0).at(1).toBool());
        app->provider().setShareStatus(std::nullopt, false);
        app->provider().setShareStatus(QStringLiteral("이미지 분석 중..."), false);
        QTRY_COMPARE(notices.count(), 2);
        QVERIFY(!notices.at(1).at(1).toBool());
    }

    void expiredTasksAreOfferedOnceAndRemoved()
    {
        QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        Clock::setSource([&] { return now; });
        auto app = startApp();
        QList<QStringList> offered;
        std::function<void(bool)> answer;
        app->gate()->setExpiredOpener([&](QWidget *, const QList<TaskItem> &tasks, std::function<void(bool)> done) {
            QStringList texts;
            for (const TaskItem &t : tasks)
                texts << t.rawText;
            offered << texts;
            answer = std::move(done);
        });
        MemoController &memo = app->provider().memo();
        memo.updateMemo(QStringLiteral("12/13 보고서 제출\n장보기"));
        QTRY_VERIFY(memo.rawTasks().size() == 2);
        QVERIFY(offered.isEmpty());

        // The next day the deadline has passed: the check offers it once.
        now = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        app->provider()._checkExpiredTasks();
        QTRY_COMPARE(offered.size(), 1);
        QCOMPARE(offered.first(), QStringList{QStringLiteral("12/13 보고서 제출")});
        app->provider()._checkExpiredTasks();
        QTest::qWait(50);
        QCOMPARE(offered.size(), 1);

        answer(true);
        QCOMPARE(memo.memoText(), QStringLiteral("장보기"));
        app->provider()._checkExpiredTasks();
        QTest::qWait(50);
        QCOMPARE(offered.size(), 1);
        Clock::setSource({});
    }

    void alarmsFollowTheMemoAndNeedTheHomeScreen()
    {
        QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        Clock::setSource([&] { return now; });
        auto app = startApp();
        AlarmService &alarms = app->provider().alarms();
        alarms.timings().maxStepMs = 5;
        QList<TaskItem> shown;
        app->gate()->setAlarmOpener([&](QWidget *, const TaskItem &task) { shown << task; });
        MemoController &memo = app->provider().memo();
        memo.timings().editPauseMs = 1;
        memo.updateMemo(QStringLiteral("30분 후 회의 준비"));
        QTRY_COMPARE_WITH_TIMEOUT(alarms.pendingCount(), 1, 30000);
        const QString id = memo.rawTasks().first().id;
        QVERIFY(alarms.hasAlarm(id));

        // Completing the task cancels its alarm.
        memo.toggleTaskCompletion(id);
        QCOMPARE(alarms.pendingCount(), 0);

        // Before any sign-in the home screen is not shown: a due alarm passes unseen.
        QVERIFY(app->gate()->currentScreen() != ZarvoHome::Screen::home);
        QVERIFY(!app->gate()->alarmHookInstalled());
        memo.updateMemo(QStringLiteral("30분 후 보고서 제출"));
        QTRY_COMPARE_WITH_TIMEOUT(alarms.pendingCount(), 1, 30000);
        now = now.addSecs(31 * 60);
        QTRY_COMPARE_WITH_TIMEOUT(alarms.pendingCount(), 0, 30000);
        QTest::qWait(30);
        QVERIFY(shown.isEmpty());
        app->provider().dispose();
        Clock::setSource({});
    }

    void oneQuickAddDialogAtATime()
    {
        languageChosenBefore();
        quietStartBefore();
        auto app = startApp();
        signIn(*app);
        QStringList opened;
        std::function<void()> closeDialog;
        app->gate()->setQuickAddOpener([&](QWidget *, const QString &mode, std::function<void()> done) {
            opened << mode;
            closeDialog = std::move(done);
        });
        app->provider().requestQuickAdd(QStringLiteral("structured"));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), QStringLiteral("structured"));
        QVERIFY(!app->provider().quickAddRequest());
        // A second request while the first dialog is open waits for it.
        app->provider().requestQuickAdd(QStringLiteral("free"));
        QTest::qWait(50);
        QCOMPARE(opened.size(), 1);
        closeDialog();
        app->provider().notifyListeners();
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.last(), QStringLiteral("free"));
    }

    void quickAddWaitsForTheHomeScreen_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("language screen") << true;
        QTest::newRow("login screen") << false;
    }

    // A widget's launch request taken in at start-up, before anyone signed in,
    // opens nothing over the language or login screen and is not lost: the
    // dialog opens once home shows.
    void quickAddWaitsForTheHomeScreen()
    {
        QFETCH(bool, firstStart);
        if (!firstStart)
            languageChosenBefore();
        quietStartBefore();
        auto app = startApp();
        ZarvoHome *gate = app->gate();
        QTRY_COMPARE(gate->currentScreen(), firstStart ? ZarvoHome::Screen::language : ZarvoHome::Screen::login);
        QStringList opened;
        gate->setQuickAddOpener(
            [&](QWidget *, const QString &mode, std::function<void()>) { opened << mode; });
        app->provider().requestQuickAdd(QStringLiteral("structured"));
        QTest::qWait(50);
        if (firstStart) {
            QTest::mouseClick(gate->languageScreen()->card(AppLocale::en), Qt::LeftButton);
            QCOMPARE(gate->currentScreen(), ZarvoHome::Screen::login);
            QTest::qWait(50);
        }
        QVERIFY(opened.isEmpty());
        QCOMPARE(app->provider().quickAddRequest(), std::optional<QString>(QStringLiteral("structured")));

        signIn(*app);
        QTRY_COMPARE(opened, QStringList{QStringLiteral("structured")});
        QVERIFY(!app->provider().quickAddRequest());
        app->provider().notifyListeners();
        QTest::qWait(50);
        QCOMPARE(opened.size(), 1);
    }

    // A first start shows one layer at a time: the guide, then the
    // briefing card, then the quick add that came in meanwhile.
    // From the first start to a question sent in the chat with the keyboard
    // alone. The Google consent happens in the browser: Return on the sign-in
    // button opens it, and what a completed sign-in leaves behind (signIn)
    // stands in for the consent, the one step not by key.
    void keyboardWalkFromFirstStart()
    {
        auto app = startApp(false);
        ZarvoHome *gate = app->gate();
        QVERIFY(QTest::qWaitForWindowActive(app->window()));
        const auto key = [&app](Qt::Key k) {
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : app->window();
            QTest::keyClick(to, k);
        };
        // Language: nothing is chosen until the user moves to a card.
        QTRY_COMPARE(gate->currentScreen(), ZarvoHome::Screen::language);
        LanguageSelectionScreen *language = gate->languageScreen();
        QVERIFY(!language->card(AppLocale::en)->isHighlighted());
        // Each card names itself, in its own language, to a screen reader.
        QCOMPARE(QAccessible::queryAccessibleInterface(language->card(AppLocale::en))->text(QAccessible::Name),
                 QStringLiteral("English"));
        QCOMPARE(QAccessible::queryAccessibleInterface(language->card(AppLocale::ko))->text(QAccessible::Name),
                 QStringLiteral("한국어"));
        key(Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(language->card(AppLocale::en)));
        QVERIFY(language->card(AppLocale::en)->isHighlighted());
        key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(language->card(AppLocale::ko)));
        QVERIFY(language->card(AppLocale::ko)->isHighlighted());
        QVERIFY(!language->card(AppLocale::en)->isHighlighted());
        key(Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(language->card(AppLocale::en)));
        key(Qt::Key_Return);
        QCOMPARE(gate->currentScreen(), ZarvoHome::Screen::login);
        QCOMPARE(app->provider().locale(), AppLocale::en);
        QTRY_VERIFY(app->provider().isInitialized());

        // Login: the sign-in button has the focus; Return opens the consent
        // page in the browser.
        auto *login = gate->findChild<LoginScreen *>();
        QVERIFY(login);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(login->signInButton()));
        int opened = 0;
        BrowserOpener::setForTests([&opened](const QUrl &) {
            ++opened;
            return true;
        });
        const auto browserBack = qScopeGuard([] { BrowserOpener::setForTests({}); });
        const auto consentBack = qScopeGuard([was = GoogleCalendarService::consentTimeout()] {
            GoogleCalendarService::consentTimeout() = was;
        });
        GoogleCalendarService::consentTimeout() = std::chrono::milliseconds(300);
        app->provider().session().googleCalendar().setOAuthClientSource(
            [] { return GoogleOAuthClient{QStringLiteral("walk-client"), QStringLiteral("walk-secret")}; });
        key(Qt::Key_Return);
        QTRY_COMPARE(opened, 1);
        // The browser never answers here: the wait ends by itself.
        QTRY_VERIFY(!app->provider().session().isSigningIn());

        // Sign-in passes through the browser: its outcome stands in, with the
        // back-end stand-in for the account's cloud client.
        // The day's briefing is this one: the app's own ask, made when the
        // window came to the front, lands first, and no other is asked for
        // later the same day (without a back-end it would come back).
        QTRY_VERIFY(!app->provider().briefing().briefingLoading());
        app->provider().storage().saveLastBriefingDate(BriefingController::dateKey(Clock::now()));
        app->provider().briefing().setStateForTests(true, false, QStringLiteral("Good morning"), false);
        DevServerFixture server;
        CloudSyncService &cloud = app->provider().sync().cloudSync();
        cloud.setBaseUrl(server.baseUrl());
        cloud.configure(issueToken(server.server(), QStringLiteral("kim@example.com")));
        aiStandIn(server.server()).script().push(
            QStringLiteral("/api/ai/chat"),
            QJsonObject{{QStringLiteral("response"), QStringLiteral("The report is due tomorrow.")},
                        {QStringLiteral("action"), QStringLiteral("none")},
                        {QStringLiteral("data"), QJsonObject{}}});
        signIn(*app);

        // The guide, first: its Next has the focus; Enter eight times.
        OnboardingController &guide = OnboardingController::of(app->provider());
        QTRY_VERIFY(guide.onboardingActive());
        auto *overlay = gate->findChild<OnboardingOverlay *>();
        QVERIFY(overlay);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->primaryButton()));
        for (int step = 0; step < OnboardingOverlay::kStepCount; ++step) {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->primaryButton()));
            key(Qt::Key_Return);
        }
        QVERIFY(!guide.onboardingActive());

        // Then the morning briefing: Confirm has the focus; Enter confirms.
        QTRY_VERIFY(gate->briefingOverlay() && gate->briefingOverlay()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(gate->briefingOverlay()->confirmButton()));
        key(Qt::Key_Return);
        QTRY_VERIFY(!gate->briefingOverlay());

        // The home: Shift+Tab goes back round to the chat's input (Tab would
        // stop in the memo, which takes Tab as its own character); a
        // question and Enter send it.
        auto *bar = gate->findChild<AiChatBar *>();
        QVERIFY(bar);
        QWidget *field = bar->inputRow()->field();
        int tabs = 0;
        while (QApplication::focusWidget() != field && tabs < 120) {
            key(Qt::Key_Backtab);
            ++tabs;
        }
        QVERIFY2(QApplication::focusWidget() == field, qPrintable(QStringLiteral("after %1 Shift+Tabs").arg(tabs)));
        qInfo("chat input reached after %d Shift+Tab presses", tabs);
        const int before = int(app->provider().chat().currentChatTab()->messages.size());
        QTest::keyClicks(field, QStringLiteral("What is due tomorrow?"));
        key(Qt::Key_Return);
        QTRY_VERIFY(int(app->provider().chat().currentChatTab()->messages.size()) > before);
        QCOMPARE(app->provider().chat().currentChatTab()->messages.at(before)->text, QStringLiteral("What is due tomorrow?"));
        QVERIFY(app->provider().chat().currentChatTab()->messages.at(before)->isUser);
        // The answer comes from the stand-in, below the question.
        QTRY_VERIFY(!app->provider().chat().currentChatTab()->messages.last()->isUser
                    && app->provider().chat().currentChatTab()->messages.last()->text
                           == QStringLiteral("The report is due tomorrow."));
    }

    void firstStartShowsOneLayerAtATime()
    {
        languageChosenBefore();
        auto app = startApp();
        ZarvoHome *gate = app->gate();
        QStringList opened;
        gate->setQuickAddOpener([&](QWidget *, const QString &mode, std::function<void()>) { opened << mode; });
        app->provider().requestQuickAdd(QStringLiteral("free"));
        app->provider().briefing().setStateForTests(true, false, QStringLiteral("Good morning"), false);
        signIn(*app);
        OnboardingController &guide = OnboardingController::of(app->provider());
        QTRY_VERIFY(guide.onboardingActive());
        QCoreApplication::processEvents();
        QVERIFY(!gate->briefingOverlay());
        QVERIFY(opened.isEmpty());

        guide.finishOnboarding();
        QTRY_VERIFY(gate->briefingOverlay());
        QVERIFY(gate->briefingOverlay()->isVisible());
        QTest::qWait(30);
        QVERIFY(opened.isEmpty());

        // The start-up's own briefing check comes a few turns after the
        // first frame, on a loaded machine after this point: it runs first
        // (the inactivity timer is the step after it), so that the card it
        // brings is not taken for one left behind.
        QTRY_VERIFY(app->provider().briefing().inactivityTimer()
                    && app->provider().briefing().inactivityTimer()->isActive());
        app->provider().briefing().dismissMorningBriefing();
        QTRY_COMPARE(opened, QStringList{QStringLiteral("free")});
        QVERIFY(!gate->briefingOverlay());
    }
};

QTEST_MAIN(TestRootGate)
#include "test_root_gate.moc"
