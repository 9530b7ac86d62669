// What the core writes into: the arrays of a column-compressed matrix that
// whoever runs it creates on request, with room for exactly the capacity
// asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace colljac {

// The integer type of the row indices and column starts, as the program
// that receives the matrix stores them: the MATLAB interface's 64-bit
// unsigned size, or Octave's index (32 or 64 bits, as Octave was built).
#if defined(COLLJAC_HOST_OCTAVE) && !defined(COLLJAC_OCTAVE_INDEX64)
using Index = int;
#elif defined(COLLJAC_HOST_OCTAVE)
using Index = std::int64_t;
#else
using Index = std::size_t;
#endif

// The one rule for a computed value: it is stored unless it is ±0 (all
// bits but the sign clear); NaN is stored. The same as value != 0.0,
// without the unordered-compare sequence. 1 or 0, to be counted.
inline std::int64_t is_kept(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits << 1) != 0;
}
// The same rule where a loop counts the values it drops and must
// vectorise: `zeros`, plus one if `value` is ±0. An ordered compare (NaN
// fails it, as it passes is_kept); in this form the count vectorises, the
// bit test does not.
inline std::int64_t add_if_zero(std::int64_t zeros, double value) { return value == 0.0 ? zeros + 1 : zeros; }

// A rows × columns matrix's arrays: values and row indices with room for
// the capacity, columns + 1 column starts, the first of them 0.
struct OutputArrays {
    double* values = nullptr;
    Index* rows = nullptr;
    Index* starts = nullptr;
    std::int64_t capacity = 0;
};

// Creates the output once the core knows its capacity (when that is
// depends on how the points are evaluated); it stays the creator's.
class OutputMaker {
public:
    virtual OutputArrays create(std::int64_t rows, std::int64_t columns, std::int64_t capacity) = 0;

protected:
    ~OutputMaker() = default;
};

}  // namespace colljac
