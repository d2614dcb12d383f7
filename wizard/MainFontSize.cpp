// The display-scale page: the complex's screens need large fonts (120 pixels per inch).
#include "common/ScaleCheck.h"
#include "framework/Dialogs.h"
#include "wizard/Main.h"

void TFMain::ChangeFontSize() { ChangeFontSizeTo120(); }

void TFMain::BtnChangeFontClick()
{
    ChangeFontSize();
    if (MessageDlg(L"Изменения в настройки внесены, для того чтобы они\r\nвступили в силу, требуется перзагрузить "
                   L"операционную систему.\r\nВыполнить перезагрузку сейчас?",
                   TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNo) == mrYes) {
        // Running programs are asked to close and may save their work; only hung ones are forced.
        ShutdownWindows(kRestartFlags);
        Close();
    }
}
