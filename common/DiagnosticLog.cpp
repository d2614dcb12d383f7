/*
 * Keeps the process's diagnostic log. TDiagnosticLog holds each file's lines in memory, newest
 * first, and rewrites the whole file after each message. It then hands the same message to the
 * Windows event log, or to the writer set by SetEventWriter. FLock guards the line lists, while
 * the event-log step runs outside it under its own lock. CreateDiagnosticLog must run before any
 * AddMessage through DiagnosticLog, and ReleaseDiagnosticLog ends it.
 */
#include "common/DiagnosticLog.h"
#include "common/TestSeams.h"

#include "common/SharedVariables.h"
#include "common/portable/LogText.h"
#include "framework/IniFile.h"
#include "framework/portable/Error.h"

#include <windows.h>

std::unique_ptr<TDiagnosticLog> DiagnosticLog;

namespace {

constexpr wchar_t kEventSource[] = L"Torvane-Holter";

std::mutex EventWriterLock;
TEventWriter EventWriter;

// GetLocaleInfoW counts the terminating null, so a result of 1 or less means an empty or failed
// read, and the fallback character is used instead.
wchar_t LocaleSeparator(LCTYPE type, wchar_t fallback)
{
    wchar_t buffer[8] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 8) > 1) return buffer[0];
    return fallback;
}

// With a writer set, the message goes only to it and the system event log is not touched;
// otherwise the event source is registered and deregistered again for each single message.
void ReportToEventLog(const std::wstring& message)
{
    {
        std::lock_guard<std::mutex> guard(EventWriterLock);
        if (EventWriter) {
            EventWriter(message);
            return;
        }
    }
    HANDLE source = ::RegisterEventSourceW(nullptr, kEventSource);
    if (!source) return; // no right to the event log: the entry is dropped
    LPCWSTR strings[1] = {message.c_str()};
    ::ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(source);
}

} // namespace

std::wstring LogTimeStampNow()
{
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    TLogTime t{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    return FormatLogTimeStamp(t, LocaleSeparator(LOCALE_SDATE, L'/'), LocaleSeparator(LOCALE_STIME, L':'));
}

void SetEventWriter(TEventWriter writer)
{
    std::lock_guard<std::mutex> guard(EventWriterLock);
    EventWriter = std::move(writer);
}

TDiagnosticLog::TDiagnosticLog()
{
    FLogFileName = ProgramFolder() + L"TestHolter.log";
    FLogMaxSize = 1000;
    try {
        Load(FLogFileName, FList);
    } catch (const EError&) {
        // A log that exists but cannot be read (locked by another program) must not stop the
        // start of the program; the list starts empty, and the file is left as it is.
        FList = TLogFile{};
        // Unreadable is set only when the path names an existing file, not a folder or nothing, so
        // a missing log is still created by the first Save.
        const DWORD attributes = ::GetFileAttributesW(FLogFileName.c_str());
        FList.Unreadable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
}

void TDiagnosticLog::Load(const std::wstring& path, TLogFile& file)
{
    file.Lines.clear();
    file.Encoding = TTextEncoding::Ansi;
    std::wstring text;
    if (LoadEncodedTextFile(path, text, file.Encoding)) file.Lines = SplitTextLines(text);
}

void TDiagnosticLog::Save(const std::wstring& path, const TLogFile& file)
{
    SaveEncodedTextFile(path, JoinTextLines(file.Lines), file.Encoding);
}

// Unlike the constructor, a file that cannot be read here raises out of Load instead of being
// caught.
void TDiagnosticLog::SetLogFileName(const std::wstring& value)
{
    FLogFileName = value;
    FLogMaxSize = 1000;
    Load(FLogFileName, FList);
}

void TDiagnosticLog::SetAddLogFileName(const std::wstring& value)
{
    FAddLogFilename = value;
    if (!FAddList) FAddList = std::make_unique<TLogFile>();
    FAddList->Lines.clear();
    FAddList->Encoding = TTextEncoding::Ansi;
    if (!value.empty()) Load(value, *FAddList);
}

// With 1000 lines already held, the new entry goes first and the 1001st, the oldest, is dropped;
// the whole list is then written back unless the file was found unreadable.
void TDiagnosticLog::Add(TLogFile& file, const std::wstring& path, const std::wstring& message)
{
    AddLogLine(file.Lines, FormatLogEntry(LogTimeStampNow(), message), static_cast<size_t>(FLogMaxSize));
    if (!file.Unreadable) Save(path, file);
}

// Both files are updated under FLock, so concurrent messages keep one order in each file. If a
// Save raises, the exception leaves before ReportToEventLog.
void TDiagnosticLog::AddMessage(const std::wstring& message, bool onlyAddLogfile)
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!onlyAddLogfile) Add(FList, FLogFileName, message);
        if (!FAddLogFilename.empty() && FAddList) Add(*FAddList, FAddLogFilename, message);
    }
    ReportToEventLog(message);
}

void TDiagnosticLog::AddByteArray(const std::wstring& message, const TByteArray& ba)
{
    // All 32768 bytes are always written, giving a single line of 98304 characters after the
    // message.
    AddMessage(ByteArrayMessage(message, ba.data(), ba.size()), false);
}

void CreateDiagnosticLog()
{
    DiagnosticLog = std::make_unique<TDiagnosticLog>();
}

void ReleaseDiagnosticLog()
{
    DiagnosticLog.reset();
}
