#include "common/SharedUnits.h"

#include "common/ReferenceLists.h"
#include "common/LanguageTexts.h"
#include "common/SharedVariables.h"
#include "common/DiagnosticLog.h"
#include "framework/portable/Error.h"

void InitializeSharedUnits()
{
    CreateDiagnosticLog();
    InitCommonVariables();
    try {
        DiagnosticLog->AddMessage(L"TH_Common_VAR_INIT", false);
    } catch (const EError&) {
        // The program's folder is not writable (a CD): the log line is lost, the start goes on.
    }
    LoadReferenceTexts();
}

void FinalizeSharedUnits()
{
    ReleaseReferenceTexts();
    ReleaseCommonVariables();
    ReleaseDiagnosticLog();
    ResetReferenceLists();
}
