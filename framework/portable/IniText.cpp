#include "framework/portable/IniText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

constexpr size_t npos = std::wstring::npos;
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

wchar_t FoldCase(wchar_t c)
{
    if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<wchar_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<wchar_t>(c - 0x50);
    return c;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The name of a section header line ("[name]"), or nothing when the line is no header.
std::optional<std::wstring> SectionName(std::wstring_view line)
{
    std::wstring t = TrimBlanks(line);
    if (t.empty() || t[0] != L'[') return std::nullopt;
    size_t close = t.find(L']');
    return TrimBlanks(std::wstring_view(t).substr(1, close == npos ? npos : close - 1));
}

struct TKeyLine {
    std::wstring Key;
    std::wstring Value;
};

// The key and value of a "key=value" line; comments, headers and lines without "=" give nothing.
std::optional<TKeyLine> KeyLine(std::wstring_view line)
{
    std::wstring t = TrimBlanks(line);
    if (t.empty() || t[0] == L';' || t[0] == L'[') return std::nullopt;
    size_t eq = t.find(L'=');
    if (eq == npos) return std::nullopt;
    TKeyLine k{TrimBlanks(std::wstring_view(t).substr(0, eq)),
               TrimBlanks(std::wstring_view(t).substr(eq + 1))};
    if (k.Key.empty()) return std::nullopt;
    const std::wstring& v = k.Value;
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        k.Value = v.substr(1, v.size() - 2);
    return k;
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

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

std::optional<int32_t> ParseIniInteger(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    bool hex = false;
    if (i < text.size() && text[i] == L'$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        int d = hex ? HexDigit(text[i]) : (text[i] >= L'0' && text[i] <= L'9' ? text[i] - L'0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + d;
        if (hex ? value > 0xFFFFFFFFLL : value > 0x80000000LL) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (hex) {
        auto bits = static_cast<uint32_t>(value);
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<double> ParseIniFloat(std::wstring_view text)
{
    std::wstring t = TrimBlanks(text);
    size_t i = 0;
    std::string ascii; // the number in the C locale's syntax for strtod
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) ascii.push_back(static_cast<char>(t[i++]));
    size_t mantissaDigits = 0;
    auto digits = [&]() {
        size_t n = 0;
        while (i < t.size() && t[i] >= L'0' && t[i] <= L'9') { ascii.push_back(static_cast<char>(t[i++])); ++n; }
        return n;
    };
    mantissaDigits += digits();
    if (i < t.size() && t[i] == L'.') {
        ascii.push_back('.');
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        ascii.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) ascii.push_back(static_cast<char>(t[i++]));
        if (digits() == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    errno = 0;
    double value = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::wstring TrimBlanks(std::wstring_view text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return std::wstring(text.substr(first, last - first));
}

bool SameNameText(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

void TIniText::SetText(std::wstring_view text)
{
    FLines.clear();
    FEnds.clear();
    FNewLine = L"\r\n";
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            const size_t endLength = text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n' ? 2 : 1;
            FLines.emplace_back(text.substr(start, i - start));
            FEnds.emplace_back(text.substr(i, endLength));
            i += endLength - 1;
            start = i + 1;
        }
    }
    if (start < text.size()) {
        FLines.emplace_back(text.substr(start));
        FEnds.emplace_back();
    }
    if (!FEnds.empty() && !FEnds.front().empty()) FNewLine = FEnds.front();
}

std::wstring TIniText::Text() const
{
    std::wstring out;
    size_t total = 0;
    for (size_t i = 0; i < FLines.size(); ++i) total += FLines[i].size() + FEnds[i].size();
    out.reserve(total);
    for (size_t i = 0; i < FLines.size(); ++i) {
        out += FLines[i];
        out += FEnds[i];
    }
    return out;
}

void TIniText::InsertLine(size_t at, std::wstring line)
{
    // A line after the last one needs the last one to end first.
    if (at == FLines.size() && at > 0 && FEnds[at - 1].empty()) FEnds[at - 1] = FNewLine;
    // A lone CR followed by an empty line's LF reads back as one CR LF, and the empty line is gone.
    // Where the added line would make such a pair with the line before it (it is empty and that
    // one ends in a lone CR) or with the line after it (it would end in a lone CR and that one is
    // empty and ends in LF), it ends in CR LF, which pairs with neither.
    std::wstring end = FNewLine;
    const bool joinsBefore = line.empty() && at > 0 && FEnds[at - 1] == L"\r" && end.front() == L'\n';
    const bool joinsAfter = end == L"\r" && at < FLines.size() && FLines[at].empty() && !FEnds[at].empty() &&
                            FEnds[at].front() == L'\n';
    if (joinsBefore || joinsAfter) end = L"\r\n";
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    FEnds.insert(FEnds.begin() + static_cast<std::ptrdiff_t>(at), std::move(end));
}

size_t TIniText::FindSection(std::wstring_view section) const
{
    for (size_t i = 0; i < FLines.size(); ++i) {
        auto name = SectionName(FLines[i]);
        if (name && SameNameText(*name, TrimBlanks(section))) return i;
    }
    return npos;
}

size_t TIniText::FindKey(size_t header, std::wstring_view key) const
{
    std::wstring wanted = TrimBlanks(key);
    for (size_t i = header + 1; i < FLines.size(); ++i) {
        if (SectionName(FLines[i])) break;
        auto k = KeyLine(FLines[i]);
        if (k && SameNameText(k->Key, wanted)) return i;
    }
    return npos;
}

size_t TIniText::SectionEnd(size_t header) const
{
    size_t end = header + 1;
    for (size_t i = header + 1; i < FLines.size(); ++i) {
        if (SectionName(FLines[i])) break;
        if (!TrimBlanks(FLines[i]).empty()) end = i + 1;
    }
    return end;
}

bool TIniText::SectionExists(std::wstring_view section) const
{
    return FindSection(section) != npos;
}

std::optional<std::wstring> TIniText::Value(std::wstring_view section, std::wstring_view key) const
{
    size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    size_t line = FindKey(header, key);
    if (line == npos) return std::nullopt;
    return KeyLine(FLines[line])->Value;
}

std::wstring TIniText::ReadString(std::wstring_view section, std::wstring_view key,
                                  std::wstring_view def) const
{
    auto v = Value(section, key);
    return v ? *v : std::wstring(def);
}

int32_t TIniText::ReadInteger(std::wstring_view section, std::wstring_view key, int32_t def) const
{
    auto v = Value(section, key);
    if (!v) return def;
    auto n = ParseIniInteger(*v);
    return n ? *n : def;
}

bool TIniText::ReadBool(std::wstring_view section, std::wstring_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniText::ReadFloat(std::wstring_view section, std::wstring_view key, double def) const
{
    auto v = Value(section, key);
    if (!v) return def;
    auto n = ParseIniFloat(*v);
    return n ? *n : def;
}

void TIniText::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    std::wstring sec = TrimBlanks(section);
    std::wstring k = TrimBlanks(key);
    std::wstring v = TrimBlanks(value);
    size_t header = FindSection(sec);
    if (header == npos) {
        if (!FLines.empty() && !TrimBlanks(FLines.back()).empty()) InsertLine(FLines.size(), L"");
        InsertLine(FLines.size(), L"[" + sec + L"]");
        InsertLine(FLines.size(), k + L"=" + v);
        return;
    }
    size_t line = FindKey(header, k);
    if (line != npos) {
        FLines[line] = KeyLine(FLines[line])->Key + L"=" + v; // the key keeps its spelling
        return;
    }
    InsertLine(SectionEnd(header), k + L"=" + v);
}

void TIniText::DeleteKey(std::wstring_view section, std::wstring_view key)
{
    const size_t header = FindSection(TrimBlanks(section));
    if (header == npos) return;
    const size_t line = FindKey(header, TrimBlanks(key));
    if (line == npos) return;
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(line));
    if (line < FEnds.size()) FEnds.erase(FEnds.begin() + static_cast<std::ptrdiff_t>(line));
}

void TIniText::WriteInteger(std::wstring_view section, std::wstring_view key, int32_t value)
{
    WriteString(section, key, std::to_wstring(value));
}

void TIniText::WriteBool(std::wstring_view section, std::wstring_view key, bool value)
{
    WriteString(section, key, value ? L"1" : L"0");
}
