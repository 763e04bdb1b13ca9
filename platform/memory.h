#pragma once
// The memory figure the program reports and checks against: the kernel's
// estimate of memory available for new allocations.

#include <cstdint>

/// Bytes available (MemAvailable of /proc/meminfo), clamped to a signed
/// 32-bit value; INT32_MAX when the figure cannot be read.
int32_t available_memory();

/// Parses a meminfo text; -1 when it has no MemAvailable line.
int64_t parse_mem_available(const char* text);
