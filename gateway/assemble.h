// The core's assembly for a plug-in: the system's functions called by
// name through the host, the output a host sparse array.
#pragma once

#include "core/assembly.h"
#include "gateway/function_arguments.h"
#include "host/host.h"

namespace colljac {

// Builds the matrix and returns it, owned by the caller.
host::RawArray* assemble(const Mesh& mesh, const MatrixDescription& description, const FunctionArguments& arguments,
                         double period, const CallOptions& options = {});

}  // namespace colljac
