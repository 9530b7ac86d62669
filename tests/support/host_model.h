// What the host functions return: the system's values at the arguments the
// plug-in passes, with optional values injected into chosen results (call k
// of a function, 0-based, counted separately per function name). The
// reference evaluates through the same model, so injected NaNs and signed
// zeros reach both sides alike.
#pragma once

#include "support/system.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace colljac_test {

class HostModel {
public:
    explicit HostModel(std::unique_ptr<System> system) : system_(std::move(system)) {}

    const System& system() const { return *system_; }

    // Result value `index` of call `call` of `function` becomes `value`.
    void inject(const std::string& function, int call, int index, double value) {
        injections_[{function, call}].emplace_back(index, value);
    }

    // "feval": n values.
    std::vector<double> feval(int call, const std::vector<double>& x, const std::vector<double>& p) const {
        return injected("feval", call, system_->field(x, p));
    }
    // "cjac": n x n, entry k*n + l = d f_l / d x_k.
    std::vector<double> cjac(int call, const std::vector<double>& x, const std::vector<double>& p) const {
        return injected("cjac", call, system_->jacobian(x, p));
    }
    // "cjacp" / "cjacbr": n x (numbers.size()), column q = d f / d p_(numbers[q]).
    std::vector<double> parameter_jacobian(const std::string& function, int call, const std::vector<double>& x,
                                           const std::vector<double>& p, const std::vector<double>& numbers) const {
        std::vector<double> result;
        for (double number : numbers) {
            const std::vector<double> column =
                system_->parameter_derivative(x, p, static_cast<int>(number));
            result.insert(result.end(), column.begin(), column.end());
        }
        return injected(function, call, std::move(result));
    }

private:
    std::vector<double> injected(const std::string& function, int call, std::vector<double> values) const {
        auto found = injections_.find({function, call});
        if (found != injections_.end())
            for (const auto& [index, value] : found->second)
                if (index >= 0 && static_cast<std::size_t>(index) < values.size()) values[index] = value;
        return values;
    }

    std::unique_ptr<System> system_;
    std::map<std::pair<std::string, int>, std::vector<std::pair<int, double>>> injections_;
};

}  // namespace colljac_test
