// The timed message window, the launch progress window and the monitor manager under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>

#include "framework/portable/Error.h"
#include "ui/MessageForm.h"
#include "ui/ScreenMonitorManager.h"
#include "ui/WaitRun.h"

namespace {

// Runs an action on the window while it is shown modally, after the given delay.
struct TDelayed {
    static inline std::function<void()> Action;
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD)
    {
        ::KillTimer(nullptr, id);
        auto action = std::move(Action);
        Action = nullptr;
        if (action) action();
    }
    static void After(UINT ms, std::function<void()> action)
    {
        Action = std::move(action);
        ::SetTimer(nullptr, 0, ms, Fire);
    }
};

BOOL CALLBACK FindTopmostVisible(HWND wnd, LPARAM data)
{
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

class MessageFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Application().Initialize();
        if (!myScreen) {
            myScreen = new TmyScreen();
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
    const TCase table[] = {
        {"OK", mtMessage, [](TFMessageform& f) { ::SendMessageW(f.btnOK->Handle(), BM_CLICK, 0, 0); }, true},
        {"OK of a question", mtDialog, [](TFMessageform& f) { ::SendMessageW(f.btnOK->Handle(), BM_CLICK, 0, 0); }, true},
        {"Отмена", mtDialog, [](TFMessageform& f) { ::SendMessageW(f.btnCancel->Handle(), BM_CLICK, 0, 0); }, false},
        {"close box", mtMessage, [](TFMessageform& f) { ::SendMessageW(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        {"Enter", mtDialog, [](TFMessageform& f) { ::SendMessageW(f.Handle(), WM_COMMAND, IDOK, 0); }, true},
        {"Esc", mtDialog, [](TFMessageform& f) { ::SendMessageW(f.Handle(), WM_COMMAND, IDCANCEL, 0); }, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.Name);
        TFMessageform form;
        TDelayed::After(200, [&] { row.Act(form); });
        EXPECT_EQ(form.Showmes(L"Текст", row.Kind, L"Заголовок", true), row.Result);
        EXPECT_FALSE(form.StayUpTimer->Enabled()) << "closing stops both timers";
        EXPECT_FALSE(form.StopTimer->Enabled());
    }
}

TEST_F(MessageFormTest, ButtonsByKindAndTheStripBeforeTheFirstTick)
{
    for (TMessageType kind : {mtMessage, mtDialog}) {
        TFMessageform form;
        bool cancelVisible = true, okVisible = false;
        std::wstring sec, close, caption;
        TDelayed::After(100, [&] {
            cancelVisible = form.btnCancel->Visible() && ::IsWindowVisible(form.btnCancel->Handle());
            okVisible = ::IsWindowVisible(form.btnOK->Handle()) != FALSE;
            sec = form.lblSec->Text();
            close = form.lblClose->Text();
            caption = form.Text();
            form.Close();
        });
        form.Showmes(L"Текст", kind, L"", true);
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
        EXPECT_FALSE(ShowTimedMessage(L"Окно закроется само", kind, L"", 2));
        DWORD elapsed = ::GetTickCount() - start;
        EXPECT_GE(elapsed, 1800u);
        EXPECT_LT(elapsed, 6000u);
    }
}

TEST_F(MessageFormTest, CountdownTextAfterTheFirstTick)
{
    TFMessageform form;
    form.StopTimer->SetInterval(5000);
    std::wstring sec;
    TDelayed::After(1500, [&] {
        sec = form.lblSec->Text();
        form.btnOKClick();
    });
    EXPECT_TRUE(form.Showmes(L"Текст", mtMessage, L"", true));
    EXPECT_EQ(sec, L"  4с");
}

TEST_F(MessageFormTest, StopHoldsTheWindowOpen)
{
    TFMessageform form;
    form.StopTimer->SetInterval(1000);
    bool stripVisible = true, stayUp = false, visibleLater = false;
    TDelayed::After(300, [&] {
        ::SendMessageW(form.btnStop->Handle(), BM_CLICK, 0, 0);
        stripVisible = ::IsWindowVisible(form.pnlClose->Handle()) != FALSE;
        stayUp = form.StayUpTimer->Enabled();
        TDelayed::After(2000, [&] {
            visibleLater = ::IsWindowVisible(form.Handle()) != FALSE;
            form.btnOKClick();
        });
    });
    EXPECT_TRUE(form.Showmes(L"Текст", mtDialog, L"", true)) << "no auto-close after \"остановить\"";
    EXPECT_FALSE(stripVisible);
    EXPECT_TRUE(stayUp) << "the window still comes to the front every second";
    EXPECT_TRUE(visibleLater);
}

TEST_F(MessageFormTest, PlacementAndGrowthUpwards)
{
    RECT shortRect{}, longRect{};
    auto measure = [](const std::wstring& text, RECT& rect) {
        TFMessageform form;
        TDelayed::After(150, [&] {
            ::GetWindowRect(form.Handle(), &rect);
            form.Close();
        });
        form.Showmes(text, mtMessage, L"", true);
    };
    measure(L"Одна строка", shortRect);
    measure(L"Первая\rВторая\rТретья\rЧетвёртая\rПятая", longRect);
    const int middle = myScreen->Height / 2;
    EXPECT_EQ(shortRect.bottom, middle) << "the bottom edge sits on the middle line";
    EXPECT_EQ(longRect.bottom, middle);
    EXPECT_LT(longRect.top, shortRect.top) << "a longer text grows upwards";
    TMonitorInfo monitor = myScreen->Monitors(myScreen->Monitornumber);
    EXPECT_EQ(shortRect.left, monitor.Left + (myScreen->Width - (shortRect.right - shortRect.left)) / 2);
}

TEST_F(MessageFormTest, BadSecondsRaiseBeforeTheWindowIsShown)
{
    EXPECT_THROW(ShowTimedMessage(L"x", mtMessage, L"", -1), ERangeError);
    EXPECT_THROW(ShowTimedMessage(L"x", mtMessage, L"", 2147484), EOverflowError);
    EXPECT_EQ(FindMessageWindow(), nullptr);
}

TEST(WaitRun, CreatedHiddenWithItsCaptions)
{
    Application().Initialize();
    TFWaitRun wait;
    EXPECT_FALSE(::IsWindowVisible(wait.Handle()));
    EXPECT_EQ(wait.Text(), L"Launching ");
    struct { std::uint8_t Type; const wchar_t* Caption; } table[] = {
        {0, L"Launching "}, {1, L"Launching "}, {2, L"Запись данных ЭКГ"},
        {3, L"Преобразование данных ЭКГ в формат Торвейн-Vozire"}, {4, L""}, {255, L"Launching "}};
    for (const auto& row : table) {
        wait.typemessage = row.Type;
        wait.FormShow();
        EXPECT_EQ(wait.Text(), row.Caption);
    }
    wait.Next(L"Шаг 1");
    EXPECT_EQ(wait.LblProgress->Text(), L"Шаг 1");
    EXPECT_EQ(::SendMessageW(wait.ProgressBar, PBM_GETPOS, 0, 0), 1);
    RECT client;
    ::GetClientRect(wait.Handle(), &client);
    EXPECT_EQ(client.right, 314);
    EXPECT_EQ(client.bottom, 39);
}

TEST(ScreenManager, SelectMonitorFallsBackToTheFirstAndUsesFullBounds)
{
    TmyScreen* saved = myScreen;
    TmyScreen screen;
    myScreen = &screen;
    EXPECT_EQ(screen.ScaleKoef, 0.0);
    SelectMonitor(3);
    EXPECT_EQ(screen.Monitornumber, 0);
    EXPECT_EQ(screen.Width, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screen.Height, ::GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(screen.WorkAreaHeight, screen.Height) << "the full monitor height, taskbar included";
    EXPECT_DOUBLE_EQ(screen.ScaleKoef, screen.PixelsPerInch / 96.0);
    myScreen = saved;
}
