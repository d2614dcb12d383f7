// The program's entry: Install.exe, and the install folder's "Uninstall.exe" (the same program).
// What it does when started is install/run/ProgramModes.h's; its windows are the wizard's.
#include <windows.h>

#include "install/run/ProgramModes.h"
#include "wizard/ProgramWindows.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    TProgramWindows windows;
    return RunProgram(windows);
}
