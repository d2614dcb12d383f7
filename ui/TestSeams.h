#pragma once
// What the tests put in place of a person for the program's own windows: the timed message's answer.
#include <functional>
#include <string>

#include "ui/MessageForm.h"

// While set, ShowTimedMessage calls the hook instead of showing the window.
using TTimedMessageHook = std::function<bool(const std::wstring& text, TMessageType kind,
                                             const std::wstring& caption, int seconds)>;
void SetTimedMessageHook(TTimedMessageHook hook);
