#pragma once
// The diagnostic log of the complex: a text file of dated lines next to the running program,
// newest first and at most 1000 lines, an optional additional file kept the same way, and a copy
// of every message in the Windows Application event log (source "Torvane-Holter").
#include "framework/portable/IniText.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using TByteArray = std::array<uint8_t, 32768>;

class TDiagnosticLog {
public:
    // Main file "TestHolter.log" in the program's folder (ProgramFolder()), loaded if present.
    TDiagnosticLog();
    TDiagnosticLog(const TDiagnosticLog&) = delete;
    TDiagnosticLog& operator=(const TDiagnosticLog&) = delete;

    // Switches the main file; its lines are loaded if it exists.
    void SetLogFileName(const std::wstring& value);
    // Names the additional file (empty switches it off); its lines are loaded if it exists.
    void SetAddLogFileName(const std::wstring& value);

    // Adds the message to the main file (unless onlyAddLogfile), to the additional file (when
    // named) and to the event log. A file that cannot be written raises EFCreateError or
    // EInOutError; the event-log entry of that message is then not written.
    void AddMessage(const std::wstring& message, bool onlyAddLogfile = false);
    // The message followed by the 32768 bytes as "XX " each.
    void AddByteArray(const std::wstring& message, const TByteArray& ba);

    const std::wstring& LogFileName() const { return FLogFileName; }
    const std::wstring& AddLogFileName() const { return FAddLogFilename; }

    uint8_t LogType = 0;

private:
    struct TLogFile {
        std::vector<std::wstring> Lines;
        TTextEncoding Encoding = TTextEncoding::Ansi;
        // The file exists but could not be read: it is never rewritten from what was read.
        bool Unreadable = false;
    };
    static void Load(const std::wstring& path, TLogFile& file);
    static void Save(const std::wstring& path, const TLogFile& file);
    void Add(TLogFile& file, const std::wstring& path, const std::wstring& message);

    std::mutex FLock;
    std::wstring FLogFileName;
    std::wstring FAddLogFilename;
    int32_t FLogMaxSize = 1000;
    TLogFile FList;
    std::unique_ptr<TLogFile> FAddList;
};

// The time stamp of now, in the log's pattern with the user's date and time separators.
std::wstring LogTimeStampNow();

// The process's log; created by CreateDiagnosticLog at start-up, released by ReleaseDiagnosticLog at the end.
extern std::unique_ptr<TDiagnosticLog> DiagnosticLog;
void CreateDiagnosticLog();
void ReleaseDiagnosticLog();
