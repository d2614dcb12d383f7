// The main window's backdrop: the seven pictures, the paint box BG and its resize handler.
#include "common/SharedVariables.h"
#include "framework/PaintBox32.h"
#include "framework/Picture.h"
#include "wizard/Main.h"
#include "wizard/portable/Backdrop.h"

// Loads the seven backdrop pictures from ResourceInstance, then creates the paint box at the
// client area's size, with BGResize as its resize handler.
void TFMain::LoadPictures()
{
    LoadPicture(BG_bmp, ResourceInstance, L"BACKGROUND");
    LoadPicture(Panels_bmp, ResourceInstance, L"MAIN");
    LoadPicture(Logo_bmp, ResourceInstance, L"LOGO");
    LoadPicture(Title_pnl_l_bmp, ResourceInstance, L"TITLE_PNL_L");
    LoadPicture(Title_pnl_r_bmp, ResourceInstance, L"TITLE_PNL_R");
    LoadPicture(Title_pnl_m_bmp, ResourceInstance, L"TITLE_PNL_M");
    LoadPicture(Title_bmp, ResourceInstance, L"TITLE");

    // The paint box fills the client area, below the two controls.
    FBG = std::make_unique<TPaintBox32>();
    RECT rc;
    ::GetClientRect(Handle(), &rc);
    // BG is a plain alias of the owned FBG; BGResize and the window's resize handler both test it
    // before use.
    BG = FBG.get();
    BG->OnResize = [this] { BGResize(); };
    // An exception raised in the paint box's handlers is rethrown here, so that the application's
    // handler receives it as the current exception.
    BG->OnException = [](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Application().HandleCurrentException();
        }
    };
    BG->Create(Handle(), 0, 0, rc.right, rc.bottom);
    ::SetWindowPos(BG->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    OnResize = [this] {
        RECT client;
        ::GetClientRect(Handle(), &client);
        // A client area of zero width or height, as when the window is minimized, leaves the paint
        // box at its last size.
        if (BG && client.right > 0 && client.bottom > 0) BG->SetBounds(0, 0, client.right, client.bottom);
    };
}

void TFMain::BGResize()
{
    if (!BG) return;
    TBitmap32& buffer = BG->Buffer();
    // The buffer is redrawn and the two controls are moved between BeginUpdate and EndUpdate.
    BG->BeginUpdate();
    TBackdropPictures pictures{&BG_bmp, &Panels_bmp, &Logo_bmp, &Title_pnl_l_bmp, &Title_pnl_r_bmp,
                               &Title_pnl_m_bmp, &Title_bmp};
    // The buffer's own size is passed, so ComposeBackdrop never resizes it here.
    ComposeBackdrop(buffer, pictures, buffer.Width(), buffer.Height());
    // The controls keep fixed rectangles, whatever the window's size.
    InfoDocument->SetBounds(kInfoDocumentRect.Left, kInfoDocumentRect.Top, kInfoDocumentRect.Width, kInfoDocumentRect.Height);
    InstallPages->SetBounds(kInsatallPagesRect.Left, kInsatallPagesRect.Top, kInsatallPagesRect.Width,
                             kInsatallPagesRect.Height);
    BG->EndUpdate();
}
