/*
 * Builds the 14-byte lastnum.dta record around a day count. DayCount(1900, 1, 1, 12, 0, 0, 0)
 * gives 2 whole days since 30 December 1899 plus 0.5 for noon, so 2.5.
 */
#include "install/portable/DataFiles.h"

#include <cstring>

std::array<std::uint8_t, 14> LastNumRecord(double dayCount)
{
    // Bytes 0 to 5 stay zero; they hold the 16-bit and 32-bit zeros.
    std::array<std::uint8_t, 14> record{};
    static_assert(sizeof(double) == 8);
    std::uint64_t bits;
    std::memcpy(&bits, &dayCount, 8);
    // The double's bits are stored low byte first at offsets 6 to 13, whatever the host's byte
    // order.
    for (int i = 0; i < 8; ++i) record[size_t(6 + i)] = std::uint8_t(bits >> (8 * i));
    return record;
}

namespace {
// Days from 1 January of year 1 (proleptic Gregorian) to the given date.
long long DaysFromCivil(int y, int m, int d)
{
    // January and February count as months of the previous year, so each leap day falls at the end
    // of a counted year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;   // days since 1970-01-01
}
}  // namespace

double DayCount(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // Taking the difference of two counts since 1970 moves the origin to 30 December 1899.
    long long days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    double fraction = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    return double(days) + fraction;
}
