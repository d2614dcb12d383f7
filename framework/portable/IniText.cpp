/*
 * Keeps an INI text as two parallel vectors, each line's content and its own ending, so Text gives
 * back every unchanged byte. Lookups go from FindSection to FindKey, which parse lines anew on
 * each call, so no index has to follow edits. Writes either rewrite one line in place or go
 * through InsertLine, which picks the new line's ending. The free parsers give the value syntax
 * the readers apply after lookup.
 */
#include "framework/portable/IniText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

constexpr size_t npos = std::wstring::npos;

// Folds ASCII a..z and the Cyrillic ranges а..я and ѐ..џ to capitals; any other character, Latin-1
// letters included, compares as it stands.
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
    // A header without "]" takes the rest of the line as its name, and "[]" gives an empty name;
    // "[ Main ] ; x" gives "Main".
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
    // The first "=" splits, so "a=b=c" gives key "a" and value "b=c".
    size_t eq = t.find(L'=');
    if (eq == npos) return std::nullopt;
    TKeyLine k{TrimBlanks(std::wstring_view(t).substr(0, eq)),
               TrimBlanks(std::wstring_view(t).substr(eq + 1))};
    if (k.Key.empty()) return std::nullopt;
    const std::wstring& v = k.Value;
    // Quotes are dropped only as a matching pair: a value 'x' gives x, while a value opened with
    // one kind of quote and closed with the other stays as written.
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


std::optional<int32_t> ParseIniInteger(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // The sign comes before any "$" or "0x", so "-$10" gives -16.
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
        // Any character that is no digit of the base, trailing blanks included, rejects the whole
        // text.
        int d = hex ? HexDigit(text[i]) : (text[i] >= L'0' && text[i] <= L'9' ? text[i] - L'0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + d;
        // Checking after each digit keeps the 64-bit sum small; the decimal bound lets 2147483648
        // through so that -2147483648 parses.
        if (hex ? value > 0xFFFFFFFFLL : value > 0x80000000LL) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (hex) {
        auto bits = static_cast<uint32_t>(value);
        // Negation wraps in 32 bits: "-$1" gives 0xFFFFFFFF, that is -1.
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
    // ".5" and "5." are accepted, "." alone is not.
    if (mantissaDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        ascii.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) ascii.push_back(static_cast<char>(t[i++]));
        if (digits() == 0) return std::nullopt;
    }
    // Any character left over, such as a "," separator or text after the number, makes it no
    // number.
    if (i != t.size()) return std::nullopt;
    errno = 0;
    double value = std::strtod(ascii.c_str(), nullptr);
    // A value too large for a double, like "1e400", comes back infinite from strtod and gives
    // nothing.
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
            // CR LF counts as one ending: the text "a", CR LF, "b", LF gives lines "a" and "b"
            // with endings CR LF and LF.
            const size_t endLength = text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n' ? 2 : 1;
            FLines.emplace_back(text.substr(start, i - start));
            FEnds.emplace_back(text.substr(i, endLength));
            i += endLength - 1;
            start = i + 1;
        }
    }
    // A last line without an ending gets an empty one; a text ending in a line break adds no empty
    // line, and an empty text has no lines.
    if (start < text.size()) {
        FLines.emplace_back(text.substr(start));
        FEnds.emplace_back();
    }
    // Only a text of one unended line has an empty first ending, and then added lines keep CR LF.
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
    // With added lines ending in LF, an empty line put after a line ending in a lone CR would give
    // CR LF and vanish on the next read; joinsAfter is the same pair seen from the line below.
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
        // Only the first header of the name is found; a later section of the same name is never
        // read or written.
        if (name && SameNameText(*name, TrimBlanks(section))) return i;
    }
    return npos;
}

size_t TIniText::FindKey(size_t header, std::wstring_view key) const
{
    std::wstring wanted = TrimBlanks(key);
    for (size_t i = header + 1; i < FLines.size(); ++i) {
        // The search stops at the next header, so a key of another section never matches; comments
        // and lines without "=" are skipped.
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
        // Trailing blank lines are left out: with the header at 2, a key at 3, a blank at 4 and a
        // header at 5, the end is 4, so an added key goes before the blank separator.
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
    // Any non-zero integer is true; words such as "true" are no integer and give the default.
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
    // Blanks around the value are not stored, and no quotes are added.
    std::wstring v = TrimBlanks(value);
    size_t header = FindSection(sec);
    if (header == npos) {
        // A new section gets a blank line before it unless the text is empty or already ends in a
        // blank line.
        if (!FLines.empty() && !TrimBlanks(FLines.back()).empty()) InsertLine(FLines.size(), L"");
        InsertLine(FLines.size(), L"[" + sec + L"]");
        InsertLine(FLines.size(), k + L"=" + v);
        return;
    }
    size_t line = FindKey(header, k);
    if (line != npos) {
        // The line is rebuilt as key=value, so the spacing around "=" and any quotes of the old
        // value are gone.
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
    // Only the first line of the key goes; a later duplicate in the same section then becomes the
    // one that is read.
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
