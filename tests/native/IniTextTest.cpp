/*
 * Checks the INI text model against the rules of the system profile functions: names ignore case,
 * the first match wins, and integers, booleans and floats each have their own value syntax. Writes
 * must keep every other line, the spelling of existing keys and each line ending. Also covered are
 * the line splitter, the UTF-8 and UTF-16 codecs with byte-order-mark detection, and FormatFloat
 * and TextToFloat, which follow the process-wide FormatSettings.
 */
#include <gtest/gtest.h>

#include "framework/portable/IniText.h"
#include "framework/portable/NumberFormat.h"

#include <cmath>

TEST(IniText, NamesIgnoreCaseAndFirstOccurrenceWins)
{
    TIniText ini(L"; comment\r\n"
                 L"[Options]\r\n"
                 L"  FilterType =  3  \r\n"
                 L"filtertype=4\r\n"
                 L"Name = \"  quoted  \"\r\n"
                 L"[options]\r\n"
                 L"Later=5\r\n"
                 L"[Раздел]\n"
                 L"Ключ=значение\n");
    // Blanks around the name and the value are dropped; the second filtertype=4 line is never
    // reached.
    EXPECT_EQ(ini.ReadString(L"OPTIONS", L"FILTERTYPE", L"-"), L"3");
    // The quotes are removed, but the blanks inside them stay.
    EXPECT_EQ(ini.ReadString(L"options", L"name", L"-"), L"  quoted  ");
    // Only the first section of a name is searched, as the profile functions do.
    EXPECT_EQ(ini.ReadString(L"options", L"Later", L"def"), L"def");
    EXPECT_EQ(ini.ReadString(L"раздел", L"КЛЮЧ", L"-"), L"значение");
    EXPECT_EQ(ini.ReadString(L"missing", L"FilterType", L"def"), L"def");
    // A comment line is not a key, even when asked for by its full text.
    EXPECT_EQ(ini.ReadString(L"options", L"; comment", L"def"), L"def");
    EXPECT_TRUE(ini.SectionExists(L"OPTIONS"));
}

TEST(IniText, EmptyValueIsTextNotDefault)
{
    TIniText ini(L"[s]\nk=\nn=\n");
    EXPECT_EQ(ini.ReadString(L"s", L"k", L"def"), L"");
    // An empty value is returned as empty text, but as a number it does not parse, so the default
    // is used.
    EXPECT_EQ(ini.ReadInteger(L"s", L"n", 9), 9);
}

TEST(IniText, ValueSyntaxTable)
{
    struct Case {
        const wchar_t* text;
        int32_t integer; // with default -99
        bool boolean;    // with default true
        double real;     // with default 1.0
    };
    // Hex forms ("0x", "$") are integers only, so as floats they give the default. "$FFFFFFFF"
    // wraps to -1, but decimal 2147483648 and hex beyond 32 bits give the default. "2,5" is no
    // float, because the decimal separator is a dot.
    const Case cases[] = {
        {L"1", 1, true, 1.0},
        {L"7", 7, true, 7.0},
        {L"0", 0, false, 0.0},
        {L"-12", -12, true, -12.0},
        {L"+5", 5, true, 5.0},
        {L"0x10", 16, true, 1.0},
        {L"0X1f", 31, true, 1.0},
        {L"$A", 10, true, 1.0},
        {L"$FFFFFFFF", -1, true, 1.0},
        {L"-$10", -16, true, 1.0},
        {L"true", -99, true, 1.0},
        {L"yes", -99, true, 1.0},
        {L"2.5", -99, true, 2.5},
        {L"2,5", -99, true, 1.0},
        {L"1e3", -99, true, 1000.0},
        {L"-1.5E-2", -99, true, -0.015},
        {L".5", -99, true, 0.5},
        {L"5.", -99, true, 5.0},
        {L"1e", -99, true, 1.0},
        {L"12abc", -99, true, 1.0},
        {L"2147483647", 2147483647, true, 2147483647.0},
        {L"-2147483648", INT32_MIN, true, -2147483648.0},
        {L"2147483648", -99, true, 2147483648.0},
        {L"$100000000", -99, true, 1.0},
        {L"0x", -99, true, 1.0},
        {L"$", -99, true, 1.0},
        {L"-", -99, true, 1.0},
    };
    for (const auto& c : cases) {
        TIniText ini(std::wstring(L"[s]\nk=") + c.text + L"\n");
        SCOPED_TRACE(testing::Message() << "value " << testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ini.ReadInteger(L"s", L"k", -99), c.integer);
        EXPECT_EQ(ini.ReadBool(L"s", L"k", true), c.boolean);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(L"s", L"k", 1.0), c.real);
    }
    TIniText empty(L"[s]\nk=\n");
    EXPECT_DOUBLE_EQ(empty.ReadFloat(L"s", L"k", 1.0), 1.0);
    // An exponent beyond the double range yields no value rather than infinity.
    EXPECT_FALSE(ParseIniFloat(L"1e999").has_value());
}

