// The check of the release information file before it is parsed.
//
// Input: the file's bytes.
//
// Properties:
// - anything larger than the limit is refused, whatever it holds;
// - a refusal is one of the three reasons; a file whose text begins with "<!" other than a
//   comment or character data is refused as a document type declaration;
// - the answer does not change when zero bytes are put between the bytes (UTF-16 text);
// - a well-formed file of the usual shape is accepted.
#include "install/portable/ReleaseInfoText.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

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
