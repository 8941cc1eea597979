/*
 * Finds the saved login for a query and answers with its label and service in plain text and its
 * other values as handles. execute() gets the vault through the callback in CredentialHandles,
 * waits for it to load, takes the first match and has the shared CredentialHandles issue a handle
 * for each value present. That object outlasts the call, so the typing tools can resolve the
 * handles later, until the run ends.
 */
#include "services/agent/tools/credential_lookup_tool.h"

#include "services/agent/tools/credential_handles.h"
#include "services/agent/tools/tool_args.h"
#include "services/agent/tools/tool_schema.h"
#include "services/vault/secure_credentials_service.h"

#include <QPointer>
#include <QStringList>

namespace {

// An empty string counts as absent, so such a field gets no line, no handle and a false flag in
// the metadata.
bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

// Only a reference is kept: the handles object must outlive the tool.
CredentialLookupTool::CredentialLookupTool(CredentialHandles &handles)
    : _handles(handles)
{
}

QString CredentialLookupTool::name() const
{
    return QStringLiteral("get_credential");
}

QString CredentialLookupTool::description() const
{
    return QStringLiteral(
        "Look up a saved credential (username/password) from the user's secure vault. Use this when a task requires "
        "logging in to a website or service. The query should mention the service or site (e.g. \"webmail\", "
        "\"example.com\", \"company email\"). Returns the best matching saved credential. If nothing matches, the tool "
        "reports no result.");
}

QJsonObject CredentialLookupTool::parameterSchema() const
{
    return ToolSchema::build({ToolParam{QStringLiteral("query"), QStringLiteral("STRING"), true,
                                        QString::fromUtf8("Service / domain / label to search for in the credentials "
                                                          "vault. Examples: \"example.com\", \"kakao\", \"회사 이메일\", "
                                                          "\"codehost\"."),
                                        {}, {}}},
                             QStringLiteral("OBJECT"));
}

QCoro::Task<ToolResult> CredentialLookupTool::execute(QJsonObject args)
{
    // A missing query and one of blanks both become empty here and fail before the vault is
    // touched.
    const QString query = ToolArgs::maybeString(args, QStringLiteral("query")).value_or(QString()).trimmed();
    if (query.isEmpty())
        co_return ToolResult::failure(QStringLiteral("query is required"));

    QList<CredentialEntry> matches;
    // Either the callback is unset or it may return null; both leave matches empty and end in the
    // "no credential" answer.
    if (SecureCredentialsService *vault = _handles.vault ? _handles.vault() : nullptr) {
        // The service may be destroyed while the load is awaited. The QPointer is then null and
        // the search is skipped.
        QPointer<SecureCredentialsService> alive(vault);
        co_await vault->ensureLoaded();
        if (alive)
            matches = vault->findMatches(query);
    }
    if (matches.isEmpty()) {
        co_return ToolResult::failure(texts()
                                          .tx("CredentialLookupTool",
                                              "No credential matched \"%1\" in the user's vault. Ask the user to add one "
                                              "in Settings → Credentials Vault, or proceed without credentials.")
                                          .arg(query));
    }

    // Only the first match is used, so the order findMatches() returns decides which login is
    // given. The reference points into matches, which must not change until the call ends.
    const CredentialEntry &entry = matches.first();
    QStringList lines{QStringLiteral("Found credential for \"") + query + QStringLiteral("\":"),
                      QStringLiteral("label: ") + entry.label};
    if (present(entry.service))
        lines << QStringLiteral("service: ") + *entry.service;
    // The model reads the label and the service only. The user name, the
    // password and the notes reach it as handles that the typing tools turn
    // back into the values on this machine: request bodies sent to the
    // proxy and every log line hold none of them.
    bool handed = false;
    // The values may be typed only into this site's windows.
    const QString site = present(entry.service) ? *entry.service : entry.label;
    // Each issue() makes a fresh handle. Looking up the same entry twice gives two handles for one
    // value, and both work until endRun().
    if (present(entry.username)) {
        lines << QStringLiteral("username: ") + _handles.issue(*entry.username, CredentialHandles::Field::username, site);
        handed = true;
    }
    if (present(entry.password)) {
        lines << QStringLiteral("password: ") + _handles.issue(*entry.password, CredentialHandles::Field::password, site);
        handed = true;
    }
    // Notes are tested and issued in trimmed form, so notes of blanks only produce no handle.
    if (entry.notes && !entry.notes->trimmed().isEmpty()) {
        lines << QStringLiteral("notes: ")
                     + _handles.issue(entry.notes->trimmed(), CredentialHandles::Field::notes, site);
        handed = true;
    }
    // The typing hint appears only if at least one handle was issued; an entry with just a label
    // and service goes without it.
    if (handed)
        lines << QStringLiteral("(The [[vault:…]] values are handles: type them exactly as given with keyboard_type or "
                                "desktop_control op=\"type\"; they cannot be read.)");

    QJsonObject metadata;
    metadata.insert(QStringLiteral("id"), entry.id);
    metadata.insert(QStringLiteral("label"), entry.label);
    // The key is present in any case: JSON null stands for an entry without a service.
    metadata.insert(QStringLiteral("service"), entry.service ? QJsonValue(*entry.service) : QJsonValue());
    // The metadata says whether the values exist, never what they are.
    metadata.insert(QStringLiteral("hasUsername"), present(entry.username));
    metadata.insert(QStringLiteral("hasPassword"), present(entry.password));
    co_return ToolResult::ok(lines.join(QLatin1Char('\n')), metadata);
}
