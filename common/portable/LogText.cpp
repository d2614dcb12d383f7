/*
 * Builds the diagnostic log's text without platform calls: a fixed-width time stamp, the entry
 * line, the newest-first insertion with its limit, and the hexadecimal dump of a byte block.
 */
#include "common/portable/LogText.h"

namespace {

// Only the last two decimal digits are kept: 7 gives "07" and 123 gives "23".
void AppendTwoDigits(std::wstring& out, int value)
{
    out += static_cast<wchar_t>(L'0' + (value / 10) % 10);
    out += static_cast<wchar_t>(L'0' + value % 10);
}

} // namespace

std::wstring FormatLogTimeStamp(const TLogTime& t, wchar_t dateSeparator, wchar_t timeSeparator)
{
    std::wstring out;
    out.reserve(19);
    AppendTwoDigits(out, t.Day);
    out += dateSeparator;
    AppendTwoDigits(out, t.Month);
    out += dateSeparator;
    // The year goes out as two pairs, so a four-digit year keeps all four digits; with
    // one-character separators the stamp is 19 characters long.
    AppendTwoDigits(out, t.Year / 100);
    AppendTwoDigits(out, t.Year % 100);
    out += L' ';
    AppendTwoDigits(out, t.Hour);
    out += timeSeparator;
    AppendTwoDigits(out, t.Minute);
    out += timeSeparator;
    AppendTwoDigits(out, t.Second);
    return out;
}

std::wstring FormatLogEntry(std::wstring_view timeStamp, std::wstring_view message)
{
    std::wstring out;
    out.reserve(timeStamp.size() + 2 + message.size());
    out += timeStamp;
    out += L": ";
    out += message;
    return out;
}

void AddLogLine(std::vector<std::wstring>& lines, std::wstring entry, size_t maxLines)
{
    // Inserting at the front shifts every line; with maxLines 0 the list ends empty, new entry
    // included.
    lines.insert(lines.begin(), std::move(entry));
    if (lines.size() > maxLines) lines.resize(maxLines);
}

std::wstring ByteArrayMessage(std::wstring_view message, const uint8_t* data, size_t size)
{
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(message.size() + size * 3);
    out += message;
    for (size_t i = 0; i < size; ++i) {
        // The high four bits come first: byte 0x3A gives "3A ".
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0x0F];
        out += L' ';
    }
    return out;
}
