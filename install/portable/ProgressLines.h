#pragma once
// The progress log's lines as a list shows them, built from the run's calls (install/run/
// InstallContext.h, TRunUI): an event is a line of its own; a step that takes time shows
// "what...." while it runs and its end on the same line ("Завершено", "ОШИБКА!!!" or the reason it
// was passed over); a step begun again shows on its line from the start again.
#include <string>
#include <utility>
#include <vector>

// How a step of the progress log ended: done, failed, or passed over for a reason the line gives.
enum class TStepEnd { Done, Failed, Skipped };

inline constexpr const wchar_t* kStepDone = L"Завершено";
inline constexpr const wchar_t* kStepFailed = L"ОШИБКА!!!";

// A step's line while it runs: "what....".
std::wstring StepLineText(const std::wstring& what);
// What its end adds to it: kStepDone, kStepFailed, or for a skipped step "Пропущено: " and why.
std::wstring StepEndText(TStepEnd end, const std::wstring& why);

class TProgressLines {
public:
    // Each returns the index of the line it added or changed (-1: a step never begun).
    int Line(const std::wstring& line);
    int Begun(int step, const std::wstring& what);
    int Ended(int step, TStepEnd end, const std::wstring& why);
    // Whether the last call added a line (false: it changed one).
    bool Added() const { return FAdded; }
    const std::vector<std::wstring>& Lines() const { return FLines; }

private:
    int LineOf(int step) const;
    std::vector<std::wstring> FLines;
    std::vector<std::pair<int, int>> FSteps;   // a step and its line
    bool FAdded = false;
};
