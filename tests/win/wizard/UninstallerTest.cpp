// The uninstaller's window: the removal's stage lines, what it removed and kept, the progress bar
// and its count, the question and the held file's box; and the product named the same way by the
// desktop link, the entry of the installed programs and the version resource.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "WizardFixture.h"
#include "framework/Handles.h"
#include "install/record/InstallRecord.h"
#include "install/run/Product.h"
#include "install/record/Registration.h"
#include "install/run/RunDriver.h"
#include "wizard/Uninstaller.h"
#include "framework/TestSeams.h"

namespace {

bool Has(const std::vector<std::wstring>& lines, const std::wstring& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class UninstallerWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application().Initialize(); }
    void SetUp() override
    {
        Dir = TempFolder(L"Удаление Holter");
        for (const wchar_t* name : {L"fbclient.Dll", L"udf\\Quelby.Dll", L"DTAfb\\Q12.FDB", L"Записи\\Иванов.ecg"})
            WriteFile(Dir + name, "installed");
        TInstallRecord record;
        record.Files = {L"fbclient.Dll", L"udf\\Quelby.Dll", L"DTAfb\\Q12.FDB"};
        record.Folders = {L"udf", L"DTAfb"};
        std::wstring error;
        ASSERT_TRUE(WriteInstallRecord(Dir, record, error));
        SetDialogResponder([this](const TDialogRecord& box) {
            Boxes.push_back(box);
            // What the window showed when the box came.
            Shown.push_back(Window ? Window->LogList->Items() : std::vector<std::wstring>{});
            Labels.push_back(Window ? Window->LblProgress->Text() : std::wstring());
            const int answer = Answers.empty() ? int(mrYes) : Answers.front();
            if (!Answers.empty()) Answers.pop_front();
            return answer;
        });
    }
    void TearDown() override { SetDialogResponder(nullptr); }

    TUninstallResult Remove()
    {
        TFUninstall window;
        Window = &window;
        window.Show();
        TRunLogFile log(L"");
        TUninstallWindowUI ui(window);
        TRemovalRequest request;
        request.InstallDir = Dir;
        request.Self = L"C:\\elsewhere\\Install.exe";
        const TUninstallResult result = DriveUninstallation(request, &log, ui);
        Lines = window.LogList->Items();
        Position = window.ProgressBar->Position();
        Label = window.LblProgress->Text();
        Window = nullptr;
        return result;
    }

    std::wstring Dir;
    TFUninstall* Window = nullptr;
    std::vector<TDialogRecord> Boxes;
    std::vector<std::vector<std::wstring>> Shown;
    std::vector<std::wstring> Labels;   // the label under the bar when each box came
    std::deque<int> Answers;
    std::vector<std::wstring> Lines;
    int Position = -1;
    std::wstring Label;
};

}  // namespace

// The question is a box over the window; then the window lists each stage and what it removed and
// kept, and the bar stands at its end with the count of files.
TEST_F(UninstallerWindow, ShowsTheStagesAndWhatItRemoves)
{
    const TUninstallResult result = Remove();
    EXPECT_EQ(result.ExitCode, ucComplete) << ::testing::PrintToString(result.Message);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Boxes[0].Buttons, TMsgDlgButtons::mbYesNo);
    // The folder stands on a line of its own, with no question mark after it.
    EXPECT_EQ(Boxes[0].Text.rfind(L"Удалить комплекс \"Торвейн-Vozire\"?\r\n\r\nПапка комплекса: " + Dir + L"\r\n", 0), 0u);
    EXPECT_EQ(Boxes[0].Text.find(L"запись в списке"), std::wstring::npos);
    EXPECT_EQ(Shown[0], (std::vector<std::wstring>{L"Удаление комплекса из папки " + Dir,
                                                L"Список установленных файлов: " + Dir + L"Uninstall.lst"}));

    ASSERT_GE(Lines.size(), 9u);
    EXPECT_EQ(Lines[0], L"Удаление комплекса из папки " + Dir);
    EXPECT_EQ(Lines[1], L"Список установленных файлов: " + Dir + L"Uninstall.lst");
    EXPECT_EQ(Lines[2], L"Проверка файлов перед удалением....Завершено");
    EXPECT_EQ(Lines[3], L"Удаление файлов и ярлыков комплекса (2)");
    EXPECT_EQ(Lines[4], L"Удалён файл " + Dir + L"fbclient.Dll");
    EXPECT_EQ(Lines[5], L"Удалён файл " + Dir + L"udf\\Quelby.Dll");
    EXPECT_EQ(Lines[6], L"Удалена папка " + Dir + L"udf");
    EXPECT_TRUE(Has(Lines, L"Удалён список установленных файлов " + Dir + L"Uninstall.lst"));
    EXPECT_TRUE(Has(Lines, L"Сохранён файл " + Dir + L"DTAfb\\Q12.FDB"));
    EXPECT_TRUE(Has(Lines, L"Сохранён файл " + Dir + L"Записи\\Иванов.ecg"));
    EXPECT_EQ(Position, TProgressBar::kRange);
    EXPECT_EQ(Label.substr(Label.size() - 6), L"2 из 2") << ::testing::PrintToString(Label);
    EXPECT_NE(result.Message.find(L"В папке " + Dir + L" сохранены файлы:"), std::wstring::npos);
}

