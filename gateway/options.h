// What a caller may ask beyond the matrix's own inputs: an optional
// structure right after the last input a plug-in reads. Anything there that
// is not a structure is ignored; without it every call is made per point.
#pragma once

#include "core/assembly.h"
#include "host/entry.h"

#include <cstdint>

namespace colljac {

// Fails with "badOption" on a field it does not know or a value of the
// wrong kind, naming the field.
CallOptions read_options(const Inputs& inputs, int position);

}  // namespace colljac
