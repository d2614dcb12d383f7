// The timed message window, the launch progress window and the monitor manager under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/portable/Error.h"
#include "ui/MessageForm.h"
#include "ui/ScreenMonitorManager.h"
#include "ui/WaitRun.h"
#include "support/KeyInput.h"

namespace {

// Runs an action on the window while it is shown modally, after the given delay.
struct TDelayed {
    // The one pending action; a later After replaces an action that has not run yet.
    static inline std::function<void()> Action;
    // Callback of a thread timer with no window; it kills its own timer so that it fires only
    // once.
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD)
    {
        ::KillTimer(nullptr, id);
        // The action is moved out before it runs so that it can call After itself, as the nested
        // After in StopHoldsTheWindowOpenAndInFront does.
        auto action = std::move(Action);
        Action = nullptr;
        if (action) action();
    }
    // A window-less thread timer is dispatched by whatever message loop runs on this thread,
    // including ShowText's modal loop.
    static void After(UINT ms, std::function<void()> action)
    {
        Action = std::move(action);
        ::SetTimer(nullptr, 0, ms, Fire);
    }
};

BOOL CALLBACK FindTopmostVisible(HWND wnd, LPARAM data)
{
    // The first visible stay-on-top window of this thread ends the enumeration, so
    // FindMessageWindow relies on the message window being the only such window.
    if (::IsWindowVisible(wnd) && (::GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        *reinterpret_cast<HWND*>(data) = wnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindMessageWindow()
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindTopmostVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

// True when window `upper` lies above window `lower` in the order of the top-level windows.
bool IsAbove(HWND upper, HWND lower)
{
    // Walks from lower towards the top of the z-order; meeting upper on the way means upper is
    // above it.
    for (HWND w = ::GetWindow(lower, GW_HWNDPREV); w; w = ::GetWindow(w, GW_HWNDPREV))
        if (w == upper) return true;
    return false;
}

// Filled by CollectChild through EnumChildWindows; it is shared, so each ControlTexts call clears
// and refills it.
std::vector<HWND> g_children;
BOOL CALLBACK CollectChild(HWND wnd, LPARAM)
{
    g_children.push_back(wnd);
    return TRUE;
}

// The texts of the visible controls of a window.
std::vector<std::wstring> ControlTexts(HWND wnd)
{
    g_children.clear();
    ::EnumChildWindows(wnd, CollectChild, 0);
    std::vector<std::wstring> texts;
    for (HWND w : g_children) {
        if (!::IsWindowVisible(w)) continue;
        wchar_t text[256]{};
        ::GetWindowTextW(w, text, 256);
        texts.push_back(text);
    }
    return texts;
}

// Counts the top-level windows of this thread that are shown while the hook is set.
struct TShowCounter {
    static inline int Shown = 0;
    // WH_CALLWNDPROC sees each sent WM_SHOWWINDOW; a nonzero wParam means the window is being
    // shown, and child controls are skipped.
    static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp)
    {
        auto* msg = reinterpret_cast<CWPSTRUCT*>(lp);
        if (code == HC_ACTION && msg->message == WM_SHOWWINDOW && msg->wParam &&
            !(::GetWindowLongW(msg->hwnd, GWL_STYLE) & WS_CHILD))
            ++Shown;
        return ::CallNextHookEx(nullptr, code, wp, lp);
    }
};

class MessageFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Application().Initialize();
        // ScreenInfo is created only if no earlier suite did; selecting monitor 0 fills the sizes
        // that placement reads.
        if (!ScreenInfo) {
            ScreenInfo = new TScreenInfo();
            SelectMonitor(0);
        }
    }
};

}  // namespace

