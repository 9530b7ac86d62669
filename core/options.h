// What a caller may ask beyond the matrix's own inputs: an optional
// structure right after the last input a plug-in reads. Anything there that
// is not a structure is ignored; without it every call is made per point.
#pragma once

#include "host/entry.h"

#include <cstdint>

namespace colljac {

struct CallOptions {
    // One call of each host function for all collocation points (of a
    // batch) in place of one per point.
    bool batch = false;
    // Bound on the states and host results of one batch.
    std::int64_t batch_bytes = std::int64_t{64} << 20;
};

// Fails with "badOption" on a field it does not know or a value of the
// wrong kind, naming the field.
CallOptions read_options(const Inputs& inputs, int position);

}  // namespace colljac
