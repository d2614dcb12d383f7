#pragma once
// The panel under a run's log, in the installer's progress page and the uninstaller's window: a
// bar above the text that names the current item and "N из M".
#include "framework/Forms.h"
#include "framework/ProgressBar.h"
#include "framework/TextControls.h"

struct TProgressPanel {
    TPanel* Panel;
    TProgressBar* Bar;
    TLabel* Label;
};

// Made by the form, aligned to the bottom of parent.
inline TProgressPanel MakeProgressPanel(TForm& form, TWinContainer* parent)
{
    TProgressPanel made{};
    made.Panel = form.Make<TPanel>(parent);
    made.Panel->SetHeight(44);
    made.Panel->BorderWidth = 2;
    made.Panel->SetAlign(TAlign::alBottom);
    made.Bar = form.Make<TProgressBar>(made.Panel);
    made.Bar->SetHeight(18);
    made.Bar->SetAlign(TAlign::alTop);
    made.Label = form.Make<TLabel>(made.Panel, L"");
    made.Label->SetAlign(TAlign::alClient);
    return made;
}
