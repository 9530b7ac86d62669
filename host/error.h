// The one error type of the plug-ins. The core and the host layer throw it;
// only the entry glue turns it into a host error, after every resource of
// the call has been released.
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
