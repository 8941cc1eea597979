/*
 * Tests the browser live view: which addresses it may fetch, how it pages through screenshots, how
 * it fits a narrow panel, and when it polls for live frames. Screenshots are passed in as data
 * URLs built in memory, while live frames come from a small HTTP server on the loopback address
 * that counts requests and can delay or fail its answers. The polling interval is a static value
 * shared by all views, so tests that count requests raise it before a view starts polling and put
 * it back at the end.
 */
#include "widgets/browser/browser_live_view.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Encodes a plain red picture in memory, so no image files are needed. Callers choose the size
// when the proportions matter, such as 40 by 10 for a wide picture.
QByteArray png(int width = 4, int height = 3)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A loopback HTTP peer that counts requests and answers as told, or holds
// the answer back.
struct FramePeer : QTcpServer
{
    int requests = 0;
    // Status and body are read when an answer is sent, not when the request arrives, so a test can
    // still change them while a request is held.
    int status = 200;
    QByteArray body = png();
    bool hold = false;
    // Sockets waiting for an answer, oldest first. The server remains their Qt parent; a test
    // takes one out and passes it to answer().
    QList<QTcpSocket *> held;

    FramePeer()
    {
        // Port 0 lets the system pick a free port, which url() then reads back, so runs side by
        // side do not collide.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in pieces. peek() leaves the bytes in place until the
                    // blank line that ends the headers is there, and the "seen" mark keeps later
                    // data on the same socket from being counted as another request.
                    if (!s->property("seen").toBool() && s->peek(65536).contains("\r\n\r\n")) {
                        s->setProperty("seen", true);
                        s->readAll();
                        ++requests;
                        if (hold)
                            held << s;
                        else
                            answer(s);
                    }
                });
            }
        });
    }
    void answer(QTcpSocket *s)
    {
        // Closing after each answer makes every fetch open a new connection, which fits the
        // counting of one request per socket.
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n" + body);
        // Unlike abort(), this sends the bytes still waiting to be written before it closes.
        s->disconnectFromHost();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/frame").arg(serverPort()); }
};

} // namespace