TEST(IniText, WriteKeepsOtherLinesAndSpelling)
{
    TIniText ini(L"; head\r\n[Options]\r\nFilterType=5\r\nOther=x\r\n\r\n[Next]\r\na=1\r\n[options]\r\nFilterType=9\r\n");
    // Only the first [Options] section is changed, and its key keeps the spelling "FilterType";
    // the later [options] section stays as it was.
    ini.WriteInteger(L"options", L"filtertype", 0);   // existing key keeps its spelling
    // The new key goes after the section's last key, before the blank line that ends the section.
    ini.WriteInteger(L"OPTIONS", L"HardwareType", 1); // new key goes to the end of its section
    // The value is written trimmed ("v"), and the new section is set off by a blank line.
    ini.WriteString(L"New", L"k", L" v ");             // new section at the end
    EXPECT_EQ(ini.Text(), L"; head\r\n[Options]\r\nFilterType=0\r\nOther=x\r\nHardwareType=1\r\n\r\n"
                          L"[Next]\r\na=1\r\n[options]\r\nFilterType=9\r\n\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(ini.ReadInteger(L"Options", L"FilterType", -1), 0);

    TIniText fresh;
    fresh.WriteBool(L"s", L"b", true);
    // A true bool is written as 1, and text built from nothing uses CR LF endings.
    EXPECT_EQ(fresh.Text(), L"[s]\r\nb=1\r\n");
}

// A file written back keeps the line ending of every line it had; added lines end like the
// text's first line, and a last line without an ending gets one only when a line follows it.
TEST(IniText, WriteKeepsEveryLineEnding)
{
    struct Case {
        const char* name;
        std::wstring before, after;
    };
    // Each case is read, written unchanged, then changed with two writes; the expected text shows
    // which ending each added line takes.
    const Case cases[] = {
        {"LF", L"; a\n[options]\nFilterType=3\n", L"; a\n[options]\nFilterType=0\nHardwareType=1\n"},
        {"CR", L"[options]\rFilterType=3\r", L"[options]\rFilterType=0\rHardwareType=1\r"},
        {"mixed", L"x\ny\r[options]\r\nFilterType=3\n\rz\r\n",
         L"x\ny\r[options]\r\nFilterType=0\n\rz\r\nHardwareType=1\n"},
        {"no ending at the end", L"[options]\r\nFilterType=3", L"[options]\r\nFilterType=0\r\nHardwareType=1\r\n"},
        {"no line ending at all, no section", std::wstring(L"\x01\0garbage", 10),
         std::wstring(L"\x01\0garbage", 10) + L"\r\n\r\n[options]\r\nFilterType=0\r\nHardwareType=1\r\n"},
        {"a header without its bracket, read as the profile functions read it", L"[options\nFilterType=3\n",
         L"[options\nFilterType=0\nHardwareType=1\n"},
        // No added line may pair a lone CR with an empty line's LF: that would read back as CR LF.
        {"last line ends in a lone CR", L"; a\nlast\r", L"; a\nlast\r\r\n[options]\nFilterType=0\nHardwareType=1\n"},
        {"an empty LF line after the section", L"[options]\rFilterType=3\r\n\n",
         L"[options]\rFilterType=0\r\nHardwareType=1\r\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniText ini(c.before);
        EXPECT_EQ(ini.Text(), c.before) << "read and written unchanged";
        ini.WriteInteger(L"options", L"FilterType", 0);
        ini.WriteInteger(L"options", L"HardwareType", 1);
        EXPECT_EQ(ini.Text(), c.after);
        // Reading the written text again must give the same lines, so no ending change may merge
        // or split lines.
        EXPECT_EQ(TIniText(ini.Text()).Lines(), ini.Lines()) << "the file written back reads as the same lines";
    }
}

TEST(IniText, LinesSplitOnEveryLineEnding)
{
    // CR LF, LF and a lone CR each end a line.
    EXPECT_EQ(SplitTextLines(L"a\r\nb\nc\rd"), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
    // A final ending adds no empty last line, so "a\r\n\r\n" holds two lines, not three.
    EXPECT_EQ(SplitTextLines(L"a\r\n\r\n"), (std::vector<std::wstring>{L"a", L""}));
    EXPECT_TRUE(SplitTextLines(L"").empty());
    // Joining puts CR LF after every line, the last included.
    EXPECT_EQ(JoinTextLines({L"a", L"b"}), L"a\r\nb\r\n");
}

TEST(IniText, EncodingsRoundTrip)
{
    const std::wstring text = L"Ключ=значение \U0001F600 é";
    // DetectTextEncoding stores the byte-order-mark length here, so the body can be sliced after
    // it.
    size_t bom = 0;
    for (auto enc : {TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE}) {
        std::string bytes = TextBom(enc);
        bytes += enc == TTextEncoding::Utf8 ? EncodeUtf8(text) : EncodeUtf16(text, enc == TTextEncoding::Utf16BE);
        EXPECT_EQ(DetectTextEncoding(bytes, bom), enc);
        std::string_view body = std::string_view(bytes).substr(bom);
        EXPECT_EQ(enc == TTextEncoding::Utf8 ? DecodeUtf8(body) : DecodeUtf16(body, enc == TTextEncoding::Utf16BE), text);
    }
    // Without a byte-order mark the text is taken as Ansi and the stored length is 0.
    EXPECT_EQ(DetectTextEncoding("[s]", bom), TTextEncoding::Ansi);
    EXPECT_EQ(bom, 0u);
    EXPECT_EQ(EncodeUtf16(L"A", false), std::string("A\0", 2));
    // Malformed input never reads past the end; its bytes are held as unpaired surrogates.
    EXPECT_EQ(DecodeUtf8("a\xC3"), L"a\xDCC3");
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), L"\xDCC0\xDCAF");
    // In UTF-16, a high surrogate at the end with no partner is kept as it is.
    EXPECT_EQ(DecodeUtf16(std::string("\x3D\xD8", 2), false), std::wstring(1, wchar_t(0xD83D)));
    // An odd trailing byte is dropped: three bytes give the one unit "A".
    EXPECT_EQ(DecodeUtf16(std::string("A\0B", 3), false), L"A");
}

TEST(IniText, MalformedLinesKeepTheirBytesWhenAnotherKeyIsWritten)
{
    // Files with a byte-order mark holding text that is no well-formed UTF-8 or UTF-16 (a comment
    // typed in an 8-bit code page, a cut character): written back after one key changed, every
    // other line keeps its bytes.
    auto utf16 = [](std::wstring_view units, bool bigEndian) {
        std::string bytes;
        for (wchar_t u : units) {
            // Each unit is split into its two bytes, in the order the chosen byte order stores
            // them.
            char hi = char((u >> 8) & 0xFF), lo = char(u & 0xFF);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    std::wstring lone = L"[options]\r\nx=?y?\r\nz=?\r\nFilterType=3\r\n";
    lone[12] = wchar_t(0xD800);   // high surrogate without its pair
    lone[14] = wchar_t(0xDC00);   // low surrogate without its pair
    lone[20] = wchar_t(0xDBFF);
    std::wstring loneAfter = lone;
    // The last three units are '3', CR and LF, so this sets the expected value to 4.
    loneAfter[loneAfter.size() - 3] = L'4';

    struct Case {
        const char* name;
        TTextEncoding encoding;
        std::string before, after;
    };
    const Case cases[] = {
        {"8-bit comment in UTF-8", TTextEncoding::Utf8,
         "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n[options]\r\nFilterType=3\r\n",
         "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n[options]\r\nFilterType=4\r\n"},
        {"cut, over-long, surrogate and out-of-range UTF-8", TTextEncoding::Utf8,
         "a=\xE2\x82\r\n[options]\r\nx=\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xFF\xE2\x82\xAC\r\nFilterType=3\r\n",
         "a=\xE2\x82\r\n[options]\r\nx=\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xFF\xE2\x82\xAC\r\nFilterType=4\r\n"},
        {"unpaired surrogates in UTF-16 LE", TTextEncoding::Utf16LE, utf16(lone, false), utf16(loneAfter, false)},
        {"unpaired surrogates in UTF-16 BE", TTextEncoding::Utf16BE, utf16(lone, true), utf16(loneAfter, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool utf8 = c.encoding == TTextEncoding::Utf8, be = c.encoding == TTextEncoding::Utf16BE;
        // Decoding turns bad bytes into unpaired surrogates, and encoding turns them back.
        // Changing one key therefore leaves the bytes of every other line as they were.
        TIniText ini(utf8 ? DecodeUtf8(c.before) : DecodeUtf16(c.before, be));
        EXPECT_EQ(ini.ReadInteger(L"options", L"FilterType", -1), 3);
        ini.WriteInteger(L"options", L"FilterType", 4);
        EXPECT_EQ(utf8 ? EncodeUtf8(ini.Text()) : EncodeUtf16(ini.Text(), be), c.after);
    }
    // The euro sign after the bad bytes is still read as a character.
    EXPECT_EQ(DecodeUtf8("\xFF\xE2\x82\xAC"), L"\xDCFF\x20AC");
}

TEST(NumberFormat, GroupsThousandsWithTheProcessSettings)
{
    // FormatSettings is shared by the whole process, so it is saved here and restored at the end;
    // failed EXPECT checks do not stop the test, so the restore still runs.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = L'.';
    FormatSettings().ThousandSeparator = L' ';
    EXPECT_EQ(FormatFloat(L"#,##0.0", 1234.5), L"1 234.5");
    // The .25 rounds up to .3, and groups of three digits are set off by the thousand separator.
    EXPECT_EQ(FormatFloat(L"#,##0.0", -1234567.25), L"-1 234 567.3");
    EXPECT_EQ(FormatFloat(L"#,##0.0", 0.04), L"0.0");
    EXPECT_EQ(FormatFloat(L"0.00", 2.5), L"2.50");
    // With only # before the point, no leading zero is written.
    EXPECT_EQ(FormatFloat(L"#.##", 0.5), L".5");
    EXPECT_EQ(FormatFloat(L"0.##", 3.0), L"3");
    EXPECT_EQ(FormatFloat(L"000", 7), L"007");
    EXPECT_EQ(FormatFloat(L"Gain 0.0 mV", 1.25), L"Gain 1.3 mV");
    // A negative value that rounds to zero is written without a minus sign.
    EXPECT_EQ(FormatFloat(L"0.0", -0.01), L"0.0");
    EXPECT_EQ(FloatToText(2.5), L"2.5");
    EXPECT_EQ(TextToFloat(L"2.5"), 2.5);
    FormatSettings().DecimalSeparator = L',';
    EXPECT_EQ(FormatFloat(L"0.0", 2.5), L"2,5");
    EXPECT_EQ(TextToFloat(L"2,5"), 2.5);
    // Once the decimal separator is a comma, a dot no longer parses.
    EXPECT_FALSE(TextToFloat(L"2.5").has_value());
    FormatSettings() = saved;
}
