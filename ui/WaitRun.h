#pragma once
// The launch progress window: a small stay-on-top window with a caption naming the kind of work,
// a text line and a progress bar. It is created hidden at start-up.
#include <cstdint>
#include <string>

#include "framework/Forms.h"

class TFWaitRun : public TForm {
public:
    TFWaitRun();
    void FormShow();
    // Advances the bar by one step and shows the text; errors are swallowed.
    void Next(const std::wstring& msg);
    void ShowWithCaption();
    std::wstring CaptionFor() const;

    std::uint8_t WorkKind = 0;
    TLabel* LblProgress;
    HWND ProgressBar = nullptr;
};

// The caption for a kind of work.
std::wstring WaitRunCaption(std::uint8_t WorkKind);
