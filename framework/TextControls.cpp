/*
 * Wraps the system's EDIT, STATIC and RICHEDIT50W classes through CreateHandle. TMemo joins its
 * lines into one text. TEdit gives each message to its Frame first. TRichEdit draws its own
 * non-client frame: WM_NCCALCSIZE shrinks the client area, and WM_NCPAINT paints a bevel and a
 * ring of background colour into the freed margin. LoadRtf streams a byte string in through a
 * callback.
 */
#include "framework/TextControls.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// TMemo

TMemo::TMemo(TWinContainer* parent, const std::vector<std::wstring>& lines, bool scrolled)
    : TControl(parent), FLines(lines)
{
    // Lines are joined with CRLF and no trailing break: {"a","b"} gives "a\r\nb".
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += L"\r\n";
        text += lines[i];
    }
    if (scrolled)
        CreateHandle(L"EDIT", text, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    else
        CreateHandle(L"EDIT", text, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0);
}

LRESULT TMemo::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    // The edit control's own answer is kept, with only those bits removed.
    if (msg == WM_GETDLGCODE) return DefaultProc(msg, wp, lp) & ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    return DefaultProc(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// TEdit

TEdit::TEdit(TWinContainer* parent, const std::wstring& text) : TControl(parent)
{
    CreateHandle(L"EDIT", text, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0);
}

LRESULT TEdit::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    // Frame may answer the message itself, calling the default procedure through the lambda. When
    // it returns true, its result stands.
    if (Frame.Handle(FHandle, msg, wp, lp, [&] { return DefaultProc(msg, wp, lp); }, result)) return result;
    return DefaultProc(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TWinContainer* parent, const std::wstring& caption, bool centred, bool wrap) : TControl(parent)
{
    // A left-aligned label wraps its words only when asked to.
    DWORD style = SS_NOPREFIX | (centred ? SS_CENTER : (wrap ? SS_LEFT : SS_LEFTNOWORDWRAP));
    CreateHandle(L"STATIC", caption, style, 0);
}

// ---------------------------------------------------------------------------------------------
// TRichEdit

TRichEdit::TRichEdit(TWinContainer* parent) : TControl(parent)
{
    // Passing SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, now through
    // SubclassProc.
    CreateHandle(L"RICHEDIT50W", L"", ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL, 0);
    // The frame was measured at creation, before the window was ours: measure it again.
    ::SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TRichEdit::SetBackground(COLORREF color)
{
    // RDW_FRAME also brings a WM_NCPAINT, so the inner border is redrawn along with the text.
    SetColor(color);
    ::SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, LPARAM(color));
    ::RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

LRESULT TRichEdit::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NCCALCSIZE: {
        // Bevel and inner border lie outside the text and its scroll bar.
        auto* rc = reinterpret_cast<RECT*>(lp);   // the first rectangle in both forms of the message
        ::InflateRect(rc, -(kBevelWidth + kInnerBorder), -(kBevelWidth + kInnerBorder));
        // The clamps keep the rectangle from inverting. A 10-pixel-wide window, shrunk by 6 on
        // each side, ends with zero width.
        if (rc->right < rc->left) rc->right = rc->left;
        if (rc->bottom < rc->top) rc->bottom = rc->top;
        return DefaultProc(msg, wp, lp);
    }
    case WM_NCPAINT: {
        // The default painting, such as the scroll bar, runs first, and the bevel is drawn over
        // the edge afterwards.
        LRESULT r = DefaultProc(msg, wp, lp);
        HDC dc = ::GetWindowDC(FHandle);
        // GetWindowDC coordinates start at the window's top-left, so the window rectangle is moved
        // to the origin.
        RECT rc;
        ::GetWindowRect(FHandle, &rc);
        ::OffsetRect(&rc, -rc.left, -rc.top);
        // The soft bevel: a sunken outer and a raised inner edge.
        RECT bevel = rc;
        ::DrawEdge(dc, &bevel, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT | BF_SOFT);
        // The inner border in the background colour, around the text and its scroll bar.
        RECT inner = rc;
        ::InflateRect(&inner, -kBevelWidth, -kBevelWidth);
        RECT text = inner;
        ::InflateRect(&text, -kInnerBorder, -kInnerBorder);
        FillRing(dc, inner, text, BackgroundBrush());
        ::ReleaseDC(FHandle, dc);
        return r;
    }
    }
    return DefaultProc(msg, wp, lp);
}

namespace {
struct RtfCursor {
    const std::string* data;
    size_t pos;
};

DWORD CALLBACK RtfStreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read)
{
    auto* cur = reinterpret_cast<RtfCursor*>(cookie);
    // Each call hands over at most `size` of the bytes still left. With 10000 bytes and size 4096
    // the reads are 4096, 4096, 1808 and then 0, and the 0 ends the stream.
    size_t n = std::min<size_t>(size_t(size), cur->data->size() - cur->pos);
    memcpy(buffer, cur->data->data() + cur->pos, n);
    cur->pos += n;
    *read = LONG(n);
    return 0;
}
}  // namespace

void TRichEdit::LoadRtf(const std::string& rtf)
{
    // The cursor can live on the stack because EM_STREAMIN calls back only during this
    // SendMessageW.
    RtfCursor cursor{&rtf, 0};
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cursor);
    es.pfnCallback = RtfStreamIn;
    ::SendMessageW(FHandle, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
}

std::wstring TRichEdit::PlainText() const { return Text(); }
