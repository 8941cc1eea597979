/*
 * Checks the local HTTP server from the outside: init() starts a service on a free port with its
 * callbacks wired to plain members, a test sends requests, and then compares the answer with what
 * changed in the tasks, the memo and the log of calls. Ordinary requests go through
 * QNetworkAccessManager; tests about headers, closing or timing write the bytes by hand on sockets
 * of their own. Server and clients share the test's thread, apart from one test that runs a client
 * on a second thread, so waiting has to keep the event loop running. Tests about limits throw away
 * the service from init() and start another, with the limits set before start().
 */
#include "app_version.h"
#include "services/local_server/local_server_service.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <thread>

// Every request travels over a real loopback connection.
class TestLocalServerService : public QObject
{
    Q_OBJECT

    struct Answer
    {
        // Stays 0 when the reply carries no HTTP status, because toInt() on an invalid QVariant
        // gives 0; a comparison with a real status then fails.
        int status = 0;
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QList<QNetworkReply::RawHeaderPair> headers;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        // Gives an empty value both for a header that is absent and for one that is present but
        // empty. Where the difference matters, use hasHeader().
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[k, v] : headers)
                if (k.compare(name, Qt::CaseInsensitive) == 0)
                    return v;
            return {};
        }
        bool hasHeader(const QByteArray &name) const
        {
            for (const auto &pair : headers)
                if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }
    };

    QNetworkAccessManager nam;
    std::unique_ptr<LocalServerService> service;
    QList<TaskItem> tasks;
    QList<MemoPage> pages;
    QString memo;
    // What the callbacks were asked to do, in order, as "action:argument". An empty list after a
    // refused request shows that no logging callback ran, which the status alone would not prove.
    QStringList calls;

    QUrl url(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(service->boundPort()).arg(pathAndQuery));
    }

    // Sends one request with any verb and waits for its reply through the event loop, which the
    // server on this thread needs in order to answer. A body is labelled as JSON; without a body
    // no Content-Type is set here. Headers given by the caller, such as Origin, are added as they
    // are.
    Answer send(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(url(pathAndQuery));
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // A reply that has already finished will not emit finished again, so waiting for it would
        // only run into the timeout. QVERIFY leaves its function with a plain return, which does
        // not compile in one that returns an Answer, hence the lambda. A timeout therefore marks
        // the test as failed, but send() still goes on and returns what the reply holds.
        if (!reply->isFinished())
            [&] { QVERIFY(done.wait(60000)); }();
        // The values are given by position and must follow the order of the fields in Answer.
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->error(), reply->rawHeaderPairs()};
        reply->deleteLater();
        return answer;
    }

    // A request written by hand, for Host values QNetworkAccessManager would not send.
    QByteArray raw(const QByteArray &head)
    {
        // The server answers on this thread: wait through the event loop.
        QTcpSocket socket;
        // The write right after connectToHost() is buffered by the socket and goes out once the
        // connection stands.
        socket.connectToHost(QHostAddress::LocalHost, service->boundPort());
        socket.write(head);
        QByteArray got;
        // Tells whether the answer is whole, and collects what has arrived on the way, so it has
        // to be called repeatedly. Before the head is complete it gives up only when the
        // connection is gone; after that the head plus Content-Length decides, so an answer on a
        // connection that stays open also ends the wait.
        const auto complete = [&] {
            got += socket.readAll();
            const qsizetype headEnd = got.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return socket.state() == QAbstractSocket::UnconnectedState;
            const QByteArray lower = got.left(headEnd).toLower();
            const qsizetype at = lower.indexOf("content-length:");
            const qsizetype length =
                at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            return got.size() >= headEnd + 4 + length;
        };
        // The result is not looked at: after a timeout the caller gets the bytes so far, and its
        // check of the status line reports them.
        QTest::qWaitFor(complete, 60000);
        return got;
    }

    // Gives both text fields the same value, so a test that needs them to differ has to overwrite
    // one of them afterwards.
    static TaskItem task(const QString &id, const QString &text, TaskPriority priority = TaskPriority::today,
                         bool completed = false)
    {
        TaskItem t;
        t.id = id;
        t.rawText = text;
        t.displayText = text;
        t.priority = priority;
        t.isCompleted = completed;
        return t;
    }

    // Whole answers read off one connection so far (head and body by its
    // Content-Length).
    static int answersIn(const QByteArray &got)
    {
        int count = 0;
        qsizetype at = 0;
        for (;;) {
            const qsizetype headEnd = got.indexOf("\r\n\r\n", at);
            if (headEnd < 0)
                return count;
            // This copy starts at the current answer, so cl counts from there, while headEnd
            // counts from the start of the whole buffer.
            const QByteArray lower = got.mid(at, headEnd - at).toLower();
            const qsizetype cl = lower.indexOf("content-length:");
            const qsizetype length =
                cl < 0 ? 0 : lower.mid(cl + 15, lower.indexOf('\r', cl) - cl - 15).trimmed().toLongLong();
            if (got.size() < headEnd + 4 + length)
                return count;
            ++count;
            at = headEnd + 4 + length;
        }
    }

    // A fresh server whose connections never go idle by time here, and whose
    // requests may take as long as they like to arrive unless a test says.
    void restartWith(int maxConnections, int firstRequestGraceMs = LocalHttpLimits{}.firstRequestGraceMs,
                     int headerMs = 600'000, int headerMsWhenFull = 600'000)
    {
        // The old service goes first, and its connections with it, so the counts a test reads
        // afterwards start from nothing.
        service.reset();
        service = std::make_unique<LocalServerService>();
        service->setPort(0);
        // Only the memo is wired up, so tests on this server use GET and PUT /memo. PUT is logged
        // in calls, which lets a test show that an unfinished request did not get through.
        service->getMemoText = [this] { return memo; };
        service->setMemoText = [this](const QString &text) {
            calls << QStringLiteral("memo:") + text;
            memo = text;
        };
        // Ten minutes is far beyond the 60 seconds the tests wait, so a connection seen to close
        // here was closed for another reason than being idle.
        service->limits().idleMs = 600'000;
        service->limits().maxConnections = maxConnections;
        service->limits().firstRequestGraceMs = firstRequestGraceMs;
        service->limits().headerMs = headerMs;
        service->limits().headerMsWhenFull = headerMsWhenFull;
        // On failure this returns from restartWith() only; the calling test is marked as failed
        // but runs on.
        QVERIFY(service->start());
    }

    // Reads the port at the time of the call, so build the line after the service under test has
    // started. A line kept from before a restart may name the old port, and a Host with another
    // port is answered 403.
    QByteArray hostLine() const
    {
        return "Host: 127.0.0.1:" + QByteArray::number(service->boundPort()) + "\r\n";
    }

