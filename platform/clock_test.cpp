#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, PackedDosDateAndTime) {
    EXPECT_EQ(pack_dos_date(1990, 12, 31), (10 << 9) | (12 << 5) | 31);
    EXPECT_EQ(pack_dos_date(1975, 6, 1), (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(pack_dos_date(2200, 6, 1), (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(pack_dos_time(23, 59, 59), (23 << 11) | (59 << 5) | 29);
}

TEST(Clock, FixedForTests) {
    const clock_reading r{1991, 3, 4, 10, 20, 30, 0, 1};
    clock_fix(&r);
    EXPECT_EQ(clock_now().year, 1991);
    EXPECT_EQ(clock_dos_date(), pack_dos_date(1991, 3, 4));
    EXPECT_EQ(clock_dos_time(), pack_dos_time(10, 20, 30));
    clock_fix(nullptr);
    EXPECT_GE(clock_now().year, 2024);
}

} // namespace
