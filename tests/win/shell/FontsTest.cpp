/*
 * Tests the step that puts the medium's fonts into a target folder. GetFontNameFromFile reads a
 * font's name from the file itself. InstallFont copies one file from a source folder, writes the
 * registry value "<name> (TrueType)" holding the bare file name, and logs a line through the
 * context's UI. InstallFonts does this for every file in the medium's "fonts\\" folder. The
 * fixture builds a medium whose files are copies of free fonts under other file names, so the name
 * read from each file differs from its file name. Registry values are guarded so the tests leave
 * the prefix's font list as they found it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "ShellTestSupport.h"
#include "framework/portable/Error.h"
#include "install/steps/Fonts.h"

namespace {

// Folder of the host's free fonts as seen through the Z: drive; it ends with a backslash so a file
// name can be appended directly.
const wchar_t kLiberation[] = L"Z:\\usr\\share\\fonts\\truetype\\liberation\\";

// The medium's seven font files, played by the free fonts; the description each one gives.
const struct { const wchar_t* file; const wchar_t* source; const wchar_t* name; } kMedium[] = {
    {L"ARIAL.TTF", L"LiberationSans-Regular.ttf", L"Liberation Sans"},
    {L"ARIALN.TTF", L"LiberationSansNarrow-Regular.ttf", L"Liberation Sans Narrow"},
    {L"COUR.TTF", L"LiberationMono-Regular.ttf", L"Liberation Mono"},
    {L"MICROSS.TTF", L"LiberationSans-Bold.ttf", L"Liberation Sans Bold"},
    {L"TAHOMA.TTF", L"LiberationSans-Italic.ttf", L"Liberation Sans Italic"},
    {L"TIMES.TTF", L"LiberationSerif-Regular.ttf", L"Liberation Serif"},
    {L"verdana.TTF", L"LiberationSerif-Bold.ttf", L"Liberation Serif Bold"},
};

// Expected log line for one installed font: the name goes between the angle brackets, so an empty
// name gives the line checked in the last test.
std::wstring Installed(const wchar_t* name) { return std::wstring(L"Шрифт <") + name + L"> уcтановлен"; }

// A medium with its "fonts\\" folder, an empty target folder and the font list of the registry
// (the prefix's own HKEY_LOCAL_MACHINE key), restored after the test.
class FontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSourceDir = FTemp.Sub(L"medium") + L"\\";
        FFontsDir = FTemp.Sub(L"medium\\fonts") + L"\\";
        // Sub creates only one level, so "Windows" must exist before "Windows\\Fonts" can be
        // created.
        FTemp.Sub(L"Windows");
        FTargetDir = FTemp.Sub(L"Windows\\Fonts") + L"\\";
        for (const auto& f : kMedium) {
            // Each copy takes the medium's upper- or mixed-case file name; FALSE lets it overwrite
            // an existing file.
            ASSERT_TRUE(::CopyFileW((std::wstring(kLiberation) + f.source).c_str(), (FFontsDir + f.file).c_str(), FALSE));
            // Guards the value the step will write for this font, so its earlier state comes back
            // after the test.
            Guard(std::wstring(f.name) + L" (TrueType)");
        }
        // Guards the value that a font with an unreadable name produces (an empty name plus the
        // suffix), which UnreadableNameStillInstallsTheFont writes.
        Guard(L" (TrueType)");
        FContext.SourceDir = FSourceDir;
        FContext.UI = &FLog;
    }

    void Guard(const std::wstring& value)
    {
        // Guards live until the fixture is destroyed; FGuards is declared last, so it is destroyed
        // first and the registry is restored before the temporary folder is deleted.
        FGuards.push_back(std::make_unique<TRegValueGuard>(HKEY_LOCAL_MACHINE, kFontsRegistryKey, value));
    }

    // Writes REG_SZ with its size in bytes, including the terminating null: "keep.ttf" has 8
    // characters, so 9 × 2 = 18 bytes.
    static void SetFontValue(const std::wstring& name, const std::wstring& data)
    {
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kFontsRegistryKey, (name + L" (TrueType)").c_str(), REG_SZ,
                          data.c_str(), DWORD((data.size() + 1) * sizeof(wchar_t)));
    }

    static std::wstring FontValue(const std::wstring& name)
    {
        std::wstring data;
        return ReadRegString(HKEY_LOCAL_MACHINE, kFontsRegistryKey, name + L" (TrueType)", data) ? data : L"<none>";
    }

    TTempFolder FTemp;
    std::wstring FSourceDir, FFontsDir, FTargetDir;
    TMemoryLog FLog;
    TInstallContext FContext;
    std::vector<std::unique_ptr<TRegValueGuard>> FGuards;
};

// A top-level window of this thread that counts the WM_FONTCHANGE announcements it receives.
class TFontChangeCounter {
public:
    TFontChangeCounter()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Procedure;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FontChangeCounter";
        ::RegisterClassW(&wc);
        FWindow = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        // The count is a function-local static so that the static Procedure, which has no object,
        // can reach it; resetting it here makes each counter start from zero.
        Count() = 0;
    }
    ~TFontChangeCounter() { ::DestroyWindow(FWindow); }
    static int& Count()
    {
        static int count = 0;
        return count;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_FONTCHANGE) ++Count();
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    HWND FWindow;
};

} // namespace

// Each free font's own name table must give the description listed in kMedium; a missing file and
// a file that is not a font both give an empty name rather than an error.
TEST(FontName, ReadFromTheFilesOwnNameTable)
{
    for (const auto& f : kMedium)
        EXPECT_EQ(GetFontNameFromFile(std::wstring(kLiberation) + f.source), f.name) << f.source;
    EXPECT_EQ(GetFontNameFromFile(L"Z:\\no\\such\\font.ttf"), L"");
    EXPECT_EQ(GetFontNameFromFile(L"Z:\\etc\\hostname"), L"");   // not a font
}

TEST(FontName, WindowsDirEndsWithBackslash)
{
    std::wstring dir = GetWindowsDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), L'\\');
    EXPECT_TRUE(PathExists(dir + L"system32"));
}

TEST_F(FontsTest, MissingFontsAreCopiedRegisteredAndLogged)
{
    TFontChangeCounter announcements;
    // The step runs on the medium from SetUp with an empty target folder, so every font counts as
    // missing.
    InstallFonts(FContext, FTargetDir);
    // One announcement for the step (the fonts added, then removed again), not one per font.
    EXPECT_EQ(TFontChangeCounter::Count(), 2);
    std::vector<std::wstring> expected;
    for (const auto& f : kMedium) {
        expected.push_back(Installed(f.name));
        EXPECT_EQ(FileBytes(FTargetDir + f.file), FileBytes(FFontsDir + f.file)) << f.file;
        EXPECT_EQ(FontValue(f.name), f.file);   // the bare file name, its case kept
    }
    EXPECT_EQ(FLog.Lines(), expected);
    // The mixed-case "verdana.TTF" is stored exactly as written, not upper-cased.
    EXPECT_EQ(FontValue(L"Liberation Serif Bold"), L"verdana.TTF");
}

TEST_F(FontsTest, PresentFilesAreLeftAloneWhateverTheyHold)
{
    // A different font under the same file name counts as installed: no copy, no registry
    // write, no log line.
    for (const auto& f : kMedium) {
        WriteBytes(FTargetDir + f.file, "other");
        SetFontValue(f.name, L"keep.ttf");
    }
    TFontChangeCounter announcements;
    // The step decides by file name alone: each target file exists, so neither its contents nor
    // the existing registry values are checked.
    InstallFonts(FContext, FTargetDir);
    EXPECT_TRUE(FLog.Lines().empty());
    EXPECT_EQ(TFontChangeCounter::Count(), 0) << "nothing changed: nothing is announced";
    for (const auto& f : kMedium) {
        EXPECT_EQ(FileBytes(FTargetDir + f.file), std::vector<BYTE>({'o', 't', 'h', 'e', 'r'})) << f.file;
        EXPECT_EQ(FontValue(f.name), L"keep.ttf");
    }
}

TEST_F(FontsTest, RegisteredFontWithoutItsFileIsInstalledAgain)
{
    SetFontValue(L"Liberation Sans", L"ARIAL.TTF");
    // Only the target file decides whether a font is installed; a registry value naming the file
    // does not, and that value is rewritten with the same data.
    InstallFont(FContext, L"ARIAL.TTF", FFontsDir, FTargetDir);
    EXPECT_TRUE(PathExists(FTargetDir + L"ARIAL.TTF"));
    EXPECT_EQ(FontValue(L"Liberation Sans"), L"ARIAL.TTF");
    EXPECT_EQ(FLog.Lines(), std::vector<std::wstring>({Installed(L"Liberation Sans")}));
}

TEST_F(FontsTest, MissingSourceStopsTheRestAndKeepsWhatWasDone)
{
    ASSERT_TRUE(::DeleteFileW((FFontsDir + L"COUR.TTF").c_str()));
    // COUR.TTF is the third file; the step throws on it and goes no further.
    EXPECT_THROW(InstallFonts(FContext, FTargetDir), EFOpenError);
    // The two fonts before it stay copied and logged; nothing is rolled back.
    EXPECT_EQ(FLog.Lines(), std::vector<std::wstring>({Installed(L"Liberation Sans"), Installed(L"Liberation Sans Narrow")}));
    EXPECT_TRUE(PathExists(FTargetDir + L"ARIALN.TTF"));
    EXPECT_FALSE(PathExists(FTargetDir + L"COUR.TTF"));
    EXPECT_FALSE(PathExists(FTargetDir + L"MICROSS.TTF"));
}

TEST_F(FontsTest, TargetThatCannotBeWrittenRaises)
{
    // The target folder does not exist, so the first copy fails with EFCreateError before any line
    // is logged.
    EXPECT_THROW(InstallFonts(FContext, FTemp.Path() + L"no\\such\\folder\\"), EFCreateError);
    EXPECT_TRUE(FLog.Lines().empty());
}

TEST_F(FontsTest, UnreadableNameStillInstallsTheFont)
{
    WriteBytes(FFontsDir + L"ARIAL.TTF", "not a font at all");
    // The file has no name table, so the empty name is used and the font is still copied.
    InstallFont(FContext, L"ARIAL.TTF", FFontsDir, FTargetDir);
    EXPECT_TRUE(PathExists(FTargetDir + L"ARIAL.TTF"));
    EXPECT_EQ(FontValue(L""), L"ARIAL.TTF");   // the value " (TrueType)"
    EXPECT_EQ(FLog.Lines(), std::vector<std::wstring>({L"Шрифт <> уcтановлен"}));
}
