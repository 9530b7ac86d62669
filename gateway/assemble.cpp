/*
 * Connects the core's assembly to the host: SystemCalls supplies the function values, and
 * HostOutput supplies the arrays of a host sparse matrix that is created during assembly and then
 * handed to the caller.
 */
#include "gateway/assemble.h"

#include "gateway/system_calls.h"

#include <optional>

namespace colljac {

namespace {

// The output as the host's sparse array, created when the core asks.
class HostOutput final : public OutputMaker {
public:
    OutputArrays create(std::int64_t rows, std::int64_t columns, std::int64_t capacity) override {
        output_.emplace(rows, columns, capacity);
        return OutputArrays{output_->values(), output_->row_indices(), output_->column_starts(), capacity};
    }
    // Needs an earlier create, since output_ is empty until then.
    host::RawArray* release() { return output_->release(); }

private:
    std::optional<host::SparseOutput> output_;
};

}  // namespace

host::RawArray* assemble(const Mesh& mesh, const MatrixDescription& description, const FunctionArguments& arguments,
                         double period, const CallOptions& options) {
    // The field_at_mesh phase needs the field even when field_at_points is false.
    const bool with_field = description.field_at_points || description.phase == Phase::field_at_mesh;
    HostOutput output;
    SystemCalls functions(arguments, mesh.n, with_field, description.derivative);
    assemble(mesh, description, functions, period, options, output);
    return output.release();
}

}  // namespace colljac
