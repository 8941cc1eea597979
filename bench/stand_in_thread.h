#pragma once

// The stand-in (zarvo-devserver's server) on a thread of its own, for the
// benches that send to it: its work then stays off the UI thread they
// measure. Every touch of it runs on its thread. Header-only, beside
// bench_support.h; the program links zarvo_test_support.

#include "calendar_routes.h"
#include "dev_server.h"
#include "dev_server_fixture.h"
#include "services/core/endpoints.h"

#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

#include <benchmark/benchmark.h>
#include <memory>

namespace BenchSupport {

inline const QString kEmail = QStringLiteral("kim@example.com");

// The stand-in on its own thread, with a token issued for kEmail.
class ServerThread
{
public:
    ServerThread()
    {
        _thread.start();
        _context = new QObject;
        _context->moveToThread(&_thread);
        run([this] {
            _server = std::make_unique<DevServer>(DevServerOptions{
                .port = 0, .databasePath = QStringLiteral(":memory:"), .enableControl = true});
            _running = _server->start();
            _url = _server->baseUrl();
            _token = issueToken(*_server, kEmail);
        });
    }

    ~ServerThread()
    {
        run([this] { _server.reset(); });
        _thread.quit();
        _thread.wait();
        delete _context; // its thread has ended: nothing can reach it any more
    }

    void run(const std::function<void()> &f) { QMetaObject::invokeMethod(_context, f, Qt::BlockingQueuedConnection); }
    bool running() const { return _running; }
    QUrl url() const { return _url; }
    QString token() const { return _token; }

    void emptyCalendar()
    {
        run([this] {
            QSqlQuery q(_server->store().database());
            q.exec(QStringLiteral("DELETE FROM google_events"));
            calendarStandIn(*_server).resetCounts();
        });
    }

    void resetCounts()
    {
        run([this] { calendarStandIn(*_server).resetCounts(); });
    }

    int deletes()
    {
        int out = 0;
        run([this, &out] { out = calendarStandIn(*_server).deletes; });
        return out;
    }

    QPair<int, int> counts()
    {
        QPair<int, int> out;
        run([this, &out] {
            const CalendarStandIn &c = calendarStandIn(*_server);
            out = {c.lists, c.inserts};
        });
        return out;
    }

private:
    QThread _thread;
    QObject *_context = nullptr;
    std::unique_ptr<DevServer> _server;
    bool _running = false;
    QUrl _url;
    QString _token;
};

// Points the app at the stand-in; false, with the bench skipped, when the
// stand-in did not start.
inline bool useStandIn(const ServerThread &server, benchmark::State &state)
{
    if (!server.running()) {
        state.SkipWithError("the stand-in did not start");
        return false;
    }
    Endpoints::setForTests(Endpoints::forDevServer(server.url()));
    return true;
}

} // namespace BenchSupport
