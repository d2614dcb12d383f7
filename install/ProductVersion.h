#pragma once
// The version of the complex as the installation registers it: the one place it is written.
inline constexpr const wchar_t* kProductVersion = L"1.0.0";
