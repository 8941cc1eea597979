// Fifty local tools at once: every connection is served and every client
// gets its own answer, also while the others change the task list.
#include "services/local_server/local_server_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

namespace {

constexpr int kClients = 50;

// One HTTP exchange on a connection of its own, read to the end of its body.
class Exchange : public QObject
{
public:
    // The handlers are connected before connectToHost(), so no early signal is missed. QTcpSocket
    // buffers the request until the connection stands, so the constructor returns without waiting
    // and many exchanges can be under way together.
    Exchange(quint16 port, const QByteArray &request)
    {
        connect(&_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&_socket, &QTcpSocket::disconnected, this, [this] { read(); });
        connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            // With Connection: close the server ends the connection after its answer, which Qt
            // reports as RemoteHostClosedError; that is the expected end and not a failure.
            if (e != QAbstractSocket::RemoteHostClosedError)
                _failed = true;
        });
        _socket.connectToHost(QHostAddress::LocalHost, port);
        _socket.write(request);
    }

    // Members are destroyed in reverse order, so _got and _body are gone before _socket. Closing a
    // socket that is still open can emit disconnected, and without this line read() would then run
    // on destroyed buffers.
    ~Exchange() override { QObject::disconnect(&_socket, nullptr, this, nullptr); }

    bool finished() const { return _done || _failed; }
    // An error that comes after the whole answer was read does not count, since the client already
    // has what it asked for.
    bool failed() const { return _failed && !_done; }
    int status() const { return _status; }
    QJsonObject json() const { return QJsonDocument::fromJson(_body).object(); }

private:
    void read()
    {
        if (_socket.isOpen())
            _got += _socket.readAll();
        const qsizetype headEnd = _got.indexOf("\r\n\r\n");
        if (headEnd < 0 || _done)
            return;
        const QByteArray head = _got.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // Bytes arrive in pieces of any size, so parsing starts again from the front of _got. With
        // the blank line at 80 and a length of 42, the answer is whole at 80 + 4 + 42 = 126 bytes;
        // below that, the next readyRead goes on.
        if (_got.size() < headEnd + 4 + length)
            return;
        _status = head.mid(9, 3).toInt();
        _body = _got.mid(headEnd + 4, length);
        _done = true;
    }

    QTcpSocket _socket;
    QByteArray _got;
    QByteArray _body;
    int _status = 0;
    bool _done = false;
    bool _failed = false;
};

QByteArray request(const QByteArray &method, const QByteArray &target, quint16 port, const QByteArray &body = {})
{
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                     + "\r\nConnection: close\r\n";
    if (!body.isEmpty())
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// Pads to two digits, so client 7 gives client-07-end. Letters, digits and hyphens need no
// escaping in JSON or in a query, so the same bytes can go into both requests.
QByteArray marker(int client)
{
    // No marker is a part of another one.
    return "client-" + QByteArray::number(client).rightJustified(2, '0') + "-end";
}

} // namespace

class TestLocalServerLoad : public QObject
{
    Q_OBJECT

    LocalServerService service;
    QList<TaskItem> tasks;

private Q_SLOTS:
    void initTestCase()
    {
        // Port 0 lets the system pick a free port; boundPort() tells which one after start().
        service.setPort(0);
        service.getTasks = [this] { return tasks; };
        service.getPages = [] { return QList<MemoPage>{}; };
        service.addTask = [this](TaskItem &t, const LocalServerService::NewTaskChoices &) { tasks.append(t); };
        QVERIFY(service.start());
    }

    void fiftyClientsAtOnceEachGetTheirAnswer()
    {
        const quint16 port = service.boundPort();
        std::vector<std::unique_ptr<Exchange>> adds;
        // Nothing in this loop runs the event loop, so fifty requests are queued before the first
        // answer is read. i % 6 spreads the priorities 0 to 5: client 7 sends 1 and must get 1
        // back.
        for (int i = 0; i < kClients; ++i)
            adds.push_back(std::make_unique<Exchange>(
                port, request("POST", "/tasks", port, "{\"text\":\"" + marker(i) + "\",\"priority\":" + QByteArray::number(i % 6) + "}")));
        const auto allFinished = [](const auto &list) {
            return std::all_of(list.cbegin(), list.cend(), [](const auto &e) { return e->finished(); });
        };
        // Generous: the machine may be busy; only completion is asserted.
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(adds), 240000);
        for (int i = 0; i < kClients; ++i) {
            QVERIFY2(!adds[i]->failed(), qPrintable(QStringLiteral("client %1 dropped").arg(i)));
            QCOMPARE(adds[i]->status(), 200);
            const QJsonObject task = adds[i]->json().value(QStringLiteral("task")).toObject();
            QCOMPARE(task.value(QStringLiteral("rawText")).toString().toUtf8(), marker(i));
            QCOMPARE(task.value(QStringLiteral("priority")).toInt(), i % 6);
        }
        QCOMPARE(tasks.size(), kClients);

        std::vector<std::unique_ptr<Exchange>> searches;
        // Starts only after the adds are complete, so each marker is in the list exactly once and
        // a count other than 1 means a wrong or mixed-up answer.
        for (int i = 0; i < kClients; ++i)
            searches.push_back(std::make_unique<Exchange>(port, request("GET", "/search?q=" + marker(i), port)));
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(searches), 240000);
        for (int i = 0; i < kClients; ++i) {
            QVERIFY2(!searches[i]->failed(), qPrintable(QStringLiteral("client %1 dropped").arg(i)));
            QCOMPARE(searches[i]->status(), 200);
            const QJsonObject found = searches[i]->json().value(QStringLiteral("tasks")).toObject();
            QCOMPARE(found.value(QStringLiteral("count")).toInt(), 1);
            QCOMPARE(found.value(QStringLiteral("items")).toArray().at(0).toObject().value(QStringLiteral("rawText")).toString().toUtf8(),
                     marker(i));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalServerLoad)
#include "test_local_server_load.moc"
