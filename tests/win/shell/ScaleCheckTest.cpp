#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "ShellTestSupport.h"
#include "common/ScaleCheck.h"
#include "common/TestSeams.h"

TEST(ScaleCheck, SmallFontsBelowOneHundredPixelsPerInch)
{
    const struct { int pixels; bool small; } cases[] = {{72, true}, {96, true}, {99, true}, {100, false}, {120, false}, {144, false}};
    for (const auto& c : cases) EXPECT_EQ(IsSmallFontsAt(c.pixels), c.small) << c.pixels;
}

TEST(ScaleCheck, ShutdownGoesThroughTheSeamWithTheGivenFlags)
{
    // The restart asks running programs first: no EWX_FORCE, only programs that hang are closed.
    EXPECT_EQ(kRestartFlags, UINT(EWX_REBOOT | EWX_FORCEIFHUNG));
    EXPECT_EQ(kRestartFlags & EWX_FORCE, 0u);

    std::vector<std::pair<UINT, DWORD>> calls;
    BOOL answer = TRUE;
    SetExitWindowsHook([&](UINT flags, DWORD reason) {
        calls.emplace_back(flags, reason);
        return answer;
    });
    EXPECT_TRUE(ShutdownWindows(kRestartFlags));
    answer = FALSE;
    EXPECT_FALSE(ShutdownWindows(EWX_LOGOFF));
    SetExitWindowsHook(nullptr);
    EXPECT_EQ(calls, (std::vector<std::pair<UINT, DWORD>>{{kRestartFlags, 0}, {UINT(EWX_LOGOFF), 0}}));
}

TEST(ScaleCheck, ChangeFontSizeAsksForOneHundredTwentyPixelsPerInch)
{
    // No "SetupChangeFontSize" here: the request goes to the user's display settings, which the
    // system reads at the next logon. The prefix's values are put back afterwards.
    const wchar_t desktop[] = L"Control Panel\\Desktop";
    TRegValueGuard pixels(HKEY_CURRENT_USER, desktop, L"LogPixels");
    TRegValueGuard scaling(HKEY_CURRENT_USER, desktop, L"Win8DpiScaling");
    HMODULE setup = ::LoadLibraryW(L"syssetup.dll");
    bool hasExport = setup && ::GetProcAddress(setup, "SetupChangeFontSize");
    if (setup) ::FreeLibrary(setup);
    if (hasExport) GTEST_SKIP() << "this system has SetupChangeFontSize; it would show its own window";

    EXPECT_TRUE(ChangeFontSizeTo120());
    DWORD value = 0;
    ASSERT_TRUE(ReadRegDword(HKEY_CURRENT_USER, desktop, L"LogPixels", value));
    EXPECT_EQ(value, 120u);
    ASSERT_TRUE(ReadRegDword(HKEY_CURRENT_USER, desktop, L"Win8DpiScaling", value));
    EXPECT_EQ(value, 1u);
}
