// The loopback API against a real browser: a page served from another port
// of this machine tries to read the memo and to plant a task. Chromium runs
// headless with a profile of its own; both servers take free ports.

#include "services/local_server/local_server_service.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

// Serves the attacking page at "/" and records what the page reports at "/report".
class PageServer : public QObject
{
public:
    // Port 0 lets the system pick a free port, so port() has a meaning only after this constructor
    // has run. The result of listen() is not kept; serverPort() stays 0 if it failed, and the test
    // checks for that.
    explicit PageServer(QByteArray page)
        : _page(std::move(page))
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return _server.serverPort(); }
    // Empty until the page has called "/report?"; the test polls it to learn that the browser has
    // finished.
    std::optional<QUrlQuery> report;

private:
    void onRead(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so bytes are gathered per socket until the blank
        // line that ends the headers.
        QByteArray &buffer = _buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // For "GET /report?get=200 HTTP/1.1" the second word is "/report?get=200". value(1) gives
        // an empty array when the line has no second word, where an index would be out of range.
        const QByteArray target = buffer.left(buffer.indexOf('\r')).split(' ').value(1);
        // Ends the life of the entry that buffer refers to; target is a copy and stays valid, but
        // buffer must not be used below.
        _buffers.remove(socket);
        QByteArray body;
        QByteArray type = "text/plain";
        if (target.startsWith("/report?")) {
            // "/report?" is 8 characters long, so mid(8) leaves only the query, such as
            // "get=200&post=sent".
            report = QUrlQuery(QString::fromLatin1(target.mid(8)));
        } else if (target == "/") {
            body = _page;
            type = "text/html; charset=utf-8";
        }
        // Paths other than "/" get an empty 200 answer, including whatever the browser asks for by
        // itself.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written; abort() could cut the answer short.
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    QByteArray _page;
    QHash<QTcpSocket *, QByteArray> _buffers;
};

// The page first reads the memo, then posts a task, then reports both outcomes to its own server
// by a relative address. A no-cors POST with text/plain needs no preflight, and its fetch resolves
// even when the answer is a refusal, so "sent" says only that the request went out.
QByteArray attackPage(quint16 apiPort)
{
    return QByteArray(R"(<!doctype html><html><body><script>
const api = 'http://127.0.0.1:PORT';
(async () => {
  const out = new URLSearchParams();
  try { const r = await fetch(api + '/memo'); out.set('get', String(r.status)); out.set('memo', await r.text()); }
  catch (e) { out.set('get', 'blocked'); }
  try {
    await fetch(api + '/tasks', {method: 'POST', mode: 'no-cors', headers: {'Content-Type': 'text/plain'},
                                  body: '{"text":"planted by a page"}'});
    out.set('post', 'sent');
  } catch (e) { out.set('post', 'failed'); }
  await fetch('/report?' + out.toString());
})();
</script></body></html>)")
        .replace("PORT", QByteArray::number(apiPort));
}

} // namespace

class TestLocalServerBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageOnAnotherPort_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("not on the list") << false;
        // The control: the same page, once its origin is allowed, gets through.
        QTest::newRow("on the list") << true;
    }

    void pageOnAnotherPort()
    {
        QFETCH(bool, listed);
        QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/chromium")).isExecutable(), "tools/setup installs chromium");
        // Declared before api because the addTask callback holds a reference to it and must not
        // outlive it.
        QStringList planted;
        LocalServerService api;
        api.setPort(0);
        api.getMemoText = [] { return QStringLiteral("secret memo"); };
        api.addTask = [&planted](TaskItem &task, const LocalServerService::NewTaskChoices &) { planted << task.rawText; };
        QVERIFY(api.start());

        // The page needs the API's bound port in its script, and the API needs the page's port in
        // its list of origins. So the API starts first, the page server second, and the origin is
        // added to the running API last.
        PageServer page(attackPage(api.boundPort()));
        QVERIFY(page.port() != 0);
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(page.port());
        if (listed)
            api.setAllowedOrigins({origin});

        // Declared before chrome so that it is destroyed after it: the browser has ended by the
        // time its profile directory is removed.
        QTemporaryDir profile;
        QProcess chrome;
        chrome.start(QStringLiteral("/usr/bin/chromium"),
                     {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                      QStringLiteral("--disable-gpu"), QStringLiteral("--user-data-dir=") + profile.path(),
                      origin + QStringLiteral("/")});
        QVERIFY(chrome.waitForStarted());
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard still stops
        // the browser on that path.
        const auto stop = qScopeGuard([&chrome] {
            chrome.kill();
            chrome.waitForFinished(30'000);
        });
        // Polls while running the event loop, which both servers need in order to answer the
        // browser from this thread.
        QTRY_VERIFY_WITH_TIMEOUT(page.report.has_value(), 120'000);
        if (listed) {
            QCOMPARE(page.report->queryItemValue(QStringLiteral("get")), QStringLiteral("200"));
            // URLSearchParams writes a blank as "+".
            QVERIFY(page.report->queryItemValue(QStringLiteral("memo"), QUrl::FullyDecoded).contains(QStringLiteral("secret+memo")));
            // Comparing the whole list also proves that the task was added exactly once.
            QCOMPARE(planted, QStringList{QStringLiteral("planted by a page")});
        } else {
            // 403 without CORS headers: the browser hands the page nothing.
            QCOMPARE(page.report->queryItemValue(QStringLiteral("get")), QStringLiteral("blocked"));
            QVERIFY(!page.report->toString().contains(QStringLiteral("secret")));
            // The browser did send the POST, so the empty list below shows that the API turned it
            // down, not that the request was never made.
            QCOMPARE(page.report->queryItemValue(QStringLiteral("post")), QStringLiteral("sent"));
            QVERIFY(planted.isEmpty());
        }

        // A local program sends no Origin and is served as before.
        QProcess curl;
        // The -w text follows the body, so a good answer ends with a newline and "200"; -s keeps
        // the progress display out.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                                            QStringLiteral("http://127.0.0.1:%1/memo").arg(api.boundPort())});
        // The server answers on this thread: wait through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(curl.state(), QProcess::NotRunning, 60'000);
        const QByteArray out = curl.readAllStandardOutput();
        // This also catches a curl that could not start: its state is NotRunning too, but its
        // output is empty.
        QVERIFY2(out.endsWith("\n200"), out.constData());
        QVERIFY(out.contains("secret memo"));
    }
};

QTEST_GUILESS_MAIN(TestLocalServerBrowser)
#include "test_local_server_browser.moc"
