#include "providers/integrations/integration_status.h"

#include "providers/calendar/calendar_controller.h"
#include "providers/mail/mail_controller.h"
#include "providers/notion/notion_controller.h"
#include "providers/slack/slack_controller.h"
#include "providers/zarvo_provider.h"
#include "services/mail/outlook_service.h"
#include "services/notion/notion_service.h"
#include "services/slack/slack_service.h"

std::optional<LinkState> IntegrationStatus::of(const ZarvoProvider &p, const QString &id)
{
    if (id == QLatin1String("notion"))
        return p.notion().notion().linkState();
    if (id == QLatin1String("slack"))
        return p.slack().slack().linkState();
    if (id == QLatin1String("outlook"))
        return p.mail().outlook().linkState();
    // Gmail and the calendar ride on the one Google sign-in; Gmail also
    // needs its own client, as its Settings tile says.
    if (id == QLatin1String("gmail"))
        return p.mail().isGmailReady() ? p.calendar().googleLinkState() : LinkState::notConnected;
    if (id == QLatin1String("google_calendar"))
        return p.calendar().googleLinkState();
    return std::nullopt;
}
