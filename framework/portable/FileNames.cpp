/*
 * Folds letters to upper case one UTF-16 code unit at a time by fixed ranges, and builds the
 * equality, ordering and suffix tests of names on that fold. Each code unit maps to exactly one
 * other, so a folded name keeps its length and comparing position by position is enough.
 */
#include "framework/portable/FileNames.h"

wchar_t FoldNameCase(wchar_t c)
{
    if (c < 0x80) return c >= L'a' && c <= L'z' ? wchar_t(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return wchar_t(c - 0x20);   // à..þ, not ÷
    if (c == 0xFF) return 0x178;                                         // ÿ
    // Latin Extended-A: pairs of an upper-case letter and its lower-case one.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return wchar_t(c & ~1u);
    // In these ranges the capital has the odd code, so 0x13A becomes 0x139 while 0x139 stays as it
    // is.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : wchar_t(c - 1);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return wchar_t(c - 0x20);  // α..ω, not the final ς
    if (c >= 0x430 && c <= 0x44F) return wchar_t(c - 0x20);                 // а..я
    // These sixteen letters lie 0x50 above their capitals, so 0x450..0x45F map to 0x400..0x40F.
    if (c >= 0x450 && c <= 0x45F) return wchar_t(c - 0x50);                 // ѐ..џ
    return c;
}

std::wstring FoldedName(std::wstring_view name)
{
    std::wstring folded(name);
    for (wchar_t& c : folded) c = FoldNameCase(c);
    return folded;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldNameCase(a[i]) != FoldNameCase(b[i])) return false;
    return true;
}

int CompareNames(std::wstring_view a, std::wstring_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const wchar_t x = FoldNameCase(a[i]), y = FoldNameCase(b[i]);
        // The order follows the folded code values, not any alphabet; on a shared prefix the
        // shorter name sorts first.
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EndsWithName(std::wstring_view name, std::wstring_view tail)
{
    return name.size() >= tail.size() && SameName(name.substr(name.size() - tail.size()), tail);
}
