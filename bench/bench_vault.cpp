// The vault on the UI thread: matching a whole task description against a
// thousand logins (the agents do it before every run that needs one), and
// one edit, which seals and stores the whole list again.
#include "bench_support.h"
#include "platform/sodium_data_protection.h"
#include "services/core/preference_store.h"
#include "services/vault/secure_credentials_service.h"
#include "utils/app_paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Deterministic: entry i takes word i % 8 and tag i % 13, so every run matches against the same
// list. Entry 500 gets words[4] and tag 6: "school account 500" at school500.example.com, tagged
// "school" and "tag6".
QList<CredentialEntry> thousandLogins()
{
    QList<CredentialEntry> entries;
    static const char *const words[] = {"mail", "bank", "shop", "cloud", "school", "office", "game", "news"};
    for (int i = 0; i < 1000; ++i) {
        const QString word = QString::fromLatin1(words[i % 8]);
        entries.append(CredentialEntry::create(QStringLiteral("%1 account %2").arg(word).arg(i),
                                               QStringLiteral("%1%2.example.com").arg(word).arg(i),
                                               QStringLiteral("user%1@example.com").arg(i),
                                               QStringLiteral("password-%1").arg(i), QStringLiteral("note %1").arg(i),
                                               {word, QStringLiteral("tag%1").arg(i % 13)}));
    }
    return entries;
}

QString taskText()
{
    QString text;
    const QString sentence = QStringLiteral("Log in to the supplier portal at portal.example.org, download the March "
                                            "invoices and 결제 내역을 정리해서 회사 이메일로 보내줘. ");
    // Whole sentences are added until the text reaches at least 5000 UTF-16 units; the cut below
    // then makes it exactly 5000, usually mid-sentence.
    while (text.size() < 5000)
        text += sentence;
    return text.left(5000);
}

// Member order matters: the service is built on references to the store and the protection, and
// members are destroyed in reverse, so it goes first and the folder last.
struct Vault
{
    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<SodiumDataProtection> protection;
    std::unique_ptr<SecureCredentialsService> service;

    Vault()
    {
        // Set before the objects below are built, so that a path they take from AppPaths falls in
        // the temporary folder.
        AppPaths::setRootForTests(dir.path());
        prefs = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        prefs->load();
        protection = std::make_unique<SodiumDataProtection>(SodiumDataProtection::KeyStore::FileOnly);
        QCoro::waitFor(protection->ensureReady());
        service = std::make_unique<SecureCredentialsService>(*prefs, *protection);
        QCoro::waitFor(service->ensureLoaded());
        // Each add is waited for before the next starts. This filling happens in the constructor,
        // outside the timed loops.
        for (const CredentialEntry &e : thousandLogins())
            QCoro::waitFor(service->add(e));
    }
    ~Vault() { AppPaths::setRootForTests(QString()); }
};

} // namespace

static void BM_FindMatches_1kEntries_5kText(benchmark::State &state)
{
    Vault vault;
    const QString text = taskText();
    for (auto _ : state) {
        const QList<CredentialEntry> found = vault.service->findMatches(text);
        benchmark::DoNotOptimize(found);
    }
    // An item is one login held against the text, so the rate reads as logins per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FindMatches_1kEntries_5kText)->Unit(benchmark::kMillisecond);

// One edit: the whole list is encoded, sealed and put in the store (whose
// file write is coalesced off this path).
static void BM_VaultSave_1kEntries(benchmark::State &state)
{
    Vault vault;
    // A copy: changing its notes reaches the vault only through update().
    CredentialEntry edited = vault.service->entries().at(500);
    qint64 i = 0;
    for (auto _ : state) {
        // The counter makes the notes differ on every pass, so no update repeats the one before.
        edited.notes = QStringLiteral("edit %1").arg(i++);
        QCoro::waitFor(vault.service->update(edited));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VaultSave_1kEntries)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, since QCoro::waitFor spins an event loop.
    QCoreApplication app(argc, argv);
    BenchSupport::silenceLog();
    return BenchSupport::runBenchmarks(argc, argv);
}
