// Rules of the wizard's inputs: the install folder with its trailing backslash, the root test
// and the recorder type of a button tag.
//
// Input: a 32-bit tag, then the path.
//
// Properties:
// - the path with its backslash is the path and at most one added "\", ends with "\", and adding
//   it again changes nothing;
// - a root is a path of at most three characters, so "C:\", "\" and "C:" made "C:\" are roots
//   and a path with a folder name after the drive is not;
// - the recorder type of a tag is 1 to 4 for those tags and -1 for any other.
#include "tests/fuzz/FuzzInput.h"
#include "wizard/portable/PathRules.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzInput in(data, size);
    const auto tag = static_cast<int>(static_cast<std::int32_t>(in.U32()));
    const std::wstring path = WideFromBytes(in.Rest(), true);

    const std::wstring with = WithTrailingBackslash(path);
    FUZZ_CHECK(!with.empty() && with.back() == L'\\');
    FUZZ_CHECK(with == path || with == path + L"\\");
    FUZZ_CHECK(with == path + L"\\" || (!path.empty() && path.back() == L'\\'));
    FUZZ_CHECK(WithTrailingBackslash(with) == with);

    FUZZ_CHECK(IsRootPath(path) == (path.size() <= 3));
    if (path.size() >= 2 && path.size() <= 3 && path[1] == L':') FUZZ_CHECK(IsRootPath(WithTrailingBackslash(path.substr(0, 2))));
    if (path.size() >= 1 && path.size() <= 3) FUZZ_CHECK(!IsRootPath(L"C:\\" + path.substr(0, 1) + path));

    const int type = RecorderTypeFromTag(tag);
    FUZZ_CHECK(type == (tag >= 1 && tag <= 4 ? tag : -1));
    return 0;
}
