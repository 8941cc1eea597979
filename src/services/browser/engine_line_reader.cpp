/*
 * Turns the raw text of a local engine's output into an EngineRunState. feed() cuts the buffered
 * text at line feeds and hands each line to handleLine(), which picks a branch by the JSON "type"
 * field and adds to _state; step lines go on to addStep(). The bool that comes back decides
 * whether the report callback runs for that line. Nothing here clears _state between runs, so a
 * new run needs a new reader.
 */
#include "services/browser/engine_line_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// A missing key and a value that is not text both give an empty string; callers that must tell a
// missing key apart ask contains() themselves.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString numberText(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers go through qint64 because QString::number(double) keeps six digits:
        // 1500000 would read "1.5e+06". Below 1e15 the conversion is exact.
        if (d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    if (v.isString())
        return v.toString();
    // A QJsonDocument holds only an array or an object, so the value is wrapped and the brackets
    // are cut off again: true becomes "[true]", then "true".
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

void EngineLineReader::feed(const QString &chunk, const std::function<void()> &report)
{
    _buffer += chunk;
    // start moves on without touching the buffer: for "a\nb\nc" it goes 0, 2, 4, then the first
    // four characters are removed at once and "c" waits.
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = _buffer.indexOf(QLatin1Char('\n'), start);
        if (nl < 0)
            break;
        const QString line = QStringView(_buffer).mid(start, nl - start).trimmed().toString();
        start = nl + 1;
        // handleLine() stands first in the condition, so the state is gathered even when no report
        // callback was given.
        if (handleLine(line) && report)
            report();
    }
    // One removal per chunk keeps a burst of short lines linear.
    if (start > 0)
        _buffer.remove(0, start);
}

bool EngineLineReader::handleLine(const QString &line)
{
    if (line.isEmpty())
        return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &err);
    // Stray output that is not a JSON object, such as a plain print, is passed over without an
    // error.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QString type = text(o, "type");

    if (type == QLatin1String("log")) {
        // Without a message the whole raw line is logged, so nothing the engine sent as a log is
        // lost.
        _state.logs << (o.contains(QLatin1String("message")) ? text(o, "message") : line);
        return true;
    }
    if (type == QLatin1String("step")) {
        addStep(o);
        return true;
    }
    if (type == QLatin1String("thinking")) {
        if (_hybrid)
            _state.logs << QStringLiteral("💭 ") + text(o, "text");
        else
            _state.logs << QStringLiteral("💭 ") + text(o, "text") + QStringLiteral(" (")
                    + numberText(o.value(QLatin1String("seconds"))) + QStringLiteral("s)");
        return true;
    }
    if (type == QLatin1String("action")) {
        // An action that failed marks its step: a run whose every action
        // failed must not read as done.
        const QString error = text(o, "error");
        // The error goes to the latest step. Before the first step there is nothing to mark, and
        // the line is logged like any other action.
        if (!error.isEmpty() && !_state.steps.isEmpty()) {
            _state.steps.last().error = error;
            _state.logs << QStringLiteral("⚠️ ") + error;
            return true;
        }
        if (_hybrid) {
            _state.logs << QStringLiteral("▶ ") + text(o, "name");
        } else {
            // For the name click and args {"x":1} the log line reads ▶ click({"x":1}); missing
            // args show as null.
            const QJsonValue args = o.value(QLatin1String("args"));
            QString argsText;
            if (args.isObject())
                argsText = QString::fromUtf8(QJsonDocument(args.toObject()).toJson(QJsonDocument::Compact));
            else if (args.isArray())
                argsText = QString::fromUtf8(QJsonDocument(args.toArray()).toJson(QJsonDocument::Compact));
            else if (!args.isUndefined())
                argsText = numberText(args);
            else
                argsText = QStringLiteral("null");
            _state.logs << QStringLiteral("▶ ") + text(o, "name") + QLatin1Char('(') + argsText + QLatin1Char(')');
        }
        return true;
    }
    // This and the error line ask for no report: the caller's progress carries steps and logs
    // only, and it reads output and error from state() once the process has ended.
    if (type == QLatin1String("done")) {
        _state.output = text(o, "output");
        return false;
    }
    if (type == QLatin1String("error")) {
        // The fallback text keeps the error non-empty when the message is missing, and a non-empty
        // error is how runJob() recognises a failed run.
        _state.error = o.contains(QLatin1String("message")) ? text(o, "message") : QStringLiteral("unknown error");
        return false;
    }
    // The types below belong to the hybrid engine; for the other one they change nothing.
    if (!_hybrid)
        return false;

    if (type == QLatin1String("record_started")) {
        const QString m = text(o, "message");
        _state.logs << QStringLiteral("🔴 ") + (o.contains(QLatin1String("message")) ? m : _s.tx("EngineLineReader", "Recording started"));
        return true;
    }
    if (type == QLatin1String("record_event")) {
        ComputerUseStep step;
        const QJsonValue index = o.value(QLatin1String("index"));
        // Without an index the number follows from the steps so far: after two steps the next gets
        // 3.
        step.number = index.isDouble() ? int(std::trunc(index.toDouble())) : int(_state.steps.size()) + 1;
        step.memory = _s.tx("EngineLineReader", "🔴 Recorded %1: %2").arg(text(o, "name"), text(o, "label"));
        step.nextGoal = _s.tx("EngineLineReader", "Recording");
        _state.steps << step;
        return true;
    }
    if (type == QLatin1String("recipe")) {
        const QJsonValue recipe = o.value(QLatin1String("recipe"));
        if (recipe.isObject())
            _state.recipe = recipe.toObject();
        _state.logs << _s.tx("EngineLineReader", "🧩 Macro learned");
        return true;
    }
    if (type == QLatin1String("two_factor")) {
        const QString status = text(o, "status");
        if (status == QLatin1String("waiting"))
            _state.logs << _s.tx("EngineLineReader", "🔐 Waiting for two-factor (%1) — code needed: %2")
                               .arg(text(o, "channel"), text(o, "hint"));
        else if (status == QLatin1String("received"))
            _state.logs << _s.tx("EngineLineReader", "🔐 Two-factor code received → entering it");
        else if (status == QLatin1String("timeout"))
            _state.logs << _s.tx("EngineLineReader", "🔐 Two-factor code not received (timed out)");
        return true;
    }
    return false;
}

