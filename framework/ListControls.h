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
    int Add(const std::wstring& line);
    void SetItem(int index, const std::wstring& text);
    std::wstring Item(int index) const;
    int Count() const;
    void Clear();
    std::vector<std::wstring> Items() const;
    void Repaint();

protected:
    LRESULT SubclassProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void FontChanged() override;

private:
    int FItemHeight = 18;
};

class TComboBox : public TControl {
public:
    TComboBox(TWinContainer* parent, const std::vector<std::wstring>& items, int itemIndex);
    int ItemIndex() const;
    void SetItemIndex(int index);
};
