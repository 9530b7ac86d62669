// Turning fuzz bytes into one plug-in call, and judging the inputs of a call
// independently of the plug-in.
//
// Layout of the bytes (every byte past the end reads as 0, so a short or
// empty input is a well-formed call on a default problem):
//   7 header bytes   n, N, m, a, K, then nlhs/nrhs (bit 7: the host's error
//                    order, set for Octave's; bit 5: batched host calls, bit 6
//                    with it: small batches), then an allocation to fail
//   1 + 3·c bytes    c mutations of the inputs (target, action, argument);
//                    target 255 is the record, any other an entry of the
//                    plug-in's table of inputs and fields (inputs first:
//                    0 is system_ref, 1 state_values)
//   1 + h bytes      h bytes scripting the host functions, one per host call
//   the rest         the doubles of the inputs, one selector byte each
// Sizes stay small (n ≤ 3, N ≤ 4, m ≤ 4, a ≤ 3, K ≤ 4); values, classes,
// shapes, counts and host results are arbitrary.
#pragma once

#include "support/small_problem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace colljac_fuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    double raw_double();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Values that probe the edges: NaN, ±Inf, ±0, the 32-bit limits and just
// past them, huge, tiny, fractions; beyond the table, small quarter steps.
double special_value(std::uint8_t selector);

struct FuzzCall {
    colljac_small::Kind kind = colljac_small::Kind::cyclemat;
    colljac_small::Sizes sizes;
    colljac_small::Call call;
    int nrhs = 0;                    // inputs passed (the first nrhs of call.arrays, padded)
    int nlhs = 1;
    std::size_t fail_allocation = 0; // 0: no allocation fails
    bool octave_order = false;       // the host reclaims after unwinding, not before
    bool batched = false;            // the option batch is passed
    std::vector<std::uint8_t> host_script;  // one byte per host call, in order
    std::vector<std::string> mutations;     // what was changed, for reports
    std::vector<const mxArray*> inputs() const;
};

FuzzCall make_fuzz_call(colljac_small::Kind kind, const std::uint8_t* data, std::size_t size);

// Why a call with these inputs must fail: each entry a reason (the last part
// of "<plugin>:<reason>") and the input or field it concerns ("" when the
// message need not name one). Empty: the inputs are valid. Checks that
// depend on sizes are made only when the sizes themselves are valid, so
// every entry is one a plug-in can meet first in some reading order.
struct Culprit {
    std::string reason;
    std::string name;
};
std::vector<Culprit> judge_inputs(colljac_small::Kind kind, const std::vector<const mxArray*>& inputs,
                                  int nlhs);

// The sizes a valid call implies: counts truncated toward zero, a the number
// of active parameters.
colljac_small::Dims implied_dims(colljac_small::Kind kind, const std::vector<const mxArray*>& inputs);

}  // namespace colljac_fuzz
