#pragma once

#include "l10n/strings.h"

#include <QString>

#include <exception>

// Errors as the user reads them: what went wrong and what they can do about
// it, in their language. The technical text (an exception's type, a status
// and the server's words) is for developers: it is added only in developer
// mode, and always goes to the log.
namespace UserErrorText {

enum class Cause {
    offline,     // no answer at all: the connection
    timeout,     // the answer took too long
    signedOut,   // 401: the sign-in ran out
    forbidden,   // 403: the account may not do this
    busy,        // 429: too many requests
    unavailable, // 5xx: the service is down or has no model for this
    badReply,    // an answer that could not be read
    microphone,  // the microphone could not be opened or stopped working
    unknown,
};

struct Failure
{
    Cause cause = Cause::unknown;
    QString technical; // for the log and developer mode
};

// What a thrown error means for the user.
Failure failureOf(std::exception_ptr error);
// What an HTTP status (0: no answer) means for the user.
Cause causeOfStatus(int status);

// A cause's stable name, as stored with a chat message; unknown for a name
// this build does not know.
QString causeName(Cause cause);
Cause causeNamed(const QString &name);

// "What went wrong. What to do." for a cause.
QString advice(Cause cause, const S &s);

// One line for the chat or a notice: "❌ <failed>. <advice>", and in
// developer mode the technical text under it.
QString compose(const QString &failed, const Failure &failure, const S &s, bool developerMode);

} // namespace UserErrorText
