#include "platform/clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {
bool fixed = false;
clock_reading fixed_reading{};
} // namespace

clock_reading clock_now() {
    if (fixed) return fixed_reading;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::time_t t = tv.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    return clock_reading{tm.tm_year + 1900,
                         tm.tm_mon + 1,
                         tm.tm_mday,
                         tm.tm_hour,
                         tm.tm_min,
                         tm.tm_sec,
                         static_cast<int>(tv.tv_usec / 10000),
                         tm.tm_wday};
}

void clock_pause(int changes) {
    int last = -1, seen = 0;
    while (seen < changes) {
        const int s = clock_now().second;
        if (s != last) {
            last = s;
            ++seen;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

void clock_fix(const clock_reading* reading) {
    fixed = reading != nullptr;
    if (reading) fixed_reading = *reading;
}

uint16_t pack_dos_date(int year, int month, int day) {
    if (year < 1980) return static_cast<uint16_t>((1 << 5) | 1);
    if (year > 2107) return static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

uint16_t pack_dos_time(int hour, int minute, int second) {
    return static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) |
                                 ((second / 2) & 0x1F));
}

uint16_t clock_dos_date() {
    const clock_reading r = clock_now();
    return pack_dos_date(r.year, r.month, r.day);
}

uint16_t clock_dos_time() {
    const clock_reading r = clock_now();
    return pack_dos_time(r.hour, r.minute, r.second);
}
