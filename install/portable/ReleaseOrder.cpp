/*
 * Converts a release's date between its written forms and one numeric key YYMMDD, so releases
 * compare as plain numbers, and picks what an installation does from two such keys. ReleaseKeyOf
 * reads DDMMYY at the end of a text, and ReleaseKeyFromRecord reads a stored "YY.MM.DD" or
 * "YYMMDD". ReleaseVersionText and ReleaseDateText write a key back out by cutting it into
 * two-digit groups. ReleaseKeyOfReleaseInfo takes the Level text out of raw file bytes and hands
 * it to ReleaseKeyOf.
 */
#include "install/portable/ReleaseOrder.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int TwoDigits(std::wstring_view text, size_t at) { return (text[at] - L'0') * 10 + (text[at + 1] - L'0'); }

// Keeps only the last two decimal digits of value, so callers divide the key until the wanted
// group is last; 5 gives "05".
std::wstring Pad2(long long value)
{
    std::wstring text = std::to_wstring(value % 100);
    return text.size() < 2 ? L"0" + text : text;
}

}  // namespace

std::optional<long long> ReleaseKeyOf(std::wstring_view text)
{
    if (text.size() < 6) return std::nullopt;
    const std::wstring_view tail = text.substr(text.size() - 6);
    for (wchar_t c : tail)
        if (!IsDigit(c)) return std::nullopt;
    // The tail "010523" gives day 1, month 5 and year 23, so the key is 230501.
    const int day = TwoDigits(tail, 0), month = TwoDigits(tail, 2), year = TwoDigits(tail, 4);
    return (long long)year * 10000 + month * 100 + day;
}

std::wstring ReleaseVersionText(long long key)
{
    // For 230501: 230501/10000 is 23, 230501/100 is 2305, which keeps "05", and 230501 keeps "01",
    // giving "23.05.01".
    return Pad2(key / 10000) + L"." + Pad2(key / 100) + L"." + Pad2(key);
}

std::optional<long long> ReleaseKeyFromRecord(std::wstring_view text)
{
    std::wstring digits;
    // "23.05.01" becomes the digits "230501", the same form as the six-digit record.
    if (text.size() == 8 && text[2] == L'.' && text[5] == L'.') {
        digits = std::wstring(text.substr(0, 2)) + std::wstring(text.substr(3, 2)) + std::wstring(text.substr(6, 2));
    } else if (text.size() == 6) {
        digits = std::wstring(text);
    } else {
        return std::nullopt;
    }
    for (wchar_t c : digits)
        if (!IsDigit(c)) return std::nullopt;
    const int year = TwoDigits(digits, 0), month = TwoDigits(digits, 2), day = TwoDigits(digits, 4);
    return (long long)year * 10000 + month * 100 + day;
}

std::wstring ReleaseDateText(long long key)
{
    // The same groups in reverse order: 230501 gives "01.05.23".
    return Pad2(key) + L"." + Pad2(key / 100) + L"." + Pad2(key / 10000);
}

TReleaseStep ReleaseStepOf(std::optional<long long> installed, std::optional<long long> medium)
{
    // A missing installed key means a first installation, even when the medium's release is also
    // unknown.
    if (!installed) return TReleaseStep::FirstInstallation;
    if (!medium) return TReleaseStep::Unknown;
    if (*installed > *medium) return TReleaseStep::Downgrade;
    if (*installed == *medium) return TReleaseStep::Same;
    return TReleaseStep::Update;
}

std::optional<long long> ReleaseKeyOfReleaseInfo(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes)
        if (c != 0) text.push_back(c);
    // Only the first Level element counts; "<Level> el_010523 </Level>" gives "el_010523" once
    // blanks and line breaks are dropped, then 230501.
    const std::string open = "<Level>", close = "</Level>";
    const size_t start = text.find(open);
    if (start == std::string::npos) return std::nullopt;
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return std::nullopt;
    std::wstring level;
    for (size_t i = start + open.size(); i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        level.push_back(wchar_t(c));
    }
    return ReleaseKeyOf(level);
}
