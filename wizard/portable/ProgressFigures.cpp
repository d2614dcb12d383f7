#include "wizard/portable/ProgressFigures.h"

std::wstring ProgressFigures(unsigned long long done, unsigned long long total)
{
    constexpr unsigned long long kKiB = 1024;
    constexpr unsigned long long kMiB = 1024 * kKiB;
    constexpr unsigned long long kKilobytesBelow = 10 * kMiB;
    if (done > total) total = done;
    const bool kilobytes = total < kKilobytesBelow;
    const unsigned long long unit = kilobytes ? kKiB : kMiB;
    const unsigned long long shownTotal = (total + unit - 1) / unit;
    // Short of the total, the figure stays below the total's, however little is missing.
    const unsigned long long shownDone = done == total ? shownTotal : done / unit;
    return std::to_wstring(shownDone) + L" из " + std::to_wstring(shownTotal) + (kilobytes ? L" КБ" : L" МБ");
}
