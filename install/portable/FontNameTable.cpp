/*
 * Gives a readable description of a TrueType/OpenType font file or a 'ttcf' collection held in
 * memory. Each font's name table yields its full name (ID 4), or else its family plus its
 * subfamily unless the subfamily is "Regular". The names of a collection's fonts are joined with "
 * & ", and fonts without a name are left out. Every field is read through TReader, whose false
 * result makes a lookup give up and return an empty text.
 */
#include "install/portable/FontNameTable.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kNameFullName = 4;
constexpr std::uint16_t kNameFamily = 1;
constexpr std::uint16_t kNameSubfamily = 2;
constexpr std::uint16_t kLangUsEnglish = 0x0409;
// A collection that claims more fonts than this is refused whole.
constexpr std::uint32_t kMaxCollectionFonts = 64;

// A bounds-checked big-endian view of the file. Every read outside the data gives false.
class TReader {
public:
    TReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    std::size_t Size() const { return FSize; }
    bool Has(std::uint64_t offset, std::uint64_t length) const
    {
        // The offset is checked first, and then the length against the remaining room, so offset +
        // length is never computed and cannot wrap.
        return offset <= FSize && length <= FSize - offset;
    }
    bool U16(std::uint64_t offset, std::uint16_t& value) const
    {
        if (!Has(offset, 2)) return false;
        value = std::uint16_t((FData[offset] << 8) | FData[offset + 1]);
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t& value) const
    {
        if (!Has(offset, 4)) return false;
        value = (std::uint32_t(FData[offset]) << 24) | (std::uint32_t(FData[offset + 1]) << 16) |
                (std::uint32_t(FData[offset + 2]) << 8) | std::uint32_t(FData[offset + 3]);
        return true;
    }
    // No bounds check here; callers call Has for the whole span first.
    const std::uint8_t* At(std::uint64_t offset) const { return FData + offset; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
};

constexpr std::uint32_t Tag(char a, char b, char c, char d)
{
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

void AppendCodePoint(std::wstring& text, std::uint32_t cp)
{
    if constexpr (sizeof(wchar_t) == 2) {
        // For U+1F600 the code point becomes 0xF600, which is written as the pair 0xD83D, 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            text += wchar_t(0xD800 + (cp >> 10));
            text += wchar_t(0xDC00 + (cp & 0x3FF));
        } else {
            text += wchar_t(cp);
        }
    } else {
        text += wchar_t(cp);
    }
}

// UTF-16BE text; an unpaired surrogate becomes U+FFFD; a character 0 ends the text.
std::wstring DecodeUtf16Be(const std::uint8_t* p, std::size_t length)
{
    std::wstring text;
    // An odd trailing byte is ignored.
    std::size_t count = length / 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t unit = std::uint32_t((p[2 * i] << 8) | p[2 * i + 1]);
        if (unit == 0) break;
        // A high surrogate is combined only when a next unit exists and is a low surrogate.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            std::uint32_t low = std::uint32_t((p[2 * i + 2] << 8) | p[2 * i + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendCodePoint(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        AppendCodePoint(text, unit);
    }
    return text;
}

// Macintosh Roman, the characters 0x80 to 0xFF.
constexpr std::uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::wstring DecodeMacRoman(const std::uint8_t* p, std::size_t length)
{
    std::wstring text;
    // Reading stops at a zero byte or at the length.
    for (std::size_t i = 0; i < length && p[i] != 0; ++i)
        AppendCodePoint(text, p[i] < 0x80 ? p[i] : kMacRomanHigh[p[i] - 0x80]);
    return text;
}

// One record of the name table, with the rank of its platform/encoding/language (lower is
// better; 0 means "not usable").
struct TNameRecord {
    std::uint16_t Platform, Encoding, Language, NameId, Length, Offset;
};

int Rank(const TNameRecord& r)
{
    // Windows Unicode BMP (encoding 1) in US English ranks best, then other languages, then
    // Windows encodings 0 and 10, then any Unicode-platform record, then Mac Roman.
    switch (r.Platform) {
    case 3:   // Windows
        if (r.Encoding == 1) return r.Language == kLangUsEnglish ? 1 : 2;
        if (r.Encoding == 0 || r.Encoding == 10) return r.Language == kLangUsEnglish ? 3 : 4;
        return 0;
    case 0:   // Unicode
        return 5;
    case 1:   // Macintosh
        return r.Encoding == 0 ? (r.Language == 0 ? 6 : 7) : 0;
    default:
        return 0;
    }
}

