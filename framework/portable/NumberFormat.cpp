/*
 * Turns doubles into text by a picture and back, using the separators of the process-wide settings
 * object. FormatFloat splits the picture into a copied prefix, a placeholder body and a suffix,
 * counts the body's digit places, and has RoundDecimal round the digits as text before adding
 * sign, grouping and separators. TextToFloat maps the separator to "." and leaves the syntax to
 * ParseIniFloat.
 */
#include "framework/portable/NumberFormat.h"

#include "framework/portable/IniText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The digits of a non-negative number rounded to `decimals` places, half away from zero, taken
// from its shortest exact decimal text (so 1.25 rounds to 1.3 as written, not as stored).
void RoundDecimal(double value, int decimals, std::string& whole, std::string& frac)
{
    char buf[64];
    // Tries 1 to 17 significant digits and keeps the first text that strtod reads back as the same
    // value; 17 always suffices for a double.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    // buf is d[.ddd]e[+-]xx: collect the digits and the position of the decimal point.
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    int pointAt = exponent + 1; // digits before the decimal point
    // 0.001 gives digits "1" and pointAt -2; two leading zeros make "001" with the point before
    // them.
    if (pointAt < 0) {
        digits.insert(0, static_cast<size_t>(-pointAt), '0');
        pointAt = 0;
    }
    if (static_cast<int>(digits.size()) < pointAt + decimals)
        digits.append(static_cast<size_t>(pointAt + decimals) - digits.size(), '0');
    size_t keep = static_cast<size_t>(pointAt + decimals);
    // 1.25 gives digits "125" with the point after 1; to one place the digit at keep = 2 is 5, so
    // "12" becomes "13": whole "1", frac "3".
    bool up = keep < digits.size() && digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        // Nines carrying past the first digit add a new one: 9.96 to one place becomes "100" with
        // the point after two, that is 10.0.
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++pointAt;
        } else {
            ++digits[i - 1];
        }
    }
    whole = digits.substr(0, static_cast<size_t>(pointAt));
    frac = digits.substr(static_cast<size_t>(pointAt));
    if (whole.empty()) whole.push_back('0');
}

} // namespace

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

std::wstring FormatFloat(std::wstring_view pattern, double value)
{
    return FormatFloat(pattern, value, FormatSettings());
}

std::wstring FormatFloat(std::wstring_view pattern, double value, const TFormatSettings& settings)
{
    auto isPlaceholder = [](wchar_t c) { return c == L'0' || c == L'#' || c == L'.' || c == L','; };
    size_t first = 0;
    while (first < pattern.size() && !isPlaceholder(pattern[first])) ++first;
    size_t last = pattern.size();
    while (last > first && !isPlaceholder(pattern[last - 1])) --last;
    std::wstring_view prefix = pattern.substr(0, first);
    std::wstring_view suffix = pattern.substr(last);
    std::wstring_view body = pattern.substr(first, last - first);

    size_t point = body.find(L'.');
    std::wstring_view intPart = body.substr(0, point);
    std::wstring_view fracPart = point == std::wstring_view::npos ? std::wstring_view() : body.substr(point + 1);
    int minInt = 0;
    bool grouping = false;
    for (wchar_t c : intPart) {
        if (c == L'0') ++minInt;
        if (c == L',') grouping = true;
    }
    int minFrac = 0, maxFrac = 0;
    for (wchar_t c : fracPart) {
        // A "0" after "#" makes every place up to it shown: "0.#0" shows two places.
        if (c == L'0') { ++maxFrac; minFrac = maxFrac; }
        if (c == L'#') ++maxFrac;
    }

    if (!std::isfinite(value)) return std::wstring(prefix) + (std::isnan(value) ? L"NAN" : value > 0 ? L"INF" : L"-INF") + std::wstring(suffix);

    std::string whole, frac;
    RoundDecimal(std::fabs(value), maxFrac, whole, frac);
    while (static_cast<int>(frac.size()) > minFrac && !frac.empty() && frac.back() == '0') frac.pop_back();
    // Tested before the sign, so a value that rounds to zero, such as -0.001 with "0.00", prints
    // with no minus.
    bool zero = whole.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos;
    // The lone "0" goes so that "#.##" of 0.5 gives ".5"; "0" places pad it back.
    if (whole == "0") whole.clear();
    while (static_cast<int>(whole.size()) < minInt) whole.insert(whole.begin(), '0');

    std::wstring out(prefix);
    if (value < 0 && !zero) out += L'-';
    for (size_t i = 0; i < whole.size(); ++i) {
        // With "1234567", separators go before i = 1 and i = 4, giving "1,234,567".
        if (grouping && i > 0 && (whole.size() - i) % 3 == 0) out += settings.ThousandSeparator;
        out += static_cast<wchar_t>(whole[i]);
    }
    if (!frac.empty()) {
        out += settings.DecimalSeparator;
        for (char c : frac) out += static_cast<wchar_t>(c);
    }
    if (whole.empty() && frac.empty()) out += L'0';
    out += suffix;
    return out;
}

std::wstring FloatToText(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::wstring out;
    for (const char* p = buf; *p; ++p)
        out += *p == '.' ? FormatSettings().DecimalSeparator : static_cast<wchar_t>(*p);
    return out;
}

std::optional<double> TextToFloat(std::wstring_view text)
{
    std::wstring t(text);
    const wchar_t sep = FormatSettings().DecimalSeparator;
    // With a separator other than ".", a "." in the text makes it no number, and "1,5" under ","
    // becomes "1.5"; thousand separators are never accepted.
    if (sep != L'.') {
        if (t.find(L'.') != std::wstring::npos) return std::nullopt;
        for (auto& c : t)
            if (c == sep) c = L'.';
    }
    return ParseIniFloat(t);
}
