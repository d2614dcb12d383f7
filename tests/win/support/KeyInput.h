#pragma once
// Key presses as the keyboard makes them: WM_KEYDOWN and WM_KEYUP posted to the control with the
// keyboard focus, so that they go through the program's message loop (the dialog keys, the
// translation to characters) like real input.
#include <windows.h>

#include <string>

#include "framework/Forms.h"

inline void PostKey(UINT vk)
{
    HWND focus = ::GetFocus();
    LPARAM scan = LPARAM(::MapVirtualKeyW(vk, 0 /* MAPVK_VK_TO_VSC */)) << 16;
    ::PostMessageW(focus, WM_KEYDOWN, vk, 1 | scan);
    ::PostMessageW(focus, WM_KEYUP, vk, 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31));
}

// Posts the key and lets the message loop handle it.
inline void PressKey(UINT vk)
{
    PostKey(vk);
    Application().ProcessMessages();
}

// Types lower-case letters and digits, one key each.
inline void TypeKeys(const std::wstring& text)
{
    for (wchar_t c : text) PressKey(UINT(::VkKeyScanW(c) & 0xFF));
}
