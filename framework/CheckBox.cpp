/*
 * Wraps a system auto check box: CreateHandle makes the window, and the checked state lives only
 * in that window, read and set by button messages.
 */
#include "framework/CheckBox.h"

TCheckBox::TCheckBox(TWinContainer* parent, const std::wstring& caption, bool checked) : TControl(parent)
{
    CreateHandle(L"BUTTON", caption, WS_TABSTOP | BS_AUTOCHECKBOX, 0);
    SetChecked(checked);
}

// Only BST_CHECKED counts as checked, so an indeterminate state reads as false.
bool TCheckBox::Checked() const { return ::SendMessageW(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked)
{
    ::SendMessageW(FHandle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
