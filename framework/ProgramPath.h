#pragma once
// The running program's own file.
#include <string>

// The full path of the running program's file, however long (no MAX_PATH cut); empty when the
// system cannot say.
std::wstring ProgramPath();
