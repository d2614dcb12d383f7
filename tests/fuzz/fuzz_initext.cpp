// The INI text model: a file's bytes read as the program reads them (its encoding told by the
// byte-order mark), one write, the text written back in the same encoding and read again.
//
// Input: a flag byte, then the section, key and value of the write (each a length byte and its
// bytes), four bytes of an integer, then the file's bytes.
//
// Properties:
// - reading keeps every line's bytes: each line encoded again gives the bytes it was read from;
// - the text is stable: the written-out text read again gives the same lines;
// - lookups follow the format: first section of a name, first key in it, names without regard
//   to case, trimmed values without their quotes (checked against a model written here);
// - a write of a name and value the format can hold is read back as written, leaves every other
//   key's value as it was, and changes exactly one line (or none, when it already read so),
//   inserts one, or appends its section at the end; every other line keeps its text;
// - the file written back and read again gives the same lines, hence the same keys and values.
#include "framework/portable/IniText.h"
#include "tests/fuzz/FuzzInput.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Utf16(TTextEncoding e) { return e == TTextEncoding::Utf16LE || e == TTextEncoding::Utf16BE; }

// The program reads an ANSI file through the system's code page; here Latin-1 stands in for it
// (one character per byte both ways).
std::wstring Decode(TTextEncoding encoding, std::string_view body)
{
    switch (encoding) {
    case TTextEncoding::Utf8: return DecodeUtf8(body);
    case TTextEncoding::Utf16LE: return DecodeUtf16(body, false);
    case TTextEncoding::Utf16BE: return DecodeUtf16(body, true);
    case TTextEncoding::Ansi: break;
    }
    return WideFromBytes(body, false);
}

