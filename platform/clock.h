#pragma once
// The clock of the run: local date and time, and the packed DOS forms.

#include <cstdint>

struct clock_reading {
    int year;  ///< e.g. 1991
    int month; ///< 1..12
    int day;   ///< 1..31
    int hour, minute, second;
    int hundredths;
    int weekday; ///< 0 Sunday .. 6 Saturday
};

/// The local date and time, or the fixed reading set by clock_fix.
clock_reading clock_now();
/// The start-up pause: waits until the clock's seconds have been seen to
/// change `changes` times, the first reading counting as one (so a pause of
/// n lasts n-1 to n seconds).
void clock_pause(int changes);
/// Fixes the clock at a reading (tests); null lets it run again.
void clock_fix(const clock_reading* reading);
/// Packed DOS date (bits 9-15 year - 1980, 5-8 month, 0-4 day); years before
/// 1980 give 1 Jan 1980, after 2107 31 Dec 2107.
uint16_t pack_dos_date(int year, int month, int day);
/// Packed DOS time (bits 11-15 hours, 5-10 minutes, 0-4 seconds / 2).
uint16_t pack_dos_time(int hour, int minute, int second);
uint16_t clock_dos_date();
uint16_t clock_dos_time();