class TestBrowserLiveView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fetchable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        // https is accepted for any host, plain http only for the local machine, and other schemes
        // or an empty address are refused.
        QTest::newRow("https") << QStringLiteral("https://cdn.example.com/f.jpg") << true;
        QTest::newRow("http loopback") << QStringLiteral("http://127.0.0.1:8080/f") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/f") << true;
        QTest::newRow("http elsewhere") << QStringLiteral("http://example.com/f") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/f") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void fetchable()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QCOMPARE(BrowserLiveView::fetchable(url), ok);
    }

    void paging()
    {
        BrowserLiveView v;
        QStringList shots;
        for (int i = 1; i <= 5; ++i)
            shots << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png().toBase64());
        v.setInputs(shots.last(), shots, std::nullopt);
        QCOMPARE(v.positionText(), QStringLiteral("5/5"));
        QCOMPARE(v.badgeText(), QStringLiteral("LIVE"));
        v.previous();
        QCOMPARE(v.positionText(), QStringLiteral("4/5"));
        QCOMPARE(v.badgeText(), QStringLiteral("Step 4"));
        v.next();
        QCOMPARE(v.positionText(), QStringLiteral("5/5"));
        // The last step and the live view are separate positions although both read "5/5". From
        // live, previous() goes to step 4, next() to step 5, and only one more next() is live
        // again.
        QVERIFY(!v.isLive());
        v.next();
        QVERIFY(v.isLive());
        // One screenshot: no paging controls.
        v.setInputs(shots.first(), {shots.first()}, std::nullopt);
        QVERIFY(v.findChild<QWidget *>(QStringLiteral("livePrevious"))->isHidden());
        QVERIFY(!v.findChild<QWidget *>(QStringLiteral("liveFull"))->isHidden());
    }

    void followsThePanelWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("position");
        QTest::addColumn<bool>("title");
        QTest::newRow("narrow") << 170 << false << false;
        QTest::newRow("wide") << 420 << true << true;
    }

    // Shrunk from a wide panel: the picture is scaled to the new width and
    // never holds the panel wider; a narrow header gives up its title and
    // position text, but keeps the badge and the buttons whole.
    void followsThePanelWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, position);
        QFETCH(bool, title);
        const QString wide = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png(40, 10).toBase64());
        BrowserLiveView v;
        v.resize(700, 300);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        v.setInputs(wide, {wide, wide, wide}, std::nullopt);
        auto *picture = v.findChild<QLabel *>(QStringLiteral("livePicture"));
        // Makes sure the picture really was large first, so that the resize below tests shrinking.
        QTRY_VERIFY(picture->pixmap().width() > 600);
        v.resize(width, 300);
        QTRY_COMPARE(v.width(), width);
        QTRY_COMPARE(picture->pixmap().width(), picture->width());
        QVERIFY(picture->width() <= width);
        QTRY_COMPARE(v.findChild<QLabel *>(QStringLiteral("livePosition"))->isVisible(), position);
        if (title)
            QCOMPARE(v.findChild<QLabel *>(QStringLiteral("liveTitle"))->text(), QStringLiteral("Browser View"));
        auto *badge = v.findChild<QLabel *>(QStringLiteral("liveBadge"));
        // At least as wide as its size hint, so the badge text is not cut off.
        QVERIFY(badge->width() >= badge->sizeHint().width());
        for (const char *name : {"livePrevious", "liveNext", "liveFull"}) {
            auto *button = v.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(button->isVisible() && button->geometry().right() < width, name);
        }
    }

    void oneRequestAtATimeAnd404KeepsFrame()
    {
        FramePeer peer;
        // Ten minutes, so the timer does not fire during the test and the fetches come only from
        // showing the view, its inputs or direct calls.
        BrowserLiveViewTimings::frameMs = 600'000;
        BrowserLiveView v;
        v.show();
        // Holding the answer keeps the first request open, so the two direct calls below meet a
        // view that is already fetching.
        peer.hold = true;
        v.setInputs(QString(), {}, peer.url());
        QVERIFY(v.liveTimerActive());
        QTRY_COMPARE(peer.requests, 1);
        QVERIFY(v.fetching());
        v._fetchLiveFrame();
        v._fetchLiveFrame();
        QCOMPARE(peer.requests, 1);
        peer.answer(peer.held.takeFirst());
        QTRY_VERIFY(!v.fetching());
        const QByteArray first = v.liveFrame();
        QCOMPARE(first, peer.body);

        peer.hold = false;
        peer.status = 404;
        peer.body = "gone";
        v._fetchLiveFrame();
        QTRY_COMPARE(peer.requests, 2);
        QTRY_VERIFY(!v.fetching());
        // The 404 came with a body of its own, "gone", which must not replace the last good frame.
        QCOMPARE(v.liveFrame(), first);

        v.setInputs(QString(), {}, std::nullopt);
        QVERIFY(!v.liveTimerActive());
        BrowserLiveViewTimings::frameMs = 1100;
    }

    // A view that cannot be seen neither breathes nor polls; shown again, it
    // fetches a frame at once and breathes while its badge says LIVE.
    void hiddenViewNeitherPulsesNorPolls()
    {
        FramePeer peer;
        BrowserLiveViewTimings::frameMs = 600'000;
        BrowserLiveView v;
        v.setInputs(QString(), {}, peer.url());
        QVERIFY(!v.pulsing());
        QVERIFY(!v.liveTimerActive());
        QVERIFY(!v.fetching());

        v.show();
        QVERIFY(v.pulsing());
        QVERIFY(v.liveTimerActive());
        // With a ten-minute interval this request cannot come from the timer, so it shows that the
        // view fetches as soon as it is shown.
        QTRY_COMPARE(peer.requests, 1);
        QTRY_VERIFY(!v.fetching());

        v.hide();
        QVERIFY(!v.pulsing());
        QVERIFY(!v.liveTimerActive());

        // Paging back to a step shows a grey badge: nothing to breathe.
        v.setInputs(QString(), {QStringLiteral("a"), QStringLiteral("b")}, peer.url());
        v.show();
        v.previous();
        QVERIFY(!v.isLive());
        QVERIFY(!v.pulsing());
        v.next();
        v.next(); // past the last step: live again
        QVERIFY(v.isLive());
        QVERIFY(v.pulsing());

        // A view whose parent window is hidden counts as unseen too.
        QWidget window;
        auto *child = new BrowserLiveView(&window);
        child->setInputs(QString(), {}, peer.url());
        window.show();
        QVERIFY(child->pulsing());
        window.hide();
        // The child was not hidden itself, only its window, so the view must react to its actual
        // visibility.
        QVERIFY(!child->pulsing());
        QVERIFY(!child->liveTimerActive());
        BrowserLiveViewTimings::frameMs = 1100;
    }

    void fileAddressIsNeverFetched()
    {
        BrowserLiveView v;
        v.setInputs(QStringLiteral("file:///etc/hostname"), {}, QStringLiteral("file:///etc/passwd"));
        // Called directly, so the refusal has to come from the fetch itself and not from a timer
        // that was never started.
        v._fetchLiveFrame();
        QVERIFY(!v.fetching());
        QVERIFY(v.liveFrame().isEmpty());
    }
};

QTEST_MAIN(TestBrowserLiveView)
#include "test_browser_live_view.moc"
