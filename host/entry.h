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
}  // namespace plugin

}  // namespace colljac
