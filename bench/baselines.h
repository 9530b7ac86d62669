// What the plug-ins are measured against, on exactly the entries of a
// plug-in's matrix:
//   - assembling from triplets, as a C++ user would otherwise write it:
//     Eigen's setFromTriplets, and a counting sort by column;
//   - the physical limit: a plain loop storing the same number of values,
//     64-bit row indices and column starts, into new or resident memory.
#pragma once

#include "standin/standin.h"

#include <Eigen/SparseCore>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace colljac_bench {

using Triplet = Eigen::Triplet<double, std::int64_t>;
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, std::int64_t>;

// The entries row by row, columns ascending within a row: the order in which
// code writing the equations one after another produces them (collocation
// rows interval by interval, then the boundary, phase and bordering rows).
std::vector<Triplet> triplets_by_row(const standin::Sparse& matrix);

struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};

// Column-compressed arrays from calloc, as a host makes a new output.
class Arrays {
public:
    Arrays(std::int64_t entries, std::int64_t columns);
    double* x() const { return x_.get(); }
    std::int64_t* i() const { return i_.get(); }
    std::int64_t* p() const { return p_.get(); }

private:
    std::unique_ptr<double[], FreeDeleter> x_;
    std::unique_ptr<std::int64_t[], FreeDeleter> i_;
    std::unique_ptr<std::int64_t[], FreeDeleter> p_;
};

// Counting sort of the triplets by column into p (columns + 1), i and x;
// `next` (columns values) is work space. Rows stay ascending within each
// column because the sort is stable and the triplets come row by row.
void counting_sort(const std::vector<Triplet>& triplets, std::int64_t columns, std::int64_t* p,
                   std::int64_t* i, double* x, std::int64_t* next);

// The store loop: for every column c of `layout` (its column starts),
// layout[c + 1] − layout[c] values and row indices, then the column start.
void store(const std::int64_t* layout, std::int64_t columns, std::int64_t* p, std::int64_t* i,
           double* x);

// Whether the arrays hold exactly the matrix's entries, bit for bit.
bool same_entries(const standin::Sparse& matrix, const std::int64_t* p, const std::int64_t* i,
                  const double* x);

}  // namespace colljac_bench
