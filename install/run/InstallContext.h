#pragma once
// What the blocks of a run (an installation or a removal) receive from the side that starts them.
// The run speaks to that side only in its own words, through TRunUI alone: its progress log, the
// stage it is in, its progress, its questions, the errors it finds and its findings. Pages, widgets, painting and message pumps are
// the caller's; the installer's window, the uninstaller's window, the runs without a person and
// the tests each implement TRunUI their own way.
#include <functional>
#include <string>
#include <vector>

#include "install/portable/ProgressLines.h"

// The stage an installation is in; when an error escapes the run, the stage it escaped from.
enum class TInstallStage { Folder, Settings, Database, DataFiles, Fonts, Driver, Backup, Shortcut, End };

// The stage a removal is in.
enum class TRemovalStage {
    CheckFiles,      // the list of installed files read, the question asked, every file to delete opened
    DeleteFiles,     // the files and links deleted
    DeleteFolders,   // the folders the installation made, where they are empty
    DeleteEntry,     // the entry in the system's list of installed programs
    DeleteRecord,    // the list of installed files; what is kept is listed
    End,
};

// Where the run stands: the step, the item being worked on (the file being copied or deleted;
// empty between items), and how much is done out of all the run will do: bytes copied in an
// installation, files and links deleted in a removal.
struct TRunProgress {
    std::wstring File;
    unsigned long long Done = 0;
    unsigned long long Total = 0;
};

// The questions the run itself asks.
enum class TRunQuestion {
    InstallDriver,   // "Подключите интерфейсный блок и нажмите \"Yes\"?"
    InstallOlderRelease,   // a newer release is installed: replace it with the medium's older one?
                           // (asked with "No" as the default answer)
    Uninstall,       // remove the complex? The text names the folder, what is removed and what is kept.
};

inline constexpr const wchar_t* kDriverQuestion = L"Подключите интерфейсный блок и нажмите \"Yes\"?";

// The answers to an error: stop the run; leave the failed item (marked in the log) and go on; or
// try the item again.
enum class TErrorAnswer { Stop, Ignore, Retry };

// What an error is about, where a side answers it in a way of its own.
enum class TErrorKind {
    Failure,       // an operation failed (a copy, a folder, a deletion)
    FilesHeld,     // files the run must change are held by other programs: closing them and trying
                   // again helps (the text names the files and, where known, the programs)
};

// A file an error concerns, with the system's reason.
struct TRunItem {
    std::wstring Path;
    std::wstring Reason;         // the system's text for Code
    unsigned long Code = 0;
};

// An error the run found, as the run asks its side about it: what failed, the item, the system's
// code, the answers the run can follow and the one it recommends. Stop is always allowed.
struct TRunError {
    TErrorKind Kind = TErrorKind::Failure;
    std::wstring Text;           // what failed, in the words the box and the log show
    std::wstring Item;           // the file or folder it concerns (a full path); empty when none
    unsigned long Code = 0;      // the system's error code; 0 when the system gave none
    // FilesHeld: every held file with its reason (Item and Code are the first's) and the programs
    // named as holding them; Text names at most the first few. Closing the programs and trying
    // again is what helps (CanRetry).
    std::vector<TRunItem> Held;
    std::vector<std::wstring> Holders;
    bool CanIgnore = false;      // the run can do without the item and go on
    bool CanRetry = false;       // trying again can help: a file held by a program, a medium taken out
    TErrorAnswer Recommended = TErrorAnswer::Stop;

    bool Allows(TErrorAnswer answer) const
    {
        return answer == TErrorAnswer::Stop || (answer == TErrorAnswer::Ignore && CanIgnore) ||
               (answer == TErrorAnswer::Retry && CanRetry);
    }
};

// The side of the run that a person (or nobody) sees: the one way from the run to its screen and
// its log file. The run calls the methods without "On"; a side overrides the On... calls. A side
// that wraps another (the log file's TLoggedUI, the unattended side over a window) passes each
// On... call on to it.
class TRunUI {
public:
    virtual ~TRunUI() = default;

