#pragma once
// The text of an INI file held in memory, and the value syntax of its readers (platform-free).
//
// Lookup follows the rules of the system's profile functions: section and key names are compared
// without regard to letter case, only the first section of a name is searched and within it the
// first key of a name wins; names and values lose their surrounding blanks, and a value enclosed
// in a matching pair of quotes loses the quotes. Writing changes the line of the key in place, adds
// a missing key at the end of its section and a missing section at the end of the text; every
// other line (comments, blank lines, later duplicates) is kept as it stands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text encodings of the files the program reads and writes back as they were.
enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding named by a byte-order mark at the start of the bytes, and the mark's length
// (0 and Ansi when there is none).
TTextEncoding DetectTextEncoding(std::string_view bytes, size_t& bomLength);
// The byte-order mark written in front of a file of this encoding (empty for Ansi).
std::string TextBom(TTextEncoding encoding);

// Unicode conversions between UTF-16/UTF-8 bytes (no mark) and wide text. Malformed input is
// kept, so that a file written back keeps the bytes of every line the program did not change:
// an unpaired surrogate of UTF-16 stays as it is, and each byte of UTF-8 that is no part of a
// well-formed character becomes the unpaired surrogate U+DC80 + (byte - 0x80), which the UTF-8
// encoder writes back as that byte. An odd trailing byte of UTF-16 is dropped. Other unpaired
// surrogates have no UTF-8 form and are written as U+FFFD.
std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian);
std::string EncodeUtf16(std::wstring_view text, bool bigEndian);
std::wstring DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::wstring_view text);

// Lines of a text: CR LF, LF and CR each end a line; a final line ending adds no empty line.
std::vector<std::wstring> SplitTextLines(std::wstring_view text);
// The lines joined, each one followed by CR LF.
std::wstring JoinTextLines(const std::vector<std::wstring>& lines);

// Value syntax of the INI readers.
// Integer: optional blanks, optional sign, then decimal digits or hexadecimal digits after "$",
// "0x" or "0X"; nothing may follow. Decimal values must fit 32 bits; hexadecimal values of up to
// eight digits wrap to the signed range ("$FFFFFFFF" is -1).
std::optional<int32_t> ParseIniInteger(std::wstring_view text);
// Real: optional blanks, optional sign, digits with an optional "." and fraction (at least one
// digit in all), an optional exponent "E"/"e" with optional sign and digits; optional blanks.
std::optional<double> ParseIniFloat(std::wstring_view text);

// Blanks (space and tab) removed from both ends.
std::wstring TrimBlanks(std::wstring_view text);
// Case-insensitive equality as the profile functions compare names (ASCII and Cyrillic letters).
bool SameNameText(std::wstring_view a, std::wstring_view b);

class TIniText {
public:
    TIniText() = default;
    explicit TIniText(std::wstring_view text) { SetText(text); }

    void SetText(std::wstring_view text);
    // The whole text: every line followed by the line ending it had (CR LF, LF or CR; a last line
    // without one keeps none); lines the writes add end like the text's first line (CR LF in a text
    // without line endings), so a file written back keeps the bytes of every line left alone.
    std::wstring Text() const;
    const std::vector<std::wstring>& Lines() const { return FLines; }

    // The value of the key, or nothing when the section or key is missing.
    std::optional<std::wstring> Value(std::wstring_view section, std::wstring_view key) const;
    bool SectionExists(std::wstring_view section) const;

    std::wstring ReadString(std::wstring_view section, std::wstring_view key,
                            std::wstring_view def) const;
    int32_t ReadInteger(std::wstring_view section, std::wstring_view key, int32_t def) const;
    bool ReadBool(std::wstring_view section, std::wstring_view key, bool def) const;
    double ReadFloat(std::wstring_view section, std::wstring_view key, double def) const;

    void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    void WriteInteger(std::wstring_view section, std::wstring_view key, int32_t value);
    void WriteBool(std::wstring_view section, std::wstring_view key, bool value);
    // Takes the key's line out (the section stays, empty or not); nothing where there is no such key.
    void DeleteKey(std::wstring_view section, std::wstring_view key);

private:
    // Index of the header line of the first section of that name, or npos.
    size_t FindSection(std::wstring_view section) const;
    // Index of the first key line of that name in the section starting after `header`, or npos.
    size_t FindKey(size_t header, std::wstring_view key) const;
    // Index one past the last non-blank line of the section starting after `header`.
    size_t SectionEnd(size_t header) const;

    // Inserts a line that ends like the text's lines, before index `at`.
    void InsertLine(size_t at, std::wstring line);

    std::vector<std::wstring> FLines;
    std::vector<std::wstring> FEnds;   // the line ending of each line
    std::wstring FNewLine = L"\r\n";  // the ending of added lines
};
