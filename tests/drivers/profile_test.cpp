// Point decoding of a camera's profile answer.
#include "drivers/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace veltron::testing {
namespace {

TEST(Profile, PointWeightsAndCounts) {
    EXPECT_EQ(drivers::profilePoint(0x20, 0, 0, 0), 1);
    EXPECT_EQ(drivers::profilePoint(0, 0, 1, 0), 128); // 4096 / 32
    EXPECT_EQ(drivers::profilePoint(0, 1, 0, 0), 8);
    EXPECT_EQ(drivers::profilePoint(0, 0, 0, 1), 2048);
    EXPECT_EQ(drivers::profilePoint(0x1F, 0, 0, 0), 0);
    EXPECT_EQ(drivers::profilePoint(0xFF, 0xFF, 0xFF, 0xFF), (255 + 256 * 255 + 4096 * 255 + 65536 * 255) / 32);
    // n = (length - 4) / 4: trailing check bytes and short answers give no partial point.
    const struct {
        std::size_t length;
        std::size_t points;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {7, 0}, {8, 1}, {10, 1}, {12, 2}, {14, 2}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> answer(c.length, 0x20);
        EXPECT_EQ(drivers::decodeProfile(answer).size(), c.points) << c.length;
    }
}

// Which cameras of one read-out did not deliver: failed (-1), empty, or short against the
// most any camera of the same scan gave.
TEST(Profile, ShortfallsOfAReadOut) {
    struct Case {
        std::array<int, 5> counts;    // [1..4]
        std::vector<int> undelivered; // cameras
    };
    const Case cases[] = {
        {{0, 2400, 2400, 2400, 2400}, {}},
        {{0, 2400, 2398, 2400, 2161}, {}}, // a few missed pulses: 2161 is above 9/10 of 2400
        {{0, 2400, 2400, -1, 2400}, {3}},
        {{0, 2400, 1200, 2400, 2400}, {2}}, // half a profile
        {{0, 0, 2400, 2400, 2159}, {1, 4}},
        {{0, 0, 0, 0, 0}, {1, 2, 3, 4}}, // no camera holds a scan
        {{0, -1, -1, -1, -1}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (const drivers::ProfileShortfall& f : drivers::profileShortfalls(c.counts)) {
            got.push_back(f.camera);
            EXPECT_EQ(f.points, c.counts[static_cast<std::size_t>(f.camera)]);
            EXPECT_EQ(f.expected, std::max(0, *std::max_element(c.counts.begin() + 1, c.counts.end())));
        }
        EXPECT_EQ(got, c.undelivered) << c.counts[1] << " " << c.counts[2] << " " << c.counts[3] << " " << c.counts[4];
    }
}

} // namespace
} // namespace veltron::testing
