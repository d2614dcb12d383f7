#pragma once
// The one reader of a string value of the registry.
#include <windows.h>

#include <cstddef>
#include <string>

struct TRegistryText {
    REGSAM View = 0;                       // KEY_WOW64_32KEY for the 32-bit view, say; 0: the program's own
    size_t MaxLength = size_t(-1);         // a longer value counts as missing
    bool Expand = false;                   // REG_EXPAND_SZ too, its variables expanded; else REG_SZ only
};

// The value `name` of the key root\subkey as text (up to its first null); empty when the key or the
// value is missing, is not a string, or is longer than the limit.
std::wstring RegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, const TRegistryText& how = {});
