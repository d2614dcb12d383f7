/*
 * Declares a check box control whose state is held by its window.
 */
#pragma once
#include <string>

#include "framework/ControlBase.h"

class TCheckBox : public TControl {
public:
    TCheckBox(TWinContainer* parent, const std::wstring& caption, bool checked);
    bool Checked() const;
    void SetChecked(bool checked);
};
