#pragma once
// The log file of an installation run: every progress-log line with a time stamp, every message
// the run showed or would have shown, and a last line with the result. UTF-8 with a byte-order
// mark, written as things happen, so that what is there survives a run that is ended.
#include <string>

#include "framework/Handles.h"
#include "install/InstallContext.h"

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
    std::vector<std::wstring> Lines() const override { return FLines; }

    // A message of the run (an error, a question and its answer, a finding): a line of its own.
    void Note(const std::wstring& text);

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
