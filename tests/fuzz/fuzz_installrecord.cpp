// The installation's record as the uninstaller reads it back from the install folder.
//
// Input: the bytes of a record file.
//
// Properties:
// - an accepted record names only files and folders inside the install folder (no "..", no
//   drive, no leading "\", no stream), links with a full ".lnk" path, and at most one install
//   folder (a full path ending with "\");
// - written again and read back, an accepted record gives the same entries;
// - a refused record says why and leaves nothing to remove;
// - the removal plan never names a kept file (the database, the settings, logs).
#include "install/portable/InstallRecord.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// Checked part by part, independently of the parser's own rule.
bool StaysInside(const std::wstring& name)
{
    if (name.empty() || name[0] == L'\\' || name.find(L':') != std::wstring::npos || name.find(L'/') != std::wstring::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find(L'\\', start);
        std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
        if (part.empty()) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TInstallRecord record;
    std::wstring error;
    if (!ParseInstallRecord(bytes, record, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(record.Files.empty() && record.Folders.empty() && record.Links.empty() && record.InstallDir.empty());
        return 0;
    }
    for (const std::wstring& name : record.Files) FUZZ_CHECK(StaysInside(name));
    for (const std::wstring& name : record.Folders) FUZZ_CHECK(StaysInside(name));
    for (const std::wstring& path : record.Links) FUZZ_CHECK(IsSafeLinkPath(path));
    FUZZ_CHECK(record.InstallDir.empty() || (IsSafeInstallDir(record.InstallDir) && record.InstallDir.back() == L'\\'));

    TInstallRecord again;
    FUZZ_CHECK(ParseInstallRecord(FormatInstallRecord(record), again, error));
    FUZZ_CHECK(again.Files == record.Files && again.Folders == record.Folders && again.Links == record.Links &&
               again.InstallDir == record.InstallDir);

    const TRemovalPlan plan = PlanRemoval(record, L"Uninstall.exe");
    for (const std::wstring& name : plan.Files) FUZZ_CHECK(!IsKeptName(name) && !SameName(name, L"Uninstall.exe"));
    for (const std::wstring& name : plan.Folders) FUZZ_CHECK(!IsKeptName(name));
    return 0;
}
