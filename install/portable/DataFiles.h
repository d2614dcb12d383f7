#pragma once
// The small fixed-size data files that the installation run writes (little-endian, no header).
#include <array>
#include <cstdint>

// "Settings\\lastnum.dta": a 16-bit zero, a 32-bit zero and the run's local date and time as a
// day count (days since 30 December 1899, the fraction being the time of day).
std::array<std::uint8_t, 14> LastNumRecord(double dayCount);

// The day count of a local date and time.
double DayCount(int year, int month, int day, int hour, int minute, int second, int millisecond);
