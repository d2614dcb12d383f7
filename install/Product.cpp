/*
 * Fills the installation options from this program's own string table (entries 1, 2 and 4), and
 * sets Brand when the product name matches a fixed name, with both upper-cased in the user's
 * locale.
 */
#include "install/Product.h"

#include <windows.h>

namespace {

std::wstring UpperCase(const std::wstring& text)
{
    if (text.empty()) return text;
    // The first call passes no buffer and returns the needed length in characters; the second call
    // fills a string of exactly that length.
    int n = ::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    ::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, text.c_str(), int(text.size()), out.data(), n);
    return out;
}

}  // namespace

std::wstring LoadStringEntry(int Id)
{
    wchar_t buffer[255] = {};
    int n = ::LoadStringW(::GetModuleHandleW(nullptr), UINT(Id), buffer, 255);
    return std::wstring(buffer, size_t(n > 0 ? n : 0));
}

bool IsBrandName(const std::wstring& displayName) { return UpperCase(displayName) == UpperCase(L"Лериус"); }

TInstallOptions ProductInstallOptions()
{
    TInstallOptions options;
    options.ProductName = LoadStringEntry(1);
    options.ProductDescription = LoadStringEntry(2);
    options.MainProgram = LoadStringEntry(4);
    options.Brand = IsBrandName(options.ProductName);
    return options;
}
