/*
 * Turns any caught exception into a message and a readable type name, so that a chat step can keep
 * the failure and report it later.
 */
#pragma once

#include <QString>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

// The text and the type name of what a chat step threw.
struct ChatFailure
{
    QString text;
    QString type;
};

// The pointer must not be null, since rethrowing a null one is undefined.
inline ChatFailure chatFailureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        int status = 0;
        // The demangled name is malloc'ed, hence the free below.
        char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString type = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
        std::free(name);
        return {QString::fromUtf8(e.what()), type};
    } catch (...) {
        return {QStringLiteral("unknown error"), QStringLiteral("unknown")};
    }
}
