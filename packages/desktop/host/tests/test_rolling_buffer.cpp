/*
 * Checks a sample ring of fixed capacity by what it reports after a series of pushes: the
 * snapshot, the write position and the filled count. Samples count up by one across the pushes, so
 * a lost, repeated or misplaced sample shows as a break in the snapshot.
 */
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "transcription/rolling_buffer.h"

namespace versari::transcription {
namespace {

std::vector<float> counting(float from, std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

struct Case {
    const char* name;
    std::uint64_t capacity;
    std::vector<std::size_t> pushes;  // sizes; samples count up from 1 across pushes
    std::vector<float> snapshot;
    std::uint64_t write_pos;
    std::uint64_t filled;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RollingBufferCases : public ::testing::TestWithParam<Case> {};

TEST_P(RollingBufferCases, KeepsTheNewestSamplesInTimeOrder) {
    const Case& c = GetParam();
    RollingBuffer buffer(c.capacity);
    float next = 1;
    for (const std::size_t n : c.pushes) {
        buffer.push(counting(next, n));
        next += static_cast<float>(n);
    }
    EXPECT_EQ(buffer.snapshot(), c.snapshot);
    EXPECT_EQ(buffer.write_pos(), c.write_pos);
    EXPECT_EQ(buffer.filled(), c.filled);
}

// Eight and five samples into ten make 1 to 13: the newest ten are 4 to 13, and the write position
// is 13 mod 10 = 3. A single push of 25 keeps 16 to 25 but is expected to leave position 0, not 25
// mod 10 = 5.
INSTANTIATE_TEST_SUITE_P(
    Pushes, RollingBufferCases,
    ::testing::Values(Case{"capacity_0_keeps_nothing", 0, {5, 3}, {}, 0, 0},
                      Case{"exactly_full_wraps_write_position", 10, {4, 6}, counting(1, 10), 0, 10},
                      Case{"overflow_keeps_last_ten_oldest_first", 10, {8, 5}, counting(4, 10), 3, 10},
                      Case{"one_push_larger_than_capacity", 10, {25}, counting(16, 10), 0, 10},
                      Case{"empty_push_changes_nothing", 10, {3, 0}, counting(1, 3), 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RollingBuffer, ClearEmptiesAndZeroesSoTheNextPushStandsAlone) {
    // Thirteen samples wrap the ring first, so old values lie on both sides of the write position
    // when it is cleared.
    RollingBuffer buffer(10);
    buffer.push(counting(1, 13));
    buffer.clear();
    EXPECT_TRUE(buffer.snapshot().empty());
    EXPECT_EQ(buffer.filled(), 0U);
    buffer.push(counting(100, 3));
    EXPECT_EQ(buffer.snapshot(), counting(100, 3));
}

}  // namespace
}  // namespace versari::transcription
