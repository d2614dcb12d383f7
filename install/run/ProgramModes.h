#pragma once
// The program's start: what Install.exe (and the install folder's "Uninstall.exe", the same
// program) does when started. It reads the command line once, makes the start checks once in their
// order (the DLL search restricted first; the help or the refused command line; /LOG; one run of
// the complex at a time; what an ended run left finished), picks the installation or the removal,
// with a person or without, and returns the exit code of how the start ended (install/run/RunEnd.h).
// The windows come from the caller and only present and answer.
#include "install/run/ModeWindows.h"

int RunProgram(TModeWindows& windows);
