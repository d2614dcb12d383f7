#pragma once
// What the blocks of the installation run receive from the side that starts them. The blocks
// never include a window: the wizard builds this context, the unattended run and tests build
// their own.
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

// The side of the installation that a person (or nobody) sees. The engine asks its questions,
// shows the errors it detects itself and reports its progress only through this interface.
class TInstallUI {
public:
    virtual ~TInstallUI() = default;
    // A point where pending window messages are processed, so the log is painted and the window
    // answers.
    virtual void ProcessMessages() {}
    // True once the run must stop (the window was closed outside the guarded block).
    virtual bool StopRequested() { return false; }
    // The guarded block: closing refused, hourglass; left on every way out.
    virtual void EnterGuardedBlock() {}
    virtual void LeaveGuardedBlock() {}
    // An external program starts or has ended: a close request meanwhile waits for its end.
    virtual void ProgramRunning(bool running) {}
    // An error the run detected and reports itself (the window shows an error box).
    virtual void ShowError(const std::wstring& text) = 0;
    // "Подключите интерфейсный блок и нажмите \"Yes\"?"
    virtual bool AskInstallDriver() = 0;
    // The run has completed: the exit button may be used.
    virtual void RunCompleted() {}
    // The end of a complete run: on small fonts the display-scale page, otherwise the final
    // question and, on yes, leaving the program.
    virtual bool SmallFonts() = 0;
    virtual void ShowFontScalePage() = 0;
    virtual bool AskLeave() = 0;
    virtual void Leave() = 0;
    // A finding of the run for the run's log file only (not a line of the progress log).
    virtual void Note(const std::wstring& text) {}
    // Bytes copied so far out of all the run will copy, and the file being copied.
    virtual void Progress(unsigned long long done, unsigned long long total, const std::wstring& file) {}
};

struct TInstallContext {
    std::wstring InstallDir;       // the install folder, ends with "\\"
    std::wstring SourceDir;        // the installer's own folder, ends with "\\"
    int WindowsIndex = 0;          // selection of the runtime set (0: set A, other: set B)
    TProgressLog* Log = nullptr;
    std::function<void()> ProcessMessages = [] {};   // lets the window paint pending changes
    TInstallUI* UI = nullptr;      // questions, errors, progress; none in block tests
    // A long copy asks this between its chunks; false stops it (the window was closed).
    std::function<bool(unsigned long long bytes, const std::wstring& file)> CopyProgress;
};

// The texts of the progress-log convention.
inline constexpr const wchar_t* kLogDone = L"Завершено";
inline constexpr const wchar_t* kLogFailed = L"ОШИБКА!!!";
