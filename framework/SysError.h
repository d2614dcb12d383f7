#pragma once
// The system's description of an error code, as shown to the user.
#include <string>

// The text of a Win32 error code, without trailing blanks, line ends and final dot.
std::wstring SystemErrorText(unsigned long code);
