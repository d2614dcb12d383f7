// The number format: any picture, any real (every bit pattern), four pairs of separators.
//
// Input: a byte choosing the separators, eight bytes of a real, then the picture.
//
// Properties:
// - the text is the picture's leading text, the number, the picture's trailing text;
// - the number is an optional "-", the integer digits (at least as many as the picture's "0"s,
//   grouped by three with the thousands separator when the picture asks for it, without it
//   otherwise), then the decimal separator and between the picture's least and most fraction
//   digits;
// - read back, the number is the real rounded to the picture's fraction digits (within half a
//   unit of the last place), and "-" is written only for a negative real that does not round
//   to zero; not-a-number and the infinities give "NAN", "INF" and "-INF".
#include "framework/portable/NumberFormat.h"
#include "tests/fuzz/FuzzInput.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

bool Placeholder(wchar_t c) { return c == L'0' || c == L'#' || c == L'.' || c == L','; }
bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

struct TPicture {
    std::wstring Prefix, Suffix;
    int MinInt = 0, MinFrac = 0, MaxFrac = 0;
    bool Grouping = false;
};

TPicture ReadPicture(std::wstring_view pattern)
{
    TPicture p;
    size_t first = 0, last = pattern.size();
    while (first < last && !Placeholder(pattern[first])) ++first;
    while (last > first && !Placeholder(pattern[last - 1])) --last;
    p.Prefix = pattern.substr(0, first);
    p.Suffix = pattern.substr(last);
    bool fraction = false;
    for (size_t i = first; i < last; ++i) {
        wchar_t c = pattern[i];
        if (!fraction) {
            if (c == L'.') fraction = true;
            else if (c == L'0') ++p.MinInt;
            else if (c == L',') p.Grouping = true;
        } else if (c == L'0' || c == L'#') {
            ++p.MaxFrac;
            if (c == L'0') p.MinFrac = p.MaxFrac;
        }
    }
    return p;
}

void CheckNumber(const TPicture& p, std::wstring_view number, double value, const TFormatSettings& s)
{
    size_t i = 0;
    const bool minus = i < number.size() && number[i] == L'-';
    if (minus) ++i;

    // Integer digits, in groups when asked.
    std::string ascii = minus ? "-" : "";
    std::vector<size_t> groups{0};
    for (; i < number.size() && number[i] != s.DecimalSeparator; ++i) {
        if (Digit(number[i])) {
            ascii += char(number[i]);
            ++groups.back();
        } else {
            FUZZ_CHECK(p.Grouping && number[i] == s.ThousandSeparator);
            groups.push_back(0);
        }
    }
    size_t intDigits = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups.size() > 1) FUZZ_CHECK(g == 0 ? groups[g] >= 1 && groups[g] <= 3 : groups[g] == 3);
        intDigits += groups[g];
    }
    FUZZ_CHECK(intDigits >= size_t(p.MinInt));

    // Fraction digits.
    size_t fracDigits = 0;
    if (i < number.size()) {
        ascii += '.';
        for (++i; i < number.size(); ++i, ++fracDigits) {
            FUZZ_CHECK(Digit(number[i]));
            ascii += char(number[i]);
        }
        FUZZ_CHECK(fracDigits >= 1);
    }
    FUZZ_CHECK(intDigits + fracDigits >= 1);
    FUZZ_CHECK(fracDigits >= size_t(p.MinFrac) && fracDigits <= size_t(p.MaxFrac));

    // The value, rounded to the picture's fraction digits.
    const double back = std::strtod(ascii.c_str(), nullptr);
    const double halfUnit = 0.5 * std::pow(10.0, -p.MaxFrac);
    FUZZ_CHECK(std::fabs(back - value) <= halfUnit * (1 + 1e-9) + std::fabs(value) * 4 * DBL_EPSILON + DBL_MIN);
    const bool zero = ascii.find_first_of("123456789") == std::string::npos;
    FUZZ_CHECK(minus == (value < 0 && !zero));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    static constexpr wchar_t kSeparators[4][2] = {{L'.', L','}, {L'.', L' '}, {L',', L' '}, {L',', L'.'}};
    const std::uint8_t choice = in.Byte() & 3;
    const TFormatSettings settings{kSeparators[choice][0], kSeparators[choice][1]};
    const double value = in.Double();
    const std::wstring pattern = WideFromBytes(in.Rest(), true);

    const std::wstring text = FormatFloat(pattern, value, settings);
    const TPicture p = ReadPicture(pattern);
    FUZZ_CHECK(text.size() >= p.Prefix.size() + p.Suffix.size());
    FUZZ_CHECK(text.compare(0, p.Prefix.size(), p.Prefix) == 0);
    FUZZ_CHECK(text.compare(text.size() - p.Suffix.size(), p.Suffix.size(), p.Suffix) == 0);
    const std::wstring_view number =
        std::wstring_view(text).substr(p.Prefix.size(), text.size() - p.Prefix.size() - p.Suffix.size());

    if (std::isnan(value)) FUZZ_CHECK(number == L"NAN");
    else if (std::isinf(value)) FUZZ_CHECK(number == (value > 0 ? L"INF" : L"-INF"));
    else CheckNumber(p, number, value, settings);
    return 0;
}
