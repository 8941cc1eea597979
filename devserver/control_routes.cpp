/*
 * Lets a test arm and clear faults on the HTTP adapter's FaultInjector through two routes. A POST
 * is checked field by field and reaches the injector after the last check, so a refused request
 * arms nothing. A DELETE clears the injector whatever was armed.
 */
#include "control_routes.h"

#include "utils/log.h"
#include "http_adapter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const QString kFaultsPath = QStringLiteral("/__control/faults");
const QString kControlPrefix = QStringLiteral("/__control/");
constexpr int kMaxCount = 10000;
constexpr int kMaxDelayMs = 10 * 60 * 1000;

// An absent key keeps the default; a present one must be a whole number in range.
bool readInt(const QJsonObject &object, const QString &key, int min, int max, int &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested on the double, before the cast, because converting a double that does
    // not fit an int is undefined in C++.
    if (number != std::floor(number) || number < min || number > max)
        return false;
    out = int(number);
    return true;
}

HttpResponse badRequest(const QString &message)
{
    return HttpResponse::error(400, message);
}

HttpResponse armFault(FaultInjector &faults, const HttpRequest &request)
{
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body)
        return badRequest(QStringLiteral("body must be a JSON object"));
    const QJsonObject &object = *body;

    // A missing or non-string path reads as an empty string, which the slash test then refuses.
    const QString path = object.value(QStringLiteral("path")).toString();
    if (!path.startsWith(QLatin1Char('/')))
        return badRequest(QStringLiteral("path must start with /"));
    // Faulting the control routes would leave a test unable to disarm them.
    if (path.startsWith(kControlPrefix))
        return badRequest(QStringLiteral("control routes cannot be faulted"));

    int count = 1;
    Fault fault;
    if (!readInt(object, QStringLiteral("count"), 1, kMaxCount, count))
        return badRequest(QStringLiteral("count must be a whole number from 1 to %1").arg(kMaxCount));
    // The range lets 0 through as "no forced status", so the second test has to cut out 1 to 99:
    // 50 passes readInt and is refused here.
    if (!readInt(object, QStringLiteral("status"), 0, 599, fault.status) || (fault.status != 0 && fault.status < 100))
        return badRequest(QStringLiteral("status must be 0 or from 100 to 599"));
    if (!readInt(object, QStringLiteral("delayMs"), 0, kMaxDelayMs, fault.delayMs))
        return badRequest(QStringLiteral("delayMs must be a whole number from 0 to %1").arg(kMaxDelayMs));
    // Checked by type first, since toBool() would quietly turn 1 or "true" into false. An absent
    // key also ends up false, which is the intended default.
    const QJsonValue drop = object.value(QStringLiteral("drop"));
    if (!drop.isUndefined() && !drop.isBool())
        return badRequest(QStringLiteral("drop must be true or false"));
    fault.drop = drop.toBool();
    if (fault.drop && fault.status != 0)
        return badRequest(QStringLiteral("a dropped request has no status"));
    const QJsonValue loseAnswer = object.value(QStringLiteral("loseAnswer"));
    if (!loseAnswer.isUndefined() && !loseAnswer.isBool())
        return badRequest(QStringLiteral("loseAnswer must be true or false"));
    fault.loseAnswer = loseAnswer.toBool();
    // Losing the answer needs the route to run and answer, which a drop or a forced status would
    // contradict. A delay may go with any of the three.
    if (fault.loseAnswer && (fault.drop || fault.status != 0))
        return badRequest(QStringLiteral("a lost answer is the route's own: no status, no drop"));
    // A count does not make a fault by itself: {"path": "/api/x", "count": 3} ends here.
    if (!fault.drop && !fault.loseAnswer && fault.status == 0 && fault.delayMs == 0)
        return badRequest(QStringLiteral("the fault changes nothing: give status, delayMs, drop or loseAnswer"));

    faults.add(path, count, fault);
    zlog("DevServer",
           QStringLiteral("fault armed on %1: %2 request(s), %3, delay %4 ms")
               .arg(path)
               .arg(count)
               .arg(fault.drop        ? QStringLiteral("drop")
                    : fault.loseAnswer  ? QStringLiteral("answer lost")
                    : fault.status != 0 ? QStringLiteral("status %1").arg(fault.status)
                                        : QStringLiteral("route answers"))
               .arg(fault.delayMs));
    return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace

void addControlRoutes(HttpAdapter &http)
{
    // Both handlers hold this reference, so the injector must live as long as the routes.
    FaultInjector &faults = http.faults();
    http.route("POST", kFaultsPath, [&faults](const HttpRequest &request) { return armFault(faults, request); });
    http.route("DELETE", kFaultsPath, [&faults](const HttpRequest &) {
        faults.clear();
        zlog("DevServer", QStringLiteral("faults cleared"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}
