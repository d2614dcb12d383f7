/*
 * Pure countdown arithmetic for the timed message window: seconds left, the strip's text and a
 * range-checked timer interval.
 */
#include "ui/portable/Countdown.h"

#include <cfenv>
#include <cmath>

#include "framework/portable/Error.h"

int RemainingSeconds(unsigned intervalMs, double elapsedSeconds)
{
    // The interval is divided as an integer first: 2500 ms gives 2, and 2 - 0.5 = 1.5 rounds to 2.
    double remaining = double(intervalMs / 1000u) - elapsedSeconds;
    int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double rounded = std::nearbyint(remaining);
    std::fesetround(old);
    return int(rounded);
}

std::wstring CountdownText(int seconds) { return L"  " + std::to_wstring(seconds) + L"с"; }

unsigned CountdownInterval(int seconds)
{
    if (seconds < 0) throw ERangeError(L"Range check error");
    // 2147483 * 1000 still fits a signed 32-bit integer; 2147484 would not.
    if (seconds > 2147483) throw EOverflowError(L"Arithmetic overflow");
    return unsigned(seconds) * 1000u;
}
