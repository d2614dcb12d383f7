#pragma once
// Move-only owners of Win32 handles, GDI objects, COM pointers and COM initialisation.
#include <windows.h>
#include <objbase.h>

#include <utility>

// The one owner of a handle: move-only, it gives the handle back to the system when it goes.
// Traits name the handle's type, its "none" value, when a value holds a handle, and how one is
// given back.
template <typename Traits>
class HandleOwner {
public:
    using Type = typename Traits::Type;
    HandleOwner() = default;
    explicit HandleOwner(Type h) : FHandle(h) {}
    HandleOwner(HandleOwner&& o) noexcept : FHandle(std::exchange(o.FHandle, Traits::None())) {}
    HandleOwner& operator=(HandleOwner&& o) noexcept
    {
        if (this != &o) { Reset(); FHandle = std::exchange(o.FHandle, Traits::None()); }
        return *this;
    }
    HandleOwner(const HandleOwner&) = delete;
    HandleOwner& operator=(const HandleOwner&) = delete;
    ~HandleOwner() { Reset(); }

    Type Get() const { return FHandle; }
    bool Valid() const { return Traits::Holds(FHandle); }
    explicit operator bool() const { return Valid(); }
    // For functions that return a new handle through a pointer; the one held is given back first.
    Type* Put() { Reset(); return &FHandle; }
    void Reset(Type h = Traits::None())
    {
        if (Valid()) Traits::Close(FHandle);
        FHandle = h;
    }
    // Gives the handle up to the caller.
    Type Release() { return std::exchange(FHandle, Traits::None()); }

private:
    Type FHandle = Traits::None();
};

// A kernel handle closed with CloseHandle; INVALID_HANDLE_VALUE and null both mean "none".
struct KernelHandleTraits {
    using Type = HANDLE;
    static HANDLE None() { return nullptr; }
    static bool Holds(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
using UniqueHandle = HandleOwner<KernelHandleTraits>;

// A find-first/find-next enumeration handle.
struct FindHandleTraits {
    using Type = HANDLE;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static bool Holds(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};
using FindHandle = HandleOwner<FindHandleTraits>;

// An open registry key.
struct RegKeyTraits {
    using Type = HKEY;
    static HKEY None() { return nullptr; }
    static bool Holds(HKEY h) { return h != nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};
using RegKey = HandleOwner<RegKeyTraits>;

// A loaded module, freed with FreeLibrary unless released.
struct ModuleTraits {
    using Type = HMODULE;
    static HMODULE None() { return nullptr; }
    static bool Holds(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};
using UniqueModule = HandleOwner<ModuleTraits>;

// A GDI object (pen, brush, font, bitmap, region) deleted with DeleteObject.
template <typename T>
struct GdiObjectTraits {
    using Type = T;
    static T None() { return nullptr; }
    static bool Holds(T h) { return h != nullptr; }
    static void Close(T h) { ::DeleteObject(h); }
};
template <typename T>
using GdiObject = HandleOwner<GdiObjectTraits<T>>;
using FontHandle = GdiObject<HFONT>;
using BrushHandle = GdiObject<HBRUSH>;
using PenHandle = GdiObject<HPEN>;
using BitmapHandle = GdiObject<HBITMAP>;

// The screen's (or a window's) device context, released with ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND wnd) : FWnd(wnd), FDC(::GetDC(wnd)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() { if (FDC) ::ReleaseDC(FWnd, FDC); }
    HDC Get() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
};

// A memory device context, deleted with DeleteDC.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatible) : FDC(::CreateCompatibleDC(compatible)) {}
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    ~MemoryDC() { if (FDC) ::DeleteDC(FDC); }
    HDC Get() const { return FDC; }

private:
    HDC FDC;
};

// Selects an object into a DC for the lifetime of the guard.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ obj) : FDC(dc), FOld(::SelectObject(dc, obj)) {}
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;
    ~SelectGuard() { ::SelectObject(FDC, FOld); }

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// A COM interface pointer, released when the owner goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(ComPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        if (this != &o) { Reset(); FPtr = std::exchange(o.FPtr, nullptr); }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }

    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T** Put() { Reset(); return &FPtr; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    explicit operator bool() const { return FPtr != nullptr; }
    void Reset()
    {
        if (FPtr) FPtr->Release();
        FPtr = nullptr;
    }

private:
    T* FPtr = nullptr;
};

// Initialises COM for the calling thread and balances it when it goes (only when it succeeded,
// S_FALSE included: every successful call needs its own CoUninitialize).
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : FResult(::CoInitializeEx(nullptr, model)) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit() { if (SUCCEEDED(FResult)) ::CoUninitialize(); }
    HRESULT Result() const { return FResult; }

private:
    HRESULT FResult;
};
