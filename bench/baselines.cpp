/*
 * Spreads a column-compressed matrix into row-ordered triplets, then rebuilds the compressed
 * arrays from them in two counting passes, so the result can be compared byte for byte with the
 * source. A separate loop writes placeholder values over a given column layout. The sort and that
 * loop fill buffers the caller owns, which Arrays can supply, and neither checks their sizes.
 */
#include "baselines.h"

#include <cstring>
#include <new>

namespace colljac_bench {

std::vector<Triplet> triplets_by_row(const standin::Sparse& matrix) {
    const auto rows = static_cast<std::int64_t>(matrix.rows);
    const auto columns = static_cast<std::int64_t>(matrix.columns);
    // The extra slot lets row r be counted at r + 1, so the running sum leaves each row's first
    // position: counts 2, 0, 1 become 0, 2, 2, 3.
    std::vector<std::int64_t> start(rows + 1, 0);
    for (std::int64_t row : matrix.i) ++start[row + 1];
    for (std::int64_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    std::vector<Triplet> triplets(matrix.i.size());
    for (std::int64_t c = 0; c < columns; ++c)
        for (std::int64_t k = matrix.p[c]; k < matrix.p[c + 1]; ++k) {
            const std::int64_t row = matrix.i[k];
            triplets[start[row]++] = Triplet(row, c, matrix.x[k]);
        }
    return triplets;
}

namespace {

template <class T>
std::unique_ptr<T[], FreeDeleter> zeroed(std::int64_t count) {
    // calloc may return null for zero bytes, which would look like a failed allocation, so an
    // empty array still requests one element.
    void* block = std::calloc(count > 0 ? static_cast<std::size_t>(count) : 1, sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return std::unique_ptr<T[], FreeDeleter>(static_cast<T*>(block));
}

}  // namespace

Arrays::Arrays(std::int64_t entries, std::int64_t columns)
    : x_(zeroed<double>(entries)), i_(zeroed<std::int64_t>(entries)), p_(zeroed<std::int64_t>(columns + 1)) {}

void counting_sort(const std::vector<Triplet>& triplets, std::int64_t columns, std::int64_t* p,
                   std::int64_t* i, double* x, std::int64_t* next) {
    std::memset(p, 0, sizeof(std::int64_t) * (columns + 1));
    for (const Triplet& t : triplets) ++p[t.col() + 1];
    for (std::int64_t c = 0; c < columns; ++c) {
        p[c + 1] += p[c];
        // The second pass advances this copy, because p must keep the finished column starts.
        next[c] = p[c];
    }
    for (const Triplet& t : triplets) {
        const std::int64_t k = next[t.col()]++;
        i[k] = t.row();
        x[k] = t.value();
    }
}

void store(const std::int64_t* layout, std::int64_t columns, std::int64_t* p, std::int64_t* i,
           double* x) {
    p[0] = 0;
    for (std::int64_t c = 0; c < columns; ++c) {
        const std::int64_t begin = layout[c];
        const std::int64_t end = layout[c + 1];
        const double value = 1.0 + static_cast<double>(c);
        for (std::int64_t k = begin; k < end; ++k) {
            x[k] = value;
            // Rows restart at 0 in each column: layout 0, 2, 5 gives column 1 rows 0, 1, 2.
            i[k] = k - begin;
        }
        p[c + 1] = end;
    }
}

bool same_entries(const standin::Sparse& matrix, const std::int64_t* p, const std::int64_t* i,
                  const double* x) {
    const std::size_t count = matrix.i.size();
    // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, unlike ==.
    return std::memcmp(p, matrix.p.data(), sizeof(std::int64_t) * matrix.p.size()) == 0 &&
           std::memcmp(i, matrix.i.data(), sizeof(std::int64_t) * count) == 0 &&
           std::memcmp(x, matrix.x.data(), sizeof(double) * count) == 0;
}

}  // namespace colljac_bench
