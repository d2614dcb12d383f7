#pragma once
// What the tests of the framework's users put in place of a person: the message boxes' answers.
#include <functional>
#include <string>

#include "framework/Dialogs.h"

struct TDialogRecord {
    TMsgDlgType Kind;
    std::wstring Text;
    TMsgDlgButtons Buttons;
};

// While a responder is set, MessageDlg calls it instead of showing a box.
using TDialogResponder = std::function<int(const TDialogRecord&)>;
void SetDialogResponder(TDialogResponder responder);