std::string Encode(TTextEncoding encoding, std::wstring_view text)
{
    switch (encoding) {
    case TTextEncoding::Utf8: return EncodeUtf8(text);
    case TTextEncoding::Utf16LE: return EncodeUtf16(text, false);
    case TTextEncoding::Utf16BE: return EncodeUtf16(text, true);
    case TTextEncoding::Ansi: break;
    }
    std::string bytes;
    for (wchar_t c : text) {
        FUZZ_CHECK(static_cast<unsigned long>(c) <= 0xFF);
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

// The bytes of each line of the body, line endings (CR LF, LF, CR) left out; for UTF-16 the code
// units are split, an odd last byte belonging to no line.
std::vector<std::string> ByteLines(TTextEncoding encoding, std::string_view body)
{
    const size_t unit = Utf16(encoding) ? 2 : 1;
    const size_t count = body.size() / unit;
    auto at = [&](size_t i) -> unsigned {
        auto b0 = static_cast<unsigned char>(body[i * unit]);
        if (unit == 1) return b0;
        auto b1 = static_cast<unsigned char>(body[i * unit + 1]);
        return encoding == TTextEncoding::Utf16BE ? (b0 << 8) | b1 : (b1 << 8) | b0;
    };
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned c = at(i);
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(body.substr(start * unit, (i - start) * unit));
        if (c == '\r' && i + 1 < count && at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    if (start < count) lines.emplace_back(body.substr(start * unit, (count - start) * unit));
    return lines;
}

// The format as documented, written out plainly: the model the reader is checked against.
bool Blank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trim(std::wstring_view s)
{
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return std::wstring(s);
}

wchar_t Upper(wchar_t c)
{
    if (c >= L'a' && c <= L'z') return wchar_t(c - L'a' + L'A');
    if (c >= 0x0430 && c <= 0x044F) return wchar_t(c - 0x0430 + 0x0410);
    if (c >= 0x0450 && c <= 0x045F) return wchar_t(c - 0x0450 + 0x0400);
    return c;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

std::optional<std::wstring> HeaderName(const std::wstring& line)
{
    std::wstring t = Trim(line);
    if (t.empty() || t[0] != L'[') return std::nullopt;
    size_t close = t.find(L']');
    return Trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
}

std::optional<std::pair<std::wstring, std::wstring>> KeyAndValue(const std::wstring& line)
{
    std::wstring t = Trim(line);
    if (t.empty() || t[0] == L';' || t[0] == L'[') return std::nullopt;
    size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) return std::nullopt;
    std::wstring key = Trim(t.substr(0, eq)), value = Trim(t.substr(eq + 1));
    if (key.empty()) return std::nullopt;
    if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return std::make_pair(key, value);
}

std::optional<std::wstring> ModelValue(const std::vector<std::wstring>& lines, std::wstring_view section,
                                       std::wstring_view key)
{
    const std::wstring sec = Trim(section), k = Trim(key);
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        auto name = HeaderName(lines[i]);
        if (name && SameName(*name, sec)) break;
    }
    for (++i; i < lines.size(); ++i) {
        if (HeaderName(lines[i])) break;
        auto kv = KeyAndValue(lines[i]);
        if (kv && SameName(kv->first, k)) return kv->second;
    }
    return std::nullopt;
}

// Every (section, key) of the text; the first 64 are enough.
std::vector<std::pair<std::wstring, std::wstring>> Keys(const std::vector<std::wstring>& lines)
{
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    std::optional<std::wstring> section;
    for (const auto& line : lines) {
        if (auto name = HeaderName(line)) section = name;
        else if (auto kv = KeyAndValue(line); kv && section) keys.emplace_back(*section, kv->first);
        if (keys.size() >= 64) break;
    }
    return keys;
}

// Names and values the format can hold: no line ending anywhere, no "]" in the section name,
// a key that is not empty, is no comment or header and holds no "=".
bool Writable(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    for (const std::wstring* s : {&section, &key, &value})
        if (s->find_first_of(L"\r\n") != std::wstring::npos) return false;
    if (section.find(L']') != std::wstring::npos) return false;
    std::wstring k = Trim(key);
    return !k.empty() && k[0] != L';' && k[0] != L'[' && k.find(L'=') == std::wstring::npos;
}

// The read value of a written one: trimmed, without a pair of enclosing quotes.
std::wstring AsRead(const std::wstring& value)
{
    auto kv = KeyAndValue(L"k=" + value);
    return kv ? kv->second : std::wstring();
}

// The lines after the write are the lines before with one line replaced, one inserted, or the
// section (with a blank line before it unless the text ends blank or is empty) appended.
void CheckLineChange(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after,
                     const std::wstring& section, const std::wstring& key)
{
    size_t d = 0;
    while (d < before.size() && d < after.size() && before[d] == after[d]) ++d;
    auto sameFrom = [&](size_t b, size_t a) {
        if (before.size() - b != after.size() - a) return false;
        for (; b < before.size(); ++b, ++a)
            if (before[b] != after[a]) return false;
        return true;
    };
    auto isKeyLine = [&](const std::wstring& line) {
        auto kv = KeyAndValue(line);
        return kv && SameName(kv->first, Trim(key));
    };
    if (after == before) return; // the key's line already read so
    if (after.size() == before.size()) {
        FUZZ_CHECK(d < before.size() && sameFrom(d + 1, d + 1) && isKeyLine(after[d]));
    } else if (after.size() == before.size() + 1) {
        FUZZ_CHECK(sameFrom(d, d + 1) && isKeyLine(after[d]));
    } else {
        FUZZ_CHECK(d == before.size());
        size_t added = after.size() - before.size();
        FUZZ_CHECK(added == 2 || added == 3);
        if (added == 3) FUZZ_CHECK(after[d++].empty());
        FUZZ_CHECK(after[d] == L"[" + Trim(section) + L"]" && isKeyLine(after[d + 1]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const std::string_view sectionBytes = in.Piece(), keyBytes = in.Piece(), valueBytes = in.Piece();
    const auto number = static_cast<std::int32_t>(in.U32());
    const std::string_view file = in.Rest();

    size_t bom = 0;
    const TTextEncoding encoding = DetectTextEncoding(file, bom);
    FUZZ_CHECK(file.substr(0, bom) == TextBom(encoding));
    const std::string_view body = file.substr(bom);

    TIniText ini(Decode(encoding, body));
    const std::vector<std::wstring> before = ini.Lines();

    // Reading keeps every line's bytes.
    const std::vector<std::string> byteLines = ByteLines(encoding, body);
    FUZZ_CHECK(byteLines.size() == before.size());
    for (size_t i = 0; i < before.size(); ++i) FUZZ_CHECK(Encode(encoding, before[i]) == byteLines[i]);

    // The text is stable.
    FUZZ_CHECK(TIniText(ini.Text()).Lines() == before);

    // Lookups follow the format.
    const auto keys = Keys(before);
    std::vector<std::optional<std::wstring>> values;
    for (const auto& [s, k] : keys) {
        values.push_back(ini.Value(s, k));
        FUZZ_CHECK(values.back() == ModelValue(before, s, k));
        FUZZ_CHECK(ini.SectionExists(s));
    }

    // One write. An ANSI file can hold only what the code page can: Latin-1 letters there.
    const bool cyrillic = Utf16(encoding) || encoding == TTextEncoding::Utf8 ? (flags & 4) != 0 : false;
    const std::wstring section = WideFromBytes(sectionBytes, cyrillic);
    const std::wstring key = WideFromBytes(keyBytes, cyrillic);
    std::wstring value = WideFromBytes(valueBytes, cyrillic);
    FUZZ_CHECK(ini.Value(section, key) == ModelValue(before, section, key));
    if (!Writable(section, key, value)) return 0;
    switch (flags & 3) {
    case 0: ini.WriteString(section, key, value); value = AsRead(value); break;
    case 1: ini.WriteInteger(section, key, number); value = std::to_wstring(number); break;
    case 2: ini.WriteBool(section, key, number & 1); value = number & 1 ? L"1" : L"0"; break;
    default: return 0;
    }
    const std::vector<std::wstring> after = ini.Lines();

    FUZZ_CHECK(ini.Value(section, key) == value);
    if ((flags & 3) == 1) FUZZ_CHECK(ini.ReadInteger(section, key, ~number) == number);
    if ((flags & 3) == 2) FUZZ_CHECK(ini.ReadBool(section, key, !(number & 1)) == bool(number & 1));
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& [s, k] = keys[i];
        if (SameName(s, Trim(section)) && SameName(k, Trim(key))) continue;
        FUZZ_CHECK(ini.Value(s, k) == values[i]);
    }
    CheckLineChange(before, after, section, key);

    // Written back and read again.
    const std::string written = TextBom(encoding) + Encode(encoding, ini.Text());
    size_t bomAgain = 0;
    FUZZ_CHECK(DetectTextEncoding(written, bomAgain) == encoding);
    TIniText again(Decode(encoding, std::string_view(written).substr(bomAgain)));
    FUZZ_CHECK(again.Lines() == after);
    FUZZ_CHECK(again.Value(section, key) == value);
    return 0;
}