    // The progress log, as the run writes it: an event is a line of its own; a step that takes time
    // is begun (shown as "what....") and later ended on that same line, or begun again when it is
    // tried again. The run numbers its steps; the window's log and the log file show the same calls.
    void LogLine(const std::wstring& line) { OnLogLine(line); }
    int BeginStep(const std::wstring& what)
    {
        const int step = FSteps++;
        OnStepBegun(step, what);
        return step;
    }
    void BeginStepAgain(int step, const std::wstring& what) { OnStepBegun(step, what); }
    void EndStep(int step, TStepEnd end, const std::wstring& why = std::wstring()) { OnStepEnded(step, end, why); }

    // A line of the progress log (an event).
    virtual void OnLogLine(const std::wstring& line) {}
    // A step of the progress log began; a step already begun begins again (tried again).
    virtual void OnStepBegun(int step, const std::wstring& what) {}
    // A step of the progress log ended; why: the reason a skipped step gives.
    virtual void OnStepEnded(int step, TStepEnd end, const std::wstring& why) {}
    // The run entered a stage. Critical: an interruption now would leave the installation (or the
    // removal) half done, so the run must not be interrupted until the next call says otherwise.
    virtual void OnStage(TInstallStage stage, bool critical) {}
    virtual void OnRemovalStage(TRemovalStage stage, bool critical) {}
    // Where the run stands; reported at most every few tens of milliseconds during a copy or a
    // deletion, at every step, and every few milliseconds while the run waits (for a program, for
    // files to be free), then unchanged, so that the side answers whatever reaches it meanwhile.
    // False: the run stops at its next safe point.
    virtual bool OnProgress(const TRunProgress& progress) { return true; }
    // A question of the run, with its text; true is "Yes".
    virtual bool OnQuestion(TRunQuestion question, const std::wstring& text) = 0;
    // An error the run found; returns the answer, which the run follows where the error allows it.
    // Without an answer of its own the side leaves the run's recommendation.
    virtual TErrorAnswer OnError(const TRunError& error) { return error.Recommended; }
    // A program of the medium was started (true) or has ended (false); meanwhile the run waits
    // for it and reports its progress unchanged.
    virtual void OnProgram(const std::wstring& path, bool running) {}
    // A finding of the run for the run's log file only, not a line of the progress log (the
    // registration of a complete run: where and what).
    virtual void OnNote(const std::wstring& text) {}

private:
    int FSteps = 0;
};

// A side that passes every call on to another (none: the questions are answered "No", the errors
// with the run's recommendation). The sides that add to another derive from it.
class TRunUIRelay : public TRunUI {
public:
    explicit TRunUIRelay(TRunUI* inner) : FInner(inner) {}
    void SetInner(TRunUI* inner) { FInner = inner; }
    void OnLogLine(const std::wstring& line) override { if (FInner) FInner->OnLogLine(line); }
    void OnStepBegun(int step, const std::wstring& what) override { if (FInner) FInner->OnStepBegun(step, what); }
    void OnStepEnded(int step, TStepEnd end, const std::wstring& why) override
    {
        if (FInner) FInner->OnStepEnded(step, end, why);
    }
    void OnStage(TInstallStage stage, bool critical) override { if (FInner) FInner->OnStage(stage, critical); }
    void OnRemovalStage(TRemovalStage stage, bool critical) override
    {
        if (FInner) FInner->OnRemovalStage(stage, critical);
    }
    bool OnProgress(const TRunProgress& progress) override { return FInner ? FInner->OnProgress(progress) : true; }
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override
    {
        return FInner ? FInner->OnQuestion(question, text) : false;
    }
    TErrorAnswer OnError(const TRunError& error) override
    {
        return FInner ? FInner->OnError(error) : error.Recommended;
    }
    void OnProgram(const std::wstring& path, bool running) override { if (FInner) FInner->OnProgram(path, running); }
    void OnNote(const std::wstring& text) override { if (FInner) FInner->OnNote(text); }

protected:
    TRunUI* FInner;
};

