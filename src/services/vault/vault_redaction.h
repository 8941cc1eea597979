#pragma once

#include <QSet>
#include <QObject>
#include <QString>

class SecureCredentialsService;

// Keeps the app-wide redaction filter in step with the vault: every user
// name, password and note it holds is masked in every log line, agent step
// and agent answer, whichever way a value got there. Follows the vault's
// list on every change and gives the values back when it goes.
class VaultRedaction : public QObject
{
    Q_OBJECT
public:
    explicit VaultRedaction(SecureCredentialsService &vault);
    ~VaultRedaction() override;

    // The values of the vault's current list, as the filter is given them.
    static QSet<QString> valuesOf(const SecureCredentialsService &vault);

private:
    void follow();

    SecureCredentialsService &_vault;
    // The values this object gave the filter, each once.
    QSet<QString> _given;
};
