/*
 * Fills `bytes` bytes from RtlGenRandom and writes each byte as two hex digits, high half first:
 * 0x3c gives "3c". Returns an empty string on failure.
 */
#include "framework/Random.h"

#include <windows.h>
#include <ntsecapi.h>

#include <vector>

std::wstring RandomHex(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    if (!RtlGenRandom(random.data(), ULONG(random.size()))) return {};
    static const wchar_t* const digits = L"0123456789abcdef";
    std::wstring text;
    for (unsigned char byte : random) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