TEST_F(MessageFormTest, ResultRules)
{
    struct TCase {
        const char* Name;
        TMessageType Kind;
        std::function<void(TFMessageform&)> Act;
        bool Result;
    };
    // Each row acts 200 ms after the window opens and gives the value ShowText must return: only
    // "OK", clicked or pressed with Enter while it has the focus, returns true.
    const TCase table[] = {
        {"OK", mtMessage, [](TFMessageform& f) { ::SendMessageW(f.btnOK->Handle(), BM_CLICK, 0, 0); }, true},
        {"OK of a question", mtDialog, [](TFMessageform& f) { ::SendMessageW(f.btnOK->Handle(), BM_CLICK, 0, 0); }, true},
        {"Отмена", mtDialog, [](TFMessageform& f) { ::SendMessageW(f.btnCancel->Handle(), BM_CLICK, 0, 0); }, false},
        {"close box", mtMessage, [](TFMessageform& f) { ::SendMessageW(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        // Real keys through the window's message loop: "OK" has the focus when the window opens.
        {"Enter", mtDialog, [](TFMessageform& f) { EXPECT_EQ(::GetFocus(), f.btnOK->Handle()); PostKey(VK_RETURN); }, true},
        {"Enter on Отмена", mtDialog, [](TFMessageform& f) { f.btnCancel->SetFocus(); PostKey(VK_RETURN); }, false},
        {"Esc", mtDialog, [](TFMessageform&) { PostKey(VK_ESCAPE); }, false},
        {"Esc of a message", mtMessage, [](TFMessageform&) { PostKey(VK_ESCAPE); }, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.Name);
        TFMessageform form;
        // The action runs inside ShowText's modal loop, after the window is up.
        TDelayed::After(200, [&] { row.Act(form); });
        EXPECT_EQ(form.ShowText(L"Текст", row.Kind, L"Заголовок", true), row.Result);
        EXPECT_FALSE(form.StayUpTimer->Enabled()) << "closing stops both timers";
        EXPECT_FALSE(form.StopTimer->Enabled());
    }
}

TEST_F(MessageFormTest, ButtonsByKindAndTheStripBeforeTheFirstTick)
{
    // For both kinds, the window is inspected at 100 ms, before the countdown's first tick, and
    // then closed.
    for (TMessageType kind : {mtMessage, mtDialog}) {
        TFMessageform form;
        bool cancelVisible = true, okVisible = false;
        std::wstring sec, close, caption;
        TDelayed::After(100, [&] {
            // Checks both the control's own flag and the window's actual visibility.
            cancelVisible = form.btnCancel->Visible() && ::IsWindowVisible(form.btnCancel->Handle());
            okVisible = ::IsWindowVisible(form.btnOK->Handle()) != FALSE;
            sec = form.lblSec->Text();
            close = form.lblClose->Text();
            caption = form.Text();
            form.Close();
        });
        form.ShowText(L"Текст", kind, L"", true);
        EXPECT_EQ(cancelVisible, kind == mtDialog);
        EXPECT_TRUE(okVisible);
        EXPECT_EQ(sec, L"  сек");
        EXPECT_EQ(close, L"Окно закроется через");
        EXPECT_EQ(caption, L"") << "an empty caption leaves the title bar empty";
        EXPECT_EQ(form.btnStop->Text(), L"остановить");
    }
}

TEST_F(MessageFormTest, CountdownClosesWithFalseAlsoWithoutCancelButton)
{
    for (TMessageType kind : {mtMessage, mtDialog}) {
        DWORD start = ::GetTickCount();
        // With 2 seconds, the window closes by itself and returns false; the range allows for late
        // timers.
        EXPECT_FALSE(ShowTimedMessage(L"Окно закроется само", kind, L"", 2));
        DWORD elapsed = ::GetTickCount() - start;
        EXPECT_GE(elapsed, 1800u);
        EXPECT_LT(elapsed, 6000u);
    }
}

TEST_F(MessageFormTest, CountdownTextAfterTheFirstTick)
{
    TFMessageform form;
    // Setting the interval before the window is shown makes the strip count down from 5 seconds.
    form.StopTimer->SetInterval(5000);
    std::wstring sec;
    // At 1.5 s one tick has passed and the strip reads 4; btnOKClick then closes the window with
    // true.
    TDelayed::After(1500, [&] {
        sec = form.lblSec->Text();
        form.btnOKClick();
    });
    EXPECT_TRUE(form.ShowText(L"Текст", mtMessage, L"", true));
    EXPECT_EQ(sec, L"  4с");
}

TEST_F(MessageFormTest, StopHoldsTheWindowOpenAndInFront)
{
    TFMessageform form;
    // A one-second countdown that kept running would close the window long before the second
    // check.
    form.StopTimer->SetInterval(1000);
    bool stripVisible = true, coverAbove = false, visibleLater = false, frontLater = false;
    HWND cover = nullptr;
    TDelayed::After(300, [&] {
        // Enter on "остановить" stops the countdown.
        form.btnStop->SetFocus();
        // PressKey processes messages, so the stop takes effect before the strip is checked.
        PressKey(VK_RETURN);
        stripVisible = ::IsWindowVisible(form.pnlClose->Handle()) != FALSE;
        // Another stay-on-top window comes over it.
        cover = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"STATIC", L"cover", WS_POPUP | WS_VISIBLE,
                                  0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ::SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Checked right after SetWindowPos; it is asserted last so that the other results are
        // still reported.
        coverAbove = IsAbove(cover, form.Handle());
        // Two seconds later, checks that the window is still open and back above the cover, then
        // closes it with OK.
        TDelayed::After(2000, [&] {
            visibleLater = ::IsWindowVisible(form.Handle()) != FALSE;
            frontLater = IsAbove(form.Handle(), cover);
            form.btnOKClick();
        });
    });
    EXPECT_TRUE(form.ShowText(L"Текст", mtDialog, L"", true)) << "no auto-close after \"остановить\"";
    ::DestroyWindow(cover);
    EXPECT_FALSE(stripVisible);
    EXPECT_TRUE(visibleLater);
    ASSERT_TRUE(coverAbove) << "the other window was in front at first";
    EXPECT_TRUE(frontLater) << "the window comes to the front again within a second";
}

// Watches the timed message window's strip every 50 ms; at the first number it shows, notes the
// number and the milliseconds since Start, and presses "OK".
struct TStripWatch {
    static inline DWORD Start = 0;
    static inline int Shown = -1;
    static inline DWORD SeenAfter = 0;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        // Only this thread's stay-on-top window is examined; ticks before it appears, or after a
        // number has been noted, do nothing.
        HWND window = FindMessageWindow();
        if (!window || Shown >= 0) return;
        // Called for its side effect of filling g_children; the returned texts are not used.
        ControlTexts(window);
        HWND ok = nullptr;
        for (HWND w : g_children) {
            wchar_t text[64]{};
            ::GetWindowTextW(w, text, 64);
            if (wcscmp(text, L"OK") == 0) ok = w;
            // The number of "  19с".
            const std::wstring t = text;
            // Requires two leading spaces, digits, and the strip's final character, so text
            // without a number does not match.
            if (::IsWindowVisible(w) && t.size() > 3 && t.compare(0, 2, L"  ") == 0 && t.back() == L'\x0441' &&
                t.find_first_not_of(L"0123456789", 2) == t.size() - 1) {
                Shown = std::stoi(t.substr(2));
                SeenAfter = ::GetTickCount() - Start;
            }
        }
        // Posted rather than sent, so the click is handled by the window's loop after this
        // callback returns.
        if (Shown >= 0 && ok) ::PostMessageW(ok, BM_CLICK, 0, 0);
    }
};

// The wizard's call: seconds 0 keep the window's own countdown of 20 seconds. The strip's first
// number is the program's own reckoning, 20 s less what its clock measured since the window
// opened (at least the first tick's second, at most the time the test saw it), so the window is
// closed as soon as the number shows: the test takes seconds, and a late timer on a loaded machine
// only makes the number smaller, within what the test measured.
TEST_F(MessageFormTest, DefaultCountdownIsTwentySeconds)
{
    TStripWatch::Shown = -1;
    TStripWatch::Start = ::GetTickCount();
    const UINT_PTR watch = ::SetTimer(nullptr, 0, 50, TStripWatch::Tick);
    // A value of 0 seconds keeps the window's own countdown.
    const bool result = ShowTimedMessage(L"Двадцать секунд", mtMessage, L"", 0);
    ::KillTimer(nullptr, watch);
    ASSERT_GE(TStripWatch::Shown, 0) << "the strip showed no number";
    EXPECT_TRUE(result) << "closed by its \"OK\", not by the countdown";
    EXPECT_LE(TStripWatch::Shown, 19) << "counting down from 20, one tick gone";
    // Half a second of slack for rounding: seen at 1300 ms, the bound is 20 − 1.3 = 18.7, so 19
    // (19.5) passes and 18 (18.5) fails.
    EXPECT_GE(TStripWatch::Shown + 0.5, 20.0 - TStripWatch::SeenAfter / 1000.0)
        << "counting down from 20: seen " << TStripWatch::SeenAfter << " ms after the start";
}

TEST_F(MessageFormTest, PlacementAndGrowthUpwards)
{
    RECT shortRect{}, longRect{};
    // Each measurement shows its own form, reads its rectangle 150 ms in, and then closes it.
    auto measure = [](const std::wstring& text, RECT& rect) {
        TFMessageform form;
        TDelayed::After(150, [&] {
            ::GetWindowRect(form.Handle(), &rect);
            form.Close();
        });
        form.ShowText(text, mtMessage, L"", true);
    };
    measure(L"Одна строка", shortRect);
    // "\r" separates the lines, making the text five lines high.
    measure(L"Первая\rВторая\rТретья\rЧетвёртая\rПятая", longRect);
    const int middle = ScreenInfo->Height / 2;
    EXPECT_EQ(shortRect.bottom, middle) << "the bottom edge sits on the middle line";
    EXPECT_EQ(longRect.bottom, middle);
    EXPECT_LT(longRect.top, shortRect.top) << "a longer text grows upwards";
    TMonitorInfo monitor = ScreenInfo->Monitors(ScreenInfo->MonitorNumber);
    // Centred horizontally on the selected monitor: with Width 1024 and a window 400 pixels wide,
    // left is monitor.Left + 312.
    EXPECT_EQ(shortRect.left, monitor.Left + (ScreenInfo->Width - (shortRect.right - shortRect.left)) / 2);
}

TEST_F(MessageFormTest, BadSecondsRaiseBeforeTheWindowIsShown)
{
    TShowCounter::Shown = 0;
    // The hook watches this thread only and is set before the bad calls, so any window they showed
    // would be counted.
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, TShowCounter::Hook, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_THROW(ShowTimedMessage(L"x", mtMessage, L"", -1), ERangeError);
    EXPECT_THROW(ShowTimedMessage(L"x", mtMessage, L"", 2147484), EOverflowError);
    const int shownByBadCalls = TShowCounter::Shown;
    // The hook sees a window that is shown: a good call shows one.
    TDelayed::After(200, [] { if (HWND w = FindMessageWindow()) ::PostMessageW(w, WM_CLOSE, 0, 0); });
    ShowTimedMessage(L"x", mtMessage, L"", 5);
    ::UnhookWindowsHookEx(hook);
    EXPECT_EQ(shownByBadCalls, 0);
    EXPECT_GE(TShowCounter::Shown, 1);
}

TEST(WaitRun, CreatedHiddenWithItsCaptions)
{
    Application().Initialize();
    TFWaitRun wait;
    // Construction creates the window but does not show it.
    EXPECT_FALSE(::IsWindowVisible(wait.Handle()));
    EXPECT_EQ(wait.Text(), L"Launching ");
    struct { std::uint8_t Type; const wchar_t* Caption; } table[] = {
        {0, L"Launching "}, {1, L"Launching "}, {2, L"Запись данных ЭКГ"},
        {3, L"Преобразование данных ЭКГ в формат Торвейн-Vozire"}, {4, L""}, {255, L"Launching "}};
    // FormShow sets the caption from WorkKind; types 0 and 1, and an unlisted value such as 255,
    // give the default caption.
    for (const auto& row : table) {
        wait.WorkKind = row.Type;
        wait.FormShow();
        EXPECT_EQ(wait.Text(), row.Caption);
    }
    wait.Next(L"Шаг 1");
    EXPECT_EQ(wait.LblProgress->Text(), L"Шаг 1");
    // Next sets the label and moves the bar one step from 0.
    EXPECT_EQ(::SendMessageW(wait.ProgressBar, PBM_GETPOS, 0, 0), 1);
    RECT client;
    ::GetClientRect(wait.Handle(), &client);
    EXPECT_EQ(client.right, 314);
    EXPECT_EQ(client.bottom, 39);
}

TEST(ScreenManager, SelectMonitorFallsBackToTheFirstAndUsesFullBounds)
{
    // The global ScreenInfo is swapped for a fresh one and restored at the end; no ASSERT comes in
    // between, so the restore is reached.
    TScreenInfo* saved = ScreenInfo;
    TScreenInfo screen;
    ScreenInfo = &screen;
    // A fresh TScreenInfo has ScaleFactor 0 until SelectMonitor fills it.
    EXPECT_EQ(screen.ScaleFactor, 0.0);
    SelectMonitor(3);
    EXPECT_EQ(screen.MonitorNumber, 0);
    EXPECT_EQ(screen.Width, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screen.Height, ::GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(screen.WorkAreaHeight, screen.Height) << "the full monitor height, taskbar included";
    // ScaleFactor is PixelsPerInch divided by 96, so 120 pixels per inch gives 1.25.
    EXPECT_DOUBLE_EQ(screen.ScaleFactor, screen.PixelsPerInch / 96.0);
    ScreenInfo = saved;
}
