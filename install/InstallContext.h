#pragma once
// What the blocks of the installation run receive from the window that starts them. The blocks
// never include the window: the wizard builds this context, tests build one of their own.
#include <functional>
#include <string>
#include <vector>

// The progress log of the run. A step that takes time opens a line ending in "...." and later
// appends "Завершено" or "ОШИБКА!!!" to that same line; single events are whole lines.
class TProgressLog {
public:
    virtual ~TProgressLog() = default;
    virtual int Add(const std::wstring& line) = 0;                          // index of the new line
    virtual void Append(int index, const std::wstring& suffix) = 0;         // text of the line + suffix
    virtual void Repaint() = 0;                                             // paint the list now
    virtual std::vector<std::wstring> Lines() const = 0;
};

// A log kept in memory, for tests and for runs without a window.
class TMemoryLog : public TProgressLog {
public:
    int Add(const std::wstring& line) override { FLines.push_back(line); return int(FLines.size()) - 1; }
    void Append(int index, const std::wstring& suffix) override { FLines.at(size_t(index)) += suffix; }
    void Repaint() override {}
    std::vector<std::wstring> Lines() const override { return FLines; }

private:
    std::vector<std::wstring> FLines;
};

struct TInstallContext {
    std::wstring InstallDir;       // the install folder, ends with "\\"
    std::wstring SourceDir;        // the installer's own folder, ends with "\\"
    int WindowsIndex = 0;          // selection of the runtime set (0: set A, other: set B)
    TProgressLog* Log = nullptr;
    std::function<void()> ProcessMessages = [] {};   // lets the window paint pending changes
};

// The texts of the progress-log convention.
inline constexpr const wchar_t* kLogDone = L"Завершено";
inline constexpr const wchar_t* kLogFailed = L"ОШИБКА!!!";
