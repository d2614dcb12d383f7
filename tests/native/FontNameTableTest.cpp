#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "install/portable/FontNameTable.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kFontDir = "/usr/share/fonts/truetype/liberation/";

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put16(Bytes& b, unsigned v) { b.push_back(std::uint8_t(v >> 8)); b.push_back(std::uint8_t(v)); }
void Put32(Bytes& b, std::uint32_t v) { Put16(b, v >> 16); Put16(b, v & 0xFFFF); }

struct Name {
    unsigned platform, encoding, language, id;
    Bytes text;   // as stored
};

Bytes Utf16Be(const std::u16string& s)
{
    Bytes b;
    for (char16_t c : s) Put16(b, c);
    return b;
}

// A minimal font file: the table directory with one 'name' table holding the given records.
Bytes MakeFont(const std::vector<Name>& names, std::uint32_t version = 0x00010000)
{
    Bytes table;
    Put16(table, 0);
    Put16(table, unsigned(names.size()));
    Put16(table, unsigned(6 + 12 * names.size()));
    Bytes storage;
    for (const Name& n : names) {
        Put16(table, n.platform); Put16(table, n.encoding); Put16(table, n.language); Put16(table, n.id);
        Put16(table, unsigned(n.text.size())); Put16(table, unsigned(storage.size()));
        storage.insert(storage.end(), n.text.begin(), n.text.end());
    }
    table.insert(table.end(), storage.begin(), storage.end());

    Bytes font;
    Put32(font, version);
    Put16(font, 1); Put16(font, 16); Put16(font, 0); Put16(font, 0);
    font.insert(font.end(), {'n', 'a', 'm', 'e'});
    Put32(font, 0);
    Put32(font, 12 + 16);
    Put32(font, std::uint32_t(table.size()));
    font.insert(font.end(), table.begin(), table.end());
    return font;
}

// Parses a copy of exactly the given bytes, so the sanitizer sees any read past them.
std::wstring Parse(const Bytes& data, std::size_t size)
{
    std::vector<std::uint8_t> copy(data.begin(), data.begin() + std::ptrdiff_t(size));
    return ReadFontDescription(copy.data(), copy.size());
}
std::wstring Parse(const Bytes& data) { return Parse(data, data.size()); }

} // namespace

TEST(FontNameTable, LiberationFonts)
{
    struct Case { const char* file; const wchar_t* name; };
    const Case cases[] = {
        {"LiberationSans-Regular.ttf", L"Liberation Sans"},
        {"LiberationSans-Bold.ttf", L"Liberation Sans Bold"},
        {"LiberationMono-Regular.ttf", L"Liberation Mono"},
        {"LiberationSerif-Regular.ttf", L"Liberation Serif"},
        {"LiberationSerif-BoldItalic.ttf", L"Liberation Serif Bold Italic"},
        {"LiberationSansNarrow-Regular.ttf", L"Liberation Sans Narrow"},
    };
    for (const Case& c : cases) {
        Bytes font = ReadFile(std::string(kFontDir) + c.file);
        ASSERT_FALSE(font.empty()) << c.file;
        EXPECT_EQ(Parse(font), c.name) << c.file;
    }
}

TEST(FontNameTable, ChoosesTheWindowsEnglishFullName)
{
    const Name macFull{1, 0, 0, 4, {'M', 'a', 'c', ' ', 0x8A}};                 // 0x8A: a umlaut
    const Name russian{3, 1, 0x0419, 4, Utf16Be(u"Шрифт")};
    const Name english{3, 1, 0x0409, 4, Utf16Be(u"Font Full")};
    const Name family{3, 1, 0x0409, 1, Utf16Be(u"Family")};
    const Name bold{3, 1, 0x0409, 2, Utf16Be(u"Bold")};
    const Name regular{3, 1, 0x0409, 2, Utf16Be(u"Regular")};
    const Name emptyEnglish{3, 1, 0x0409, 4, {}};
    const Name symbol{3, 0, 0x0409, 4, Utf16Be(u"Symbol Face")};
    const Name unicode{0, 3, 0, 4, Utf16Be(u"Uni \U0001F600")};

    struct Case { std::vector<Name> names; std::wstring expected; };
    const Case cases[] = {
        {{macFull, russian, english, family}, L"Font Full"},
        {{english, russian}, L"Font Full"},                     // order of the records does not matter
        {{macFull, russian}, L"Шрифт"},                         // any language of Windows/Unicode BMP
        {{macFull, symbol}, L"Symbol Face"},                    // symbol fonts
        {{macFull, unicode}, L"Uni \U0001F600"},                // surrogate pairs decoded
        {{macFull}, L"Mac \u00E4"},                             // Macintosh Roman
        {{emptyEnglish, russian}, L"Шрифт"},                    // an empty name is no name
        {{family, bold}, L"Family Bold"},                       // no full name: family and style
        {{family, regular}, L"Family"},
        {{bold}, L""},
        {{}, L""},
        {{{3, 1, 0x0409, 4, {0xD8, 0x00, 0x00, 0x41}}}, L"\uFFFDA"},  // unpaired surrogate
        {{{3, 1, 0x0409, 4, {0x00, 0x41, 0x00, 0x42, 0x00}}}, L"AB"}, // odd length: last byte ignored
        {{{3, 1, 0x0409, 4, {0x00, 0x41, 0x00, 0x00, 0x00, 0x42}}}, L"A"},  // stops at character 0
        {{{7, 1, 0x0409, 4, Utf16Be(u"Unknown")}}, L""},             // unknown platform
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(MakeFont(c.names)), c.expected);

    EXPECT_EQ(Parse(MakeFont({english}, 0x4F54544F)), L"Font Full");   // 'OTTO'
    EXPECT_EQ(Parse(MakeFont({english}, 0x12345678)), L"");            // not a font
}

