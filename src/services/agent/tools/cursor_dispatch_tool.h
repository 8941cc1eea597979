#pragma once

#include "services/agent/tools/agent_tool.h"

#include <QStringList>

class DesktopInput;

// "cursor_dispatch": hands a coding prompt to the Cursor editor, opened at a
// folder or brought forward, through its agent or chat input.
class CursorDispatchTool : public AgentTool
{
public:
    // How long a Cursor just opened at a folder may take to show a window.
    static inline int windowWaitMs = 15'000;

    explicit CursorDispatchTool(DesktopInput *input = nullptr);

    QString name() const override;
    QString description() const override;
    QJsonObject parameterSchema() const override;
    QCoro::Task<ToolResult> execute(QJsonObject args) override;
    // Cursor runs outside the sandbox: the program it would start, or the
    // one already running that gets the keys.
    std::optional<QString> outsideProgram(const QJsonObject &args) const override;
    // No cursor on the search path for a folder, or no Cursor window to
    // take the prompt without one.
    std::optional<QString> unavailable(const QJsonObject &args) const override;

    // The notes of the latest call in verbose mode, one a line.
    const QStringList &diagnostics() const { return _diagnostics; }

private:
    void _v(const QString &note);
    bool _openCursorAt(const QString &program, const QString &folder);
    // Brings the first window of a Cursor process forward; false when none.
    bool _activateCursor();
    // Whether any window of a Cursor process is on the desktop.
    bool _cursorWindowShown();
    QCoro::Task<bool> _waitForCursorWindow();

    DesktopInput *_input;
    QStringList _diagnostics;
    bool _verbose = false;
};
