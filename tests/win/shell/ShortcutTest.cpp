/*
 * Tests CreateShortcut, which writes a shell link to a target into a location chosen by a code and
 * reports the link's path. Codes 0 to 3 resolve through the current user's registry values, which
 * the fixture points at temporary folders. Code 4 takes the folder argument as the folder itself,
 * and other codes write nothing. Each test reads the link back through the shell's link object and
 * lists the folders to confirm that only the expected file appeared.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "ShellTestSupport.h"
#include "framework/Handles.h"
#include "install/steps/Shortcut.h"

namespace {

const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kMapGroups[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

struct TLinkInfo {
    std::wstring Path, WorkingFolder, Description, Arguments;
};

// Loads a saved link through the shell's own link object.
bool ReadLink(const std::wstring& file, TLinkInfo& info)
{
    // Any failure to create, query or load the link returns false; after that, each getter writes
    // into a cleared buffer, so a getter that fails leaves its field empty.
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return false;
    ComPtr<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.PutVoid()))) return false;
    if (FAILED(persist->Load(file.c_str(), STGM_READ))) return false;
    wchar_t buffer[INFOTIPSIZE] = {};
    // SLGP_RAWPATH returns the stored path without expanding environment strings, so it can be
    // compared directly with FTarget.
    link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
    info.Path = buffer;
    buffer[0] = 0;
    link->GetWorkingDirectory(buffer, MAX_PATH);
    info.WorkingFolder = buffer;
    buffer[0] = 0;
    link->GetDescription(buffer, INFOTIPSIZE);
    info.Description = buffer;
    buffer[0] = 0;
    link->GetArguments(buffer, INFOTIPSIZE);
    info.Arguments = buffer;
    return true;
}

// The shell rewrites the "Shell Folders" values from its own settings the first time a process
// asks it for those folders; let that happen before the test points them elsewhere.
void WarmUpShell()
{
    wchar_t path[MAX_PATH];
    for (int folder : {CSIDL_DESKTOPDIRECTORY, CSIDL_SENDTO, CSIDL_STARTMENU})
        ::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path);
    ComPtr<IShellLinkW> link;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        link->SetPath(L"C:\\windows\\notepad.exe");
}

// Every location of the current user pointed at a folder of its own inside a temporary folder;
// the registry values are put back afterwards.
class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM must be initialized on this thread before WarmUpShell and ReadLink can create the
        // link object.
        ASSERT_TRUE(SUCCEEDED(FCom.Result()));
        WarmUpShell();
        FTargetFolder = FTemp.Sub(L"Holter") + L"\\";
        FTarget = FTargetFolder + L"Holter.exe";
        // The target file must exist; the tests check only the path stored in the link, not the
        // file's content.
        WriteBytes(FTarget, "MZ");
        // Row order gives each location code its folder (0 the Desktop value, 1 Quick Launch, 2
        // SendTo, 3 Start Menu), and FFolders follows the same order.
        const struct { const wchar_t* key; const wchar_t* value; const wchar_t* folder; } places[] = {
            {kShellFolders, L"Desktop", L"Рабочий стол"},
            {kMapGroups, L"Quick Launch", L"Quick Launch"},
            {kShellFolders, L"SendTo", L"SendTo"},
            {kShellFolders, L"Start Menu", L"Start Menu"},
        };
        for (const auto& p : places) {
            FGuards.push_back(std::make_unique<TRegValueGuard>(HKEY_CURRENT_USER, p.key, p.value));
            FFolders.push_back(FTemp.Sub(p.folder));
            // The guard is built before SetString, so the old value is saved first; the new path
            // has no trailing backslash, so a link path is the folder, a backslash, then the name.
            FGuards.back()->SetString(FFolders.back());
        }
    }

    ComInit FCom;
    TTempFolder FTemp;
    std::wstring FTargetFolder, FTarget;
    std::vector<std::unique_ptr<TRegValueGuard>> FGuards;
    std::vector<std::wstring> FFolders;   // by location code 0 to 3
};

} // namespace

TEST_F(ShortcutTest, EachShellFolderReceivesTheLink)
{
    const std::wstring description = L"Комплекс суточного мониторирования электрокардиограмм \"Торвейн - Vozire\"";
    // The same arguments are used for each code; only the folder should differ.
    for (std::uint8_t location = 0; location < 4; ++location) {
        std::wstring linkPath;
        CreateShortcut(FTarget, location, L"", L"", L"/debug", description, L"Торвейн - Vozire", linkPath);
        EXPECT_EQ(linkPath, FFolders[location] + L"\\Торвейн - Vozire.lnk") << int(location);
        TLinkInfo info;
        ASSERT_TRUE(ReadLink(linkPath, info)) << int(location);
        EXPECT_EQ(info.Path, FTarget);
        EXPECT_EQ(info.WorkingFolder, FTargetFolder);   // empty working folder: the target's folder
        EXPECT_EQ(info.Description, description);
        EXPECT_EQ(info.Arguments, L"/debug");
        // Exactly one file per folder: the link itself and nothing else.
        EXPECT_EQ(FilesIn(FFolders[location]).size(), 1u);
    }
}

TEST_F(ShortcutTest, SubfolderOfAShellFolderAndNamedFolder)
{
    // The Start Menu folder gets a "Programs" subfolder, and the subfolder argument is taken
    // relative to that shell folder.
    const std::wstring programs = FTemp.Sub(L"Start Menu\\Programs");
    std::wstring linkPath;
    // An explicit working folder is stored exactly as given, trailing backslash included.
    CreateShortcut(FTarget, llStartMenu, L"Programs", L"D:\\Work\\", L"", L"d", L"", linkPath);
    EXPECT_EQ(linkPath, programs + L"\\Holter.lnk");   // empty name: the target's
    TLinkInfo info;
    ASSERT_TRUE(ReadLink(linkPath, info));
    EXPECT_EQ(info.WorkingFolder, L"D:\\Work\\");

    // Location 4: the subfolder argument is the folder; the shell folders are not touched.
    const std::wstring named = FTemp.Sub(L"Named");
    CreateShortcut(FTarget, llNamedFolder, named, L"", L"", L"d", L"Holter 2.0", linkPath);
    // The name "Holter 2.0" yields "Holter 2.lnk": the part from the last dot is replaced by
    // ".lnk", as a file extension would be.
    EXPECT_EQ(linkPath, named + L"\\Holter 2.lnk");
    EXPECT_TRUE(PathExists(linkPath));
    for (const std::wstring& folder : FFolders) EXPECT_TRUE(FilesIn(folder).empty()) << folder;
}

TEST_F(ShortcutTest, UnknownLocationWritesNothing)
{
    // Codes above 4 leave linkPath as it was and write nothing, even when a valid folder is
    // passed.
    for (int location : {5, 17, 255}) {
        std::wstring linkPath = L"untouched";
        CreateShortcut(FTarget, std::uint8_t(location), FFolders[0], L"", L"", L"d", L"Name", linkPath);
        EXPECT_EQ(linkPath, L"untouched") << location;
    }
    std::wstring linkPath = L"untouched";
    // Code 4 with an empty folder also writes nothing.
    CreateShortcut(FTarget, llNamedFolder, L"", L"", L"", L"d", L"Name", linkPath);   // no folder named
    EXPECT_EQ(linkPath, L"untouched");
    for (const std::wstring& folder : FFolders) EXPECT_TRUE(FilesIn(folder).empty()) << folder;
}

TEST_F(ShortcutTest, SecondLinkReplacesTheFirst)
{
    std::wstring first, second;
    CreateShortcut(FTarget, llDesktop, L"", L"", L"", L"first", L"Holter", first);
    // The same name and location make the second call overwrite the file, so its description and
    // arguments are the ones kept.
    CreateShortcut(FTarget, llDesktop, L"", L"", L"-x", L"second", L"Holter", second);
    EXPECT_EQ(first, second);
    TLinkInfo info;
    ASSERT_TRUE(ReadLink(second, info));
    EXPECT_EQ(info.Description, L"second");
    EXPECT_EQ(info.Arguments, L"-x");
    EXPECT_EQ(FilesIn(FFolders[llDesktop]).size(), 1u);
}

TEST_F(ShortcutTest, MissingSubfolderLeavesNoFileButReportsThePath)
{
    std::wstring linkPath;
    // The subfolder is not created, yet the path is still reported, so the returned path alone
    // does not show that the link was written.
    CreateShortcut(FTarget, llDesktop, L"NoSuchFolder", L"", L"", L"d", L"Holter", linkPath);
    EXPECT_EQ(linkPath, FFolders[llDesktop] + L"\\NoSuchFolder\\Holter.lnk");
    EXPECT_FALSE(PathExists(linkPath));
}
