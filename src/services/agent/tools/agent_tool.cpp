/*
 * Gives AgentTool's virtual destructor its one out-of-line definition.
 */
#include "services/agent/tools/agent_tool.h"

AgentTool::~AgentTool() = default;