TEST(FontNameTable, CollectionJoinsItsFonts)
{
    Bytes first = MakeFont({{3, 1, 0x0409, 4, Utf16Be(u"One")}});
    Bytes second = MakeFont({{3, 1, 0x0409, 4, Utf16Be(u"Two")}});
    // The table offsets inside each font are relative to the file: shift them.
    auto place = [](Bytes font, std::uint32_t at) {
        std::uint32_t off = 12 + 16 + at;
        font[12 + 8] = std::uint8_t(off >> 24); font[12 + 9] = std::uint8_t(off >> 16);
        font[12 + 10] = std::uint8_t(off >> 8); font[12 + 11] = std::uint8_t(off);
        return font;
    };
    Bytes ttc{'t', 't', 'c', 'f'};
    Put32(ttc, 0x00010000);
    Put32(ttc, 2);
    std::uint32_t a = 20, b = a + std::uint32_t(first.size());
    Put32(ttc, a);
    Put32(ttc, b);
    Bytes f1 = place(first, a), f2 = place(second, b);
    ttc.insert(ttc.end(), f1.begin(), f1.end());
    ttc.insert(ttc.end(), f2.begin(), f2.end());
    EXPECT_EQ(Parse(ttc), L"One & Two");

    Bytes huge = ttc;
    huge[8] = 0xFF;   // absurd font count
    EXPECT_EQ(Parse(huge), L"");
}

TEST(FontNameTable, DamagedFilesGiveNoNameAndNoFault)
{
    EXPECT_EQ(ReadFontDescription(nullptr, 0), L"");
    // Every cut of a small font: no read beyond the data (the sanitizer watches), and the name
    // only when the whole name table is there.
    Bytes font = MakeFont({{1, 0, 0, 4, {'M', 'a', 'c'}}, {3, 1, 0x0409, 4, Utf16Be(u"Full")}});
    for (std::size_t n = 0; n < font.size(); ++n) {
        std::wstring name = Parse(font, n);
        EXPECT_TRUE(name.empty() || name == L"Mac") << n;
    }
    EXPECT_EQ(Parse(font), L"Full");

    // Directory fields pointing anywhere: table count, table offset and length, record count,
    // storage offset, string offsets and lengths.
    const std::size_t fields[] = {4, 5, 12 + 8, 12 + 9, 12 + 10, 12 + 11, 12 + 12, 12 + 13, 12 + 14, 12 + 15,
                                  28 + 2, 28 + 3, 28 + 4, 28 + 5, 28 + 6 + 8, 28 + 6 + 9, 28 + 6 + 10, 28 + 6 + 11};
    for (std::size_t at : fields)
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            Bytes bad = font;
            bad[at] = std::uint8_t(value);
            Parse(bad);
        }

    // Random damage to the head of a real font and to a small one.
    Bytes real = ReadFile(std::string(kFontDir) + "LiberationSans-Regular.ttf");
    ASSERT_FALSE(real.empty());
    std::mt19937 random(20240531);
    for (int round = 0; round < 300; ++round) {
        Bytes bad = round % 2 ? real : font;
        std::size_t span = round % 2 ? std::min<std::size_t>(bad.size(), 12 + 16 * 19) : bad.size();
        for (int k = 0; k < 4; ++k)
            bad[random() % span] = std::uint8_t(random());
        Parse(bad);
    }
    // Damage the name table of the real font, one byte in seven.
    std::size_t nameAt = 0, nameLength = 0;
    for (std::size_t entry = 12; entry + 16 <= real.size() && entry < 12 + 16 * 64; entry += 16)
        if (real[entry] == 'n' && real[entry + 1] == 'a' && real[entry + 2] == 'm' && real[entry + 3] == 'e') {
            nameAt = std::size_t(real[entry + 8]) << 24 | std::size_t(real[entry + 9]) << 16 |
                     std::size_t(real[entry + 10]) << 8 | real[entry + 11];
            nameLength = std::size_t(real[entry + 12]) << 24 | std::size_t(real[entry + 13]) << 16 |
                         std::size_t(real[entry + 14]) << 8 | real[entry + 15];
        }
    ASSERT_GT(nameLength, 0u);
    for (std::size_t at = nameAt; at < nameAt + nameLength && at < real.size(); at += 7) {
        Bytes bad = real;
        bad[at] ^= 0xFF;
        Parse(bad);
    }
}
