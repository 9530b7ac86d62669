// The system's functions called by name through the host ("feval",
// "cjac", "cjacp", "cjacbr"): the argument lists and temporaries are made
// once per call; each call's result is checked before its values are
// read, and released when they have been copied (per point) or when its
// slot is opened again (several points).
#pragma once

#include "core/system_functions.h"
#include "gateway/function_arguments.h"
#include "host/host.h"

#include <cstdint>
#include <optional>

namespace colljac {

class SystemCalls final : public SystemFunctions {
public:
    SystemCalls(const FunctionArguments& arguments, std::int64_t n, bool with_field, ParameterDerivative derivative);

    FunctionsOffered offered() const override { return offered_; }
    ParameterDerivative derivative() const override { return derivative_; }
    std::int64_t derivative_count() const override { return derivative_count_; }

    double* state() override { return state_values_; }
    void field(double* out) override;
    void jacobian(double* out, std::int64_t stride) override;
    void parameter_derivative(double* out, std::int64_t stride) override;

    void hold(std::int64_t slots) override;
    double* open_points(std::int64_t slot, std::int64_t count, bool batched) override;
    PointValues call_points(std::int64_t slot, std::int64_t count, bool batched, bool with_field,
                            bool with_derivatives) override;

private:
    void use_states(const host::RawArray* states);

    std::int64_t n_;
    FunctionsOffered offered_;
    ParameterDerivative derivative_;
    std::int64_t derivative_count_ = 0;
    const char* derivative_name_ = nullptr;
    host::OwnedArray time_zero_;
    host::OwnedArray state_;
    double* state_values_ = nullptr;
    host::OwnedArrays parameters_;
    host::OwnedArray active_;
    host::OwnedArray second_active_;
    host::OwnedArray branch_;
    host::ArgumentList field_list_;
    host::ArgumentList jacobian_list_;
    host::ArgumentList derivative_list_;
    host::OwnedArray states_;               // the points' states, while their calls are made
    std::optional<host::OwnedArrays> held_;  // field, Jacobian, derivative of each slot
};

}  // namespace colljac
