#pragma once
// The process-wide number format: the separators every conversion between numbers and text uses
// (platform-free). The settings reader of the complex sets "." and a blank at start-up.
#include <optional>
#include <string>
#include <string_view>

struct TFormatSettings {
    wchar_t DecimalSeparator = L'.';
    wchar_t ThousandSeparator = L',';
};

// The one settings object of the process. Set it at start-up, before any other thread runs.
TFormatSettings& FormatSettings();

// Formats a number by a picture: "0" a digit always shown, "#" a digit shown when significant,
// "," anywhere in the integer part turns on thousands grouping, "." places the decimal separator.
// Text before the first and after the last placeholder is copied. Rounds half away from zero.
// With the settings of the complex FormatFloat(L"#,##0.0", 1234.5) gives "1 234.5".
std::wstring FormatFloat(std::wstring_view pattern, double value);
std::wstring FormatFloat(std::wstring_view pattern, double value, const TFormatSettings& settings);

// The shortest general text of a number (up to 15 significant digits) with the decimal separator.
std::wstring FloatToText(double value);
// Reads a number written with the current decimal separator (optional exponent); nothing when
// the text is no number.
std::optional<double> TextToFloat(std::wstring_view text);
