// Rows and columns of the assembled matrix, all 64-bit.
#pragma once

#include <cstdint>

namespace colljac {

struct Layout {
    std::int64_t walked_rows = 0;    // collocation rows of all copies: copies·R
    std::int64_t state_columns = 0;  // copies·R + n
    std::int64_t border_row0 = 0;    // first row after the boundary rows
    int border_rows = 0;             // phase row and bordering rows
    std::int64_t rows = 0;
    std::int64_t columns = 0;
};

}  // namespace colljac
