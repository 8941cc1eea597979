#pragma once

#include <QObject>

class LocalServerService;
class ZarvoProvider;

// Connects the loopback API to the state object: every change a local tool
// makes takes the same road as the user's own edit of the memo.
class LocalServerController : public QObject
{
public:
    explicit LocalServerController(ZarvoProvider &provider);
    ~LocalServerController() override;

    LocalServerService &service() const { return *_service; }

    // Installs the callbacks and starts the server (a failure is logged and
    // the app runs on without the API).
    void _initLocalServer();
    void dispose();

private:
    ZarvoProvider &_provider;
    LocalServerService *_service = nullptr;
};
