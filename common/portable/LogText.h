#pragma once
// Text rules of the diagnostic log (platform-free): the time stamp, the newest-first line list
// with its limit, and the text of a byte block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TLogTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// "DD/MM/YYYY HH:NN:SS" where "/" is the date separator and ":" the time separator given.
std::wstring FormatLogTimeStamp(const TLogTime& time, wchar_t dateSeparator, wchar_t timeSeparator);

// The entry as written: time stamp, ": " and the message.
std::wstring FormatLogEntry(std::wstring_view timeStamp, std::wstring_view message);

// Puts the entry first and drops the oldest (last) lines beyond maxLines.
void AddLogLine(std::vector<std::wstring>& lines, std::wstring entry, size_t maxLines);

// The message followed directly by every byte as two upper-case hexadecimal digits and a blank.
std::wstring ByteArrayMessage(std::wstring_view message, const uint8_t* data, size_t size);
