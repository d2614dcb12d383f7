/*
 * Builds the options every run installs from entries 1, 2 and 4 of the running module's string
 * table, with the brand flag taken from the product name.
 */
#include "install/run/Product.h"

#include "framework/portable/FileNames.h"

#include <windows.h>

std::wstring LoadStringEntry(int Id)
{
    wchar_t buffer[255] = {};
    int n = ::LoadStringW(::GetModuleHandleW(nullptr), UINT(Id), buffer, 255);
    // A missing entry gives an empty string.
    return std::wstring(buffer, size_t(n > 0 ? n : 0));
}

bool IsBrandName(const std::wstring& displayName) { return SameName(displayName, L"Лериус"); }

TInstallOptions ProductInstallOptions()
{
    TInstallOptions options;
    options.ProductName = LoadStringEntry(1);
    options.ProductDescription = LoadStringEntry(2);
    options.MainProgram = LoadStringEntry(4);
    options.Brand = IsBrandName(options.ProductName);
    return options;
}
