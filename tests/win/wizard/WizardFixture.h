#pragma once
// The main window under test: created in this process, its message boxes answered by a script
// and its timed warning recorded instead of shown.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "install/record/Registration.h"
#include "ui/MessageForm.h"
#include "ui/ScreenMonitorManager.h"
#include "wizard/Main.h"
#include "framework/TestSeams.h"
#include "ui/TestSeams.h"
#include "common/TestSeams.h"

// A fresh, empty folder under the temporary folder (left over content of earlier runs goes).
inline std::wstring TempFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"wizard-tests\\" + name;
    std::wstring list = path + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
    path += L"\\";
    ::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    return path;
}

inline void WriteFile(const std::wstring& path, const std::string& content)
{
    size_t slash = path.find_last_of(L'\\');
    ::SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
    std::ofstream(path.c_str(), std::ios::binary) << content;
}

inline std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class WizardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Application().Initialize();
        // As the program starts: the application's title, then the main window.
        Application().SetTitle(L"Установка комплекса \"Торвейн-Vozire\"");
        if (!ScreenInfo) {
            ScreenInfo = new TScreenInfo();
            SelectMonitor(0);
        }
    }

    void SetUp() override
    {
        // A test that closed its main window left the end of the message loop behind; it would
        // end the next modal loop (a system dialog) at once.
        MSG quit;
        while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        Boxes.clear();
        Answers.clear();
        Warnings.clear();
        SetDialogResponder([this](const TDialogRecord& box) {
            Boxes.push_back(box);
            if (Answers.empty()) return int(box.Buttons == TMsgDlgButtons::mbYesNo ? mrNo : mrOk);
            int answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
        SetTimedMessageHook([this](const std::wstring& text, TMessageType kind, const std::wstring& caption, int seconds) {
            Warnings.push_back(text);
            EXPECT_EQ(kind, mtMessage);
            EXPECT_EQ(caption, L"");
            EXPECT_EQ(seconds, 0);
            return true;
        });
        // A complete run of an earlier test registered its folder, which the folder page would
        // propose: every test starts as on a machine without an installation.
        UnregisterInstallation();
        Form = std::make_unique<TFMain>();
        Form->Show();
        Application().SetMainForm(Form.get());
    }

    void TearDown() override
    {
        Application().SetMainForm(nullptr);
        Form.reset();
        SetDialogResponder(nullptr);
        SetTimedMessageHook(nullptr);
        SetSmallFontsProbe(nullptr);
    }

    // Clicks a button as the user does: through its window, so that errors reach the window's
    // top-level handler.
    static void Click(TGlyphButton* button) { ::SendMessageW(button->Handle(), BM_CLICK, 0, 0); }

    int Page() const { return Form->InstallPages->ActivePageIndex(); }

    // True when the keyboard focus is on a shown control of the page now shown (or the page).
    bool FocusOnShownPage() const
    {
        HWND focus = ::GetFocus();
        HWND page = Form->InstallPages->ActivePage()->Handle();
        return focus && (focus == page || ::IsChild(page, focus)) && ::IsWindowVisible(focus);
    }

    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& b : Boxes) texts.push_back(b.Text);
        return texts;
    }

    std::unique_ptr<TFMain> Form;
    std::vector<TDialogRecord> Boxes;
    std::deque<int> Answers;
    std::vector<std::wstring> Warnings;
};
