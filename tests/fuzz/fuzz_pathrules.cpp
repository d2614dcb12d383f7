// Rules of the install folder, the wizard's (trailing backslash, no root) and the command line's
// /DIR (the same, and a full path), checked on paths built to a known shape, so that what must
// be accepted or refused follows from the shape and not from the code under test.
//
// Input: a shape byte, a drive letter byte, a count byte, then the bytes of the names.
//
// Properties:
// - normalisation keeps the typed path as it is and puts one "\" at its end; normalising again
//   changes nothing, so a path the rules accept survives normalisation unchanged;
// - a drive root ("C:", "C:\") and "\" are never accepted, by the wizard or by /DIR;
// - a drive letter, ":" and "\" followed by a folder name is accepted by both, and /DIR keeps
//   exactly the normalised path;
// - a relative path (no drive, not a share) is never accepted by /DIR, whatever its names hold;
// - a "\\server\share" path is accepted by /DIR;
// - the recorder type of a tag is 1 to 4 for those tags and -1 for any other.
// The rules do not refuse characters that a file name may not hold ("<", "|", ...): such a
// folder is refused by the system when the run creates it, with its own message.
#include "tests/fuzz/FuzzInput.h"
#include "install/portable/PathRules.h"
#include "install/portable/SetupOptions.h"

#include <string>

namespace {

// A folder name of one or more characters from the input, without the characters that would
// change the shape of the path around it (delimiters, ":", the quote /DIR takes for a final "\")
// and without blanks or control characters at its ends (the rules trim those first).
std::wstring Name(std::string_view bytes, bool cyrillic)
{
    std::wstring name;
    for (wchar_t c : WideFromBytes(bytes, cyrillic))
        if (c != L'\\' && c != L'/' && c != L':' && c != L'"') name += c;
    while (!name.empty() && name.front() <= L' ') name.erase(name.begin());
    while (!name.empty() && name.back() <= L' ') name.pop_back();
    return name.empty() ? L"H" : name;
}

bool Accepted(const std::wstring& path) { return !IsRootPath(WithTrailingBackslash(path)); }

// What /DIR makes of the path: the folder, or empty when refused.
std::wstring DirOption(const std::wstring& path)
{
    const TSetupOptions options = ParseSetupOptions({L"/DIR=" + path});
    return options.Error.empty() ? options.Dir : std::wstring();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const std::uint8_t shape = in.Byte();
    const wchar_t drive = wchar_t((shape & 0x80 ? L'a' : L'A') + in.Byte() % 26);
    const std::uint8_t count = in.Byte();
    const bool cyrillic = count & 0x80;
    const std::wstring first = Name(in.Piece(), cyrillic);
    std::wstring more;
    for (int i = 0; i < (count & 3); ++i) more += L"\\" + Name(in.Piece(), cyrillic);
    const std::wstring ending = (count & 4) ? L"\\" : L"";
    const std::wstring share = Name(in.Piece(), cyrillic);
    const std::wstring raw = WideFromBytes(in.Rest(), cyrillic);

    // Normalisation, on any text at all.
    for (const std::wstring& path : {raw, first + more + ending}) {
        const std::wstring normal = WithTrailingBackslash(path);
        FUZZ_CHECK(normal.compare(0, path.size(), path) == 0);
        FUZZ_CHECK(!normal.empty() && normal.back() == L'\\');
        FUZZ_CHECK(normal.size() <= path.size() + 1);
        FUZZ_CHECK(normal.size() == path.size() || path.empty() || path.back() != L'\\');
        FUZZ_CHECK(WithTrailingBackslash(normal) == normal);
        if (Accepted(path)) FUZZ_CHECK(Accepted(normal));
    }

    switch (shape % 5) {
    case 0:  // a drive root, with or without its backslash, and the root of the current drive
        for (const std::wstring& root : {std::wstring{drive, L':'}, std::wstring{drive, L':', L'\\'}, std::wstring(L"\\")}) {
            FUZZ_CHECK(!Accepted(root));
            FUZZ_CHECK(DirOption(root).empty());
        }
        break;
    case 1: {  // a folder on a drive
        const std::wstring path = std::wstring{drive, L':', L'\\'} + first + more + ending;
        FUZZ_CHECK(Accepted(path));
        FUZZ_CHECK(DirOption(path) == WithTrailingBackslash(path));
        FUZZ_CHECK(DirOption(DirOption(path)) == DirOption(path));
        break;
    }
    case 2: {  // a relative path: names only, or a drive without its backslash ("C:Holter")
        const std::wstring path = (count & 8 ? std::wstring{drive, L':'} : std::wstring()) + first + more + ending;
        FUZZ_CHECK(DirOption(path).empty());
        break;
    }
    case 3: {  // a share
        const std::wstring path = L"\\\\" + first + L"\\" + share + more + ending;
        FUZZ_CHECK(Accepted(path));
        FUZZ_CHECK(DirOption(path) == WithTrailingBackslash(path));
        break;
    }
    default: {  // the recorder type of a picture button's tag: the four tags, nothing else
        const int tag = static_cast<std::int8_t>(count);
        FUZZ_CHECK(RecorderTypeFromTag(tag) == (tag >= 1 && tag <= 4 ? tag : -1));
        break;
    }
    }
    return 0;
}
