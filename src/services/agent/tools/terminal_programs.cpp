#include "services/agent/tools/terminal_programs.h"

#include "platform/process_table.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QSet>

namespace {

// The kernel keeps a process's name in 16 bytes with the final NUL:
// "gnome-terminal-server" reads "gnome-terminal-".
constexpr qsizetype kKernelNameLength = 15;

const QSet<QString> &terminalNames()
{
    static const QSet<QString> names{
        // Terminal emulators. stterm and rxvt-unicode are Debian's names for
        // st and urxvt, the files their links lead to.
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"), QStringLiteral("xfce4-terminal"),
        QStringLiteral("lxterminal"), QStringLiteral("mate-terminal"), QStringLiteral("qterminal"),
        QStringLiteral("terminator"), QStringLiteral("tilix"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
        QStringLiteral("wezterm"), QStringLiteral("wezterm-gui"), QStringLiteral("foot"), QStringLiteral("footclient"),
        QStringLiteral("urxvt"), QStringLiteral("rxvt"), QStringLiteral("rxvt-unicode"), QStringLiteral("st"),
        QStringLiteral("stterm"), QStringLiteral("sakura"), QStringLiteral("guake"), QStringLiteral("yakuake"),
        QStringLiteral("tilda"), QStringLiteral("terminology"), QStringLiteral("cool-retro-term"),
        QStringLiteral("x-terminal-emulator"), QStringLiteral("ghostty"), QStringLiteral("kgx"),
        QStringLiteral("ptyxis"), QStringLiteral("blackbox"),
        // Shells.
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"), QStringLiteral("zsh"),
        QStringLiteral("fish"), QStringLiteral("ksh"), QStringLiteral("mksh"), QStringLiteral("tcsh"),
        QStringLiteral("csh"), QStringLiteral("nu"), QStringLiteral("elvish")};
    return names;
}

bool listed(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    if (terminalNames().contains(fileName))
        return true;
    if (fileName.size() != kKernelNameLength)
        return false;
    for (const QString &name : terminalNames()) {
        if (name.startsWith(fileName))
            return true;
    }
    return false;
}

} // namespace

namespace TerminalPrograms {

bool isTerminal(const QString &programPathOrName)
{
    const QFileInfo program(programPathOrName);
    if (listed(program.fileName()))
        return true;
    // Debian's x-terminal-emulator and a user's own links name the terminal
    // only through the file they lead to. A bare name is never looked up in
    // the working folder.
    if (!program.isAbsolute())
        return false;
    const QString target = program.canonicalFilePath();
    return !target.isEmpty() && listed(QFileInfo(target).fileName());
}

TypingTarget targetOf(const std::optional<DesktopWindow> &window)
{
    TypingTarget target;
    if (!window)
        return target;
    target.title = window->title;
    const QString executable = ProcessTable::executableOf(window->pid);
    const QString name = ProcessTable::nameOf(window->pid);
    target.program = executable.isEmpty() ? name : executable;
    // The kernel's name is the one the program was started by: a terminal
    // written in Python (terminator, guake) runs python3, and a terminal
    // started through a link runs the file the link leads to.
    target.terminal = isTerminal(executable) || isTerminal(name);
    return target;
}

bool approved(const QJsonObject &args)
{
    return args.value(kApprovedFlag) == QJsonValue(true);
}

} // namespace TerminalPrograms