// A side that keeps the progress log in memory (the tests; the bench) and passes every call on.
class TMemoryLog : public TRunUIRelay {
public:
    explicit TMemoryLog(TRunUI* inner = nullptr) : TRunUIRelay(inner) {}
    void OnLogLine(const std::wstring& line) override
    {
        FLines.Line(line);
        TRunUIRelay::OnLogLine(line);
    }
    void OnStepBegun(int step, const std::wstring& what) override
    {
        FLines.Begun(step, what);
        TRunUIRelay::OnStepBegun(step, what);
    }
    void OnStepEnded(int step, TStepEnd end, const std::wstring& why) override
    {
        FLines.Ended(step, end, why);
        TRunUIRelay::OnStepEnded(step, end, why);
    }
    std::vector<std::wstring> Lines() const { return FLines.Lines(); }

private:
    TProgressLines FLines;
};

// Where the steps report their copies' progress and their waits: the run's progress
// (TProgressReport, install/run/ProgressReport.h), which reports to the side (TRunUI::OnProgress).
class TStepProgress {
public:
    virtual ~TStepProgress() = default;
    // A copy moved bytes of file (0: the copy begins). False: stop.
    virtual bool Copied(unsigned long long bytes, const std::wstring& file) = 0;
    // The step waits (for a program, for files to be free): the side answers what reached it.
    virtual void Waiting() = 0;
};

struct TInstallContext {
    std::wstring InstallDir;       // the install folder, ends with "\\"
    std::wstring SourceDir;        // the installer's own folder, ends with "\\"
    int RuntimeSet = 0;            // the database engine's runtime set: 0 set A, 1 set B
    TRunUI* UI = nullptr;          // the progress log, questions, errors; none in block tests
    // Where the steps report their copies' progress and their waits; none in block tests.
    TStepProgress* Progress = nullptr;
    // How long the run waits for a program of the medium (the driver installer, the backup
    // script): 0 without a limit (a person is there); otherwise past it the run stops waiting,
    // the program left running, and ends (TInstallEnd::ProgramTimedOut).
    unsigned long ProgramLimitSeconds = 0;
    // Called once the run has found room on its volumes, before its first change: what a side
    // that has no folder page makes first (the install folder and its "Settings").
    std::function<void()> BeforeFirstChange;
    // Called right before a program of the medium is started (the driver installer, the backup
    // script): the run's point of no return. False: the program must not be started (the run
    // could not record the point).
    std::function<bool()> PointOfNoReturn;
};

// Reports an error the run found to its side and returns the answer the run follows: the side's,
// where the error allows it, otherwise the recommendation.
inline TErrorAnswer ReportError(TRunUI& ui, const TRunError& error)
{
    const TErrorAnswer answer = ui.OnError(error);
    return error.Allows(answer) ? answer : error.Recommended;
}

// The same through the context; without a side to ask, the recommendation stands.
inline TErrorAnswer ReportError(const TInstallContext& ctx, const TRunError& error)
{
    return ctx.UI ? ReportError(*ctx.UI, error) : error.Recommended;
}

// An error known by its text alone: going on is allowed where it is recommended.
inline TErrorAnswer ReportError(const TInstallContext& ctx, const std::wstring& text, TErrorAnswer recommended)
{
    TRunError error;
    error.Text = text;
    error.CanIgnore = recommended == TErrorAnswer::Ignore;
    error.Recommended = recommended;
    return ReportError(ctx, error);
}

// The progress log of a run without a side (the block tests): each call goes to the side, when
// there is one.
inline void LogLine(const TInstallContext& ctx, const std::wstring& line)
{
    if (ctx.UI) ctx.UI->LogLine(line);
}
inline int BeginStep(const TInstallContext& ctx, const std::wstring& what)
{
    return ctx.UI ? ctx.UI->BeginStep(what) : -1;
}
inline void EndStep(const TInstallContext& ctx, int step, TStepEnd end, const std::wstring& why = std::wstring())
{
    if (ctx.UI) ctx.UI->EndStep(step, end, why);
}