private slots:
    void init()
    {
        // Holds the clock at 9:00 on 5 May 2026, so the date in /today and the day counts of
        // deadlines do not depend on when the tests run.
        Clock::setSource([] { return QDateTime(QDate(2026, 5, 5), QTime(9, 0)); });
        // The two tasks differ in priority and completion, so a filter that works finds one of
        // them and a filter that is ignored finds both.
        tasks = {task(QStringLiteral("t1"), QStringLiteral("Buy ABC milk")),
                 task(QStringLiteral("t2"), QStringLiteral("done thing"), TaskPriority::someday, true)};
        pages = {MemoPage{QStringLiteral("p1"), QStringLiteral("Home"), QStringLiteral("a")}};
        memo = QStringLiteral("a");
        calls.clear();
        service = std::make_unique<LocalServerService>();
        service->setPort(0);
        service->getTasks = [this] { return tasks; };
        service->getPages = [this] { return pages; };
        service->getMemoText = [this] { return memo; };
        // Besides the log, this one really appends. The task callbacks below only log, so t1 is
        // still in the list after a test has "deleted" it.
        service->addTask = [this](TaskItem &t, const LocalServerService::NewTaskChoices &) {
            calls << QStringLiteral("add:") + t.rawText;
            tasks.append(t);
        };
        service->toggleTask = [this](const QString &id) { calls << QStringLiteral("toggle:") + id; };
        service->updateTask = [this](const QString &id, const QJsonObject &) { calls << QStringLiteral("update:") + id; };
        service->deleteTask = [this](const QString &id) { calls << QStringLiteral("delete:") + id; };
        service->addPage = [this](const QString &title, const QString &) { calls << QStringLiteral("addPage:") + title; };
        service->updatePage = [this](const QString &id, const std::optional<QString> &, const std::optional<QString> &) {
            calls << QStringLiteral("updatePage:") + id;
        };
        service->setMemoText = [this](const QString &text) {
            calls << QStringLiteral("memo:") + text;
            memo = text;
        };
        QVERIFY(service->start());
    }

    void cleanup()
    {
        service.reset();
        Clock::setSource({});
    }

    // Compares bytes and not parsed JSON, since QJsonObject does not keep the order in which keys
    // were written. The index is compared up to its description, then its endpoints are counted
    // and looked up in sequence.
    void pingAndIndex()
    {
        const Answer ping = send("GET", QStringLiteral("/ping"));
        QCOMPARE(ping.status, 200);
        // The one version of the application, the one Settings shows.
        QCOMPARE(ping.body, QByteArray(R"({"app":"zarvo","status":"ok","version":")" ZARVO_VERSION R"("})"));
        // The request had no Origin header, so the answer must not carry the header that lets web
        // pages read it.
        QVERIFY(!ping.hasHeader("Access-Control-Allow-Origin"));

        const Answer index = send("GET", QStringLiteral("/"));
        QCOMPARE(index.status, 200);
        QVERIFY(index.body.startsWith(R"({"app":"zarvo","version":")" ZARVO_VERSION R"(","description":)"));
        const QJsonObject endpoints = index.json().value(QStringLiteral("endpoints")).toObject();
        QCOMPARE(endpoints.size(), 14);
        // The order as written on the wire.
        const QByteArray keys[] = {"\"GET /ping\"", "\"GET /today\"", "\"GET /tasks\"", "\"POST /tasks\"",
                                   "\"POST /tasks/:id/complete\"", "\"PUT /tasks/:id\"", "\"DELETE /tasks/:id\"",
                                   "\"GET /pages\"", "\"GET /pages/:id\"", "\"POST /pages\"", "\"PUT /pages/:id\"",
                                   "\"GET /memo\"", "\"PUT /memo\"", "\"GET /search?q=…\""};
        qsizetype at = 0;
        for (const QByteArray &key : keys) {
            // Searching from the last hit onwards checks presence and order together: a missing
            // key gives -1, and one that stands too early is not found either. The quotes are part
            // of each key, so "GET /pages" does not match inside "GET /pages/:id".
            const qsizetype next = index.body.indexOf(key, at);
            QVERIFY2(next > at, key.constData());
            at = next;
        }
    }

    void originRules_data()
    {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<int>("status");
        QTest::newRow("web site") << QByteArray("https://evil.example") << 403;
        QTest::newRow("null origin") << QByteArray("null") << 403;
        QTest::newRow("localhost lookalike") << QByteArray("http://localhost.evil.example") << 403;
        QTest::newRow("file scheme") << QByteArray("file://localhost") << 403;
        QTest::newRow("another loopback port") << QByteArray("http://127.0.0.1:5555") << 403;
        QTest::newRow("listed port, other scheme") << QByteArray("https://localhost:3000") << 403;
        QTest::newRow("listed, other name of this machine") << QByteArray("http://127.0.0.1:3000") << 403;
        QTest::newRow("listed") << QByteArray("http://localhost:3000") << 200;
        QTest::newRow("listed, upper case") << QByteArray("HTTP://LocalHost:3000") << 200;
        QTest::newRow("listed ipv6") << QByteArray("http://[::1]:8080") << 200;
    }

    // Only origins on the user's list; the list starts empty.
    void originRules()
    {
        QFETCH(QByteArray, origin);
        QFETCH(int, status);
        QVERIFY(service->allowedOrigins().isEmpty());
        // With the list still empty the rows that expect 200 later are refused as well, so it is
        // the list alone that lets them in.
        QCOMPARE(send("GET", QStringLiteral("/memo"), {}, {{"Origin", origin}}).status, 403);
        // Four entries go in and two come out, in the same order: the trailing slash of the first
        // is dropped, and the text that is no origin and the URL with a path are left out.
        service->setAllowedOrigins({QStringLiteral("http://localhost:3000/"), QStringLiteral("http://[::1]:8080"),
                                    QStringLiteral("not an origin"), QStringLiteral("http://x.example/path")});
        QCOMPARE(service->allowedOrigins(), (QStringList{QStringLiteral("http://localhost:3000"), QStringLiteral("http://[::1]:8080")}));
        // A PUT, because a refusal has to stop the change itself and not just hide the answer; the
        // memo and the log show whether it did.
        const Answer answer = send("PUT", QStringLiteral("/memo"), R"({"text":"changed"})", {{"Origin", origin}});
        QCOMPARE(answer.status, status);
        if (status == 403) {
            QVERIFY(answer.body.isEmpty());
            QVERIFY(calls.isEmpty());
            QCOMPARE(memo, QStringLiteral("a"));
            QVERIFY(!answer.hasHeader("Access-Control-Allow-Origin"));
            return;
        }
        QCOMPARE(answer.header("Access-Control-Allow-Origin"), origin);
        QCOMPARE(answer.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, PUT, DELETE, OPTIONS"));
        QCOMPARE(answer.header("Access-Control-Allow-Headers"), QByteArray("Content-Type"));
        QCOMPARE(memo, QStringLiteral("changed"));
    }

    void optionsOnAnyPath()
    {
        service->setAllowedOrigins({QStringLiteral("http://localhost:3000")});
        // An existing route, a path with an id and an unknown path get the same answers, so a
        // preflight is decided by its Origin and not by whether the route exists.
        for (const QString &path : {QStringLiteral("/"), QStringLiteral("/tasks/x"), QStringLiteral("/nowhere")}) {
            const Answer answer = send("OPTIONS", path, {}, {{"Origin", "http://localhost:3000"}});
            QCOMPARE(answer.status, 200);
            QVERIFY(answer.body.isEmpty());
            QCOMPARE(answer.header("Access-Control-Allow-Origin"), QByteArray("http://localhost:3000"));
            // A preflight from a page not on the list is refused.
            QCOMPARE(send("OPTIONS", path, {}, {{"Origin", "http://localhost:3001"}}).status, 403);
        }
        QVERIFY(calls.isEmpty());
    }

    // Paths are matched as they arrive: an escaped character is not the
    // character, and an escaped slash is not a slash.
    void pathsAreMatchedAsSent_data()
    {
        // %31 is 1, %70 is p and %69 is i, so a server that decoded the path first would answer
        // 200 to the three escaped rows. In the last row the escape is in the query, which takes
        // no part in matching the path.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("page as sent") << QByteArray("/pages/p1") << 200;
        QTest::newRow("escaped digit") << QByteArray("/pages/p%31") << 404;
        QTest::newRow("escaped letter") << QByteArray("/%70ages/p1") << 404;
        QTest::newRow("escaped ping") << QByteArray("/p%69ng") << 404;
        QTest::newRow("ping with query") << QByteArray("/ping?x=%31") << 200;
    }
    // The target goes into the request line by hand, so no URL class can rewrite its escapes on
    // the way out.
    void pathsAreMatchedAsSent()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        const QByteArray host = QByteArray("127.0.0.1:") + QByteArray::number(service->boundPort());
        const QByteArray reply = raw("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        QVERIFY2(reply.startsWith(QByteArray(QByteArray("HTTP/1.1 ") + QByteArray::number(status))), reply.constData());
    }

    // Two Host headers, or a body that is not what the route reads: 400, nothing changed.
    void badRequestsAnswer400_data()
    {
        // HOST is filled in by the test: this function runs before init(), when the service and
        // its port do not exist yet. Each head ends after a header line, without the blank line,
        // so that the test can add the headers for the body.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("second Host") << QByteArray("PUT /memo HTTP/1.1\r\nHost: HOST\r\nHost: evil.example\r\n")
                                     << QByteArray(R"({"text":"changed"})");
        // Repeating the right value is refused too: what counts is the second header, not whether
        // the two agree.
        QTest::newRow("second Host, same value") << QByteArray("PUT /memo HTTP/1.1\r\nHost: HOST\r\nHost: HOST\r\n")
                                                 << QByteArray(R"({"text":"changed"})");
        QTest::newRow("not JSON") << QByteArray("PUT /memo HTTP/1.1\r\nHost: HOST\r\n") << QByteArray("{\"text\":");
        QTest::newRow("not UTF-8") << QByteArray("PUT /memo HTTP/1.1\r\nHost: HOST\r\n") << QByteArray("\xff\xfe");
        QTest::newRow("array") << QByteArray("PUT /memo HTTP/1.1\r\nHost: HOST\r\n") << QByteArray("[]");
        QTest::newRow("wrong type") << QByteArray("PUT /memo HTTP/1.1\r\nHost: HOST\r\n") << QByteArray(R"({"text":5})");
    }
    void badRequestsAnswer400()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        // Replaces each HOST, so the row with two equal headers gets the real address in both. The
        // header name is spelled Host and is left alone, as the search is case-sensitive.
        head.replace(QByteArray("HOST"), QByteArray(QByteArray("127.0.0.1:") + QByteArray::number(service->boundPort())));
        const QByteArray reply = raw(head + "Content-Type: application/json\r\nContent-Length: "
                                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
        // The memo from init() is "a" and the bodies with a usable text say "changed", so a
        // request that slipped through would show here.
        QCOMPARE(memo, QStringLiteral("a"));
        QVERIFY(calls.isEmpty());
    }

    // Idle connections cannot pile up: past the limit the one idle the
    // longest goes, and every idle one closes after the idle time.
    void idleConnectionsAreClosed()
    {
        // Does not use restartWith(), because the limit on the count has to be the default one and
        // the second half needs a short idle time.
        service.reset();
        service = std::make_unique<LocalServerService>();
        service->setPort(0);
        service->getMemoText = [this] { return memo; };
        service->setMemoText = [this](const QString &text) { memo = text; };
        service->limits().idleMs = 600'000; // the limit on the count first
        service->limits().headerMs = 600'000;
        service->limits().headerMsWhenFull = 600'000;
        QVERIFY(service->start());
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, service->boundPort());
            // Through the event loop: the server must accept while we connect.
            QTRY_COMPARE_WITH_TIMEOUT(idle.back()->state(), QAbstractSocket::ConnectedState, 10'000);
            // Half a request on some: it is not a request until it is whole.
            if (i % 2)
                idle.back()->write("GET /memo HTTP/1.1\r\nHost: ");
        }
        // Counts what the clients see. Their state changes only while the event loop runs, so it
        // is used inside the QTRY macros. It holds idle by reference and serves the second part of
        // the test as well.
        const auto open = [&] {
            return qsizetype(std::count_if(idle.cbegin(), idle.cend(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            }));
        };
        // Connected on the client's side includes connections that wait for a place, so the number
        // settles at the limit only after the surplus has really been closed.
        QTRY_COMPARE_WITH_TIMEOUT(open(), qsizetype(service->limits().maxConnections), 60'000);
        // The oldest went first.
        QCOMPARE(idle.front()->state(), QAbstractSocket::UnconnectedState);
        // The last one has sent half a request and so is not idle, while the first one, checked
        // above, sent nothing.
        QCOMPARE(idle.back()->state(), QAbstractSocket::ConnectedState);
        // A local tool still gets in.
        QCOMPARE(send("GET", QStringLiteral("/memo")).status, 200);
        idle.clear();

        // Then the time limit, on another server.
        service.reset();
        service = std::make_unique<LocalServerService>();
        service->setPort(0);
        service->getMemoText = [this] { return memo; };
        // Two seconds now, with the count limit at its default. In the end none may be left,
        // neither the silent ones nor those with half a request.
        service->limits().idleMs = 2000;
        QVERIFY(service->start());
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, service->boundPort());
            // Through the event loop: the server must accept while we connect.
            QTRY_COMPARE_WITH_TIMEOUT(idle.back()->state(), QAbstractSocket::ConnectedState, 10'000);
            if (i % 2)
                idle.back()->write("GET /memo HTTP/1.1\r\nHost: ");
        }
        QTRY_COMPARE_WITH_TIMEOUT(open(), qsizetype(0), 60'000);
        QCOMPARE(send("GET", QStringLiteral("/memo")).status, 200);
    }

    // A client that asks for the close gets its answer and then the end of
    // the connection, at once rather than after the idle time (ten minutes
    // here); whatever it sends after that request is not answered. One that
    // keeps the connection can send its next request on it.
    void connectionCloseAfterTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("connection"); // empty: no Connection header
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("answerSays"); // the answer's Connection header; empty: none

        QTest::newRow("1.1, close") << QByteArray("HTTP/1.1") << QByteArray("close") << true << QByteArray("close");
        QTest::newRow("1.1, CLOSE padded") << QByteArray("HTTP/1.1") << QByteArray("  CLOSE \t") << true
                                           << QByteArray("close");
        QTest::newRow("1.1, keep-alive then close in a list")
            << QByteArray("HTTP/1.1") << QByteArray("keep-alive, Close") << true << QByteArray("close");
        QTest::newRow("1.0 without keep-alive") << QByteArray("HTTP/1.0") << QByteArray() << true << QByteArray("close");
        QTest::newRow("1.0 with keep-alive") << QByteArray("HTTP/1.0") << QByteArray("Keep-Alive") << false
                                             << QByteArray("keep-alive");
        QTest::newRow("1.1 by default") << QByteArray("HTTP/1.1") << QByteArray() << false << QByteArray();
        QTest::newRow("1.1, a close-like token") << QByteArray("HTTP/1.1") << QByteArray("closed, upgrade") << false
                                                 << QByteArray();
    }

    void connectionCloseAfterTheAnswer()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, connection);
        QFETCH(bool, closes);
        QFETCH(QByteArray, answerSays);
        // With 64 places and a single client nothing is closed to make room, so a close can only
        // come from the request itself.
        restartWith(64);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service->boundPort());
        // isNull() and not isEmpty(): a default QByteArray in a row means that no Connection line
        // is sent at all.
        socket.write("GET /memo " + version + "\r\n" + hostLine()
                     + (connection.isNull() ? QByteArray() : "Connection: " + connection + "\r\n") + "\r\n");
        QByteArray got;
        // readAll() hands out each byte once and the condition runs many times, so the bytes are
        // added to got inside it. Replacing got instead would lose the beginning of an answer that
        // comes in pieces.
        QTRY_VERIFY_WITH_TIMEOUT(answersIn(got += socket.readAll()) == 1, 60'000);
        QVERIFY(got.startsWith("HTTP/1.1 200 "));
        QVERIFY(got.endsWith("\r\n\r\n{\"text\":\"a\"}"));
        // Collects each Connection line of the head, so a doubled header fails as well as a wrong
        // one. "connection:" has 11 characters, and trimmed() removes the carriage return that
        // split('\n') leaves.
        QByteArrayList said;
        for (const QByteArray &line : got.left(got.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith("connection:"))
                said << line.mid(11).trimmed();
        }
        QCOMPARE(said, answerSays.isEmpty() ? QByteArrayList() : QByteArrayList{answerSays});
        // A second request on the same connection.
        socket.write("GET /memo HTTP/1.1\r\n" + hostLine() + "\r\n");
        if (closes) {
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 60'000);
            // What arrived before the close can still be read from the socket. One answer in total
            // means that the second request was dropped.
            QCOMPARE(answersIn(got += socket.readAll()), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(answersIn(got += socket.readAll()) == 2, 60'000);
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        }
        // The place has to be given back on the server's side too, not just look closed to the
        // client.
        QTRY_COMPARE_WITH_TIMEOUT(service->connectionCounts().open, closes ? 0 : 1, 60'000);
    }

    // When the server is full, only a connection with nothing on its way in or
    // out makes room: one with a request half read, a whole request not yet
    // answered, or one just opened whose first request may be on its way, is
    // never cut. With none idle, a newcomer waits and is served once one of
    // them is done.
    void busyConnectionsAreNeverCutForRoom()
    {
        // Two places are enough to be full. The ten-minute grace keeps a connection that has not
        // sent anything yet protected for the whole test.
        restartWith(2, 600'000);
        const quint16 port = service->boundPort();
        const auto connectOne = [&](QTcpSocket &socket) {
            socket.connectToHost(QHostAddress::LocalHost, port);
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 60'000);
        };
        // Out of this side before the next step: on loopback the server's
        // system then holds the bytes, whether or not it has read them.
        const auto sendNow = [](QTcpSocket &socket, const QByteArray &bytes) {
            socket.write(bytes);
            while (socket.bytesToWrite() > 0)
                QVERIFY(socket.waitForBytesWritten(60'000));
        };
        // Expects exactly one answer in got, so use a new buffer for each connection. The caller
        // keeps it and can check later that nothing more was added.
        const auto answered = [](QTcpSocket &socket, QByteArray &got) {
            QTRY_VERIFY_WITH_TIMEOUT(answersIn(got += socket.readAll()) == 1, 60'000);
            QVERIFY(got.startsWith("HTTP/1.1 200 "));
        };
        const QByteArray request = "GET /memo HTTP/1.1\r\n" + hostLine() + "\r\n";

        QTcpSocket done;
        connectOne(done);
        sendNow(done, request);
        QByteArray gotDone;
        answered(done, gotDone);
        QTcpSocket fresh;
        connectOne(fresh);
        // Connected on the client's side only means that the system took the connection. The next
        // step needs a full server, so wait until the server itself counts both.
        QTRY_COMPARE_WITH_TIMEOUT(service->connectionCounts().open, 2, 60'000);

        // Full: the one that had its answer makes room; the fresh one stays.
        QTcpSocket second;
        connectOne(second);
        QTRY_COMPARE_WITH_TIMEOUT(done.state(), QAbstractSocket::UnconnectedState, 60'000);
        // Nobody waits, so the newcomer has taken the freed place and the server holds fresh and
        // second.
        QCOMPARE(service->connectionCounts().waiting, 0);
        const QByteArray body = R"({"text":"from the second"})";
        // The head announces the whole 26 bytes, but only the first 8 follow, {"text": to be
        // exact. The request stays open in the middle of its body until the rest is sent at the
        // end.
        sendNow(second, "PUT /memo HTTP/1.1\r\n" + hostLine() + "Content-Length: " + QByteArray::number(body.size())
                            + "\r\n\r\n" + body.left(8));

        // One is about to send, the other is in the middle of its request:
        // the newcomer waits.
        QTcpSocket waiting;
        connectOne(waiting);
        sendNow(waiting, request);
        QTRY_COMPARE_WITH_TIMEOUT(service->connectionCounts().waiting, 1, 60'000);
        // The newcomer is counted as waiting and not as open, although its socket is connected and
        // its request is already sent.
        QCOMPARE(service->connectionCounts().open, 2);

        // Neither was cut: each sends its request and gets its whole answer.
        sendNow(fresh, request);
        QByteArray gotFresh;
        answered(fresh, gotFresh);
        // Then, answered and idle, it gives its place to the one that waited.
        QByteArray gotWaiting;
        answered(waiting, gotWaiting);
        QTRY_COMPARE_WITH_TIMEOUT(fresh.state(), QAbstractSocket::UnconnectedState, 60'000);
        // Still one answer after the close: the connection was ended after its whole answer, and
        // nothing such as a 408 was sent behind it.
        QCOMPARE(answersIn(gotFresh += fresh.readAll()), 1);

        // The remaining 18 bytes complete the body. The memo then shows that both pieces were put
        // together, although other connections came and went in between.
        sendNow(second, body.mid(8));
        QByteArray gotSecond;
        answered(second, gotSecond);
        QCOMPARE(memo, QStringLiteral("from the second"));
    }

    // A request that stops half-way is answered 408 and its connection
    // closes after the time a request may take, with nobody waiting and the
    // idle time far off; nothing of it reaches a handler. A whole request
    // before it is answered as usual.
    void slowRequestsAreAnswered408_data()
    {
        // The rows stop at different depths: inside a header line, after a complete line but
        // before the blank one, and inside a body that has 9 of its 20 bytes. The last row has a
        // finished request in front, which must not use up or extend the patience for the next
        // one.
        QTest::addColumn<bool>("wholeFirst");
        QTest::addColumn<QByteArray>("part"); // after the host line

        QTest::newRow("head stops half-way") << false << QByteArray("X-Note: ");
        QTest::newRow("head stops at a line end") << false << QByteArray("Content-Type: application/json\r\n");
        QTest::newRow("body stops half-way") << false
                                             << QByteArray("Content-Length: 20\r\n\r\n{\"text\":\"");
        QTest::newRow("a whole request, then half of the next") << true << QByteArray("X-Note: ");
    }

    void slowRequestsAreAnswered408()
    {
        QFETCH(bool, wholeFirst);
        QFETCH(QByteArray, part);
        // Of the times set here only headerMs is short, at 200 ms. The time for a full server is
        // ten minutes and 64 places do not fill up, so the 408 can only come from that limit.
        restartWith(64, 0, 200);
        // A connection that keeps to whole requests: the time is never held
        // against it.
        QTcpSocket steady;
        steady.connectToHost(QHostAddress::LocalHost, service->boundPort());
        steady.write("GET /memo HTTP/1.1\r\n" + hostLine() + "\r\n");
        QByteArray gotSteady;
        QTRY_VERIFY_WITH_TIMEOUT(answersIn(gotSteady += steady.readAll()) == 1, 60'000);

        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, service->boundPort());
        if (wholeFirst)
            slow.write("GET /memo HTTP/1.1\r\n" + hostLine() + "\r\n");
        // In the row with a whole request first, both go out without waiting for the first answer,
        // so the server finds the half request right behind the whole one.
        slow.write("PUT /memo HTTP/1.1\r\n" + hostLine() + part);
        QByteArray got;
        // Waits for the close before reading, so got holds the complete conversation: the 200 for
        // a whole request, if there was one, and then the 408.
        QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 60'000);
        got += slow.readAll();
        QCOMPARE(answersIn(got), wholeFirst ? 2 : 1);
        // The memo's answer does not contain this text in its body, so the last hit is the start
        // of the last answer.
        const qsizetype last = got.lastIndexOf("HTTP/1.1 ");
        QVERIFY2(got.mid(last).startsWith("HTTP/1.1 408 "), got.constData());
        QVERIFY(got.mid(last).toLower().contains("connection: close\r\n"));
        // The unfinished request is a PUT, which would be logged if its handler had run.
        QVERIFY(calls.isEmpty());

        // The steady one outlived the slow one's time and is still served.
        QCOMPARE(steady.state(), QAbstractSocket::ConnectedState);
        steady.write("GET /memo HTTP/1.1\r\n" + hostLine() + "\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(answersIn(gotSteady += steady.readAll()) == 2, 60'000);
    }

    // One program holds every place with a half-sent request and opens a new
    // one each time one is cut; beside them it may keep silent connections
    // waiting, reopened the same way. A tool that comes meanwhile, its
    // request whole, goes before them all and waits only until a place held
    // by a request still arriving or by a silent connection has had its time
    // while others wait. It is answered while the program still fills every
    // place. The times with nobody waiting are far off here: they are not
    // what lets the tool in.
    void halfSentRequestsCannotStarveNewcomers_data()
    {
        // silent is the number of connections beside the half-sent ones that send nothing.
        // maxWaiting and whenFullMs go into the server's limits, and toolSendsAfterMs is the pause
        // of the tool between connecting and sending.
        QTest::addColumn<int>("silent");
        QTest::addColumn<int>("maxWaiting");
        QTest::addColumn<int>("whenFullMs");
        QTest::addColumn<int>("toolSendsAfterMs");

        QTest::newRow("64 half-sent") << 0 << LocalHttpLimits{}.maxWaiting << 200 << 0;
        QTest::newRow("64 half-sent, 100 silent beside") << 100 << LocalHttpLimits{}.maxWaiting << 200 << 0;
        QTest::newRow("64 half-sent, 100 silent, room for 16 to wait") << 100 << 16 << 200 << 0;
        // The silent crowd reconnects the moment it is cut, so a tool that
        // takes a moment between its connect and its request soon stands
        // first in line without a request: it keeps its place for the time
        // a request may take.
        QTest::newRow("tool slow to send, 100 silent, room for 16 to wait") << 100 << 16 << 2000 << 100;
    }

    void halfSentRequestsCannotStarveNewcomers()
    {
        QFETCH(int, silent);
        QFETCH(int, maxWaiting);
        QFETCH(int, whenFullMs);
        QFETCH(int, toolSendsAfterMs);
        const int places = LocalHttpLimits{}.maxConnections;
        service.reset();
        service = std::make_unique<LocalServerService>();
        service->setPort(0);
        service->limits().idleMs = 600'000;
        service->limits().firstRequestGraceMs = 600'000;
        service->limits().headerMs = 600'000;
        // The one short time in this test. The idle time, the first-request grace and the normal
        // header time are ten minutes, so places come free only through this limit.
        service->limits().headerMsWhenFull = whenFullMs;
        service->limits().maxWaiting = maxWaiting;
        QVERIFY(service->start());

        const QByteArray half = "GET /memo HTTP/1.1\r\n" + hostLine() + "X-Slow: ";
        // The first slots, as many as the server has places, hold half-sent requests and the rest
        // are silent. The size is fixed here, so a slot number stays valid while its socket is
        // replaced again and again.
        std::vector<std::unique_ptr<QTcpSocket>> held(size_t(places + silent));
        // No reopening once the test is over, however it ends.
        const auto stopReopening = qScopeGuard([&] {
            for (auto &socket : held) {
                if (socket)
                    QObject::disconnect(socket.get(), &QTcpSocket::disconnected, nullptr, nullptr);
            }
        });
        int cut = 0;
        QByteArrayList cutAnswers;
        // A std::function, because the handler inside has to call it again by name. It is captured
        // by reference and the slot by value, since the handler runs long after this call has
        // returned.
        std::function<void(size_t)> open = [&](size_t slot) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *one = socket.get();
            QObject::connect(one, &QTcpSocket::disconnected, one, [&, one, slot] {
                ++cut;
                cutAnswers << one->readAll();
                // The socket is still emitting the signal here, so it must not be deleted on the
                // spot. deleteLater() takes over, and release() makes the slot forget it;
                // otherwise storing the new socket in open() would delete the old one right away.
                one->deleteLater();
                held[slot].release();
                open(slot);
            });
            one->connectToHost(QHostAddress::LocalHost, service->boundPort());
            // Lower slots send a head without its end; the others stay connected without a word.
            if (slot < size_t(places))
                one->write(half);
            held[slot] = std::move(socket);
        };
        for (size_t slot = 0; slot < held.size(); ++slot)
            open(slot);

        for (int ping = 0; ping < 3; ++ping) {
            // Each round starts with a full server, also after the tool before it has been served
            // and has left.
            QTRY_COMPARE_WITH_TIMEOUT(service->connectionCounts().open, places, 60'000);
            // As a tool in another process does: on a thread of its own, the
            // request out right after the connect, before the server (on
            // this thread) looks at the connection.
            QByteArray answer;
            // The tool writes answer on its own thread and sets done last; this thread reads
            // answer only after it has seen done. That order is what makes the plain QByteArray
            // usable from both.
            std::atomic<bool> done = false;
            // The request is built here and the port is copied into the thread, so the tool does
            // not touch the service, which lives on this thread.
            const QByteArray request = "GET /ping HTTP/1.1\r\n" + hostLine() + "Connection: close\r\n\r\n";
            std::thread tool([&, port = service->boundPort()] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                if (socket.waitForConnected(90'000)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(toolSendsAfterMs));
                    socket.write(request);
                    // Blocking waits work in the tool because its socket has a thread to itself,
                    // while the server keeps running in the event loop of the test's thread.
                    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(90'000)) {
                    }
                    while (answersIn(answer) == 0 && socket.waitForReadyRead(90'000))
                        answer += socket.readAll();
                    answer += socket.readAll();
                }
                done = true;
            });
            // Joins on every way out of the round. A std::thread that is destroyed before it is
            // joined ends the whole program, and the tool uses variables of this round by
            // reference.
            const auto joinTool = qScopeGuard([&] { tool.join(); });
            // This wait also runs the event loop in which the server answers and the cut
            // connections are opened again.
            QTRY_VERIFY_WITH_TIMEOUT(done, 300'000);
            QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
            QVERIFY(answer.contains(R"("status":"ok")"));
        }
        // Three rounds on a full server need at least one freed place each. A lower number would
        // mean that the server had not been full and the test had shown nothing.
        QVERIFY(cut >= 3);
        // Half-sent requests that gave way were told why; silent ones just end.
        for (const QByteArray &answer : std::as_const(cutAnswers))
            QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 408 "), answer.constData());
        // The program still fills every place.
        QTRY_COMPARE_WITH_TIMEOUT(service->connectionCounts().open, places, 60'000);
    }

    // A request the HTTP server cannot read ends its connection, which frees
    // its place: garbage cannot fill the server for the tools that come after.
    void unreadableRequestsHoldNoPlace()
    {
        // Four bad requests against two places: if a bad one kept its place, the later ones and
        // the good request at the end would find the server full. The grace is 0, so a new
        // connection is not protected for its first request.
        restartWith(2, 0);
        for (int i = 0; i < 4; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, service->boundPort());
            // The head is complete and has a correct Host; only the protocol name is wrong, so
            // this is not a request that is still on its way.
            socket.write("GET /memo HTTX/1.1\r\n" + hostLine() + "\r\n");
            QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 60'000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(service->connectionCounts().open, 0, 60'000);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service->boundPort());
        socket.write("GET /memo HTTP/1.1\r\n" + hostLine() + "\r\n");
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT(answersIn(got += socket.readAll()) == 1, 60'000);
        QVERIFY(got.startsWith("HTTP/1.1 200 "));
    }

    void hostRules_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("rebinding name") << QByteArray("evil.example:PORT") << 403;
        QTest::newRow("no port") << QByteArray("localhost") << 403;
        QTest::newRow("trailing dot") << QByteArray("localhost.:PORT") << 403;
        QTest::newRow("empty name") << QByteArray(":PORT") << 403;
        QTest::newRow("other port") << QByteArray("127.0.0.1:1") << 403;
        QTest::newRow("ipv4") << QByteArray("127.0.0.1:PORT") << 200;
        QTest::newRow("localhost") << QByteArray("localhost:PORT") << 200;
        QTest::newRow("ipv6") << QByteArray("[::1]:PORT") << 200;
    }

    void hostRules()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        host.replace("PORT", QByteArray::number(service->boundPort()));
        const QByteArray body = R"({"text":"changed"})";
        // Written through raw() because the Host value is the point of the test. The body is
        // valid, so a 403 comes from the Host alone, and the memo shows whether the change was
        // made.
        const QByteArray reply = raw("PUT /memo HTTP/1.1\r\nHost: " + host
                                     + "\r\nContent-Type: application/json\r\nContent-Length: "
                                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        const QByteArray statusLine = QByteArray("HTTP/1.1 ").append(QByteArray::number(status));
        QVERIFY2(reply.startsWith(statusLine), reply.constData());
        QCOMPARE(memo, status == 200 ? QStringLiteral("changed") : QStringLiteral("a"));
        // The refusal ends at the blank line, so it has no body.
        if (status == 403)
            QVERIFY(reply.endsWith("\r\n\r\n"));
    }

    void missingHostIsRefused()
    {
        // HTTP/1.0 does not require a Host header, so this is a well-formed request and the answer
        // is 403 rather than 400.
        const QByteArray reply = raw("GET /ping HTTP/1.0\r\n\r\n");
        QVERIFY2(reply.startsWith("HTTP/1.1 403"), reply.constData());
    }

    // Tests both sides of the limit: one byte more gives 413, exactly the limit is read in full.
    // The second body is spaces only, so it fails later, as JSON, and the error text tells the two
    // refusals apart.
    void bodyOverOneMebibyteIsRefused()
    {
        const Answer over = send("PUT", QStringLiteral("/memo"), QByteArray(kLocalServerMaxBodyBytes + 1, 'x'));
        QCOMPARE(over.status, 413);
        QVERIFY(calls.isEmpty());
        // The limit itself is read (and fails as JSON, not as size).
        const Answer at = send("PUT", QStringLiteral("/memo"), QByteArray(kLocalServerMaxBodyBytes, ' '));
        QCOMPARE(at.status, 400);
        QVERIFY(at.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("JSON")));
    }

    void newTask()
    {
        // Numbers outside the range are moved to its nearest end and not refused: 9 becomes
        // unclear and -3 becomes classwork.
        const Answer clamped = send("POST", QStringLiteral("/tasks"), R"({"text":"t","priority":9,"category":-3})");
        QCOMPARE(clamped.status, 200);
        const QJsonObject made = clamped.json().value(QStringLiteral("task")).toObject();
        QCOMPARE(made.value(QStringLiteral("priority")).toInt(), int(TaskPriority::unclear));
        QCOMPARE(made.value(QStringLiteral("category")).toInt(), int(TaskCategory::classwork));
        QCOMPARE(clamped.json().value(QStringLiteral("note")).toString(),
                 QStringLiteral("Task ids can change after the next memo analysis; find the task again by its text."));

        calls.clear();
        // A number written as text is not converted. It is refused as a whole, so no task is made
        // with a default priority instead.
        const Answer textPriority = send("POST", QStringLiteral("/tasks"), R"({"text":"t","priority":"2"})");
        QCOMPARE(textPriority.status, 400);
        QVERIFY(!textPriority.json().value(QStringLiteral("error")).toString().isEmpty());
        QVERIFY(calls.isEmpty());

        // No text, an empty text and no body at all get the same message, so a missing body is not
        // reported as broken JSON.
        for (const QByteArray &body : {QByteArray("{}"), QByteArray(R"({"text":""})"), QByteArray()}) {
            const Answer noText = send("POST", QStringLiteral("/tasks"), body);
            QCOMPARE(noText.status, 400);
            QCOMPARE(noText.body, QByteArray(R"({"error":"text is required"})"));
        }
        QVERIFY(calls.isEmpty());

        const Answer notJson = send("POST", QStringLiteral("/tasks"), "\xff\xfe");
        QCOMPARE(notJson.status, 400);
        QVERIFY(calls.isEmpty());
    }

    // Days are counted from the fixed clock, 9:00 on 5 May, by calendar date: 8 May gives 3. -999
    // is only this test's sign for "no deadline expected" and is not sent by the server.
    void newTaskDeadline_data()
    {
        QTest::addColumn<QString>("deadline");
        QTest::addColumn<int>("dDay");
        QTest::newRow("later today") << QStringLiteral("2026-05-05T18:00:00") << 0;
        // 00:30 tomorrow is less than a whole day away yet one calendar day.
        QTest::newRow("just after midnight") << QStringLiteral("2026-05-06T00:30:00") << 1;
        QTest::newRow("date only") << QStringLiteral("2026-05-08") << 3;
        QTest::newRow("unparsable") << QStringLiteral("someday") << -999;
    }

    void newTaskDeadline()
    {
        QFETCH(QString, deadline);
        QFETCH(int, dDay);
        const QJsonObject body{{QStringLiteral("text"), QStringLiteral("t")}, {QStringLiteral("deadline"), deadline}};
        const Answer answer = send("POST", QStringLiteral("/tasks"), QJsonDocument(body).toJson());
        QCOMPARE(answer.status, 200);
        const QJsonObject made = answer.json().value(QStringLiteral("task")).toObject();
        // A deadline that cannot be read does not stop the task: the answer is still 200, with
        // null in both fields.
        if (dDay == -999) {
            QVERIFY(made.value(QStringLiteral("dDay")).isNull());
            QVERIFY(made.value(QStringLiteral("deadline")).isNull());
        } else {
            QCOMPARE(made.value(QStringLiteral("dDay")).toInt(), dDay);
        }
    }

    // Append puts a line break between the old and the new text, but a memo of white space only is
    // replaced, so no blank line is left in front. An empty text is a valid request that clears
    // the memo; leaving out both fields is an error and changes nothing.
    void memoUpdate_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("after");
        QTest::newRow("append") << QStringLiteral("a") << QByteArray(R"({"append":"x"})") << 200 << QStringLiteral("a\nx");
        QTest::newRow("append to blank") << QStringLiteral(" \n") << QByteArray(R"({"append":"x"})") << 200 << QStringLiteral("x");
        QTest::newRow("replace") << QStringLiteral("a") << QByteArray(R"({"text":"b"})") << 200 << QStringLiteral("b");
        QTest::newRow("empty text") << QStringLiteral("a") << QByteArray(R"({"text":""})") << 200 << QString();
        QTest::newRow("neither") << QStringLiteral("a") << QByteArray("{}") << 400 << QStringLiteral("a");
        QTest::newRow("no body") << QStringLiteral("a") << QByteArray() << 400 << QStringLiteral("a");
    }

    void memoUpdate()
    {
        QFETCH(QString, before);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, after);
        memo = before;
        const Answer answer = send("PUT", QStringLiteral("/memo"), body);
        QCOMPARE(answer.status, status);
        QCOMPARE(memo, after);
        if (status == 400)
            QCOMPARE(answer.body, QByteArray(R"({"error":"text or append is required"})"));
        // Reads the memo back over HTTP as well, so after a 400 too the server must hand out the
        // text that the member holds.
        QCOMPARE(send("GET", QStringLiteral("/memo")).json().value(QStringLiteral("text")).toString(), after);
    }

    void searchAndFilters()
    {
        const Answer found = send("GET", QStringLiteral("/search?q=ABC"));
        QCOMPARE(found.status, 200);
        QCOMPARE(found.json().value(QStringLiteral("query")).toString(), QStringLiteral("abc"));
        QCOMPARE(found.json().value(QStringLiteral("tasks")).toObject().value(QStringLiteral("count")).toInt(), 1);
        // No task has "home" in it; the hit comes from the title of the page, found regardless of
        // case.
        QCOMPARE(send("GET", QStringLiteral("/search?q=HOME")).json().value(QStringLiteral("pages")).toObject()
                     .value(QStringLiteral("count")).toInt(),
                 1);
        QCOMPARE(send("GET", QStringLiteral("/search?q=")).status, 400);
        QCOMPARE(send("GET", QStringLiteral("/search")).body, QByteArray(R"({"error":"q parameter required"})"));

        // Filter values that cannot be read are ignored and not refused, so both tasks come back.
        QCOMPARE(send("GET", QStringLiteral("/tasks?completed=maybe&priority=x")).json().value(QStringLiteral("count")).toInt(), 2);
        QCOMPARE(send("GET", QStringLiteral("/tasks?completed=false")).json().value(QStringLiteral("count")).toInt(), 1);
        QCOMPARE(send("GET", QStringLiteral("/tasks?priority=4")).json().value(QStringLiteral("count")).toInt(), 1);

        const Answer today = send("GET", QStringLiteral("/today"));
        QCOMPARE(today.json().value(QStringLiteral("date")).toString(), QStringLiteral("2026-05-05"));
        // The completed someday task is left out and the open one for today remains.
        QCOMPARE(today.json().value(QStringLiteral("count")).toInt(), 1);
    }

    // The search answer is written by hand; a tool must read exactly what the
    // models' JSON form through QJsonDocument gives: hits in list order, a hit
    // in any searched field, case folded, the lowered query echoed.
    void searchAnswerIsExact_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("tasks and pages") << QStringLiteral("REPORT");
        QTest::newRow("display text only") << QStringLiteral("shown");
        QTest::newRow("page title only") << QStringLiteral("Notes");
        QTest::newRow("korean") << QStringLiteral("보고서");
        QTest::newRow("quote and backslash") << QStringLiteral("\"q\\");
        QTest::newRow("no hit") << QStringLiteral("zzz");
    }
    void searchAnswerIsExact()
    {
        QFETCH(QString, query);
        tasks.clear();
        // Every third task loses "Report" from its raw text and every seventh from its display
        // text. Only 0 and 21 lose it from both, so REPORT finds 38 of the 40, some through one
        // field only. "shown" finds the six multiples of seven, through the display text alone.
        for (int i = 0; i < 40; ++i) {
            TaskItem t = task(QStringLiteral("t%1").arg(i), QStringLiteral("Task %1 of the Report").arg(i));
            if (i % 3 == 0)
                t.rawText = QStringLiteral("other %1").arg(i);
            if (i % 7 == 0)
                t.displayText = QStringLiteral("shown 보고서 \"q\\ %1").arg(i);
            t.subtasks = QList<SubTask>{{QStringLiteral("s"), QStringLiteral("sub"), i % 2 == 0}};
            tasks.append(t);
        }
        // The second page has its hit behind 6000 other characters, and the third has a line
        // break, a quote and a backslash that must be escaped in the answer.
        pages = {MemoPage{QStringLiteral("p1"), QStringLiteral("Notes"), QStringLiteral("nothing here")},
                 MemoPage{QStringLiteral("p2"), QStringLiteral("Work"), QString(6000, QLatin1Char('x')) + QStringLiteral("REPORT")},
                 MemoPage{QStringLiteral("p3"), QStringLiteral("보고서"), QStringLiteral("line\n\"q\\")}};
        pages[1].emoji = QStringLiteral("📝");
        pages[1].updatedAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0));

        const QString lowered = query.toLower();
        const auto counted = [](const QJsonArray &items) {
            return QJsonObject{{QStringLiteral("count"), items.size()}, {QStringLiteral("items"), items}};
        };
        QJsonArray taskItems;
        for (const TaskItem &t : tasks)
            if (t.rawText.contains(lowered, Qt::CaseInsensitive) || t.displayText.contains(lowered, Qt::CaseInsensitive))
                taskItems.append(t.toJson());
        QJsonArray pageItems;
        for (const MemoPage &p : pages)
            if (p.title.contains(lowered, Qt::CaseInsensitive) || p.text.contains(lowered, Qt::CaseInsensitive))
                pageItems.append(p.toJson());
        // QJsonObject writes its keys sorted, so pages, query, tasks and, inside, count before
        // items is the order the server has to produce. Comparing whole bodies checks the escaping
        // and the spacing along with it.
        const QByteArray expected = QJsonDocument(QJsonObject{{QStringLiteral("pages"), counted(pageItems)},
                                                              {QStringLiteral("query"), lowered},
                                                              {QStringLiteral("tasks"), counted(taskItems)}})
                                        .toJson(QJsonDocument::Compact);
        // Quotes, backslashes and Korean letters have to be escaped in a query. The result is
        // plain ASCII, so fromLatin1() loses nothing.
        const Answer found = send("GET", QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(query)));
        QCOMPARE(found.status, 200);
        QCOMPARE(found.body, expected);
    }

    void unknownIds_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("complete") << QByteArray("POST") << QStringLiteral("/tasks/nope/complete") << QByteArray("Task not found");
        QTest::newRow("update") << QByteArray("PUT") << QStringLiteral("/tasks/nope") << QByteArray("Task not found");
        QTest::newRow("delete") << QByteArray("DELETE") << QStringLiteral("/tasks/nope") << QByteArray("Task not found");
        // t1 exists, but completing goes by POST. A PUT on that path is answered like an unknown
        // task and must not update t1.
        QTest::newRow("put completion path") << QByteArray("PUT") << QStringLiteral("/tasks/t1/complete") << QByteArray("Task not found");
        QTest::newRow("page update") << QByteArray("PUT") << QStringLiteral("/pages/nope") << QByteArray("Page not found");
        QTest::newRow("page read") << QByteArray("GET") << QStringLiteral("/pages/nope") << QByteArray("Page not found");
        QTest::newRow("other path") << QByteArray("GET") << QStringLiteral("/nowhere") << QByteArray("Not found");
    }

    void unknownIds()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, error);
        // The body is a valid empty object, so the 404 comes from the path and not from a body
        // that could not be read.
        const Answer answer = send(method, path, method == "GET" ? QByteArray() : QByteArray("{}"));
        QCOMPARE(answer.status, 404);
        QCOMPARE(answer.body, R"({"error":")" + error + R"("})");
        QVERIFY(calls.isEmpty());
    }

    void knownIdsReachTheCallbacks()
    {
        QCOMPARE(send("POST", QStringLiteral("/tasks/t1/complete")).json().value(QStringLiteral("action")).toString(),
                 QStringLiteral("toggled"));
        QCOMPARE(send("PUT", QStringLiteral("/tasks/t1"), R"({"text":"new"})").status, 200);
        QCOMPARE(send("DELETE", QStringLiteral("/tasks/t1")).json().value(QStringLiteral("action")).toString(),
                 QStringLiteral("deleted"));
        QCOMPARE(send("PUT", QStringLiteral("/pages/p1"), R"({"title":"T"})").json().value(QStringLiteral("pageId")).toString(),
                 QStringLiteral("p1"));
        // A page without a title is accepted and gets a default one; the callback sees that same
        // title, as the log below shows.
        QCOMPARE(send("POST", QStringLiteral("/pages"), "{}").json().value(QStringLiteral("title")).toString(),
                 QStringLiteral("New Page"));
        // The list is compared as a whole, so the order counts, and a callback that ran twice
        // would fail the test as well.
        QCOMPARE(calls, QStringList({QStringLiteral("toggle:t1"), QStringLiteral("update:t1"), QStringLiteral("delete:t1"),
                                     QStringLiteral("updatePage:p1"), QStringLiteral("addPage:New Page")}));
        // Without a callback the route answers 503 and does not call into nothing. t1 is still
        // known at this point, because the delete above was only logged.
        service->toggleTask = nullptr;
        QCOMPARE(send("POST", QStringLiteral("/tasks/t1/complete")).status, 503);
    }

    void takenPortAndSecondStart()
    {
        QVERIFY(service->start()); // already held: binds nothing new
        const quint16 port = service->boundPort();
        LocalServerService other;
        other.setPort(port);
        // The message is expected: QTest fails the test if it does not come. It has to be
        // announced before start() is called.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[LocalServer\\] ❌ Failed to start: ")));
        QVERIFY(!other.start());
        QVERIFY(!other.isRunning());
        // The failed attempt of the other service must not have disturbed the one that holds the
        // port.
        QCOMPARE(send("GET", QStringLiteral("/ping")).status, 200);
        service->stop();
        QVERIFY(!service->isRunning());
        // The service was set to port 0, which could give it any free port on the next start.
        // Naming the old port checks that stop() really released it.
        service->setPort(port);
        QVERIFY(service->start());
        QCOMPARE(service->boundPort(), port);
    }
};

QTEST_GUILESS_MAIN(TestLocalServerService)
#include "test_local_server_service.moc"
