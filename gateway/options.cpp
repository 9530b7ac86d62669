/*
 * Builds the call's options from defaults, overridden field by field from a struct input. An input
 * that is absent, not a struct or without elements leaves the defaults, while an unknown field
 * name or an unusable value ends in badOption.
 */
#include "gateway/options.h"

#include <cstring>

namespace colljac {

namespace {

bool read_switch(host::Array value, const char* name) {
    // Checked first, so that an empty value is never read at index 0 below.
    if (value.count() != 1) fail("badOption", "option %s must be true or false; it holds %zu values", name, value.count());
    {
        if (value.is_logical()) return value.first_logical();
        if (value.is_real_dense_double()) {
            const double v = value.doubles()[0];
            // NaN and 0.5 match neither and reach the error; -0.0 reads as false.
            if (v == 0.0 || v == 1.0) return v == 1.0;
        }
    }
    fail("badOption", "option %s must be true or false (a logical or 0/1 scalar); it is %s", name, value.describe());
}

std::int64_t read_bytes(host::Array value, const char* name) {
    if (value.count() != 1) fail("badOption", "option %s must be one number; it holds %zu values", name, value.count());
    if (value.is_real_dense_double()) {
        const double v = value.doubles()[0];
        // The upper bound keeps the cast within std::int64_t; fractions are dropped, so 1.9 gives
        // 1, and NaN fails the test.
        if (v >= 1.0 && v < 9.0e18) return static_cast<std::int64_t>(v);
    }
    fail("badOption", "option %s must be a number of bytes, at least 1; it is %s", name,
         value.is_real_dense_double() ? "out of range" : value.describe());
}

}  // namespace

CallOptions read_options(const Inputs& inputs, int position) {
    CallOptions options;
    const host::Array given = inputs.at(position);
    if (!given.present() || !given.is_struct() || given.count() < 1) return options;
    for (int f = 0; f < given.field_count(); ++f) {
        const char* name = given.field_name(f);
        const host::Array value = given.field(f);
        if (std::strcmp(name, "batch") == 0) {
            if (value.present()) options.batch = read_switch(value, name);
        } else if (std::strcmp(name, "batch_bytes") == 0) {
            if (value.present()) options.batch_bytes = read_bytes(value, name);
        } else {
            // position counts from 0, the message from 1: position 4 is reported as input 5.
            fail("badOption", "unknown option \"%s\" (input %d); the options are batch and batch_bytes", name,
                 position + 1);
        }
    }
    return options;
}

}  // namespace colljac
