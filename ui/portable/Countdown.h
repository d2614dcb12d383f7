#pragma once
// Countdown arithmetic of the timed message window.
#include <string>

// Seconds left: (interval div 1000) - elapsed, rounded to the nearest integer, halves to even.
int RemainingSeconds(unsigned intervalMs, double elapsedSeconds);

// The strip's number: two blanks, the number, the Cyrillic letter "с".
std::wstring CountdownText(int seconds);

// Checks a countdown in seconds: its thousandfold must fit a signed 32-bit integer.
// Returns the timer interval in milliseconds (0 keeps the window's default); raises ERangeError
// for a negative value and EOverflowError for a larger one.
unsigned CountdownInterval(int seconds);
