// Octave's own index types against the ones the Octave plug-ins are built
// with; compiles to nothing, and fails to compile on a mismatch.
//
// The plug-ins write row indices and column starts straight into Octave's
// sparse arrays as colljac::host::Index, and declare Octave's functions with
// the mwSize and mwIndex of host/mex_api.h. Both follow one macro,
// COLLJAC_OCTAVE_INDEX64, which the build sets by reading octave-config.h.
// Were it wrong, 4-byte indices would land in 8-byte slots (or 8-byte ones
// past the end of 4-byte slots). Octave's <mex.h> and host/mex_api.h declare
// the same functions with different types and cannot meet in one
// translation unit, so this file is compiled twice, against each of them,
// and each time holds mwIndex and mwSize to colljac::host::Index.
#if defined(COLLJAC_INDEX_CHECK_OCTAVE)
#include <mex.h>
#else
#include "host/mex_api.h"
#endif
#include "host/host.h"

#include <type_traits>

namespace {

using Index = colljac::host::Index;

template <typename T>
constexpr bool same_width_and_sign = std::is_integral_v<T> && sizeof(T) == sizeof(Index) &&
                                     std::is_signed_v<T> == std::is_signed_v<Index>;

static_assert(same_width_and_sign<mwIndex>,
              "index width: mwIndex and colljac::host::Index differ in size or signedness "
              "(COLLJAC_OCTAVE_INDEX64 does not match this Octave)");
static_assert(same_width_and_sign<mwSize>,
              "index width: mwSize and colljac::host::Index differ in size or signedness "
              "(COLLJAC_OCTAVE_INDEX64 does not match this Octave)");

}  // namespace
