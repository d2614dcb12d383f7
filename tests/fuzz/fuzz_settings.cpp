// Settings values: integers (decimal and hexadecimal), booleans and reals as the INI readers take
// them, and the settings record read from an "options" section.
//
// Input: four bytes of an integer, eight bytes of a real, a value text (a length byte and its
// bytes), then the text of the "options" section.
//
// Properties:
// - the integer and real readers agree with a plain model of the documented syntax and ranges;
// - every integer reads back from its decimal and hexadecimal texts, every finite real from its
//   shortest text (15 digits; below the top 15-digit value of the range) with either decimal separator;
// - the settings record takes each key's value when it is readable and its default otherwise:
//   booleans are "integer not 0", "FilterType" and "new_reg" only 0 to 255, the recorder type
//   the low byte, the gains finite reals; the fields the reader does not own stay as they were.
#include "common/portable/SettingsReader.h"
#include "framework/portable/NumberFormat.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int HexValue(wchar_t c)
{
    if (Digit(c)) return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Blanks, a sign, then decimal digits (the value within -2^31 .. 2^31-1) or hexadecimal digits
// after "$", "0x" or "0X" (at most 0xFFFFFFFF, taken as the 32 bits of the result, the sign
// negating them).
std::optional<std::int32_t> ModelInteger(const std::wstring& t)
{
    size_t i = 0;
    while (i < t.size() && (t[i] == L' ' || t[i] == L'\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == L'-' || t[i] == L'+')) negative = t[i++] == L'-';
    bool hex = false;
    if (t.compare(i, 1, L"$") == 0) { hex = true; i += 1; }
    else if (t.compare(i, 2, L"0x") == 0 || t.compare(i, 2, L"0X") == 0) { hex = true; i += 2; }
    if (i == t.size()) return std::nullopt;
    unsigned long long value = 0;
    bool tooBig = false;
    for (; i < t.size(); ++i) {
        int d = hex ? HexValue(t[i]) : (Digit(t[i]) ? t[i] - L'0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + unsigned(d);
        if (value > 0xFFFFFFFFull) { tooBig = true; value = 0xFFFFFFFFull + 1; }
    }
    if (tooBig) return std::nullopt;
    if (hex) {
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        if (negative) bits = ~bits + 1;
        return static_cast<std::int32_t>(bits);
    }
    long long signedValue = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

// Trimmed: a sign, digits with at most one ".", at least one digit, then an optional exponent
// (a letter E, a sign, at least one digit); the value is what the C library reads, when finite.
std::optional<double> ModelReal(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::nullopt;
    std::wstring t = text.substr(first, text.find_last_not_of(L" \t") - first + 1);
    size_t i = 0, digits = 0;
    std::string ascii;
    if (t[i] == L'+' || t[i] == L'-') ascii += char(t[i++]);
    for (; i < t.size() && Digit(t[i]); ++i, ++digits) ascii += char(t[i]);
    if (i < t.size() && t[i] == L'.') {
        ascii += '.';
        for (++i; i < t.size() && Digit(t[i]); ++i, ++digits) ascii += char(t[i]);
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        ascii += 'e';
        ++i;
        if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) ascii += char(t[i++]);
        size_t exponentDigits = 0;
        for (; i < t.size() && Digit(t[i]); ++i, ++exponentDigits) ascii += char(t[i]);
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    double value = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool SameReal(std::optional<double> a, std::optional<double> b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0 || *a == *b;
}

void CheckNumberTexts(std::int32_t n, double d)
{
    FUZZ_CHECK(ParseIniInteger(std::to_wstring(n)) == n);
    wchar_t hex[16];
    std::swprintf(hex, 16, L"$%X", static_cast<unsigned>(n));
    FUZZ_CHECK(ParseIniInteger(hex) == n);
    std::swprintf(hex, 16, L"0x%08x", static_cast<unsigned>(n));
    FUZZ_CHECK(ParseIniInteger(hex) == n);
    if (n != INT32_MIN) {
        std::swprintf(hex, 16, L"-$%X", static_cast<unsigned>(-n));
        FUZZ_CHECK(ParseIniInteger(hex) == n);
    }

    // Reals beyond the largest 15-digit text below the top of the range have none that reads back.
    if (!std::isfinite(d) || std::fabs(d) > 1.79769313486231e308) return;
    const TFormatSettings saved = FormatSettings();
    for (wchar_t separator : {L'.', L','}) {
        FormatSettings().DecimalSeparator = separator;
        std::optional<double> back = TextToFloat(FloatToText(d));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(std::fabs(*back - d) <= std::fabs(d) * 1e-14 + 5e-324);
    }
    FormatSettings() = saved;
}

void CheckSettings(const TIniText& ini)
{
    const wchar_t* sec = kSettingsSection;
    TSettings s;
    s.HViewType = hvtNone;
    s.CorrectProbeli = true;
    ReadSettingsFromIni(ini, s);
    FUZZ_CHECK(s.HViewType == hvtNone && s.CorrectProbeli);
    FUZZ_CHECK(!s.forMVD && s.Person == 0);

    auto integer = [&](const wchar_t* key) { return ini.Value(sec, key) ? ModelInteger(*ini.Value(sec, key)) : std::nullopt; };
    auto boolean = [&](const wchar_t* key, bool def) { auto v = integer(key); return v ? *v != 0 : def; };
    auto byte = [&](const wchar_t* key) { auto v = integer(key); return v && *v >= 0 && *v <= 255 ? *v : 0; };
    auto real = [&](const wchar_t* key) { auto v = ini.Value(sec, key) ? ModelReal(*ini.Value(sec, key)) : std::nullopt; return v ? *v : 1.0; };

    FUZZ_CHECK(s.FilterType == byte(L"FilterType"));
    FUZZ_CHECK(s.New_Reg == byte(L"new_reg"));
    FUZZ_CHECK(s.DefaultRegType == static_cast<std::uint8_t>(integer(L"DefaultRegType").value_or(0) & 0xFF));
    FUZZ_CHECK(s.HardwareType == integer(L"HardwareType").value_or(1));
    FUZZ_CHECK(SameReal(s.ChannelGain, real(L"Channel1Gain")) && std::isfinite(s.ChannelGain));
    FUZZ_CHECK(SameReal(s.ChannelGain12, real(L"Channel2Gain")) && std::isfinite(s.ChannelGain12));
    FUZZ_CHECK(s.LanguageSetting == ini.Value(sec, L"LanguageSetting").value_or(L""));
    struct Flag { const wchar_t* key; bool value; bool def; };
    const Flag flags[] = {
        {L"forGE", s.forGE, false}, {L"doformshow", s.doformshow, true}, {L"DebugPrint", s.DebugPrint, false},
        {L"DebugMy", s.DebugMy, false}, {L"MinmVEnabled", s.MinmVEnabled, false},
        {L"PoverkaView", s.PoverkaView, false}, {L"HviewDebug", s.HviewDebug, false},
        {L"ECGAtRestWork", s.ECGAtRestWork, false}, {L"onlydecode", s.OnlyDecode, false},
        {L"saveswap", s.SaveSwap, false}, {L"GroupProcess", s.GroupProcess, false},
        {L"EnabledScrining", s.EnabledScrining, false}, {L"NurseMode", s.NurseMode, true},
        {L"DoctorMode", s.DoctorMode, true}, {L"EMIASTESTINGMODE", s.EMIASTESTINGMODE, false},
        {L"EMIASEMULATINGMODE", s.EMIASEMULATINGMODE, false}, {L"RegEmulating", s.RegEmulating, false},
        {L"AriadnaSearchTesting", s.AriadnaSearchTesting, false}, {L"UserIsMS", s.UserIsMS, false},
        {L"PraktikaSearchTesting", s.PraktikaSearchTesting, false}, {L"PraktikaTesting", s.PraktikaTesting, false},
    };
    for (const Flag& f : flags) FUZZ_CHECK(f.value == boolean(f.key, f.def));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const auto n = static_cast<std::int32_t>(in.U32());
    const double d = in.Double();
    const std::wstring value = WideFromBytes(in.Piece(), false);
    const std::wstring section = L"[options]\r\n" + WideFromBytes(in.Rest(), true);

    FUZZ_CHECK(ParseIniInteger(value) == ModelInteger(value));
    FUZZ_CHECK(SameReal(ParseIniFloat(value), ModelReal(value)));
    CheckNumberTexts(n, d);
    CheckSettings(TIniText(section));
    return 0;
}
