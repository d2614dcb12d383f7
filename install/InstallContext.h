#pragma once
// What the blocks of an installation run receive from the side that starts them. The run speaks
// to that side only in its own words: the stage it is in, its progress, its questions, the errors
// it finds and its log lines. Pages, widgets, painting and message pumps are the caller's; the
// wizard's window, the unattended run and the tests each implement TInstallUI their own way.
#include <functional>
#include <string>
#include <vector>

// The step the run is in; when an error escapes the run, the step it escaped from.
enum class TInstallStage { Folder, Settings, Database, DataFiles, Fonts, Driver, Backup, Shortcut, End };

// The progress log of the run. A step that takes time opens a line ending in "...." and later
// appends "Завершено" or "ОШИБКА!!!" to that same line; single events are whole lines.
class TProgressLog {
public:
    virtual ~TProgressLog() = default;
    virtual int Add(const std::wstring& line) = 0;                          // index of the new line
    virtual void Append(int index, const std::wstring& suffix) = 0;         // text of the line + suffix
    virtual std::vector<std::wstring> Lines() const = 0;
};

// A log kept in memory, for tests and for runs without a window.
class TMemoryLog : public TProgressLog {
public:
    int Add(const std::wstring& line) override { FLines.push_back(line); return int(FLines.size()) - 1; }
    void Append(int index, const std::wstring& suffix) override { FLines.at(size_t(index)) += suffix; }
    std::vector<std::wstring> Lines() const override { return FLines; }

private:
    std::vector<std::wstring> FLines;
};

// Where the run stands: the step, the file being copied (empty between files) and the bytes
// copied so far out of all the run will copy.
struct TRunProgress {
    TInstallStage Stage = TInstallStage::Folder;
    std::wstring File;
    unsigned long long Done = 0;
    unsigned long long Total = 0;
};

// The questions the run itself asks.
enum class TRunQuestion {
    InstallDriver,   // "Подключите интерфейсный блок и нажмите \"Yes\"?"
    InstallOlderRelease,   // a newer release is installed: replace it with the medium's older one?
                           // (asked with "No" as the default answer)
    // The uninstaller's (install/Uninstall.h):
    Uninstall,       // remove the complex? The text names what is removed and what is kept.
    RetryHeldFile,   // a file is held by another program: try again ("Yes") or stop ("No")? (the
                     // installation asks it too, before it changes anything)
};

inline constexpr const wchar_t* kDriverQuestion = L"Подключите интерфейсный блок и нажмите \"Yes\"?";

// The run's recommendation on an error it found, and the answer it is given: stop the run, or
// leave the failed item marked in the log and go on.
enum class TErrorAnswer { Stop, Ignore };

// The side of the run that a person (or nobody) sees.
class TInstallUI {
public:
    virtual ~TInstallUI() = default;
    // The run entered a stage. Critical: an interruption now would leave the installation broken,
    // so the run must not be interrupted until the next call says otherwise.
    virtual void OnStage(TInstallStage stage, bool critical) {}
    // Where the run stands; reported at most every few tens of milliseconds during a copy, at every
    // step, and every few milliseconds while the run waits for a program. False: the run stops at
    // its next safe point.
    virtual bool OnProgress(const TRunProgress& progress) { return true; }
    // A question of the run, with its text; true is "Yes".
    virtual bool OnQuestion(TRunQuestion question, const std::wstring& text) = 0;
    // An error the run found, with the run's recommendation; returns the answer.
    virtual TErrorAnswer OnError(const std::wstring& text, TErrorAnswer recommended) = 0;
    // A program of the medium was started (true) or has ended (false); meanwhile the run waits
    // for it and reports its progress unchanged.
    virtual void OnProgram(const std::wstring& path, bool running) {}
    // A finding of the run for the run's log file only, not a line of the progress log (the
    // registration of a complete run: where and what).
    virtual void OnNote(const std::wstring& text) {}
};

struct TInstallContext {
    std::wstring InstallDir;       // the install folder, ends with "\\"
    std::wstring SourceDir;        // the installer's own folder, ends with "\\"
    int RuntimeSet = 0;            // the database engine's runtime set: 0 set A, 1 set B
    TProgressLog* Log = nullptr;
    TInstallUI* UI = nullptr;      // questions, errors, progress; none in block tests
    // A long copy reports its chunks here; false stops it (the run is to stop).
    std::function<bool(unsigned long long bytes, const std::wstring& file)> CopyProgress;
    // Called every few milliseconds while the run waits for a program: the progress is reported
    // unchanged each time, so that the run's side answers at once whatever reaches it meanwhile.
    std::function<void()> Waiting;
};

// Reports an error the run found to ctx.UI (when there is one) and returns the answer; without a
// side to ask, the recommendation stands.
inline TErrorAnswer ReportError(const TInstallContext& ctx, const std::wstring& text, TErrorAnswer recommended)
{
    return ctx.UI ? ctx.UI->OnError(text, recommended) : recommended;
}

// The texts of the progress-log convention.
inline constexpr const wchar_t* kLogDone = L"Завершено";
inline constexpr const wchar_t* kLogFailed = L"ОШИБКА!!!";
