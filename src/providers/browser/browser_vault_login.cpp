/*
 * Picks a saved login for a browser task and adds it to the task's text as placeholders, keeping
 * the real values in separate maps. offerFor() chooses the login and holds it back unless its site
 * is known and agrees with the task's address; attach() then builds the text and the maps.
 * attachWhenSure() runs both in one go and gives up where a question would be needed, while
 * forRun() puts that question to the user. The vault has to be loaded first, which ready() waits
 * for.
 */
#include "providers/browser/browser_vault_login.h"

#include "l10n/strings.h"
#include "providers/zarvo_provider.h"
#include "services/agent/approval_gate.h"
#include "services/browser/site_match.h"
#include "services/core/storage_service.h"
#include "services/vault/secure_credentials_service.h"
#include "utils/log.h"
#include "utils/redaction.h"

#include <QRandomGenerator>

#include <exception>

BrowserVaultLogin::BrowserVaultLogin(ZarvoProvider &provider)
    : _provider(provider)
{
}

std::optional<BrowserVaultLogin::Offer> BrowserVaultLogin::offerFor(const QString &text, const QString &startHost)
{
    if (!_provider.storage().isAttached())
        return std::nullopt;
    SecureCredentialsService &vault = _provider.credentials();
    if (!vault.isLoaded()) {
        // The load is started but not awaited, so this call has nothing to offer; a caller that
        // needs the login now awaits ready() first.
        vault.ensureLoaded();
        return std::nullopt;
    }
    // An exception while matching counts as no offer: the task goes on without a login instead of
    // failing.
    try {
        const QList<CredentialEntry> matches = vault.findMatches(text);
        if (matches.isEmpty())
            return std::nullopt;
        // Only the first match is tried; when it fails a check below, the others are not looked
        // at.
        Offer offer{matches.first(), {}, false};
        if (SecureCredentialsService::toSecretsMap({offer.entry}).isEmpty())
            return std::nullopt;
        // A login is typed only on its own site; one whose service names no
        // site could be typed anywhere, so it goes nowhere.
        offer.site = offer.entry.service ? SiteMatch::siteOfService(*offer.entry.service) : QString();
        if (offer.site.isEmpty()) {
            zlog("Vault", QStringLiteral("saved login not attached: its service names no web site"));
            return std::nullopt;
        }
        // An address given by the caller wins over one found in the text. With neither, the site
        // check is skipped and the user has to decide.
        const QString host = startHost.isEmpty() ? SiteMatch::firstHostIn(text) : startHost;
        if (!host.isEmpty() && !SiteMatch::hostOnSite(host, offer.site)) {
            zlog("Vault", QStringLiteral("saved login not attached: its site is not the task's start address"));
            return std::nullopt;
        }
        // Without an address the match is a guess from words: the user picks.
        offer.askUser = host.isEmpty();
        return offer;
    } catch (const std::exception &e) {
        zlog("Vault", QStringLiteral("credential match error: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

BrowserVaultLogin::Attachment BrowserVaultLogin::attach(const QString &text, const Offer &offer)
{
    const CredentialEntry &entry = offer.entry;
    // Placeholder names are new for every run: one the model or a page has
    // seen before names nothing now.
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words);
    // Each word is padded to 8 hex digits, so the suffix has 16 characters whatever the numbers:
    // 0x1f and 0xabc give "0000001f00000abc".
    const QString suffix = QStringLiteral("%1%2").arg(words[0], 8, 16, QLatin1Char('0')).arg(words[1], 8, 16, QLatin1Char('0'));
    Attachment out{text, {}};
    // Value, site and field name go in under the same key, so the three maps stay in step. An
    // absent or empty value gets no key at all.
    const auto put = [&](const std::optional<QString> &value, const QString &field) {
        if (!value || value->isEmpty())
            return;
        const QString key = field + QLatin1Char('_') + suffix;
        out.secrets.values.insert(key, *value);
        out.secrets.sites.insert(key, offer.site);
        out.secrets.fields.insert(key, field);
    };
    put(entry.username, QStringLiteral("username"));
    put(entry.password, QStringLiteral("password"));
    if (out.secrets.isEmpty())
        return out;
    const QString nl = QStringLiteral("\n");
    QString block = nl + nl + QStringLiteral("[CREDENTIALS — automatically attached by Zarvo Vault]") + nl
        + QStringLiteral("Saved credential: \"") + entry.label + QLatin1Char('"');
    if (entry.service && !entry.service->isEmpty())
        block += QStringLiteral(" (") + *entry.service + QLatin1Char(')');
    block += nl + QStringLiteral("When the website asks for login, fill in the form using these placeholders:") + nl;
    // Only placeholders that have a value are named: a login without a username gets the password
    // line alone.
    if (out.secrets.values.contains(QStringLiteral("username_") + suffix))
        block += QStringLiteral("  - Username field → {username_") + suffix + QStringLiteral("}") + nl;
    if (out.secrets.values.contains(QStringLiteral("password_") + suffix))
        block += QStringLiteral("  - Password field → {password_") + suffix + QStringLiteral("}") + nl;
    block += QStringLiteral("Do NOT type the placeholder text literally — Browser-Use will substitute the real "
                            "value securely.")
        + nl;
    out.text = text + block;
    return out;
}

// Without an offer, or with one that needs the user's word, the text comes back unchanged with an
// empty map.
QPair<QString, QMap<QString, QString>> BrowserVaultLogin::attachWhenSure(const QString &text)
{
    const std::optional<Offer> offer = offerFor(text);
    if (!offer || offer->askUser)
        return {text, {}};
    const Attachment attached = attach(text, *offer);
    return {attached.text, attached.secrets.values};
}

// The strings are taken by value because the coroutine may wait long after the caller's own have
// gone.
QCoro::Task<BrowserVaultLogin::Attachment> BrowserVaultLogin::forRun(QString runId, QString text, QString startHost)
{
    const std::optional<Offer> offer = offerFor(text, startHost);
    if (!offer)
        co_return Attachment{text, {}};
    if (offer->askUser) {
        const S s = _provider.s();
        ApprovalRequest request;
        request.tool = QStringLiteral("vault_login");
        request.title = s.tx("BrowserAgentController", "Use a saved login for this task?");
        request.details = {s.tx("BrowserAgentController", "Login: ") + offer->entry.label,
                           s.tx("BrowserAgentController", "Typed only on: ") + offer->site
                               + s.tx("BrowserAgentController", " and its subdomains, into login fields")};
        request.surface = QStringLiteral("chat");
        request.runId = runId;
        // Nothing of this object is touched after the wait: its owner may
        // have gone meanwhile, and the answer is then of no use to anyone.
        const bool allowed = co_await _provider.approvals().ask(request);
        if (!allowed) {
            zlog("Vault", QStringLiteral("saved login not attached: the user did not pick it for this task"));
            co_return Attachment{text, {}};
        }
    }
    // attach() is static and the offer lives in the coroutine's frame, so this works even when the
    // object went away during the wait.
    co_return attach(text, *offer);
}

// True means a store is attached and the load was awaited, not that a login was found.
QCoro::Task<bool> BrowserVaultLogin::ready()
{
    if (!_provider.storage().isAttached())
        co_return false;
    co_await _provider.credentials().ensureLoaded();
    co_return true;
}

void BrowserVaultLogin::guard(const QMap<QString, QString> &secrets)
{
    // Iterating a QMap gives its values, so the placeholder names themselves are not registered as
    // secrets.
    for (const QString &value : secrets)
        Redaction::addSecret(value);
}
