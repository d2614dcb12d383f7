#pragma once
// The log file of a run (/LOG), installation or removal: every progress-log line with a time stamp,
// every question with its answer, every error the run found, and a last line with the result and
// the exit code. UTF-8 with a byte-order mark, written as things happen, so that what is there
// survives a run that is ended. TLoggedUI is the one writer of the progress log's lines, the
// questions, answers and errors: it hears the run's calls beside the side it wraps.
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

class TRunLogFile {
public:
    // No path: nothing is written.
    explicit TRunLogFile(const std::wstring& path);
    bool IsOpen() const { return bool(FFile); }
    const std::wstring& OpenError() const { return FOpenError; }

    // The progress log's calls (TRunUI). A step's line stays open in the file until its end or
    // the next line; a step ended later, or begun again, is written whole on a new line.
    void Line(const std::wstring& line);
    void StepBegun(int step, const std::wstring& what);
    void StepEnded(int step, TStepEnd end, const std::wstring& why);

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
    TProgressLines FLines;
    int FOpenLine = -1;     // the line written without its end yet (it may still get its step's end)
};

// A run's side as the log file sees it: every call goes on to the side it wraps, and the questions
// with their answers and the errors with the answers the run follows are written to the file
// (when there is one), whoever answered them: a person, the command line or nobody.
class TLoggedUI : public TRunUIRelay {
public:
    TLoggedUI(TRunUI& inner, TRunLogFile* file) : TRunUIRelay(&inner), FFile(file) {}
    void OnLogLine(const std::wstring& line) override;
    void OnStepBegun(int step, const std::wstring& what) override;
    void OnStepEnded(int step, TStepEnd end, const std::wstring& why) override;
    bool OnQuestion(TRunQuestion question, const std::wstring& text) override;
    TErrorAnswer OnError(const TRunError& error) override;
    void OnNote(const std::wstring& text) override;

private:
    TRunLogFile* FFile;
};
