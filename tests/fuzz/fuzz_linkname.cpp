// Names and paths of a shell link from any target, link name, folder and subfolder.
//
// Input: the location byte, then the target, the link name and the folder (each a length byte
// and its bytes), then the subfolder.
//
// Properties:
// - the folder of a path is a prefix of it that is empty or ends with a delimiter, and the rest
//   holds no delimiter;
// - the link file name holds no delimiter, so the link stays in its folder, ends with ".lnk", is
//   the link name's file name (or the target's when the name is empty) up to its last dot, and
//   naming it again gives the same name;
// - the link file path is the folder, "\", the subfolder and "\" only for a shell folder with a
//   subfolder, then the file name.
#include "install/portable/LinkName.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

namespace {

bool Delimiter(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

std::wstring FileNamePart(const std::wstring& path)
{
    size_t i = path.size();
    while (i > 0 && !Delimiter(path[i - 1])) --i;
    return path.substr(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const std::uint8_t location = in.Byte();
    const std::wstring target = WideFromBytes(in.Piece(), true);
    const std::wstring name = WideFromBytes(in.Piece(), true);
    const std::wstring folder = WideFromBytes(in.Piece(), true);
    const std::wstring subfolder = WideFromBytes(in.Rest(), true);

    for (const std::wstring* path : {&target, &name, &folder}) {
        const std::wstring f = FolderOfPath(*path);
        FUZZ_CHECK(path->compare(0, f.size(), f) == 0);
        FUZZ_CHECK(f.empty() || Delimiter(f.back()));
        for (size_t i = f.size(); i < path->size(); ++i) FUZZ_CHECK(!Delimiter((*path)[i]));
    }

    const std::wstring file = LinkFileName(target, name);
    for (wchar_t c : file) FUZZ_CHECK(!Delimiter(c));
    FUZZ_CHECK(file.size() >= 4 && file.compare(file.size() - 4, 4, L".lnk") == 0);
    std::wstring stem = FileNamePart(name.empty() ? target : name);
    if (size_t dot = stem.rfind(L'.'); dot != std::wstring::npos) stem.resize(dot);
    FUZZ_CHECK(file == stem + L".lnk");
    FUZZ_CHECK(LinkFileName(file, L"") == file && LinkFileName(L"", file) == file);
    if (!name.empty()) FUZZ_CHECK(LinkFileName(folder, name) == file);

    const std::wstring path = LinkFilePath(folder, location, subfolder, file);
    const bool sub = !subfolder.empty() && location != llNamedFolder;
    FUZZ_CHECK(path == folder + L"\\" + (sub ? subfolder + L"\\" : L"") + file);
    FUZZ_CHECK(FolderOfPath(path).size() + file.size() == path.size());
    return 0;
}
