// The host values the named calls at the collocation points receive, as the
// call read them; the point evaluation builds its argument lists from these.
#pragma once

#include "host/host.h"

#include <cstdint>

namespace colljac {

// Which derivative in the parameters each collocation point asks for.
enum class ParameterDerivative {
    none,
    active,  // "cjacp": ∂f/∂p for the active parameters
    branch,  // "cjacbr": ∂f/∂p for the branch parameters
};

struct HostCalls {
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
