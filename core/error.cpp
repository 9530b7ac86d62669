/*
 * Throws an Error by value after formatting the reason and the message, each cut to fit its fixed
 * buffer.
 */
#include "core/error.h"

#include <cstdarg>
#include <cstdio>

namespace colljac {

void fail(const char* reason, const char* format, ...) {
    Error error{};
    std::snprintf(error.reason, sizeof error.reason, "%s", reason);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error.message, sizeof error.message, format, arguments);
    va_end(arguments);
    throw error;
}

}  // namespace colljac
