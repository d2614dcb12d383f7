/*
 * Holds the progress log's lines. Line appends an event, Begun appends a step's line or resets the
 * line it had before, and Ended adds the ending text to that line. FSteps maps each step to its
 * line index, and FAdded tells the list whether to add a row or redraw one.
 */
#include "install/portable/ProgressLines.h"

std::wstring StepLineText(const std::wstring& what) { return what + L"...."; }

std::wstring StepEndText(TStepEnd end, const std::wstring& why)
{
    switch (end) {
    case TStepEnd::Done: return kStepDone;
    case TStepEnd::Failed: return kStepFailed;
    case TStepEnd::Skipped: return L"Пропущено: " + why;
    }
    // Reached only for a value outside the enum.
    return std::wstring();
}

int TProgressLines::LineOf(int step) const
{
    for (const auto& [one, line] : FSteps)
        if (one == step) return line;
    return -1;
}

int TProgressLines::Line(const std::wstring& line)
{
    FLines.push_back(line);
    FAdded = true;
    return int(FLines.size()) - 1;
}

int TProgressLines::Begun(int step, const std::wstring& what)
{
    const int known = LineOf(step);
    // A step begun again gets "what...." again and loses its earlier ending; FAdded is false, so
    // the list redraws that row.
    if (known >= 0) {
        FLines[size_t(known)] = StepLineText(what);
        FAdded = false;
        return known;
    }
    const int line = Line(StepLineText(what));
    FSteps.emplace_back(step, line);
    return line;
}

int TProgressLines::Ended(int step, TStepEnd end, const std::wstring& why)
{
    // Cleared before the lookup, so even an unknown step reports that no line was added.
    FAdded = false;
    const int line = LineOf(step);
    if (line < 0) return -1;
    FLines[size_t(line)] += StepEndText(end, why);
    return line;
}
