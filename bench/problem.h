// The calls the benchmark makes: each plug-in's inputs for a mesh of N
// intervals of m collocation points in dimension n, and the host functions
// of a linear system x' = A·x + B·p with a fixed dense A, so that the host's
// own work per collocation point is small (one matrix-vector product for
// "feval", a copy for each derivative).
#pragma once

#include "standin/standin.h"
#include "support/plugins.h"

#include <cstdint>
#include <string>
#include <vector>

namespace colljac_bench {

// The plug-ins of the table (tests/support/plugins.h).
using colljac_tools::Kind;
using colljac_tools::name;
inline const std::vector<Kind>& kinds() { return colljac_tools::matrix_kinds(); }

struct Size {
    int n = 0;  // state dimension
    int N = 0;  // mesh intervals (torusmat lays the mesh out twice: it gets N / 2)
    int m = 0;  // collocation points per interval
};
std::string label(Size size);  // "10x100x4"

// The mesh the plug-in's record describes: torusmat's has half the intervals.
Size mesh_of(Kind kind, Size size);

// Registers "feval", "cjac", "cjacp" and "cjacbr" for the linear system of
// dimension n (replacing any earlier registration).
void register_host_functions(int n);

// One call's inputs, owned here.
class Call {
public:
    // `uniform`: every interval of the same width (an adapted mesh
    // otherwise); `batched`: with the option batch (one host call of each
    // function for all points).
    Call(Kind kind, Size size, bool uniform = false, bool batched = false);
    const std::vector<const mxArray*>& inputs() const { return inputs_; }

    // The arguments the plug-in passes to each named host function, so that
    // the host's share of a call can be timed on its own.
    const std::vector<mxArray*>& arguments(const std::string& function) const;

private:
    std::vector<standin::ArrayPtr> owned_;
    std::vector<const mxArray*> inputs_;
    std::vector<mxArray*> field_arguments_;
    std::vector<mxArray*> jacobian_arguments_;
    std::vector<mxArray*> parameter_arguments_;
    std::vector<mxArray*> branch_arguments_;
};

// Full path of the plug-in file built next to this benchmark.
std::string plugin_path(Kind kind);

}  // namespace colljac_bench
