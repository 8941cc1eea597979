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

Cause causeOfStatus(int status)
{
    if (status == 0)
        return Cause::offline;
    if (status == 401)
        return Cause::signedOut;
    if (status == 403)
        return Cause::forbidden;
    if (status == 408 || status == 504)
        return Cause::timeout;
    if (status == 429)
        return Cause::busy;
    if (status >= 500)
        return Cause::unavailable;
    if (status == 200)
        return Cause::badReply;
    return Cause::unknown;
}

Failure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZarvoApiException &e) {
        Cause cause = causeOfStatus(e.statusCode());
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
    switch (cause) {
    case Cause::offline:
        return s.pick("서버에 연결할 수 없어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.",
                      "Couldn't reach the server. Check your internet connection and try again.");
    case Cause::timeout:
        return s.pick("응답이 너무 오래 걸렸어요. 잠시 후 다시 시도해 주세요.",
                      "The answer took too long. Please try again in a moment.");
    case Cause::signedOut:
        return s.pick("로그인이 만료되었어요. 다시 로그인한 뒤 시도해 주세요.",
                      "Your sign-in has expired. Please sign in again and retry.");
    case Cause::forbidden:
        return s.pick("이 계정으로는 사용할 수 없는 기능이에요. 계정 권한을 확인해 주세요.",
                      "This account isn't allowed to do that. Check the account's permissions.");
    case Cause::busy:
        return s.pick("요청이 너무 많아요. 잠시 기다린 뒤 다시 시도해 주세요.",
                      "Too many requests right now. Wait a moment and try again.");
    case Cause::unavailable:
        return s.pick("AI 서비스가 지금 응답하지 않아요. 잠시 후 다시 시도해 주세요.",
                      "The AI service isn't available right now. Please try again later.");
    case Cause::badReply:
        return s.pick("AI의 응답을 읽을 수 없었어요. 다시 시도해 주세요.",
                      "The AI's answer couldn't be read. Please try again.");
    case Cause::microphone:
        return s.pick("마이크를 사용할 수 없어요. 마이크가 연결되어 있는지, 마이크 권한이 허용되어 있는지 확인해 주세요.",
                      "The microphone isn't available. Check that one is connected and that microphone access is allowed.");
    case Cause::unknown:
        break;
    }
    return s.pick("문제가 발생했어요. 다시 시도해 주세요.", "Something went wrong. Please try again.");
}

QString compose(const QString &failed, const Failure &failure, const S &s, bool developerMode)
{
    QString text = QStringLiteral("❌ ") + failed + QLatin1Char(' ') + advice(failure.cause, s);
    if (developerMode && !failure.technical.isEmpty())
        text += QStringLiteral("\n🔧 ") + failure.technical;
    return text;
}

} // namespace UserErrorText
