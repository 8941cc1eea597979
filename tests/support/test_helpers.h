#pragma once

// Small helpers many test programs need: a store without encryption, a
// signed-in provider over a throw-away store, and a log that tests can read.

#include "platform/data_protection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

struct GoogleOAuthClient;
class PreferenceStore;
class ZarvoProvider;
struct TaskItem;

// A machine without a usable key: sealing and unsealing are refused, so
// stores keep their values in clear text.
class NoProtection : public DataProtection
{
public:
    QCoro::Task<bool> ensureReady() override { co_return false; }
    bool isReady() const override { return false; }
    std::optional<QByteArray> protect(const QByteArray &) override { return std::nullopt; }
    std::optional<QByteArray> unprotect(const QByteArray &) override { return std::nullopt; }
};

// The name the storage tests use when the refusal itself is what they check.
using RefusingProtection = NoProtection;

// The stored form of an account's pages: pages "1", "2", ... titled
// "Page 1", "Page 2", ... holding these texts.
QString pagesJson(const QStringList &texts);

// Writes the file whole, making the folders above it first; a failure is
// the calling test's.
void writeTestFile(const QString &path, const QByteArray &bytes);

// The trimmed raw text of each task, in order.
QStringList rawTexts(const QList<TaskItem> &tasks);

// A provider over its own store at `storePath` (read first when the file is
// there); `prepare` may fill the store before the provider sees it. Nobody is
// signed in yet.
std::unique_ptr<ZarvoProvider> providerOnStore(const QString &storePath, DataProtection &protection,
                                               const std::function<void(PreferenceStore &)> &prepare = {});

// The same, signed in as `email` with the account's data loaded. Non-empty
// `pages` are written as the account's pages (see pagesJson) before `prepare`.
std::unique_ptr<ZarvoProvider> signedInProvider(const QString &storePath, DataProtection &protection,
                                                const QString &email, const QStringList &pages = {},
                                                const std::function<void(PreferenceStore &)> &prepare = {});

// A provider over its own store at `storePath` as a returning user's machine
// has it: the first launch done and `client` as the Google OAuth client.
// Nobody is signed in yet.
std::unique_ptr<ZarvoProvider> providerWithGoogleClient(const QString &storePath, DataProtection &protection,
                                                        const GoogleOAuthClient &client);

// Every message logged between startLogCapture() and stopLogCapture() is kept
// in capturedLog() and still passed on to the handler installed before.
void startLogCapture();
void stopLogCapture();
QStringList &capturedLog();

// Whether a process runs; a zombie nobody reaps counts as gone.
bool processAlive(qint64 pid);

// The text of the data block from `source` that `text` holds: it opens with
// a marker of its own and ends at the same marker, which appears nowhere
// else. Nothing when there is no such block.
std::optional<QString> dataBlockText(const QString &text, const QString &source);

// Local time follows the zone `zone` (a TZ value such as "America/New_York")
// for the life of this object; the previous zone comes back after.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char *zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

    // False when the machine has no rules for the zone (it then reads as UTC).
    bool known() const;

private:
    QByteArray _previous;
};
