#include "utils/local_zone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

namespace LocalZone {

void readOncePerProcess()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    // ":/etc/localtime" is the C library's own default, spelled out; Qt's
    // zone lookup reads it as "no TZ given".
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace LocalZone
