// The check of the release information file before it is parsed.
//
// Input: the file's bytes.
//
// Properties:
// - anything larger than the limit is refused, whatever it holds;
// - a refusal is one of the three reasons; a file whose text begins with "<!" other than a
//   comment or character data is refused as a document type declaration;
// - the answer does not change when zero bytes are put between the bytes (UTF-16 text);
// - a well-formed file of the usual shape is accepted;
// - a document built from the input, with or without a byte-order mark and an XML declaration,
//   with whitespace, comments and processing instructions before and inside the root element, is
//   refused as a document type declaration exactly when it holds one (plain, with internal
//   entities, or naming an external file), wherever it stands before the root; in UTF-8 and UTF-16.
#include "install/portable/ReleaseInfoText.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

namespace {

const std::wstring kDoctype = L"the file holds a document type declaration";

// The bytes of a piece without the characters given (and without zero bytes).
std::string Without(std::string_view piece, std::string_view characters)
{
    std::string out;
    for (char c : piece)
        if (c != 0 && characters.find(c) == std::string_view::npos) out += c;
    return out;
}

// Whitespace, a comment or a processing instruction, as XML allows them around the elements.
std::string Misc(TFuzzInput& in)
{
    const std::uint8_t kind = in.Byte();
    const std::string_view piece = in.Piece();
    switch (kind % 3) {
    case 0: {
        std::string blanks;
        for (char c : piece) blanks += " \t\r\n"[static_cast<unsigned char>(c) % 4];
        return blanks.empty() ? " " : blanks;
    }
    case 1: return "<!--" + Without(piece, "-") + "-->";
    default: return "<?pi " + Without(piece, "?>") + "?>";
    }
}

// A document of the release file's shape, with a document type declaration when asked.
std::string Document(TFuzzInput& in, bool& hasDoctype)
{
    const std::uint8_t flags = in.Byte();
    hasDoctype = flags & 1;
    std::string doc = (flags & 2) ? "\xEF\xBB\xBF" : "";
    if (flags & 4) doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const int before = (flags >> 3) & 3, after = (flags >> 5) & 3;
    for (int i = 0; i < before; ++i) doc += Misc(in);
    if (hasDoctype) {
        static const char* const forms[] = {
            "<!DOCTYPE ROOT>",
            "<!DOCTYPE ROOT [\n<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;\">\n]>",
            "<!DOCTYPE ROOT [<!ENTITY x SYSTEM \"file:///C:/Holter/Settings/holter.ini\">]>",
            "<!DOCTYPE ROOT SYSTEM \"release.dtd\">",
        };
        doc += forms[in.Byte() % 4];
    }
    for (int i = 0; i < after; ++i) doc += Misc(in);
    doc += "<ROOT>";
    if (flags & 0x80) doc += Misc(in);
    doc += "<Version>1</Version><Level>" + Without(in.Piece(), "<>&") + "</Level></ROOT>";
    doc += Misc(in);
    return doc;
}

std::string Utf16(const std::string& text)
{
    std::string wide = "\xFF\xFE";
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring refusal = ReleaseInfoRefusal(bytes);
    FUZZ_CHECK(refusal.empty() || refusal == L"the file is larger than 1 MiB" ||
               refusal == L"the file holds a document type declaration" || refusal == L"elements are nested too deeply");
    if (size > kMaxReleaseInfoBytes) FUZZ_CHECK(refusal == L"the file is larger than 1 MiB");
    // Zero bytes do not count (UTF-16 text is checked as its characters).
    std::string text;
    for (char c : bytes)
        if (c != 0) text += c;
    const std::string_view head(text);
    if (size <= kMaxReleaseInfoBytes && head.substr(0, 2) == "<!" && head.substr(0, 4) != "<!--" &&
        head.substr(0, 9) != "<![CDATA[")
        FUZZ_CHECK(refusal == L"the file holds a document type declaration");

    if (size * 2 <= kMaxReleaseInfoBytes) {
        std::string wide;
        for (char c : bytes) {
            wide += c;
            wide += '\0';
        }
        FUZZ_CHECK(ReleaseInfoRefusal(wide) == refusal);
    }

    // A document of the release file's shape built from the input.
    {
        TFuzzInput in(data, size);
        bool hasDoctype = false;
        const std::string doc = Document(in, hasDoctype);
        const std::wstring expected = hasDoctype ? kDoctype : std::wstring();
        FUZZ_CHECK(ReleaseInfoRefusal(doc) == expected);
        FUZZ_CHECK(ReleaseInfoRefusal(Utf16(doc)) == expected);
    }

    // The usual file with the bytes as its level's text (markup characters left out).
    std::string level;
    for (char c : bytes)
        if (c != '<' && c != '>' && c != '&' && c != 0) level += c;
    if (level.size() < 4096) {
        const std::string usual = "<?xml version=\"1.0\"?>\r\n<ROOT><Version>1</Version><Level>" + level + "</Level></ROOT>\r\n";
        FUZZ_CHECK(ReleaseInfoRefusal(usual).empty());
    }
    return 0;
}
