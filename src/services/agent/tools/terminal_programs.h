#pragma once

#include "platform/desktop_input.h"
#include "services/agent/tools/agent_tool.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Programs whose windows run what is typed into them as commands: terminal
// emulators and shells. Keys typed there act outside the agent's sandbox, so
// the tools that type name such a window on their card and type into it only
// when the user allowed that card.
namespace TerminalPrograms {

// The argument the runtime adds when the user allowed a card that warned
// about a terminal.
inline const QString kApprovedFlag = QStringLiteral("__zarvo_terminal_approved");

// True for a terminal emulator or a shell, by the file name of the program
// or of the file a link of it leads to; a name the kernel cut short counts.
bool isTerminal(const QString &programPathOrName);

// The window as a typing call's card names it; an empty title when there is
// no window.
TypingTarget targetOf(const std::optional<DesktopWindow> &window);

// True when the call carries the runtime's approval for typing into a terminal.
bool approved(const QJsonObject &args);

} // namespace TerminalPrograms
