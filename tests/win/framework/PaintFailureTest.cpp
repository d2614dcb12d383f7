// Failures while a window paints reach the top-level handler (an error box), once, and the window
// goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/Dialogs.h"
#include "framework/Forms.h"
#include "framework/portable/Error.h"
#include "framework/TestSeams.h"

namespace {

class TFailingPanel : public TPanel {
public:
    using TPanel::TPanel;
    int Paints = 0;

protected:
    void Paint(HDC) override
    {
        ++Paints;
        throw EError(L"Не удалось нарисовать панель");
    }
};

}  // namespace

TEST(PaintFailure, ReportedOnceAndThePaintEnds)
{
    Application().Initialize();
    std::vector<std::wstring> boxes;
    SetDialogResponder([&boxes](const TDialogRecord& box) {
        boxes.push_back(box.Text);
        return int(mrOk);
    });
    {
        TForm form(L"Панель", TFormStyle{});
        auto* panel = form.Make<TFailingPanel>(&form);
        panel->SetBounds(10, 10, 100, 50);
        form.Show();
        // A bounded pump: a paint that never ends would come back at every turn.
        MSG msg;
        for (int i = 0; i < 200 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        EXPECT_EQ(panel->Paints, 1);
        EXPECT_EQ(boxes, std::vector<std::wstring>{L"Не удалось нарисовать панель"});
        EXPECT_FALSE(::GetUpdateRect(panel->Handle(), nullptr, FALSE)) << "nothing left to paint";
        EXPECT_TRUE(::IsWindow(form.Handle()));
    }
    SetDialogResponder(nullptr);
}
