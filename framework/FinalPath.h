#pragma once
// The final path of an open file or folder, the path the system gives for its handle
// (GetFinalPathNameByHandleW), which resolves every link on the way; and the comparison of two
// places. The held tree and the link checks (framework/LinkGuard.h) both stand on these.
#include <windows.h>

#include <string>

// The final path of an open file or folder as a plain path ("C:\\..." or "\\\\server\\share\\..."),
// without a trailing backslash (except a drive root's); empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE handle);

// Two paths naming the same place as the file system compares names (without regard to case),
// a trailing backslash not counted.
bool SamePlace(const std::wstring& a, const std::wstring& b);
