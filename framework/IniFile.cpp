#include "framework/IniFile.h"

#include "framework/AnchoredTree.h"
#include "framework/DurableFile.h"
#include "framework/Handles.h"
#include "framework/LinkGuard.h"
#include "framework/portable/Error.h"
#include "framework/portable/Format.h"

#include <windows.h>

#include <algorithm>

#include <string>

namespace {

std::wstring AnsiToWide(std::string_view bytes)
{
    if (bytes.empty()) return {};
    int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string WideToAnsi(std::wstring_view text)
{
    if (text.empty()) return {};
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

// Writes all the bytes; the system's error code, or ERROR_SUCCESS.
DWORD WriteWhole(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!::WriteFile(file, bytes.data() + done, want, &put, nullptr)) return ::GetLastError();
        if (put == 0) return ERROR_DISK_FULL;
        done += put;
    }
    return ERROR_SUCCESS;
}

} // namespace

bool LoadEncodedTextFile(const std::wstring& path, std::wstring& text, TTextEncoding& encoding)
{
    text.clear();
    encoding = TTextEncoding::Ansi;
    if (path.empty()) return false;
    UniqueHandle file(FsCreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL));
    if (!file) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        throw EFOpenError(FormatText(L"Cannot open file \"%s\". %s", {path, SystemErrorText(error)}));
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr))
            throw EInOutError(FormatText(L"Cannot read file \"%s\". %s", {path, SystemErrorText(::GetLastError())}));
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    size_t bom = 0;
    encoding = DetectTextEncoding(bytes, bom);
    std::string_view body = std::string_view(bytes).substr(bom);
    switch (encoding) {
    case TTextEncoding::Utf8: text = DecodeUtf8(body); break;
    case TTextEncoding::Utf16LE: text = DecodeUtf16(body, false); break;
    case TTextEncoding::Utf16BE: text = DecodeUtf16(body, true); break;
    case TTextEncoding::Ansi: text = AnsiToWide(body); break;
    }
    return true;
}

void SaveEncodedTextFile(const std::wstring& path, const std::wstring& text, TTextEncoding encoding)
{
    std::string bytes = TextBom(encoding);
    switch (encoding) {
    case TTextEncoding::Utf8: bytes += EncodeUtf8(text); break;
    case TTextEncoding::Utf16LE: bytes += EncodeUtf16(text, false); break;
    case TTextEncoding::Utf16BE: bytes += EncodeUtf16(text, true); break;
    case TTextEncoding::Ansi: bytes += WideToAnsi(text); break;
    }
    // The whole text goes to a new file beside the old one first, is flushed to the disk, and
    // then takes the old one's place: a disk that fills up on the way, or a power cut at any
    // moment, leaves the old file as it was or the new one whole, never cut short.
    // A read-only, hidden or system file is left to the rewrite in place, which refuses it as before.
    const std::wstring temporary = DurableTemporaryName(path);
    RestoreInterruptedReplace(path);
    const DWORD attributes = FsGetAttributes(path);
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kept) == 0) {
        UniqueHandle file(CreateDurableTemporary(temporary));
        if (file) {
            DWORD code = WriteWhole(file.Get(), bytes);
            if (code == ERROR_SUCCESS && !::FlushFileBuffers(file.Get())) code = ::GetLastError();
            file.Reset();
            if (code != ERROR_SUCCESS) {
                FsDeleteFile(temporary);
                throw EInOutError(FormatText(L"Cannot write file \"%s\". %s", {path, SystemErrorText(code)}));
            }
            // An existing file is replaced by the system's replace, which keeps the old file's
            // identity: its attributes, security descriptor and creation time. Where that fails
            // (a file system without it), the rename takes its place as a new file.
            if (attributes != INVALID_FILE_ATTRIBUTES && ReplaceWithTemporaryFile(temporary, path) == ERROR_SUCCESS)
                return;
            // A failed replace leaves the new text under the temporary name (the old file may be
            // gone already); the rename puts it in place.
            if (FsGetAttributes(temporary) != INVALID_FILE_ATTRIBUTES &&
                CommitTemporaryFile(temporary, path) == ERROR_SUCCESS)
                return;
            FsDeleteFile(temporary);
        }
    }
    // Where no file can take its place (the old one is held open by a program that lets others
    // write it but not replace it, or the folder takes no new file), it is rewritten in place; the
    // room for the text was just there. Never through a link: a file that is a link, has another
    // hard link or lies elsewhere than its name says is refused (framework/LinkGuard.h).
    std::wstring linked;
    UniqueHandle file(AnchoredTree() && AnchoredTree()->Contains(path)
                          ? FsCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL)
                          : CreateFileNoLink(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                             linked));
    if (!file && ::GetLastError() == ERROR_CANT_ACCESS_FILE && linked.empty()) linked = AnchoredRefusal().Why;
    if (!file)
        throw EFCreateError(FormatText(L"Cannot create file \"%s\". %s",
                                       {path, linked.empty() ? SystemErrorText(::GetLastError()) : linked}));
    DWORD code = WriteWhole(file.Get(), bytes);
    if (code == ERROR_SUCCESS && !::FlushFileBuffers(file.Get())) code = ::GetLastError();
    if (code != ERROR_SUCCESS)
        throw EInOutError(FormatText(L"Cannot write file \"%s\". %s", {path, SystemErrorText(code)}));
}

TIniFile::TIniFile(std::wstring path) : FPath(std::move(path))
{
    std::wstring text;
    try {
        // A write-back that a power cut interrupted inside its replace left the old file whole
        // under its backup name; it takes its name again before anything reads it.
        RestoreInterruptedReplace(FPath);
        LoadEncodedTextFile(FPath, text, FEncoding);
    } catch (const EError& error) {
        // As with the system's profile functions, a file that cannot be read gives the defaults;
        // it is remembered, so that the file is not overwritten with them.
        const DWORD attributes = FsGetAttributes(FPath);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            FLoadError = error.Message();
        text.clear();
        FEncoding = TTextEncoding::Ansi;
    }
    FText.SetText(text);
}

std::wstring TIniFile::ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& def) const
{
    return FText.ReadString(section, key, def);
}

int TIniFile::ReadInteger(const std::wstring& section, const std::wstring& key, int def) const
{
    return FText.ReadInteger(section, key, def);
}

bool TIniFile::ReadBool(const std::wstring& section, const std::wstring& key, bool def) const
{
    return FText.ReadBool(section, key, def);
}

double TIniFile::ReadFloat(const std::wstring& section, const std::wstring& key, double def) const
{
    return FText.ReadFloat(section, key, def);
}

bool TIniFile::SectionExists(const std::wstring& section) const
{
    return FText.SectionExists(section);
}

bool TIniFile::ValueExists(const std::wstring& section, const std::wstring& key) const
{
    return FText.Value(section, key).has_value();
}

void TIniFile::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    FText.WriteString(section, key, value);
}

void TIniFile::WriteInteger(const std::wstring& section, const std::wstring& key, int value)
{
    FText.WriteInteger(section, key, value);
}

void TIniFile::WriteBool(const std::wstring& section, const std::wstring& key, bool value)
{
    FText.WriteBool(section, key, value);
}

void TIniFile::UpdateFile()
{
    if (LoadFailed()) throw EFOpenError(FLoadError);
    SaveEncodedTextFile(FPath, FText.Text(), FEncoding);
}
