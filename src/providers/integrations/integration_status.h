#pragma once

#include "models/link_health.h"

#include <QString>

#include <optional>

class ZarvoProvider;

// The one place that says how an integration stands, read from the
// integration itself (its stored credentials and the answers of its peer).
// The connectors sheet, the quick-button chips and the Settings tiles all
// ask here, so none of them can show a status of its own.
namespace IntegrationStatus {

// The state of a catalog platform Zarvo connects to; none for platforms
// that are only links or not built (their catalog status stands).
std::optional<LinkState> of(const ZarvoProvider &provider, const QString &platformId);

} // namespace IntegrationStatus