void EngineLineReader::addStep(const QJsonObject &o)
{
    const QJsonValue number = o.value(QLatin1String("number"));
    // A step line without a usable number cannot become a step, so its message is kept as a log
    // line. The finite check also guards the conversion to int below.
    if (!number.isDouble() || !std::isfinite(number.toDouble())) {
        _state.logs << text(o, "message");
        return;
    }
    ComputerUseStep step;
    step.number = int(std::trunc(number.toDouble()));
    const QString memory = text(o, "memory");
    // The message stands in only when the memory key is absent; a memory that is present but empty
    // stays empty.
    step.memory = o.contains(QLatin1String("memory")) ? memory : text(o, "message");
    step.nextGoal = text(o, "next_goal");
    // With perceive_ms 120, decide_ms 340, tier 2 and the goal "Open page", the English text
    // becomes "Open page · ⚡ perceive 120ms·decide 340ms·🧠advanced". Parts that are missing are
    // left out, and with none the goal stays as it was.
    if (_hybrid && o.value(QLatin1String("timing")).isObject()) {
        const QJsonObject t = o.value(QLatin1String("timing")).toObject();
        QStringList parts;
        if (t.contains(QLatin1String("perceive_ms")))
            parts << _s.tx("EngineLineReader", "perceive %1ms").arg(numberText(t.value(QLatin1String("perceive_ms"))));
        if (t.contains(QLatin1String("decide_ms")))
            parts << _s.tx("EngineLineReader", "decide %1ms").arg(numberText(t.value(QLatin1String("decide_ms"))));
        const QJsonValue tier = t.value(QLatin1String("tier"));
        if (tier.isDouble() && tier.toDouble() == 2)
            parts << _s.tx("EngineLineReader", "🧠advanced");
        if (!parts.isEmpty()) {
            const QString joined = parts.join(QStringLiteral("·"));
            step.nextGoal = step.nextGoal.isEmpty() ? QString(QStringLiteral("⚡ ") + joined)
                                                    : QString(step.nextGoal + QStringLiteral(" · ⚡ ") + joined);
        }
    }
    step.url = text(o, "url");
    if (o.value(QLatin1String("screenshot_url")).isString())
        step.screenshotUrl = text(o, "screenshot_url");
    _state.steps << step;
}
