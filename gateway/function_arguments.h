// The values the system's functions receive at the collocation points, as
// the call read them (the inputs of the call and its record); the named
// calls build their argument lists from these.
#pragma once

#include "host/host.h"

#include <cstdint>

namespace colljac {

struct FunctionArguments {
    host::Array system_ref;
    host::Array param_values;  // each value its own scalar argument of "feval"
    host::Array param_list;
    host::Array jacobian_ref;
    host::Array param_jacobian_ref;
    const double* active = nullptr;  // truncated active parameter numbers
    std::int64_t active_count = 0;
    const double* branch = nullptr;  // truncated branch parameter numbers
    std::int64_t branch_count = 0;
};

}  // namespace colljac
