#pragma once
// The log file of a run (/LOG), installation or removal: every progress-log line with a time stamp,
// every question with its answer, every error the run found, and a last line with the result and
// the exit code. UTF-8 with a byte-order mark, written as things happen, so that what is there
// survives a run that is ended. TLoggedUI is the one writer of the questions, answers and errors.
#include <string>

#include "framework/Handles.h"
#include "install/run/InstallContext.h"

// What a run is, and how it ended, as the result line says it.
enum class TRunKind { Installation, Removal };
enum class TRunOutcome {
    Complete,         // done
    CompleteWithErrors,   // done, but some files could not be copied
    Incomplete,       // begun and not done
    NothingChanged,   // refused or stopped before anything was changed
    NotRun,           // nothing to do, or not started (the help, a bad command line)
};
// "Результат: установка завершена; код завершения 0" and the like.
std::wstring ResultLine(TRunKind kind, TRunOutcome outcome, int exitCode);

class TRunLogFile : public TProgressLog {
public:
    // Lines also go to the inner log (the window's list), when there is one.
    TRunLogFile(const std::wstring& path, TProgressLog* inner);
    bool IsOpen() const { return bool(FFile); }
    // The log that shows the lines from now on (none: the file alone).
    void SetInner(TProgressLog* inner) { FInner = inner; FInnerIndex.assign(FLines.size(), -1); }
    const std::wstring& OpenError() const { return FOpenError; }

    int Add(const std::wstring& line) override;
    void Append(int index, const std::wstring& suffix) override;
    // The shown line begins again (a step tried again); the file, written as things happen, gets
    // it as a new line after the old one.
    void Rewrite(int index, const std::wstring& line) override;
    std::vector<std::wstring> Lines() const override { return FLines; }

    // A message of the run (an error, a question and its answer, a finding): a line of its own.
    void Note(const std::wstring& text);
    // An error: "Ошибка: " and the text.
    void NoteError(const std::wstring& text);
    // The last line: "Результат: ", the outcome and the exit code.
    void NoteResult(TRunKind kind, TRunOutcome outcome, int exitCode);

private:
    void Write(const std::wstring& text);
    void EndOpenLine();
    std::wstring Stamp() const;

    UniqueHandle FFile;
    std::wstring FOpenError;
    TProgressLog* FInner;
    std::vector<std::wstring> FLines;
    std::vector<int> FInnerIndex;    // each line's index in the inner log
    int FOpenLine = -1;     // the line written without its end yet (it may still get a suffix)
};

// A run's side as the log file sees it: every call goes on to the side it wraps, and the questions
// with their answers and the errors with the answers the run follows are written to the file
// (when there is one), whoever answered them: a person, the command line or nobody.
class TLoggedUI : public TRunUI {
public:
    TLoggedUI(TRunUI& inner, TRunLogFile* file) : FInner(inner), FFile(file) {}
    void OnStage(TRunStage stage, bool critical) override { FInner.OnStage(stage, critical); }
    bool OnProgress(const TRunProgress& progress) override { return FInner.OnProgress(progress); }
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override;
    TErrorAnswer OnError(const TRunError& error) override;
    void OnProgram(const std::wstring& path, bool running) override { FInner.OnProgram(path, running); }
    void OnNote(const std::wstring& text) override;

private:
    TRunUI& FInner;
    TRunLogFile* FFile;
};
