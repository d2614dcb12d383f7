#pragma once
// The window of "/?": the usage text, a table in a fixed font, in a read-only text that scrolls,
// with "OK" under it; above the text the reason a command line was refused, when it was. Sized
// by the font and the screen's resolution to show the table's full width and as many lines as fit
// well inside a 1024 x 768 screen; the rest is read by scrolling.
#include <string>

// Shows the window and returns once it has closed ("OK", Enter, Esc or the close box).
void ShowUsageWindow(const std::wstring& caption, const std::wstring& refusal, const std::wstring& usage);
