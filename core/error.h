// The one error type of the numerical core and of the plug-ins above it.
// It is thrown, never raised into a host: only the plug-in's entry turns it
// into a host error, after every resource of the call has been released.
#pragma once

namespace colljac {

struct Error {
    char reason[48];    // the identifier's last component, e.g. "tooShort"
    char message[400];  // what a user can act on
};

// Throws Error; the message is printf-formatted.
[[noreturn]] void fail(const char* reason, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace colljac
