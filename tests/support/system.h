// The vector fields the host functions evaluate: f(x, p), its state
// Jacobian and its derivatives with respect to single parameters.
// Parameter numbers are 1-based, as the host hands them over; a number
// outside 1 ... parameter_count() names no parameter and has derivative 0.
#pragma once

#include <memory>
#include <vector>

namespace colljac_test {

class System {
public:
    virtual ~System() = default;
    // f at state x (n values) with parameter values p (K values; missing
    // values take the system's defaults).
    virtual std::vector<double> field(const std::vector<double>& x, const std::vector<double>& p) const = 0;
    // n x n, column-major: entry k*n + l is d f_l / d x_k.
    virtual std::vector<double> jacobian(const std::vector<double>& x, const std::vector<double>& p) const = 0;
    // n values: d f / d p_number.
    virtual std::vector<double> parameter_derivative(const std::vector<double>& x, const std::vector<double>& p,
                                                     int number) const = 0;
    virtual int parameter_count() const = 0;
};

// A nonlinear field coupling neighbouring coordinates, with four parameters:
//   f_l = p1 x_(l+1) - x_l^3 + p2 x_l x_(l+2) + p3 sin(x_l) + p4 cos(x_(l+1)) + (l+1)/10,
// indices mod n.
std::unique_ptr<System> nonlinear_system();

// The linear field x' = A(w) x in the plane, A = [[0, -w], [w, 0]] with
// w = p1: the flow over time t rotates by the angle w t.
std::unique_ptr<System> rotation_system();

}  // namespace colljac_test
