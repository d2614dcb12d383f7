#include "install/RunLogFile.h"

#include <windows.h>

#include "framework/LinkGuard.h"
#include "framework/SysError.h"
#include "framework/portable/Format.h"
#include "framework/portable/IniText.h"

TRunLogFile::TRunLogFile(const std::wstring& path, TProgressLog* inner) : FInner(inner)
{
    if (path.empty()) return;
    // Never through a link: the run may have administrator rights, and the folder of the log may be
    // one that others can change. A path that is a link, a file with another hard link, or a file
    // that lies elsewhere than its name says is a bad value of /LOG (framework/LinkGuard.h).
    std::wstring linked;
    FFile.Reset(CreateFileNoLink(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, linked));
    if (!FFile) {
        FOpenError = FormatText(L"Cannot create file \"%s\". %s",
                                {path, linked.empty() ? SystemErrorText(::GetLastError()) : linked});
        FFile.Reset();
        return;
    }
    Write(L"\xFEFF");
}

std::wstring TRunLogFile::Stamp() const
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    wchar_t text[32];
    ::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
               st.wSecond);
    return text;
}

void TRunLogFile::Write(const std::wstring& text)
{
    if (!FFile) return;
    const std::string bytes = EncodeUtf8(text);
    DWORD written = 0;
    ::WriteFile(FFile.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

void TRunLogFile::EndOpenLine()
{
    if (FOpenLine < 0) return;
    Write(L"\r\n");
    FOpenLine = -1;
}

int TRunLogFile::Add(const std::wstring& line)
{
    EndOpenLine();
    FInnerIndex.push_back(FInner ? FInner->Add(line) : -1);
    FLines.push_back(line);
    const int index = int(FLines.size()) - 1;
    // A line that opens a step ("....") stays open in the file until its suffix or the next line.
    Write(Stamp() + line);
    FOpenLine = index;
    return index;
}

void TRunLogFile::Append(int index, const std::wstring& suffix)
{
    if (index < 0 || size_t(index) >= FLines.size()) return;
    if (FInner && FInnerIndex[size_t(index)] >= 0) FInner->Append(FInnerIndex[size_t(index)], suffix);
    FLines[size_t(index)] += suffix;
    if (index == FOpenLine) {
        Write(suffix + L"\r\n");
        FOpenLine = -1;
    } else {
        EndOpenLine();
        Write(Stamp() + FLines[size_t(index)] + L"\r\n");
    }
}

void TRunLogFile::Note(const std::wstring& text)
{
    EndOpenLine();
    Write(Stamp() + text + L"\r\n");
}
