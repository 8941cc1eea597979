#pragma once

#include <QString>

// The one way outside text reaches a model. Every prompt that carries a
// file, a command's output, a page, a mail, a chat or workspace message, a
// memo line synced from elsewhere or a web result puts it through asData:
// a prompt that concatenated such text itself would let a line in it speak
// as an instruction. It lives below the agent and the prompt services so
// that both reach it without reaching each other.
namespace ToolConsent {

// Outside text (a file, a command's output, a page, a voice or bubble tool's
// result) as a block the system instruction tells the model to read as data.
// The block opens and ends with a random marker drawn for it, which the text
// cannot know, so nothing inside can end it early; marker-like bracket runs
// inside are broken up as well.
QString asData(const QString &source, const QString &text);

// A new random marker (32 hex digits).
QString dataMarker();

// The rules about data blocks and approvals, added to the system instruction.
QString dataRules();

} // namespace ToolConsent
