// The entry glue every plug-in shares. A plug-in defines only its name and
// how it builds its matrix from the inputs; host/entry.cpp defines the two
// exported functions around them.
#pragma once

#include "host/host.h"

namespace colljac {

// The call's inputs by position.
struct Inputs {
    int count = 0;
    const host::RawArray* const* arrays = nullptr;
    host::Array at(int position) const {
        return host::Array(position < count ? arrays[position] : nullptr);
    }
};

namespace plugin {
// Defined by each plug-in.
extern const char* const name;
// Builds the matrix and hands it over; throws Error on bad input.
host::RawArray* build(const Inputs& inputs);

// Optional, for a plug-in with more than one output: it defines both, and
// the glue calls build_outputs in place of build. `output_limit` is the most
// outputs a call may request; build_outputs fills outputs[0 … requested − 1]
// (1 ≤ requested ≤ output_limit), all or none. Weak and hidden: a plug-in
// that defines neither links them as null.
extern const int output_limit __attribute__((weak, visibility("hidden")));
void build_outputs(const Inputs& inputs, int requested, host::RawArray* outputs[])
    __attribute__((weak, visibility("hidden")));
}  // namespace plugin

}  // namespace colljac
