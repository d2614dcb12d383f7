#pragma once
// The controls that hold a list of lines: list box and drop-down list.
#include <string>
#include <vector>

#include "framework/ControlBase.h"
#include "framework/HotFrame.h"

class TListBox : public TControl {
public:
    explicit TListBox(TWinContainer* parent);
    THotFrame Frame;
    // The height of a line in pixels; it stays when the font changes.
    void SetItemHeight(int height);
    int ItemHeight() const;
    // A line added at the end and scrolled into view; while the list is held, only added.
    int Add(const std::wstring& line);
    // A line's text replaced; while the list is held, only replaced.
    void SetItem(int index, const std::wstring& text);
    // Holds the list's drawing: lines added and changed meanwhile are neither drawn nor scrolled
    // to until Release, which shows them all with the last line in view, in one repaint. For a
    // list that gets many lines in a short time (each repaint of a full list scrolls and redraws
    // it under the system's lock of the window).
    void Hold();
    void Release();
    std::wstring Item(int index) const;
    int Count() const;
    void Clear();
    std::vector<std::wstring> Items() const;
    void Repaint();

protected:
    LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void FontChanged() override;

private:
    void Measure(const std::wstring& line);
    int FItemHeight = 18;
    int FWidest = 0;           // the widest line's width in pixels, the horizontal extent
    bool FHeld = false;
    bool FChangedWhileHeld = false;
};

class TComboBox : public TControl {
public:
    TComboBox(TWinContainer* parent, const std::vector<std::wstring>& items, int itemIndex);
    int ItemIndex() const;
    void SetItemIndex(int index);
};
