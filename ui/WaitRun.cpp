/*
 * Builds the launch progress window: a topmost captioned popup with a text strip above a smooth
 * progress bar. The constructor sets the bar's range to 0 to 25 with a step of 1, so each Next
 * call fills one twenty-fifth of it. Next then sets the text and lets pending messages run, so the
 * window repaints while the caller keeps working. The caption is read from WorkKind through
 * WaitRunCaption only in the constructor and FormShow, so a WorkKind set later shows only after
 * FormShow or ShowWithCaption.
 */
#include "ui/WaitRun.h"

#include <commctrl.h>

namespace {
TFormStyle WaitRunStyle()
{
    TFormStyle style;
    // A single-line border, no border icons, and an inner border of 2 pixels.
    style.Style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    style.ExStyle = WS_EX_TOPMOST;
    style.ClientWidth = 314;
    style.ClientHeight = 39;
    style.Centred = true;
    style.BorderWidth = 2;
    return style;
}
}  // namespace

std::wstring WaitRunCaption(std::uint8_t WorkKind)
{
    // Any kind other than 2, 3 or 4 takes the default, including the 0 that WorkKind starts with.
    switch (WorkKind) {
    case 2: return L"Запись данных ЭКГ";
    case 3: return L"Преобразование данных ЭКГ в формат Торвейн-Vozire";
    case 4: return L"";
    default: return L"Launching ";
    }
}

TFWaitRun::TFWaitRun() : TForm(L"Запуск Торвейн-Vozire...", WaitRunStyle())
{
    SetFont(TFontSpec{L"Tahoma", 13});
    // The bar lies below the 19-pixel text strip (y 19, height 20), so together they fill the
    // 39-pixel client height.
    ProgressBar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 19, 314, 20,
                                    Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(ProgressBar, PBM_SETRANGE32, 0, 25);
    ::SendMessageW(ProgressBar, PBM_SETSTEP, 1, 0);
    LblProgress = Make<TLabel>(this, L"");
    LblProgress->SetBounds(0, 0, 314, 19);
    // FormCreate: bar at 0, caption for the kind of work.
    ::SendMessageW(ProgressBar, PBM_SETPOS, 0, 0);
    SetCaption(CaptionFor());
}

std::wstring TFWaitRun::CaptionFor() const { return WaitRunCaption(WorkKind); }

void TFWaitRun::FormShow() { SetCaption(CaptionFor()); }

void TFWaitRun::ShowWithCaption()
{
    FormShow();
    Show();
}

void TFWaitRun::Next(const std::wstring& msg)
{
    try {
        ::SendMessageW(ProgressBar, PBM_STEPIT, 0, 0);
        LblProgress->SetText(msg);
        // Without this pump the bar and text would not repaint until the caller returned to the
        // message loop.
        Application().ProcessMessages();
    } catch (...) {
    }
}