// A file held by another program: the box names it and offers to try again, while the label
// under the bar names it too; a retry while it is still held asks again with one check line in
// the window; "No" stops the removal before anything is deleted, and the window shows the check
// that failed.
TEST_F(UninstallerWindow, AHeldFileIsAskedAboutBeforeAnythingIsDeleted)
{
    UniqueHandle held(::CreateFileW((Dir + L"udf\\Quelby.Dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    Answers = {mrYes, mrYes, mrNo};
    const TUninstallResult result = Remove();
    EXPECT_EQ(result.ExitCode, ucHeld);
    ASSERT_EQ(Boxes.size(), 3u);
    for (size_t box = 1; box < 3; ++box) {
        EXPECT_EQ(Boxes[box].Kind, TMsgDlgType::mtWarning);
        EXPECT_EQ(Boxes[box].Buttons, TMsgDlgButtons::mbYesNo);
        EXPECT_EQ(Boxes[box].Text.rfind(L"Файл " + Dir + L"udf\\Quelby.Dll используется другой программой", 0), 0u);
        EXPECT_NE(Boxes[box].Text.find(L"Пока ничего не удалено."), std::wstring::npos);
        EXPECT_EQ(Labels[box].rfind(Dir + L"udf\\Quelby.Dll    ", 0), 0u) << ::testing::PrintToString(Labels[box]);
        ASSERT_EQ(Shown[box].size(), 3u);
        EXPECT_EQ(Shown[box].back(), L"Проверка файлов перед удалением....ОШИБКА!!!");
    }
    EXPECT_TRUE(Exists(Dir + L"fbclient.Dll"));
    EXPECT_TRUE(Exists(Dir + L"Uninstall.lst"));
}

// The desktop link's description, the entry in the list of installed programs and the version
// resource name the product alike, in the program's straight double quotes.
TEST(ProductName, TheEntryAndTheVersionResourceNameTheProductAsTheDesktopLink)
{
    const std::wstring name = ProductDisplayName(ProductInstallOptions());
    EXPECT_EQ(name, L"Комплекс суточного мониторирования электрокардиограмм \"Торвейн - Vozire\"");
    TRegistration registration;
    registration.InstallDir = L"C:\\Holter\\";
    const std::vector<TRegistryValue> values = RegistrationValues(registration, L"20260101");
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values[0].Name, L"DisplayName");
    EXPECT_EQ(values[0].Text, name);

    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));   // RT_VERSION
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const wchar_t*>(::LockResource(::LoadResource(nullptr, found)));
    const std::wstring resource(bytes, ::SizeofResource(nullptr, found) / sizeof(wchar_t));
    EXPECT_NE(resource.find(L"Установка комплекса суточного мониторирования электрокардиограмм \"Торвейн - Vozire\""),
              std::wstring::npos);
    EXPECT_EQ(resource.find(L"«Торвейн"), std::wstring::npos);
}
