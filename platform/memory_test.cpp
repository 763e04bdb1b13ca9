#include "platform/memory.h"

#include <gtest/gtest.h>

TEST(Memory, ParsesMemAvailableInKilobytes) {
    EXPECT_EQ(parse_mem_available("MemTotal: 100 kB\nMemFree: 5 kB\nMemAvailable:   2048 kB\n"), 2048 * 1024);
    EXPECT_EQ(parse_mem_available("MemTotal: 100 kB\n"), -1);
    EXPECT_EQ(parse_mem_available("MemAvailable: x kB\n"), -1);
}

TEST(Memory, ReportsAPositiveClampedFigure) {
    const int32_t m = available_memory();
    EXPECT_GT(m, 0);
}
