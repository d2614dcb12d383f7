#include "common/SharedUnits.h"

#include "common/TH_Common_Const.h"
#include "common/TH_Common_Proc.h"
#include "common/TH_Common_Var.h"
#include "common/unitMyLog.h"
#include "framework/portable/Error.h"

void InitializeSharedUnits()
{
    CreateMyLog();
    InitCommonVariables();
    try {
        MyLog->AddMessage(L"TH_Common_VAR_INIT", false);
    } catch (const EError&) {
        // The program's folder is not writable (a CD): the log line is lost, the start goes on.
    }
    LoadReferenceTexts();
}

void FinalizeSharedUnits()
{
    ReleaseReferenceTexts();
    ReleaseCommonVariables();
    ReleaseMyLog();
    ResetReferenceLists();
}
