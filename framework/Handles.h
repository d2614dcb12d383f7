#pragma once
// Move-only owners of Win32 handles, GDI objects, COM pointers and COM initialisation.
#include <windows.h>
#include <objbase.h>

#include <utility>

// A kernel handle closed with CloseHandle; INVALID_HANDLE_VALUE and null both mean "none".
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : FHandle(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : FHandle(std::exchange(o.FHandle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept
    {
        if (this != &o) { Reset(); FHandle = std::exchange(o.FHandle, nullptr); }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const { return FHandle; }
    bool Valid() const { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }
    void Reset(HANDLE h = nullptr)
    {
        if (Valid()) ::CloseHandle(FHandle);
        FHandle = h;
    }
    // Gives the handle up to the caller.
    HANDLE Release() { return std::exchange(FHandle, nullptr); }

private:
    HANDLE FHandle = nullptr;
};

// A find-first/find-next enumeration handle.
class FindHandle {
public:
    FindHandle() = default;
    explicit FindHandle(HANDLE h) : FHandle(h) {}
    FindHandle(FindHandle&& o) noexcept : FHandle(std::exchange(o.FHandle, INVALID_HANDLE_VALUE)) {}
    FindHandle& operator=(FindHandle&& o) noexcept
    {
        if (this != &o) { Reset(); FHandle = std::exchange(o.FHandle, INVALID_HANDLE_VALUE); }
        return *this;
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() { Reset(); }

    HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != INVALID_HANDLE_VALUE; }
    void Reset()
    {
        if (FHandle != INVALID_HANDLE_VALUE) ::FindClose(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// An open registry key.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY h) : FKey(h) {}
    RegKey(RegKey&& o) noexcept : FKey(std::exchange(o.FKey, nullptr)) {}
    RegKey& operator=(RegKey&& o) noexcept
    {
        if (this != &o) { Reset(); FKey = std::exchange(o.FKey, nullptr); }
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() { Reset(); }

    HKEY Get() const { return FKey; }
    HKEY* Put() { Reset(); return &FKey; }
    explicit operator bool() const { return FKey != nullptr; }
    void Reset()
    {
        if (FKey) ::RegCloseKey(FKey);
        FKey = nullptr;
    }

private:
    HKEY FKey = nullptr;
};

// A loaded module, freed with FreeLibrary unless released.
class UniqueModule {
public:
    UniqueModule() = default;
    explicit UniqueModule(HMODULE h) : FModule(h) {}
    UniqueModule(UniqueModule&& o) noexcept : FModule(std::exchange(o.FModule, nullptr)) {}
    UniqueModule& operator=(UniqueModule&& o) noexcept
    {
        if (this != &o) { Reset(); FModule = std::exchange(o.FModule, nullptr); }
        return *this;
    }
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;
    ~UniqueModule() { Reset(); }

    HMODULE Get() const { return FModule; }
    explicit operator bool() const { return FModule != nullptr; }
    HMODULE Release() { return std::exchange(FModule, nullptr); }
    void Reset()
    {
        if (FModule) ::FreeLibrary(FModule);
        FModule = nullptr;
    }

private:
    HMODULE FModule = nullptr;
};

// A GDI object (pen, brush, font, bitmap, region) deleted with DeleteObject.
template <typename T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T h) : FObject(h) {}
    GdiObject(GdiObject&& o) noexcept : FObject(std::exchange(o.FObject, nullptr)) {}
    GdiObject& operator=(GdiObject&& o) noexcept
    {
        if (this != &o) { Reset(); FObject = std::exchange(o.FObject, nullptr); }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() { Reset(); }

    T Get() const { return FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    void Reset(T h = nullptr)
    {
        if (FObject) ::DeleteObject(FObject);
        FObject = h;
    }

private:
    T FObject = nullptr;
};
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
