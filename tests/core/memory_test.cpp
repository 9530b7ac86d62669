// The core's memory seam over the C library: blocks come zero-filled, move
// with their owner, and sizes past the address space are refused with the
// core's error, not a wrapped size.
#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string reason_of_scratch(std::int64_t count) {
    try {
        colljac::Scratch<double> block(count);
    } catch (const colljac::Error& error) {
        return error.reason;
    }
    return "";
}

TEST(Scratch, IsZeroFilledAndMovesWithItsOwner) {
    colljac::Scratch<double> block(1000);
    ASSERT_NE(block.data(), nullptr);
    for (std::int64_t k = 0; k < block.size(); ++k) ASSERT_EQ(block[k], 0.0);
    block[7] = 3.5;
    colljac::Scratch<double> moved(std::move(block));
    EXPECT_EQ(moved.size(), 1000);
    EXPECT_EQ(moved[7], 3.5);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0);
    colljac::Scratch<double> other(2);
    other = std::move(moved);
    EXPECT_EQ(other.size(), 1000);
    EXPECT_EQ(moved.size(), 2);
}

TEST(Scratch, RefusesSizesItCannotHold) {
    EXPECT_EQ(reason_of_scratch(-1), "tooLarge");
    EXPECT_EQ(reason_of_scratch(std::numeric_limits<std::int64_t>::max() / 4), "tooLarge");
    EXPECT_EQ(reason_of_scratch(0), "");
}

}  // namespace
