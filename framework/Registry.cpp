/*
 * Opens the key and queries the value twice: first for its type and size, then for its data. It
 * keeps only REG_SZ, or REG_EXPAND_SZ when asked, and expands the latter.
 */
#include "framework/Registry.h"

#include "framework/Handles.h"

std::wstring RegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, const TRegistryText& how)
{
    RegKey key;
    if (::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE | how.View, key.Put()) != ERROR_SUCCESS) return {};
    DWORD type = 0, bytes = 0;
    if (::RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && !(how.Expand && type == REG_EXPAND_SZ)) return {};
    // One wchar_t more than the reported size, so text ending without a null still has a
    // terminator.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = DWORD((text.size() - 1) * sizeof(wchar_t));
    if (::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && !(how.Expand && type == REG_EXPAND_SZ)))
        return {};
    // The value is cut at its first null, and MaxLength is checked before expansion.
    text.resize(wcsnlen(text.c_str(), text.size()));
    if (text.size() > how.MaxLength) return {};
    if (type == REG_EXPAND_SZ && !text.empty()) {
        const DWORD needed = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        std::wstring expanded(needed, L'\0');
        // If expansion fails, the unexpanded text is returned.
        if (needed != 0 && ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed) != 0) {
            expanded.resize(wcsnlen(expanded.c_str(), expanded.size()));
            text = expanded;
        }
    }
    return text;
}
