// The transfer matrices of a condensed cycle, one LU factorisation each:
// the periodic Schur sweeps and the monodromy product share them.
#include "core/eigen_floquet.h"

namespace colljac {

void CondensedCycle::transfer(std::int64_t i, double* out) const {
    using floquet::ConstView;
    const std::int64_t n = n_;
    memory::poll_interrupt();
    // v(last) = −C1⁻¹·C0·v(first)
    floquet::View(out, n, n) = ConstView(last(i), n, n).partialPivLu().solve(-ConstView(first(i), n, n));
}

}  // namespace colljac
