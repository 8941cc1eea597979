/*
 * Runs the login screen against a local dev server, with a network manager standing in for the
 * browser. Before each test, init() builds a fresh chain of temporary folder, server, provider and
 * screen, and cleanup() takes it down in reverse. A press on the button goes through the provider
 * to the replaced browser opener, and the provider's change signal brings the result back to the
 * screen. Sign-in runs on the event loop, so outcomes that need the network or a timeout are
 * polled with the QTRY macros.
 */
#include "dev_server.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "screens/login_screen.h"
#include "services/core/endpoints.h"
#include "services/google/google_calendar_service.h"
#include "test_helpers.h"
#include "utils/app_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Handed to both the dev server and the provider's client, so the two sides agree on the
// credentials.
const QString kClientId = QStringLiteral("ui-client");
const QString kClientSecret = QStringLiteral("ui-secret");

} // namespace

class TestLoginScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<DevServer> _server;
    std::unique_ptr<ZarvoProvider> _provider;
    std::unique_ptr<LoginScreen> _screen;
    NoProtection _noProtection;
    // Plays the browser: it fetches the URL that the opener is given.
    QNetworkAccessManager _browser;
    // Counts calls to the opener. A value still at 1 after a second press proves that no second
    // sign-in began.
    int _opened = 0;
    // When false, the opener still reports success but requests nothing, so consent never arrives
    // and the sign-in lasts until its timeout.
    bool _browserAnswers = true;

    // The name must match a child's objectName. findChild() gives null otherwise, and callers
    // dereference the result at once.
    QLabel *label(const char *name) const { return _screen->findChild<QLabel *>(QLatin1String(name)); }

    void click()
    {
        SignInButton *button = _screen->signInButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the variable is set before DataProtection is first
    // used here.
    void initTestCase() { qputenv("ZARVO_KEYRING", "off"); }

    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        // Set before anything below resolves a path through AppPaths, so that those files land in
        // the temporary folder.
        AppPaths::setRootForTests(_dir->path());
        QVERIFY(QCoro::waitFor(DataProtection::instance().ensureReady()));

        DevServerOptions options;
        options.googleClientId = kClientId;
        options.googleClientSecret = kClientSecret;
        options.googleAutoApprove = true;
        _server = std::make_unique<DevServer>(options);
        QVERIFY(_server->start());
        Endpoints::setForTests(Endpoints::forDevServer(_server->baseUrl()));
        // QTest runs all tests on one object, so values changed by one test would carry over to
        // the next.
        _opened = 0;
        _browserAnswers = true;
        // With approval at once, a browser only has to follow the redirects.
        BrowserOpener::setForTests([this](const QUrl &url) {
            ++_opened;
            if (_browserAnswers)
                connect(_browser.get(QNetworkRequest(url)), &QNetworkReply::finished, &_browser, [] {});
            return true;
        });
        // consentTimeout() returns a reference to a shared setting. Some tests shorten it to 400
        // ms, and this puts back a wait long enough for a real exchange.
        GoogleCalendarService::consentTimeout() = std::chrono::seconds(20);

        _provider = providerWithGoogleClient(_dir->filePath(QStringLiteral("prefs.json")), _noProtection,
                                             GoogleOAuthClient{kClientId, kClientSecret});
        _provider->init();
        QTRY_VERIFY(_provider->isInitialized());

        _screen = std::make_unique<LoginScreen>(*_provider);
        // Tests that call setLocale() or notifyListeners() count on this connection to update the
        // screen.
        connect(_provider.get(), &ZarvoProvider::changed, _screen.get(), &LoginScreen::refresh);
        _screen->resize(900, 700);
        _screen->show();
        // isVisible() is true only when the ancestors are shown too, so the visibility checks need
        // the window up first.
        QVERIFY(QTest::qWaitForWindowExposed(_screen.get()));
    }

    void cleanup()
    {
        // The screen holds a reference to the provider and must go first. The folder goes last,
        // since its destructor deletes the files.
        _screen.reset();
        _provider.reset();
        BrowserOpener::setForTests({});
        Endpoints::setForTests({});
        _server.reset();
        AppPaths::setRootForTests(QString());
        _dir.reset();
    }

    // QTest runs the test of the same name once per row, with init() and cleanup() around each.
    void textsFollowTheLocale_data()
    {
        QTest::addColumn<bool>("korean");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("button");
        QTest::newRow("en") << false << "Sign In Required" << "Sign in with Google to continue"
                            << "Loading your data from cloud..." << "Sign in with Google";
        QTest::newRow("ko") << true << "로그인이 필요합니다" << "Google 계정으로 로그인하여 계속하세요"
                            << "기존 데이터를 불러오는 중..." << "Google로 로그인";
    }

    void textsFollowTheLocale()
    {
        QFETCH(bool, korean);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, progress);
        QFETCH(QString, button);
        _provider->setLocale(korean ? AppLocale::ko : AppLocale::en);
        QCOMPARE(label("loginTitle")->text(), title);
        QCOMPARE(label("loginSubtitle")->text(), subtitle);
        // The progress block is hidden at this point, so its text has to follow the locale even
        // while it can't be seen.
        QCOMPARE(label("loginProgressTitle")->text(), progress);
        QCOMPARE(_screen->signInButton()->label(), button);
    }

    void progressReplacesTheButtonWhileDataLoad()
    {
        QVERIFY(_screen->signInButton()->isVisible());
        QVERIFY(!_screen->progressBlock()->isVisible());
        _provider->setSyncingAfterLogin(true);
        _provider->notifyListeners();
        QVERIFY(!_screen->signInButton()->isVisible());
        QVERIFY(_screen->progressBlock()->isVisible());
        _provider->setSyncingAfterLogin(false);
        _provider->notifyListeners();
        QVERIFY(_screen->signInButton()->isVisible());
    }

    void clickSignsIn()
    {
        click();
        QTRY_VERIFY(_provider->session().isGoogleSignedIn());
        // Being signed in and having finished signing in are separate states, so each is awaited
        // by itself.
        QTRY_VERIFY(!_provider->session().isSigningIn());
        QVERIFY(!_provider->needsLogin());
        QCOMPARE(_opened, 1);
        QVERIFY(!_screen->failureNotice());
    }

    void secondClickWhileSigningInDoesNothing()
    {
        GoogleCalendarService::consentTimeout() = std::chrono::milliseconds(400);
        _browserAnswers = false;
        click();
        // Not polled: the state must already be set when click() returns, or the second click
        // below would prove nothing.
        QVERIFY(_provider->session().isSigningIn());
        QVERIFY(_screen->signInButton()->isLoading());
        QCOMPARE(_screen->signInButton()->label(), QStringLiteral("Signing in..."));
        click();
        QCOMPARE(_opened, 1);

        // The wait ends by itself and says so.
        QTRY_VERIFY(!_provider->session().isSigningIn());
        QVERIFY(!_screen->signInButton()->isLoading());
        QTRY_VERIFY(_screen->failureNotice());
        QCOMPARE(_screen->failureNotice()->text(), QStringLiteral("Sign in was cancelled."));
        // The notice also has to disappear without any user action.
        QTRY_VERIFY_WITH_TIMEOUT(!_screen->failureNotice(), 5000);
    }

    // The button is reached and pressed by keys alone: it has the focus as
    // the screen shows, Return, Enter and Space press it, a press while it
    // loads does nothing, and screen readers read it as a named button.
    void keysPressTheButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("korean");
        QTest::newRow("Return, en") << int(Qt::Key_Return) << false;
        QTest::newRow("Enter, ko") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space, en") << int(Qt::Key_Space) << false;
    }

    void keysPressTheButton()
    {
        QFETCH(int, key);
        QFETCH(bool, korean);
        _provider->setLocale(korean ? AppLocale::ko : AppLocale::en);
        // focusWidget() is null while no window of the application is active.
        _screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_screen.get()));
        SignInButton *button = _screen->signInButton();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
        // Qt owns this interface, so it is not deleted. It is read again after the key press to
        // see the new name.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(button);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::Button);
        QCOMPARE(reader->text(QAccessible::Name), korean ? QStringLiteral("Google로 로그인") : QStringLiteral("Sign in with Google"));
        QVERIFY(reader->state().focusable && reader->state().focused);

        // Keeps the sign-in pending for 400 ms, long enough for the second key press to meet a
        // loading button.
        GoogleCalendarService::consentTimeout() = std::chrono::milliseconds(400);
        _browserAnswers = false;
        QTest::keyClick(button, Qt::Key(key));
        QTRY_VERIFY(_provider->session().isSigningIn());
        QCOMPARE(_opened, 1);
        QCOMPARE(reader->text(QAccessible::Name), korean ? QStringLiteral("로그인 중...") : QStringLiteral("Signing in..."));
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(_opened, 1);
        QTRY_VERIFY(!_provider->session().isSigningIn());
        // After a failed sign-in the button still has the keys.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
    }

    // The progress block replaces the button for a while; when the button
    // comes back it has the focus again.
    void focusComesBackWithTheButton()
    {
        _screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_screen.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(_screen->signInButton()));
        _provider->setSyncingAfterLogin(true);
        _provider->notifyListeners();
        // The hidden button's focus is gone with it.
        _screen->signInButton()->clearFocus();
        _provider->setSyncingAfterLogin(false);
        _provider->notifyListeners();
        // Focus was cleared by hand above, so this passes only if showing the button again gives
        // it back.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(_screen->signInButton()));
    }

    void hoverLook_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<qreal>("fill");
        QTest::addColumn<qreal>("shadow");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("blur");
        // Offset and blur depend on hovering alone, while both opacities change only when the
        // button is hovered and not loading. A loading, hovered button thus gets 6 and 20, but
        // keeps 1.0 and 0.2.
        QTest::newRow("idle") << false << false << 1.0 << 0.2 << 4.0 << 12.0;
        QTest::newRow("hovered") << false << true << 0.9 << 0.3 << 6.0 << 20.0;
        QTest::newRow("loading") << true << false << 1.0 << 0.2 << 4.0 << 12.0;
        // Hovering a loading button lifts the shadow only.
        QTest::newRow("loading hovered") << true << true << 1.0 << 0.2 << 6.0 << 20.0;
    }

    void hoverLook()
    {
        QFETCH(bool, loading);
        QFETCH(bool, hovered);
        QFETCH(qreal, fill);
        QFETCH(qreal, shadow);
        QFETCH(qreal, offset);
        QFETCH(qreal, blur);
        SignInButton button;
        button.setLoading(loading);
        if (hovered) {
            // Sent straight to the button, which is never shown, so the real pointer position has
            // no effect. sendEvent() delivers at once, and the look can be read right after.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(&button, &enter);
        }
        QCOMPARE(button.hovering(), hovered);
        const SignInButton::Look look = button.targetLook();
        QCOMPARE(look.fillOpacity, fill);
        QCOMPARE(look.shadowOpacity, shadow);
        QCOMPARE(look.shadowOffset, offset);
        QCOMPARE(look.shadowBlur, blur);
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc include follows because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
