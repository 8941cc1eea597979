#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class SecureCredentialsService;

// What the local agent holds of the vault during one run. The model never
// sees a vault value: the credential lookup gives it an opaque handle for
// the user name, the password and the notes, and only the typing tools
// (keyboard_type, desktop_control "type") turn a handle back into its value,
// on this machine, as they type; nothing else resolves one. Handles are random and live as long as the run; each
// password released stays in the redaction filter until the run ends.
class CredentialHandles
{
public:
    CredentialHandles() = default;
    CredentialHandles(const CredentialHandles &) = delete;
    CredentialHandles &operator=(const CredentialHandles &) = delete;
    ~CredentialHandles();

    // The vault the lookup reads; null while none is available (it then
    // behaves as an empty vault).
    std::function<SecureCredentialsService *()> vault;

    // What a handle stands for.
    enum class Field { username, password, notes };
    struct Issued
    {
        QString secret;
        Field field = Field::password;
        // The entry's site (its service, else its label): the only windows
        // the value may be typed into are this site's.
        QString site;
    };

    // A new handle standing for the secret in this run.
    QString issue(const QString &secret, Field field = Field::password, const QString &site = {});
    // What the text stands for when it is one handle of this run, whole;
    // none for any other text (a handle inside other text included).
    std::optional<Issued> whole(const QString &text) const;
    // Whether a window titled `title` belongs to the site: its host (without
    // "www.") or the host's own name ("example" of "mail.example.com")
    // appears in the title, case ignored.
    static bool siteMatches(const QString &site, const QString &title);
    // Whether the text holds something shaped like a handle.
    static bool mentionsHandle(const QString &text);
    // The text with every handle of this run replaced by its secret; false
    // when it names a handle this run did not issue.
    bool resolve(const QString &text, QString *resolved) const;
    // The text with every secret of this run written as its handle again:
    // for what a typing tool reports back after it typed a value.
    QString conceal(const QString &text) const;
    // The end of the run: every handle stops working and the secrets leave
    // the redaction filter.
    void endRun();

private:
    QHash<QString, QString> _secrets;
    QHash<QString, Issued> _issued;
};
