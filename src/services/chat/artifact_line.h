#pragma once

#include <QString>

#include <optional>

// A file a browser-agent run produced, announced in the chat as one line
// "[artifact:kind:id|name]" (the name is optional).
struct ArtifactToken
{
    QString kind;
    QString id;
    QString fileName; // trimmed; empty when the line names none
};

namespace ArtifactLine {

// The whole message, trimmed, must be one artifact line; none otherwise.
std::optional<ArtifactToken> parse(const QString &text);
// The writer's form of a line.
QString format(const QString &kind, const QString &id, const QString &fileName);

} // namespace ArtifactLine
