// The always-on agent's poll work that scales with the coordinator's answer:
// reading an approvals list, writing the card texts, and masking the
// credentials of a raw reply before developer mode shows it.

#include "bench_support.h"

#include "services/remote/movra_agent_service.h"
#include "providers/remote/movra_controller.h"
#include "utils/token_redaction.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Cards differ by index: even ones are urgent_notification and odd ones draft_ready, and every
// fifth, from 0, has lowConfidence set, so 200 cards give 100 of each kind and 40 flagged. The
// flag follows the index, not the confidence, which stays 0.42. The 400-character body makes up
// most of a card's size.
QByteArray approvalsReply(int cards)
{
    QJsonArray items;
    for (int i = 0; i < cards; ++i)
        items.append(QJsonObject{{QStringLiteral("jobId"), QStringLiteral("job-%1").arg(i)},
                                 {QStringLiteral("kind"), i % 2 ? QStringLiteral("draft_ready") : QStringLiteral("urgent_notification")},
                                 {QStringLiteral("summary"), QStringLiteral("Reply to the supplier about order %1").arg(i)},
                                 {QStringLiteral("body"), QString(400, QLatin1Char('b'))},
                                 {QStringLiteral("confidence"), 0.42},
                                 {QStringLiteral("lowConfidence"), i % 5 == 0}});
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact);
}

void BM_ParseApprovals_200Cards(benchmark::State &state)
{
    // Built once ahead of the loop, so the clock covers the parsing and not the making of the
    // JSON.
    const QByteArray body = approvalsReply(200);
    for (auto _ : state) {
        auto cards = MovraAgentService::parseApprovals(body);
        benchmark::DoNotOptimize(cards);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ParseApprovals_200Cards);

void BM_CardTexts_200Cards(benchmark::State &state)
{
    // The dereference needs a reply that parses, so a change to approvalsReply must keep to a form
    // parseApprovals accepts.
    const QList<MovraApprovalCard> cards = *MovraAgentService::parseApprovals(approvalsReply(200));
    for (auto _ : state) {
        for (const MovraApprovalCard &card : cards) {
            QString text = MovraController::cardText(card, false);
            benchmark::DoNotOptimize(text);
        }
    }
    // One iteration writes the whole list, so the rate is per card; the 200 must match the count
    // given to approvalsReply.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CardTexts_200Cards);

void BM_RedactDevJson_1000Fields(benchmark::State &state)
{
    QJsonObject reply;
    // Fields 0, 10, ... 990 carry a bearer token inside a sentence: 100 values with a credential
    // among 900 plain ones.
    for (int i = 0; i < 1000; ++i)
        reply.insert(QStringLiteral("field%1").arg(i),
                     i % 10 == 0 ? QJsonValue(QStringLiteral("sent with Bearer tok%1abcdef").arg(i))
                                 : QJsonValue(QStringLiteral("value %1").arg(i)));
    // The 1,001st field, left out of the item count below; here the key names the credential and
    // the value has no "Bearer" before it.
    reply.insert(QStringLiteral("access_token"), QStringLiteral("ya29.secret"));
    const QJsonDocument doc(reply);
    for (auto _ : state) {
        QJsonDocument shown = TokenRedaction::redact(doc);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RedactDevJson_1000Fields);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the runs so that log output does not count in the figures.
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
