// Text rules of the diagnostic log and the shared text helpers it uses: the time stamp, the
// entry, the newest-first line list, the text of a byte block, "%s" patterns, trimming and the
// decimal text of integers.
//
// Input: six 32-bit date and time fields, two separators, a line limit, the message, the byte
// block, a pattern (each a length byte and its bytes), then the pattern's arguments separated by
// zero bytes.
//
// Properties:
// - the time stamp has 19 characters with the separators in their places, whatever the fields;
//   for the fields of a real clock its digits read back as the fields;
// - an entry is the stamp, ": " and the message;
// - adding a line puts it first, keeps the earlier lines in order and drops only beyond the limit;
// - a byte block's text is the message and three characters per byte that read back as the byte;
// - a pattern's "%s" and "%d" take the arguments in order and everything else is copied;
// - trimming removes exactly the characters up to code 32 at both ends and is idempotent;
// - an integer's text reads back as the integer.
#include "common/portable/LogText.h"
#include "framework/portable/Format.h"
#include "tests/fuzz/FuzzInput.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

int TwoDigits(const std::wstring& s, size_t at) { return (s[at] - L'0') * 10 + (s[at + 1] - L'0'); }

void CheckTimeStamp(const TLogTime& t, wchar_t dateSep, wchar_t timeSep)
{
    const std::wstring stamp = FormatLogTimeStamp(t, dateSep, timeSep);
    FUZZ_CHECK(stamp.size() == 19);
    FUZZ_CHECK(stamp[2] == dateSep && stamp[5] == dateSep && stamp[10] == L' ');
    FUZZ_CHECK(stamp[13] == timeSep && stamp[16] == timeSep);
    const bool clock = t.Year >= 1601 && t.Year <= 9999 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 &&
                       t.Day <= 31 && t.Hour >= 0 && t.Hour <= 23 && t.Minute >= 0 && t.Minute <= 59 &&
                       t.Second >= 0 && t.Second <= 59;
    if (!clock) return;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
        FUZZ_CHECK(stamp[i] >= L'0' && stamp[i] <= L'9');
    FUZZ_CHECK(TwoDigits(stamp, 0) == t.Day && TwoDigits(stamp, 3) == t.Month);
    FUZZ_CHECK(TwoDigits(stamp, 6) * 100 + TwoDigits(stamp, 8) == t.Year);
    FUZZ_CHECK(TwoDigits(stamp, 11) == t.Hour && TwoDigits(stamp, 14) == t.Minute && TwoDigits(stamp, 17) == t.Second);
    FUZZ_CHECK(FormatLogEntry(stamp, L"x") == stamp + L": x");
}

bool Token(std::wstring_view p, size_t i) { return p[i] == L'%' && i + 1 < p.size() && (p[i + 1] == L's' || p[i + 1] == L'd'); }

void CheckPattern(const std::wstring& pattern, const std::vector<std::wstring>& args)
{
    std::wstring out;
    switch (args.size()) {
    case 0: out = FormatText(pattern, {}); break;
    case 1: out = FormatText(pattern, {args[0]}); break;
    case 2: out = FormatText(pattern, {args[0], args[1]}); break;
    default: out = FormatText(pattern, {args[0], args[1], args[2]}); break;
    }
    // Walk the pattern and the result together.
    size_t used = 0, o = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (Token(pattern, i) && used < args.size() && used < 3) {
            FUZZ_CHECK(out.compare(o, args[used].size(), args[used]) == 0);
            o += args[used++].size();
            ++i;
        } else {
            FUZZ_CHECK(o < out.size() && out[o] == pattern[i]);
            ++o;
        }
    }
    FUZZ_CHECK(o == out.size());
}

void CheckTrim(const std::wstring& text)
{
    const std::wstring t = TrimControl(text);
    FUZZ_CHECK(TrimControl(t) == t);
    FUZZ_CHECK(t.empty() || (static_cast<unsigned long>(t.front()) > 32 && static_cast<unsigned long>(t.back()) > 32));
    const size_t at = text.find(t);
    FUZZ_CHECK(at != std::wstring::npos);
    for (size_t i = 0; i < at; ++i) FUZZ_CHECK(static_cast<unsigned long>(text[i]) <= 32);
    for (size_t i = at + t.size(); i < text.size(); ++i) FUZZ_CHECK(static_cast<unsigned long>(text[i]) <= 32);
    FUZZ_CHECK(TrimControl(L" \t\r\n" + text + L"\x01 ") == t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    TLogTime t;
    for (int* field : {&t.Year, &t.Month, &t.Day, &t.Hour, &t.Minute, &t.Second})
        *field = static_cast<int>(static_cast<std::int32_t>(in.U32()));
    const auto dateSep = static_cast<wchar_t>(in.U16()), timeSep = static_cast<wchar_t>(in.U16());
    const size_t maxLines = in.Byte() % 8;
    const std::wstring message = WideFromBytes(in.Piece(), true);
    const std::string_view block = in.Piece();
    const std::wstring pattern = WideFromBytes(in.Piece(), true);
    std::vector<std::wstring> args;
    for (std::string_view rest = in.Rest(); !rest.empty();) {
        size_t zero = rest.find('\0');
        args.push_back(WideFromBytes(rest.substr(0, zero), true));
        rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
    }

    CheckTimeStamp(t, dateSep, timeSep);
    CheckTimeStamp(TLogTime{1601 + int(t.Year & 0x1FFF) % 8399, 1 + int(unsigned(t.Month) % 12), 1 + int(unsigned(t.Day) % 31),
                            int(unsigned(t.Hour) % 24), int(unsigned(t.Minute) % 60), int(unsigned(t.Second) % 60)},
                   dateSep, timeSep);
    const std::wstring entry = FormatLogEntry(pattern, message);
    FUZZ_CHECK(entry == pattern + L": " + message);

    // The line list: the arguments are the lines already there, newest first.
    std::vector<std::wstring> lines = args;
    AddLogLine(lines, message, maxLines);
    FUZZ_CHECK(lines.size() == std::min(args.size() + 1, maxLines));
    for (size_t i = 0; i < lines.size(); ++i) FUZZ_CHECK(lines[i] == (i == 0 ? message : args[i - 1]));

    // The byte block.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    const std::wstring hex = ByteArrayMessage(message, bytes, block.size());
    FUZZ_CHECK(hex.size() == message.size() + 3 * block.size() && hex.compare(0, message.size(), message) == 0);
    for (size_t i = 0; i < block.size(); ++i) {
        const wchar_t* p = hex.c_str() + message.size() + 3 * i;
        FUZZ_CHECK(p[2] == L' ' && std::iswxdigit(p[0]) && std::iswxdigit(p[1]));
        FUZZ_CHECK(std::wcstoul(std::wstring(p, 2).c_str(), nullptr, 16) == bytes[i]);
        FUZZ_CHECK(!std::iswlower(p[0]) && !std::iswlower(p[1]));
    }

    CheckPattern(pattern, args);
    CheckTrim(message);
    CheckTrim(pattern);

    const auto wide = static_cast<long long>((std::uint64_t(std::uint32_t(t.Year)) << 32) | std::uint32_t(t.Month));
    for (long long number : {wide, static_cast<long long>(t.Day), LLONG_MIN, LLONG_MAX})
        FUZZ_CHECK(std::wcstoll(IntToText(number).c_str(), nullptr, 10) == number);
    return 0;
}
