/*
 * Tests ReleaseInfoRefusal, which returns an empty string for release-info bytes it accepts and a
 * fixed refusal text otherwise. Each table row pairs a byte string with the expected result.
 * Ordinary, empty, non-XML and UTF-16 text all pass. Nesting deeper than kMaxReleaseInfoDepth, any
 * document type or entity declaration, and more than kMaxReleaseInfoBytes bytes are refused. The
 * two helpers build deep nesting and UTF-16 input.
 */
#include <gtest/gtest.h>

#include "install/portable/ReleaseInfoText.h"

#include <string>

namespace {

// Opens every <a> before closing any, so depth 2 gives "<a><a></a></a>" and the deepest point is
// exactly depth levels.
std::string Nested(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<a>";
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// Writes a byte-order mark, then a zero byte after each char, so "ab" becomes FF FE 'a' 0 'b' 0.
// This is little-endian UTF-16 only for ASCII input.
std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string kRelease =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ROOT><Version>1</Version><Level>initial</Level></ROOT>\r\n";

}  // namespace

TEST(ReleaseInfoText, AcceptsWhatTheFileHoldsAndRefusesTheRest)
{
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
        "<ROOT><Version>1</Version><Level>&lol2;</Level></ROOT>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE ROOT [<!ENTITY secret SYSTEM \"file:///C:/secret.txt\">]>"
        "<ROOT><Version>1</Version><Level>&secret;</Level></ROOT>";
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring refusal;   // empty: accepted
    };
    // Markup inside comments, CDATA and quoted attributes is neither a declaration nor nesting,
    // and 20000 self-closing elements add no depth. The UTF-16 declaration is refused just as the
    // UTF-8 one is.
    const Case cases[] = {
        {"the release file", kRelease, L""},
        {"empty", "", L""},
        {"not XML", "Version=1\r\nLevel=x\r\n", L""},
        {"comments, CDATA, attributes with markup characters",
         "<ROOT a=\"x>/y\" b='<!DOCTYPE'><!-- <!DOCTYPE x> <a><a> --><![CDATA[<!DOCTYPE <b>]]><Level/></ROOT>", L""},
        {"in UTF-16", Utf16(kRelease), L""},
        {"64 levels", Nested(kMaxReleaseInfoDepth), L""},
        {"65 levels", Nested(kMaxReleaseInfoDepth + 1), L"elements are nested too deeply"},
        {"100 000 levels", Nested(100000), L"elements are nested too deeply"},
        {"empty elements do not nest", std::string(1000, ' ') + "<ROOT>" + [] {
             std::string s;
             for (int i = 0; i < 10000; ++i) s += "<e/><e a='1' />";
             return s;
         }() + "</ROOT>",
         L""},
        {"an unclosed start tag at the end", "<ROOT><Level", L""},
        {"entity expansion", laughs, L"the file holds a document type declaration"},
        {"an external entity", external, L"the file holds a document type declaration"},
        {"a document type in UTF-16", Utf16(external), L"the file holds a document type declaration"},
        {"a lone declaration", "<!ENTITY x \"y\"><ROOT/>", L"the file holds a document type declaration"},
        {"one byte over the limit", std::string(kMaxReleaseInfoBytes + 1, ' '), L"the file is larger than 1 MiB"},
        {"at the limit", std::string(kMaxReleaseInfoBytes, 'x'), L""},
    };
    // SCOPED_TRACE puts the row's name on any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReleaseInfoRefusal(c.bytes), c.refusal);
    }
}
