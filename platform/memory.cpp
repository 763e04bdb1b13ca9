#include "platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int64_t parse_mem_available(const char* text) {
    const char* p = std::strstr(text, "MemAvailable:");
    if (!p) return -1;
    p += std::strlen("MemAvailable:");
    char* end = nullptr;
    const long long kb = std::strtoll(p, &end, 10);
    if (end == p || kb < 0) return -1;
    if (kb > INT64_MAX / 1024) return INT64_MAX;
    return static_cast<int64_t>(kb) * 1024;
}

int32_t available_memory() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return INT32_MAX;
    char text[4096];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const int64_t bytes = parse_mem_available(text);
    if (bytes < 0 || bytes > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(bytes);
}
