/*
 * Sorts failures into a few causes and words each cause for the user. failureOf reduces an
 * exception to a Cause and a technical text, using causeOfStatus when there is an HTTP status;
 * compose then joins the caller's sentence, the advice and, for developers, the technical text.
 * causeName and causeNamed convert causes to and from stored names, which keeps stored messages
 * independent of the wording and language of the advice.
 */
#include "services/chat/user_error_text.h"

#include "services/ai/zarvo_api_client.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace UserErrorText {

namespace {

QString typeName(const std::exception &e)
{
    int status = 0;
    // typeid on a reference to a polymorphic class names the type actually thrown. The demangled
    // name is allocated with malloc, hence std::free; on failure it is null, the raw name is used
    // and freeing null does nothing.
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString type = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return type;
}

bool mentionsTimeout(const QString &text)
{
    return text.contains(QLatin1String("timeout"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
}

} // namespace

namespace {
struct NamedCause
{
    Cause cause;
    const char *name;
};
// Both lookups read this table. Renaming an entry would make messages stored under the old name
// read as unknown, and a Cause without a row is stored as "unknown".
constexpr NamedCause kCauseNames[] = {
    {Cause::offline, "offline"},     {Cause::timeout, "timeout"},       {Cause::signedOut, "signedOut"},
    {Cause::forbidden, "forbidden"}, {Cause::busy, "busy"},             {Cause::unavailable, "unavailable"},
    {Cause::badReply, "badReply"},   {Cause::microphone, "microphone"}, {Cause::unknown, "unknown"},
};
} // namespace

QString causeName(Cause cause)
{
    for (const NamedCause &c : kCauseNames)
        if (c.cause == cause)
            return QString::fromLatin1(c.name);
    return QStringLiteral("unknown");
}

Cause causeNamed(const QString &name)
{
    for (const NamedCause &c : kCauseNames)
        if (name == QLatin1String(c.name))
            return c.cause;
    return Cause::unknown;
}

Cause causeOfStatus(int status)
{
    if (status == 0)
        return Cause::offline;
    if (status == 401)
        return Cause::signedOut;
    if (status == 403)
        return Cause::forbidden;
    // 504 has to be caught before the range from 500 up, or it would count as unavailable as 503
    // does.
    if (status == 408 || status == 504)
        return Cause::timeout;
    if (status == 429)
        return Cause::busy;
    if (status >= 500)
        return Cause::unavailable;
    // Success as the status of a failure means that the reply arrived but couldn't be used.
    // Statuses without a rule, such as 404, end as unknown.
    if (status == 200)
        return Cause::badReply;
    return Cause::unknown;
}

Failure failureOf(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type is recovered from the pointer, which must not be null. The
        // handlers go from the type with a status to the general ones, as the first that fits is
        // taken.
        std::rethrow_exception(error);
    } catch (const ZarvoApiException &e) {
        Cause cause = causeOfStatus(e.statusCode());
        // Status 0 may also be a wait that ran out, so the message decides between the two. With
        // other statuses the status alone sets the cause, even if the text speaks of a timeout.
        if (cause == Cause::offline && mentionsTimeout(e.message()))
            cause = Cause::timeout;
        return {cause, e.toString()};
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return {mentionsTimeout(text) ? Cause::timeout : Cause::unknown, typeName(e) + QStringLiteral(": ") + text};
    } catch (...) {
        return {Cause::unknown, QStringLiteral("unknown error")};
    }
}

QString advice(Cause cause, const S &s)
{
    // Without a default label the compiler can warn about a Cause that has no case. unknown leaves
    // the switch and gets the general sentence at the end.
    switch (cause) {
    case Cause::offline:
        return s.tx("UserErrorText", "Couldn't reach the server. Check your internet connection and try again.");
    case Cause::timeout:
        return s.tx("UserErrorText", "The answer took too long. Please try again in a moment.");
    case Cause::signedOut:
        return s.tx("UserErrorText", "Your sign-in has expired. Please sign in again and retry.");
    case Cause::forbidden:
        return s.tx("UserErrorText", "This account isn't allowed to do that. Check the account's permissions.");
    case Cause::busy:
        return s.tx("UserErrorText", "Too many requests right now. Wait a moment and try again.");
    case Cause::unavailable:
        return s.tx("UserErrorText", "The AI service isn't available right now. Please try again later.");
    case Cause::badReply:
        return s.tx("UserErrorText", "The AI's answer couldn't be read. Please try again.");
    case Cause::microphone:
        return s.tx("UserErrorText", "The microphone isn't available. Check that one is connected and that microphone access is allowed.");
    case Cause::unknown:
        break;
    }
    return s.tx("UserErrorText", "Something went wrong. Please try again.");
}

QString compose(const QString &failed, const Failure &failure, const S &s, bool developerMode)
{
    // Only a blank joins the two parts, so failed should be a full sentence with its own full
    // stop.
    QString text = QStringLiteral("❌ ") + failed + QLatin1Char(' ') + advice(failure.cause, s);
    if (developerMode && !failure.technical.isEmpty())
        text += QStringLiteral("\n🔧 ") + failure.technical;
    return text;
}

} // namespace UserErrorText
