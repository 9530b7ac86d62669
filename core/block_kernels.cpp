#include "core/block_kernels.h"

// x86-64 hosts get an AVX2 copy of each loop next to the baseline (SSE2) one,
// chosen once at load. No FMA: each value is the same multiply, multiply and
// subtract in either copy.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(COLLJAC_NO_CLONES)
#define COLLJAC_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define COLLJAC_CLONES
#endif

namespace colljac {

COLLJAC_CLONES
std::int64_t block_run(const double* S, const double* W, const double* J, double T, double* out,
                       std::int64_t count) {
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = S[r] - (W[r] * J[r]) * T;
        out[r] = value;
        zeros += value == 0.0;
    }
    return zeros;
}

COLLJAC_CLONES
std::int64_t block_run_zero(const double* W, const double* J, double T, double* out, std::int64_t count) {
    std::int64_t zeros = 0;
    for (std::int64_t r = 0; r < count; ++r) {
        const double value = 0.0 - (W[r] * J[r]) * T;
        out[r] = value;
        zeros += value == 0.0;
    }
    return zeros;
}

}  // namespace colljac
