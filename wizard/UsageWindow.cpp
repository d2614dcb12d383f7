/*
 * Shows the usage text in a modal window sized to fit it. The text is split into lines, and a
 * fixed-pitch font is measured on the screen's device context. The client area is then worked out
 * from the widest line and a capped line count. TFUsage stacks its parts: a bottom panel with OK,
 * an optional refusal label at the top and a read-only memo filling the rest.
 */
#include "wizard/UsageWindow.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "framework/Buttons.h"
#include "framework/Forms.h"
#include "framework/TextControls.h"
#include "install/portable/SetupOptions.h"

namespace {

constexpr int kMargin = 8;
constexpr int kButtonHeight = 26;
// Longer texts keep this height and scroll.
constexpr int kMostLines = 28;     // the text's height in lines, at most

std::vector<std::wstring> LinesOf(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    // A trailing "\r\n" yields a final empty line. For example, "a\r\nb\r\n" gives "a", "b" and
    // "", and the trailing empties are then dropped, leaving {"a","b"}. Empty text ends up with no
    // lines at all.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The fixed font at 9 points of the screen's resolution, and its cell.
struct TUsageFont {
    TFontSpec Spec;
    // These defaults stand when there is no screen context or the metrics cannot be read.
    int CharWidth = 8;
    int LineHeight = 15;
};

TUsageFont UsageFont()
{
    TUsageFont font;
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    font.Spec.Name = L"Courier New";
    font.Spec.FixedPitch = true;
    // Nine points at the screen's resolution: 12 pixels at 96 dpi, 15 pixels at 120 dpi.
    font.Spec.Height = ::MulDiv(9, dpi, 72);
    LOGFONTW lf{};
    // A negative height asks Windows for the character height rather than the cell height.
    lf.lfHeight = -font.Spec.Height;
    lf.lfCharSet = font.Spec.CharSet;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // The copy stops one character short, so the zero from lf{} still ends the name.
    wcsncpy(lf.lfFaceName, font.Spec.Name.c_str(), LF_FACESIZE - 1);
    if (HFONT made = ::CreateFontIndirectW(&lf); made && screen) {
        HGDIOBJ old = ::SelectObject(screen, made);
        TEXTMETRICW metrics{};
        if (::GetTextMetricsW(screen, &metrics)) {
            font.CharWidth = metrics.tmAveCharWidth;
            // The line pitch includes the external leading.
            font.LineHeight = metrics.tmHeight + metrics.tmExternalLeading;
        }
        ::SelectObject(screen, old);
        ::DeleteObject(made);
    }
    if (screen) ::ReleaseDC(nullptr, screen);
    return font;
}

class TFUsage : public TForm {
public:
    TFUsage(const std::wstring& caption, const std::wstring& refusal, const std::vector<std::wstring>& lines,
            const TUsageFont& font, const TFormStyle& style)
        : TForm(caption, style)
    {
        SetFont(TFontSpec{L"Tahoma", font.Spec.Height});
        TPanel* buttons = Make<TPanel>(this);
        // The panel is the button's height plus the spacer above it.
        buttons->SetHeight(kButtonHeight + kMargin);
        buttons->SetAlign(TAlign::alBottom);
        Make<TSpacer>(buttons, TAlign::alTop, kMargin);
        FOk = Make<TGlyphButton>(buttons, L"OK", L"GLYPH_OK");
        FOk->SetWidth(80);
        FOk->SetAlign(TAlign::alRight);
        FOk->SetDefault(true);
        FOk->OnClick = [this] { Close(); };
        if (!refusal.empty()) {
            TLabel* reason = Make<TLabel>(this, refusal, false, true);
            // The label is two lines tall plus a margin; ShowUsageWindow adds the same amount to
            // the client height.
            reason->SetHeight(2 * font.Spec.Height + kMargin);
            reason->SetAlign(TAlign::alTop);
        }
        FText = Make<TMemo>(this, lines, true);
        FText->SetFont(font.Spec);
        FText->SetAlign(TAlign::alClient);
        OnEnterKey = [this] { Close(); };
        OnEscapeKey = [this] { Close(); };
    }
    TMemo* Text() const { return FText; }

private:
    TGlyphButton* FOk;
    TMemo* FText;
};

}  // namespace

void ShowUsageWindow(const std::wstring& caption, const std::wstring& refusal, const std::wstring& usage)
{
    const TUsageFont font = UsageFont();
    const std::vector<std::wstring> lines = LinesOf(usage);
    // The window is never narrower than kUsageWidth characters.
    size_t widest = kUsageWidth;
    for (const std::wstring& line : lines) widest = std::max(widest, line.size());
    TFormStyle style;
    style.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    style.BorderWidth = kMargin;
    // The table's width with the frame and the vertical scroll bar; the lines that fit.
    style.ClientWidth = int(widest + 2) * font.CharWidth + ::GetSystemMetrics(SM_CXVSCROLL) + 8;
    // One spare line, with a cap of kMostLines: 40 lines show 28 rows, and 5 lines show 6.
    const int shown = std::min(int(lines.size()) + 1, kMostLines);
    style.ClientHeight = shown * font.LineHeight + ::GetSystemMetrics(SM_CYHSCROLL) + 8 + kButtonHeight + kMargin +
                         (refusal.empty() ? 0 : 2 * font.Spec.Height + kMargin);
    TFUsage window(caption, refusal, lines, font, style);
    // Focus starts in the text, not on the OK button.
    window.FocusControl(window.Text());
    // ShowModal returns once the window closes, and the window, a local, is destroyed on return.
    window.ShowModal();
}
