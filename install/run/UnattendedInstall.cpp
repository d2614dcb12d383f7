#include "install/run/UnattendedInstall.h"

bool TUnattendedUI::OnQuestion(TRunQuestion question, const std::wstring&)
{
    switch (question) {
    case TRunQuestion::InstallDriver: return FInstallDriver;
    // A newer release is replaced only with /ALLOWDOWNGRADE, which the run heeds before it asks.
    case TRunQuestion::InstallOlderRelease: return false;
    // The uninstaller without a person removes; a held file stops it (the recommendation).
    case TRunQuestion::Uninstall: return true;
    }
    return false;
}
