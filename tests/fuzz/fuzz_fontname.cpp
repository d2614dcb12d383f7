// The font name table reader on any bytes: the data as a whole font file, and the same data as
// the 'name' table of a font whose table directory is made here, so that the records and their
// texts are reached at once.
//
// Properties:
// - no read outside the data (the sanitizer sees the exact size), no undefined behaviour;
// - the name is text: no character 0, no surrogate code, nothing beyond U+10FFFF;
// - a name needs a font: data that does not start with a font or collection tag gives none;
// - the result depends only on the bytes: the same data at another address gives the same name,
//   and bytes after the stated end are never read.
#include "install/portable/FontNameTable.h"
#include "tests/fuzz/FuzzInput.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

void CheckName(const std::wstring& name)
{
    for (wchar_t c : name) {
        auto u = static_cast<unsigned long>(c);
        FUZZ_CHECK(u != 0);
        if constexpr (sizeof(wchar_t) > 2) FUZZ_CHECK(u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF));
    }
}

bool StartsWithFontTag(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return false;
    const std::string_view tag(reinterpret_cast<const char*>(data), 4);
    return tag == std::string_view("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf";
}

void Put16(std::vector<std::uint8_t>& b, unsigned v) { b.push_back(std::uint8_t(v >> 8)); b.push_back(std::uint8_t(v)); }
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) { Put16(b, v >> 16); Put16(b, v & 0xFFFF); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring name = ReadFontDescription(data, size);
    CheckName(name);
    if (!StartsWithFontTag(data, size)) FUZZ_CHECK(name.empty());

    // The same bytes at an odd address, followed by bytes that are not part of the data.
    std::vector<std::uint8_t> shifted(size + 9, 0xFF);
    std::copy(data, data + size, shifted.begin() + 1);
    FUZZ_CHECK(ReadFontDescription(shifted.data() + 1, size) == name);

    // The bytes as the name table of one font: a directory of one table, then the data.
    std::vector<std::uint8_t> font;
    Put32(font, 0x00010000);
    Put16(font, 1); Put16(font, 16); Put16(font, 0); Put16(font, 0);
    Put32(font, 0x6E616D65); // 'name'
    Put32(font, 0);
    Put32(font, 12 + 16);
    Put32(font, std::uint32_t(size));
    font.insert(font.end(), data, data + size);
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[font.size()]); // no spare capacity
    std::copy(font.begin(), font.end(), exact.get());
    CheckName(ReadFontDescription(exact.get(), font.size()));
    return 0;
}
