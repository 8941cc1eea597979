#include "services/vault/vault_redaction.h"

#include "services/vault/secure_credentials_service.h"
#include "utils/redaction.h"

namespace {

// A value of one or two characters ("me") would mask those letters inside
// every word of every log line; such a value tells a reader nothing alone.
constexpr qsizetype kShortestValue = 3;
// A line of the notes this short ("ok", "-") likewise; the notes as a whole
// are masked all the same.
constexpr qsizetype kShortestNoteLine = 4;

void give(QSet<QString> &to, const std::optional<QString> &value)
{
    if (value && value->size() >= kShortestValue)
        to.insert(*value);
}

} // namespace

VaultRedaction::VaultRedaction(SecureCredentialsService &vault)
    : QObject(&vault)
    , _vault(vault)
{
    connect(&vault, &SecureCredentialsService::changed, this, &VaultRedaction::follow);
    follow();
}

VaultRedaction::~VaultRedaction()
{
    for (const QString &value : std::as_const(_given))
        Redaction::removeSecret(value);
}

QSet<QString> VaultRedaction::valuesOf(const SecureCredentialsService &vault)
{
    QSet<QString> values;
    for (const CredentialEntry &entry : vault.entries()) {
        give(values, entry.username);
        give(values, entry.password);
        give(values, entry.notes);
        if (!entry.notes)
            continue;
        // The lookup hands out the trimmed notes, and a single line of them
        // ("PIN 4471") is as secret as the whole.
        give(values, entry.notes->trimmed());
        for (const QString &line : entry.notes->split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (trimmed.size() >= kShortestNoteLine)
                give(values, trimmed);
        }
    }
    return values;
}

void VaultRedaction::follow()
{
    const QSet<QString> now = valuesOf(_vault);
    // New values first, then the old ones go: a value in both lists is never
    // unmasked for a moment.
    for (const QString &value : now)
        Redaction::addSecret(value);
    for (const QString &value : std::as_const(_given))
        Redaction::removeSecret(value);
    _given = now;
}