// The best-ranked non-empty text of one name ID in the name table at [table, table + length).
std::wstring FindName(const TReader& file, std::uint64_t table, std::uint64_t length, std::uint16_t nameId)
{
    std::uint16_t count = 0, storage = 0;
    // The name table has its record count at offset 2 and its string storage offset at offset 4;
    // the 12-byte records start at offset 6.
    if (!file.U16(table + 2, count) || !file.U16(table + 4, storage)) return {};
    std::wstring best;
    int bestRank = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t at = table + 6 + std::uint64_t(i) * 12;
        // Records that run past the usable table length end the scan.
        if (at + 12 > table + length) break;
        TNameRecord r{};
        if (!file.U16(at, r.Platform) || !file.U16(at + 2, r.Encoding) || !file.U16(at + 4, r.Language) ||
            !file.U16(at + 6, r.NameId) || !file.U16(at + 8, r.Length) || !file.U16(at + 10, r.Offset))
            break;
        if (r.NameId != nameId) continue;
        int rank = Rank(r);
        // Only a strictly better rank replaces the current best, so the first of equally ranked
        // records wins and the others are never decoded.
        if (rank == 0 || (bestRank != 0 && rank >= bestRank)) continue;
        // The string storage offset is measured from the table's start.
        std::uint64_t text = table + std::uint64_t(storage) + r.Offset;
        if (text + r.Length > table + length || !file.Has(text, r.Length)) continue;
        std::wstring name = r.Platform == 1 ? DecodeMacRoman(file.At(text), r.Length)
                                            : DecodeUtf16Be(file.At(text), r.Length);
        // An empty decoded text, such as one that starts with a zero character, does not count,
        // and worse ranks are still tried.
        if (name.empty()) continue;
        best = std::move(name);
        bestRank = rank;
    }
    return best;
}

// The description of the font whose table directory starts at the given offset.
std::wstring FontAt(const TReader& file, std::uint64_t start)
{
    std::uint32_t version = 0;
    std::uint16_t tables = 0;
    if (!file.U32(start, version) || !file.U16(start + 4, tables)) return {};
    // The accepted versions are the TrueType 0x00010000 and 'true' and the CFF 'OTTO'.
    if (version != 0x00010000 && version != Tag('O', 'T', 'T', 'O') && version != Tag('t', 'r', 'u', 'e'))
        return {};
    for (std::uint32_t i = 0; i < tables; ++i) {
        // Directory entries are 16 bytes from start + 12: tag, checksum, offset and length; the
        // checksum is not read.
        std::uint64_t entry = start + 12 + std::uint64_t(i) * 16;
        std::uint32_t tag = 0, offset = 0, length = 0;
        if (!file.U32(entry, tag) || !file.U32(entry + 8, offset) || !file.U32(entry + 12, length)) return {};
        if (tag != Tag('n', 'a', 'm', 'e')) continue;
        // Some files state a table length that runs past their end; the file end bounds it.
        if (offset >= file.Size()) return {};
        std::uint64_t usable = std::min<std::uint64_t>(length, file.Size() - offset);
        std::wstring name = FindName(file, offset, usable, kNameFullName);
        if (!name.empty()) return name;
        name = FindName(file, offset, usable, kNameFamily);
        // Without a family name there is no description, even when a subfamily exists.
        if (name.empty()) return {};
        std::wstring style = FindName(file, offset, usable, kNameSubfamily);
        // "Arial" with "Bold" gives "Arial Bold".
        if (!style.empty() && style != L"Regular") name += L" " + style;
        return name;
    }
    return {};
}

} // namespace

std::wstring ReadFontDescription(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr) return {};
    TReader file(data, size);
    std::uint32_t tag = 0;
    if (!file.U32(0, tag)) return {};
    // Anything that is not a collection is read as a single font at offset 0.
    if (tag != Tag('t', 't', 'c', 'f')) return FontAt(file, 0);

    std::uint32_t fonts = 0;
    // The font count comes after the tag and the version, and the font offsets start at byte 12.
    if (!file.U32(8, fonts) || fonts == 0 || fonts > kMaxCollectionFonts) return {};
    std::wstring names;
    for (std::uint32_t i = 0; i < fonts; ++i) {
        std::uint32_t offset = 0;
        // A missing offset entry refuses the whole collection, while a font without a name is only
        // skipped.
        if (!file.U32(12 + std::uint64_t(i) * 4, offset)) return {};
        std::wstring name = FontAt(file, offset);
        if (name.empty()) continue;
        if (!names.empty()) names += L" & ";
        names += name;
    }
    return names;
}
