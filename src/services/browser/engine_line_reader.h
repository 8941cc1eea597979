#pragma once

#include "l10n/strings.h"
#include "models/computer_use_types.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What one local engine run has gathered so far from its engine's output.
struct EngineRunState
{
    QList<ComputerUseStep> steps;
    QStringList logs;
    QString output;
    QString error;
    std::optional<QJsonObject> recipe;
};

// Splits an engine script's standard output into JSON lines and turns each
// into steps, log lines, the output, the error or a recorded recipe. The
// hybrid engine reports more line types (recording, two-factor waits, step
// timing) than the computer-use engine.
class EngineLineReader
{
public:
    explicit EngineLineReader(bool hybrid, S s = S::of(true))
        : _hybrid(hybrid)
        , _s(s)
    {
    }

    // Handles every complete line of the chunk; calls report after each line
    // that asks for a progress report. Text after the last line feed waits
    // for the next chunk.
    void feed(const QString &chunk, const std::function<void()> &report);
    // One trimmed line; true when it asks for a progress report.
    bool handleLine(const QString &line);

    EngineRunState &state() { return _state; }
    const EngineRunState &state() const { return _state; }

private:
    void addStep(const QJsonObject &o);

    bool _hybrid;
    S _s;
    EngineRunState _state;
    QString _buffer;
};
