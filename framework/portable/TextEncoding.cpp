// The text encodings of the files the program writes back as they were, and the text's lines
// (platform-free).
#include "framework/portable/IniText.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::wstring& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

// Reads one code point of wide text (a surrogate pair where wchar_t is 16 bits). An unpaired
// surrogate comes back as it is (the encoders decide what it stands for); a value beyond
// U+10FFFF gives U+FFFD.
char32_t NextCodePoint(std::wstring_view text, size_t& i)
{
    char32_t c = static_cast<char32_t>(text[i++]);
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0xD800 && c <= 0xDBFF && i < text.size()) {
            char32_t low = static_cast<char32_t>(text[i]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
    }
    if (c > 0x10FFFF) return kReplacement;
    return c;
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A byte of UTF-8 that is no part of a well-formed character is held as an unpaired low
// surrogate, U+DC80 to U+DCFF (such bytes are 0x80 to 0xFF), and written back as that byte.
constexpr char32_t kByteEscape = 0xDC00;
bool IsByteEscape(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

} // namespace

TTextEncoding DetectTextEncoding(std::string_view bytes, size_t& bomLength)
{
    auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
    if (starts("\xEF\xBB\xBF")) { bomLength = 3; return TTextEncoding::Utf8; }
    if (starts("\xFF\xFE")) { bomLength = 2; return TTextEncoding::Utf16LE; }
    if (starts("\xFE\xFF")) { bomLength = 2; return TTextEncoding::Utf16BE; }
    bomLength = 0;
    return TTextEncoding::Ansi;
}

std::string TextBom(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TTextEncoding::Utf16LE: return "\xFF\xFE";
    case TTextEncoding::Utf16BE: return "\xFE\xFF";
    case TTextEncoding::Ansi: break;
    }
    return {};
}

std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::wstring out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](size_t i) -> char32_t {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char32_t((b0 << 8) | b1) : char32_t((b1 << 8) | b0);
    };
    const size_t n = bytes.size() / 2;
    for (size_t k = 0; k < n; ++k) {
        char32_t c = unit(2 * k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < n) {
            char32_t low = unit(2 * (k + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendCodePoint(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        if (IsSurrogate(c)) out.push_back(static_cast<wchar_t>(c)); // unpaired: kept as it is
        else AppendCodePoint(out, c);
    }
    return out;
}

std::string EncodeUtf16(std::wstring_view text, bool bigEndian)
{
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](char32_t u) {
        char hi = static_cast<char>((u >> 8) & 0xFF), lo = static_cast<char>(u & 0xFF);
        if (bigEndian) { out.push_back(hi); out.push_back(lo); }
        else { out.push_back(lo); out.push_back(hi); }
    };
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i); // an unpaired surrogate is written as it is
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::wstring DecodeUtf8(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = byte(i);
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        // The length a lead byte announces (0: no lead byte), then the continuation bytes.
        const size_t extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
        char32_t cp = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        size_t k = 1;
        for (; extra != 0 && k <= extra && i + k < bytes.size() && (byte(i + k) & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        const bool wellFormed = extra != 0 && k == extra + 1 && cp >= kMin[extra] && cp <= 0x10FFFF &&
                                !IsSurrogate(cp);
        if (!wellFormed) {
            // Not a character: the lead byte alone is kept, the bytes after it are read again.
            out.push_back(static_cast<wchar_t>(kByteEscape + b));
            ++i;
            continue;
        }
        AppendCodePoint(out, cp);
        i += extra + 1;
    }
    return out;
}

std::string EncodeUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i);
        if (IsByteEscape(cp)) {
            out.push_back(static_cast<char>(cp - kByteEscape));
            continue;
        }
        if (IsSurrogate(cp)) cp = kReplacement; // UTF-8 has no form for it
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::vector<std::wstring> SplitTextLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::wstring JoinTextLines(const std::vector<std::wstring>& lines)
{
    std::wstring out;
    size_t total = 0;
    for (const auto& l : lines) total += l.size() + 2;
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += L"\r\n";
    }
    return out;
}
