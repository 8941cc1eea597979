#pragma once

#include "services/agent/tools/agent_tool.h"

class CredentialHandles;

// "get_credential": the vault's best login for a short query, for the model
// to sign in with. The password line carries a handle of this run, never the
// password: the keyboard tool types what the handle stands for.
class CredentialLookupTool : public AgentTool
{
public:
    explicit CredentialLookupTool(CredentialHandles &handles);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;

private:
    CredentialHandles &_handles;
};
