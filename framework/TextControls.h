#pragma once
// The controls that show or take text: memo, edit box, label and rich text.
#include <string>
#include <vector>

#include "framework/ControlBase.h"
#include "framework/HotFrame.h"

// A read-only multi-line text without border (a memo of fixed lines).
class TMemo : public TControl {
public:
    // scrolled: a sunken frame and scroll bars, the lines never wrapped (a text longer or wider
    // than the control, read with the scroll bars or the arrow and page keys).
    TMemo(TWinContainer* parent, const std::vector<std::wstring>& lines, bool scrolled = false);
    std::vector<std::wstring> Lines() const { return FLines; }

protected:
    // A read-only text wants neither Enter, Esc nor Tab: they go to the window's buttons.
    LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    std::vector<std::wstring> FLines;
};

class TEdit : public TControl {
public:
    explicit TEdit(TWinContainer* parent, const std::wstring& text = L"");
    THotFrame Frame;

protected:
    LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp) override;
};

class TLabel : public TControl {
public:
    TLabel(TWinContainer* parent, const std::wstring& caption, bool centred = false, bool wrap = false);
};

class TRichEdit : public TControl {
public:
    explicit TRichEdit(TWinContainer* parent);
    // Loads a Rich Text Format document, as stored.
    void LoadRtf(const std::string& rtf);
    std::wstring PlainText() const;
    // The background of the text and of the inner border.
    void SetBackground(COLORREF color);
    // The frame around the text: a soft bevel of two pixels, then an inner border in the
    // background colour.
    static constexpr int kBevelWidth = 2;
    static constexpr int kInnerBorder = 4;

protected:
    LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp) override;
};
