#include "ui/MessageForm.h"
#include "ui/TestSeams.h"

#include "ui/ScreenMonitorManager.h"
#include "ui/portable/Countdown.h"

namespace {

TTimedMessageHook& Hook()
{
    static TTimedMessageHook hook;
    return hook;
}

TFormStyle MessageFormStyle()
{
    TFormStyle style;
    style.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    style.ExStyle = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
    style.ClientWidth = 446;
    style.ClientHeight = 138;
    style.Centred = false;
    return style;
}

HWND MainWindowHandle()
{
    return Application().MainForm() ? Application().MainForm()->Handle() : nullptr;
}

// A single carriage return breaks the label's lines.
std::wstring LabelText(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == L'\r' && (i + 1 >= text.size() || text[i + 1] != L'\n')) out.push_back(L'\n');
    }
    return out;
}

}  // namespace

double NowDays()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    FILETIME ft;
    ::SystemTimeToFileTime(&st, &ft);
    ULARGE_INTEGER u{};
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100 ns ticks since 1601-01-01; 1899-12-30 is 109205 days later.
    return double(u.QuadPart) / 864000000000.0 - 109205.0;
}

void SetTimedMessageHook(TTimedMessageHook hook) { Hook() = std::move(hook); }

TFMessageform::TFMessageform() : TForm(L"", MessageFormStyle(), MainWindowHandle())
{
    SetFont(TFontSpec{L"Tahoma", 10});
    lblMessage = Make<TLabel>(this, L"", false, true);
    lblMessage->SetFont(TFontSpec{L"Tahoma", 14});
    lblMessage->SetAlign(TAlign::alTop);

    pnlButtons = Make<TPanel>(this);
    pnlButtons->SetHeight(24);
    pnlButtons->SetAlign(TAlign::alBottom);
    btnCancel = Make<TGlyphButton>(pnlButtons, L"Отмена", L"GLYPH_CANCEL");
    btnCancel->SetWidth(73);
    btnCancel->SetAlign(TAlign::alLeft);
    btnOK = Make<TGlyphButton>(pnlButtons, L"OK", L"GLYPH_OK");
    btnOK->SetWidth(70);
    btnOK->SetAlign(TAlign::alRight);
    ButtonGap = Make<TSpacer>(pnlButtons, TAlign::alRight, 10);

    pnlClose = Make<TPanel>(this);
    pnlClose->SetHeight(16);
    pnlClose->SetAlign(TAlign::alBottom);
    btnStop = Make<TGlyphButton>(pnlClose, L"остановить");
    btnStop->SetWidth(80);
    btnStop->SetAlign(TAlign::alLeft);
    lblClose = Make<TLabel>(pnlClose, L"Окно закроется через", true);
    lblClose->SetWidth(140);
    lblClose->SetAlign(TAlign::alLeft);
    lblSec = Make<TLabel>(pnlClose, L"  сек");
    lblSec->SetWidth(60);
    lblSec->SetAlign(TAlign::alLeft);

    FStayUpTimer = std::make_unique<TTimer>(this, 1000);
    FStopTimer = std::make_unique<TTimer>(this, 20000);
    StayUpTimer = FStayUpTimer.get();
    StopTimer = FStopTimer.get();

    btnOK->OnClick = [this] { btnOKClick(); };
    btnCancel->OnClick = [this] { btnCancelClick(); };
    btnStop->OnClick = [this] { btnStopClick(); };
    StopTimer->OnTimer = [this] { StopTimerTimer(); };
    StayUpTimer->OnTimer = [this] { StayUpTimerTimer(); };
    // Enter presses the button with the focus, else "OK"; Esc closes the window with false.
    btnOK->SetDefault(true);
    OnEnterKey = [this] { btnOK->Click(); };
    OnEscapeKey = [this] { Close(); };
}

bool TFMessageform::ShowText(const std::wstring& Text, TMessageType kind, const std::wstring& CaptionText, bool modal)
{
    FShowResult = false;
    FMessageType = kind;
    FMessageText = Text;
    FCaptionText = CaptionText;
    FShownModal = modal;
    btnCancel->SetVisible(kind == mtDialog);
    btnOK->SetVisible(true);
    FormShow();
    FocusControl(btnOK);
    ShowModal();
    return FShowResult;
}

void TFMessageform::FormShow()
{
    if (FShownModal) {
        StayUpTimer->SetEnabled(true);
        StopTimer->SetEnabled(true);
    }
    pnlClose->SetVisible(true);

    // The label's font is 10 points, its text the message; the window grows with the text.
    HDC screen = ::GetDC(nullptr);
    int px = ::MulDiv(10, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    lblMessage->SetFont(TFontSpec{L"Tahoma", px});
    std::wstring text = LabelText(FMessageText);
    lblMessage->SetText(text);
    SetCaption(FCaptionText);

    RECT client{};
    ::GetClientRect(Handle(), &client);
    RECT calc{0, 0, client.right, 0};
    {
        WindowDC dc(lblMessage->Handle());
        SelectGuard f(dc.Get(), lblMessage->FontHandle());
        ::DrawTextW(dc.Get(), text.c_str(), int(text.size()), &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    int labelHeight = calc.bottom - calc.top;
    lblMessage->SetHeight(labelHeight);
    int height = labelHeight + pnlButtons->Height() + pnlClose->Height() + 60;

    RECT wr = WindowRect();
    int width = wr.right - wr.left;
    int top = ScreenInfo ? ScreenInfo->Height / 2 - height : 0;
    int left = 0;
    if (ScreenInfo) left = ScreenInfo->Monitors(ScreenInfo->MonitorNumber).Left + (ScreenInfo->Width - width) / 2;
    SetWindowBounds(left, top, width, height);
    Realign();
    // The strip lies right below the buttons.
    pnlClose->SetTop(pnlButtons->Top() + pnlButtons->Height() + 2);

    BringToFront();
    tt = NowDays();
}

void TFMessageform::btnOKClick()
{
    FShowResult = true;
    Close();
}

void TFMessageform::btnCancelClick()
{
    FShowResult = false;
    Close();
}

void TFMessageform::btnStopClick()
{
    StopTimer->SetEnabled(false);
    pnlClose->SetVisible(false);
}

void TFMessageform::StopTimerTimer()
{
    // Clicks "Отмена" also when the button is hidden: the result is false.
    btnCancelClick();
}

void TFMessageform::StayUpTimerTimer()
{
    if (!::IsWindowVisible(Handle())) return;
    ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    double elapsed = (NowDays() - tt) * 24 * 60 * 60;
    lblSec->SetText(CountdownText(RemainingSeconds(StopTimer->Interval(), elapsed)));
}

void TFMessageform::FormClose()
{
    StayUpTimer->SetEnabled(false);
    StopTimer->SetEnabled(false);
}

bool ShowTimedMessage(const std::wstring& text, TMessageType kind, const std::wstring& caption, int seconds)
{
    unsigned interval = CountdownInterval(seconds);
    if (Hook()) return Hook()(text, kind, caption, seconds);
    auto form = std::make_unique<TFMessageform>();
    if (seconds != 0) form->StopTimer->SetInterval(interval);
    return form->ShowText(text, kind, caption, true);
}
