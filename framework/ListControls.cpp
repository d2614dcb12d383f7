/*
 * Wraps the system list box and drop-down list and drives them by their messages. TListBox keeps
 * its designed line height across font changes. It widens its horizontal scroll extent to the
 * widest line measured so far, and limits repainting: Add and SetItem repaint once per call, and
 * between Hold and Release nothing is drawn until Release scrolls to the last line and repaints
 * once. TComboBox fills its list from the given items and selects one.
 */
#include "framework/ListControls.h"

#include "framework/portable/Error.h"

// ---------------------------------------------------------------------------------------------
// TListBox

TListBox::TListBox(TWinContainer* parent) : TControl(parent)
{
    // LBS_NOSEL shows the lines without selection. LBS_NOINTEGRALHEIGHT keeps the designed height
    // instead of rounding it to whole lines.
    CreateHandle(L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, 0);
    SetItemHeight(FItemHeight);
}

void TListBox::SetItemHeight(int height)
{
    // Stored even without a handle, so FontChanged can apply it again.
    FItemHeight = height;
    if (FHandle) ::SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
}

int TListBox::ItemHeight() const { return int(::SendMessageW(FHandle, LB_GETITEMHEIGHT, 0, 0)); }

// The list box measures its lines again for a new font; the designed height stays.
void TListBox::FontChanged() { SetItemHeight(FItemHeight); }

LRESULT TListBox::SubclassProc(UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result = 0;
    // Frame looks at each message first and may call the default procedure itself. When it handles
    // the message its result is returned, so the default procedure is not called twice.
    if (Frame.Handle(FHandle, msg, wp, lp, [&] { return DefaultProc(msg, wp, lp); }, result)) return result;
    return DefaultProc(msg, wp, lp);
}

// A line wider than the list gives it a horizontal scroll bar as wide as the widest line: a long
// path or reason can be read to its end.
void TListBox::Measure(const std::wstring& line)
{
    if (!FHandle || line.empty()) return;
    HDC dc = ::GetDC(FHandle);
    if (!dc) return;
    // The list's own font is measured, or the stock GUI font when none is set, so the width
    // matches what is drawn.
    HGDIOBJ old = ::SelectObject(dc, FontHandle() ? HGDIOBJ(FontHandle()) : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    const bool measured = ::GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size) != FALSE;
    ::SelectObject(dc, old);
    ::ReleaseDC(FHandle, dc);
    const int width = size.cx + 8;   // and the list's own margins
    if (measured && width > FWidest) {
        FWidest = width;
        ::SendMessageW(FHandle, LB_SETHORIZONTALEXTENT, WPARAM(width), 0);
    }
}

void TListBox::Hold()
{
    // Holding twice is the same as holding once: a single Release ends it, with no nesting count.
    if (FHeld) return;
    FHeld = true;
    ::SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
}

void TListBox::Release()
{
    if (!FHeld) return;
    FHeld = false;
    if (FChangedWhileHeld) {
        const int count = Count();
        // The last line is scrolled into view while drawing is still off.
        if (count > 0) ::SendMessageW(FHandle, LB_SETTOPINDEX, WPARAM(count - 1), 0);
    }
    ::SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    // One invalidation repaints the whole list and its frame; with no change while held, only
    // drawing is turned back on.
    if (FChangedWhileHeld) ::RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    FChangedWhileHeld = false;
}

int TListBox::Add(const std::wstring& line)
{
    Measure(line);
    if (FHeld) {
        FChangedWhileHeld = true;
        return int(::SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
    }
    // The new line is added and scrolled into view in one repaint, not one per change.
    ::SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
    // The list has no sort style, so the new line goes at the end and its index is returned.
    int index = int(::SendMessageW(FHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
    ::SendMessageW(FHandle, LB_SETTOPINDEX, WPARAM(index), 0);
    ::SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    return index;
}

void TListBox::SetItem(int index, const std::wstring& text)
{
    Measure(text);
    if (FHeld) {
        FChangedWhileHeld = true;
        ::SendMessageW(FHandle, LB_DELETESTRING, WPARAM(index), 0);
        ::SendMessageW(FHandle, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str()));
        return;
    }
    ::SendMessageW(FHandle, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(FHandle, LB_DELETESTRING, WPARAM(index), 0);
    ::SendMessageW(FHandle, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
    Invalidate();
}

std::wstring TListBox::Item(int index) const
{
    LRESULT len = ::SendMessageW(FHandle, LB_GETTEXTLEN, WPARAM(index), 0);
    // An index out of range makes LB_GETTEXTLEN return LB_ERR, and EListError is raised.
    if (len == LB_ERR) throw EListError(L"List index out of bounds (" + std::to_wstring(index) + L")");
    // The length excludes the terminating null, so the buffer has one more character, and the
    // string is trimmed after reading.
    std::wstring text(size_t(len) + 1, L'\0');
    ::SendMessageW(FHandle, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(len));
    return text;
}

int TListBox::Count() const { return int(::SendMessageW(FHandle, LB_GETCOUNT, 0, 0)); }

void TListBox::Clear()
{
    ::SendMessageW(FHandle, LB_RESETCONTENT, 0, 0);
    // Resets the widest width too, so later lines are measured from zero.
    FWidest = 0;
    ::SendMessageW(FHandle, LB_SETHORIZONTALEXTENT, 0, 0);
}

std::vector<std::wstring> TListBox::Items() const
{
    std::vector<std::wstring> items;
    // The count is taken once; each line is read through Item.
    for (int i = 0, n = Count(); i < n; ++i) items.push_back(Item(i));
    return items;
}

void TListBox::Repaint()
{
    // Paints at once instead of at the next pass of the message loop.
    if (FHandle) {
        ::InvalidateRect(FHandle, nullptr, TRUE);
        ::UpdateWindow(FHandle);
    }
}

// ---------------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TWinContainer* parent, const std::vector<std::wstring>& items, int itemIndex)
    : TControl(parent)
{
    // CBS_DROPDOWNLIST lets the user pick from the list but not type.
    CreateHandle(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0);
    for (const auto& item : items) ::SendMessageW(FHandle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // An index of -1 leaves nothing selected.
    SetItemIndex(itemIndex);
}

// CB_ERR (-1) when nothing is selected.
int TComboBox::ItemIndex() const { return int(::SendMessageW(FHandle, CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) { ::SendMessageW(FHandle, CB_SETCURSEL, WPARAM(index), 0); }
