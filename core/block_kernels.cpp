#include "core/block_kernels.h"

// The AVX2 kernel numbers four rows in one 256-bit register: it needs
// 64-bit indices (the MATLAB interface, and Octave built with them), and
// is bit for bit the scalar loop.
#if defined(__x86_64__)
#include <immintrin.h>
#define COLLJAC_KEPT_AVX2 1
#endif

namespace colljac {

#if defined(COLLJAC_KEPT_AVX2)
namespace {

// For a 4-bit mask of kept lanes: the 32-bit halves of the kept lanes
// first, in order.
struct Shuffles {
    alignas(32) std::int32_t order[16][8];
    Shuffles() {
        for (int mask = 0; mask < 16; ++mask) {
            int t = 0;
            for (int lane = 0; lane < 4; ++lane)
                if (mask & (1 << lane)) {
                    order[mask][2 * t] = 2 * lane;
                    order[mask][2 * t + 1] = 2 * lane + 1;
                    ++t;
                }
            for (; t < 4; ++t) order[mask][2 * t] = order[mask][2 * t + 1] = 0;
        }
    }
};
const Shuffles shuffles;

// 1 with AVX2, 0 without, -1 not yet asked (no guarded static: the call
// runs on one thread).
int avx2_state = -1;

bool has_avx2() {
    if (avx2_state < 0) {
        __builtin_cpu_init();
        avx2_state = __builtin_cpu_supports("avx2") ? 1 : 0;
    }
    return avx2_state == 1;
}

__attribute__((target("avx2"))) std::int64_t kept_avx2(const double* S, const double* W, const double* J,
                                                        double T, double* out, Index* rows,
                                                        std::int64_t row0, std::int64_t count) {
    const __m256d period = _mm256_set1_pd(T);
    const __m256d zero = _mm256_setzero_pd();
    __m256i row = _mm256_set_epi64x(row0 + 3, row0 + 2, row0 + 1, row0);
    const __m256i four = _mm256_set1_epi64x(4);
    std::int64_t kept = 0;
    std::int64_t r = 0;
    for (; r + 4 <= count; r += 4) {
        const __m256d s = S ? _mm256_loadu_pd(S + r) : zero;
        const __m256d product = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(W + r), _mm256_loadu_pd(J + r)), period);
        const __m256d value = _mm256_sub_pd(s, product);
        // Not equal to 0 or unordered: ±0 dropped, NaN kept.
        const int mask = _mm256_movemask_pd(_mm256_cmp_pd(value, zero, _CMP_NEQ_UQ));
        const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffles.order[mask]));
        _mm256_storeu_pd(out + kept, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(value), order)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + kept), _mm256_permutevar8x32_epi32(row, order));
        kept += __builtin_popcount(static_cast<unsigned>(mask));
        row = _mm256_add_epi64(row, four);
    }
    for (; r < count; ++r) {
        const double value = (S ? S[r] : 0.0) - (W[r] * J[r]) * T;
        if (is_kept(value)) {
            out[kept] = value;
            rows[kept++] = static_cast<Index>(row0 + r);
        }
    }
    return kept;
}

}  // namespace
#endif

std::int64_t block_run_kept(const double* S, const double* W, const double* J, double T, double* out,
                            Index* rows, std::int64_t row0, std::int64_t count) {
#if defined(COLLJAC_KEPT_AVX2)
    if constexpr (sizeof(Index) == 8)
        if (has_avx2()) return kept_avx2(S, W, J, T, out, rows, row0, count);
#else
    (void)S, (void)W, (void)J, (void)T, (void)out, (void)rows, (void)row0, (void)count;
#endif
    return -1;
}

}  // namespace colljac
