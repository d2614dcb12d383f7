#pragma once
// The timed message window: a small stay-on-top window with a message, "OK" (and "Отмена" for
// questions) and a countdown strip that closes it by itself unless the user stops the countdown.
#include <string>

#include "framework/Forms.h"

enum TMessageType { mtMessage = 0, mtDialog = 1 };

class TFMessageform : public TForm {
public:
    TFMessageform();
    bool ShowText(const std::wstring& Text, TMessageType kind, const std::wstring& CaptionText, bool modal);

    TLabel* lblMessage;
    TPanel* pnlButtons;
    TGlyphButton* btnCancel;
    TSpacer* ButtonGap;
    TGlyphButton* btnOK;
    TPanel* pnlClose;
    TGlyphButton* btnStop;
    TLabel* lblClose;
    TLabel* lblSec;
    TTimer* StayUpTimer;
    TTimer* StopTimer;

    void btnOKClick();
    void btnCancelClick();
    void btnStopClick();
    void StopTimerTimer();
    void StayUpTimerTimer();

    bool ShowResult() const { return FShowResult; }

protected:
    void DoClose() override { FormClose(); }

private:
    void FormShow();
    void FormClose();
    double tt = 0;                          // the moment the window was shown (days)
    TMessageType FMessageType = mtMessage;
    std::wstring FMessageText;
    std::wstring FCaptionText;
    bool FShowResult = false;
    bool FShownModal = false;
    std::unique_ptr<TTimer> FStayUpTimer;
    std::unique_ptr<TTimer> FStopTimer;
};

// Shows the window modally; true exactly when the user pressed "OK". Seconds 0 keep the default
// countdown of 20 seconds.
bool ShowTimedMessage(const std::wstring& text, TMessageType kind, const std::wstring& caption, int seconds);

// The current local date-time as a day count (days since 30 December 1899).
double NowDays();

