// The system's functions at the points of the mesh, as the core asks for
// them: the vector field f ("feval"), its Jacobian ∂f/∂x ("cjac") and its
// derivative in the parameters ∂f/∂p ("cjacp" or "cjacbr"). Whoever runs
// the core implements this (a plug-in: the named calls through the host,
// gateway/system_calls.h); the schedules that walk the points over it are
// in core/point_schedules.h.
#pragma once

#include "core/mesh.h"

#include <cstdint>

namespace colljac {

// Which derivative in the parameters each collocation point asks for.
enum class ParameterDerivative {
    none,
    active,  // "cjacp": ∂f/∂p for the active parameters
    branch,  // "cjacbr": ∂f/∂p for the branch parameters
};

// What the functions can give: the field (it needs the parameter values)
// and how many parameter derivatives of each kind.
struct FunctionsOffered {
    bool field = false;
    std::int64_t active_count = 0;
    std::int64_t branch_count = 0;
};

// A result read as columns of n values: dense (column c's values at
// dense + c·n) or sparse in canonical order (entries it does not store are
// +0).
struct ResultColumns {
    bool sparse = false;
    const double* dense = nullptr;
    SparseColumns stored;  // when sparse
};

// The checked values of one call of each function for `count` points.
struct PointValues {
    const double* field = nullptr;  // n per point
    ResultColumns jacobian;         // n columns per point
    ResultColumns derivative;       // one column per derivative per point
};

class SystemFunctions {
public:
    virtual FunctionsOffered offered() const = 0;
    // The derivative the points ask for (none, active or branch), and how
    // many columns it has per point.
    virtual ParameterDerivative derivative() const = 0;
    virtual std::int64_t derivative_count() const = 0;

    // One point: its state is written to state(), then each function is
    // called and its values copied out, column k of a result's n values at
    // out + k·stride (stride n: column-major).
    virtual double* state() = 0;
    virtual void field(double* out) = 0;                                  // n values of f
    virtual void jacobian(double* out, std::int64_t stride) = 0;          // ∂f_l/∂x_k at k·stride + l
    virtual void parameter_derivative(double* out, std::int64_t stride) = 0;  // a column per derivative

    // Several points at once, their results kept in one of `slots` slots
    // until the slot is opened again or the functions go. open_points
    // lets the slot's earlier results go, then gives room for the states:
    // n × count, a column per point, when `batched` (one call for them
    // all), else (count 1) the state column. call_points makes the calls
    // (the field with `with_field`; the Jacobian, and the derivative if the
    // points ask for one, with `with_derivatives`) and returns their
    // checked values: a batched result holds exactly n rows and a column
    // per value of each point; unbatched, the first values of any shape.
    virtual void hold(std::int64_t slots) = 0;
    virtual double* open_points(std::int64_t slot, std::int64_t count, bool batched) = 0;
    virtual PointValues call_points(std::int64_t slot, std::int64_t count, bool batched, bool with_field,
                                    bool with_derivatives) = 0;

protected:
    ~SystemFunctions() = default;
};

}  // namespace colljac
