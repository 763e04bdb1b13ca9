#pragma once
// The memory figure the program reports and checks against: the kernel's
// estimate of memory available for new allocations; the owner of blocks
// that come from malloc.

#include <cstdint>
#include <cstdlib>
#include <memory>

/// Bytes available (MemAvailable of /proc/meminfo), clamped to a signed
/// 32-bit value; INT32_MAX when the figure cannot be read.
int32_t available_memory();

/// Parses a meminfo text; -1 when it has no MemAvailable line.
int64_t parse_mem_available(const char* text);

/// Frees a malloc'ed block when its owner goes.
struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
/// A malloc'ed text (a typed name, a label, a search result) that a routine
/// holds: freed on every way out.
using owned_text = std::unique_ptr<char, free_deleter>;
