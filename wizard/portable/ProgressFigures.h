#pragma once
// The figures under a run's progress bar: "N из M КБ" or "N из M МБ" for the bytes of an
// installation. Both figures are in one unit, chosen by the total: kilobytes below 10 MB, so
// that a small amount never reads "0 МБ"; megabytes above. What is done is rounded down and the
// total up, so that the figures never claim more than was done, and when all is done both read
// the same (the last figure shown equals the total).
#include <string>

std::wstring ProgressFigures(unsigned long long done, unsigned long long total);
