#pragma once

#include <QObject>
#include <QStringList>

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

    // The web origins allowed to use the API, as the settings row edits them
    // (stored; takes effect at once). Nothing is allowed at first.
    QStringList allowedOrigins() const;
    void setAllowedOrigins(const QStringList &origins);
    static constexpr const char *kAllowedOriginsKey = "zarvo_local_api_allowed_origins";

private:
    ZarvoProvider &_provider;
    LocalServerService *_service = nullptr;
};
