#pragma once

// A signed-in account whose back-end and Google are the stand-in: the
// provider's cloud client and Google client carry tokens the stand-in
// issued, and desktop notifications go to a recorder.

#include "dev_server_fixture.h"
#include "recording_notifier.h"
#include "workspace_fixture.h"

#include "ai_routes.h"
#include "dev_server.h"
#include "providers/chat/chat_controller.h"
#include "providers/google/session_controller.h"
#include "providers/sync/sync_controller.h"
#include "services/ai/zarvo_api_client.h"
#include "services/calendar/notification_service.h"
#include "services/core/endpoints.h"
#include "services/google/google_calendar_service.h"
#include "services/sync/cloud_sync_service.h"

#include <QScopeGuard>

#include <memory>

struct BackendFixture
{
    DevServerFixture server;
    WorkspaceFixture f;
    std::shared_ptr<RecordingNotifier> desktop = std::make_shared<RecordingNotifier>();

    explicit BackendFixture(const QStringList &pages = {QString()},
                            const std::function<void(PreferenceStore &)> &prepare = {})
        : f(pages, prepare)
    {
        Endpoints::setForTests(Endpoints::forDevServer(server.baseUrl()));
        CloudSyncService &cloud = f.p().sync().cloudSync();
        cloud.setBaseUrl(server.baseUrl());
        cloud.configure(issueToken(server.server(), WorkspaceFixture::kEmail));
        cloud.timings().debounceMs = 600'000;
        f.p().chat().timings().typewriterStepMs = 0;
        NotificationService::instance().setNotifier(desktop);
        NotificationService::instance().setFallback(nullptr);
    }

    ~BackendFixture()
    {
        NotificationService::instance().setNotifier(nullptr);
        Endpoints::setForTests({});
    }

    ZarvoProvider &p() { return f.p(); }
    GoogleCalendarService &google() { return f.p().session().googleCalendar(); }
    void signInGoogle() { google().signInWithTokenForTests(issueToken(server.server(), WorkspaceFixture::kEmail), WorkspaceFixture::kEmail); }
    AiStandIn &ai() { return aiStandIn(server.server()); }
    // The process's one back-end client signed in against this stand-in
    // until the returned guard ends; then it holds what it held before.
    [[nodiscard]] auto signInApiClient()
    {
        ZarvoApiClient &api = ZarvoApiClient::instance();
        auto restore = qScopeGuard([&api, base = api.baseUrl(), token = api.accessToken()] {
            api.setBaseUrl(base);
            api.setAccessToken(token.value_or(QString()));
        });
        api.setBaseUrl(server.baseUrl());
        api.setAccessToken(issueToken(server.server(), WorkspaceFixture::kEmail));
        return restore;
    }
    // Requests the stand-in's AI routes received for `path`.
    QList<QJsonObject> bodiesFor(const QString &path)
    {
        QList<QJsonObject> out;
        for (const RecordedAiRequest &r : ai().requests())
            if (r.path == path)
                out << r.body;
        return out;
    }
};
