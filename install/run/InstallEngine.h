#pragma once
// The installation engine: the run's steps from the install folder to the end, in their order.
// It never shows anything itself: it reports, asks, learns whether to stop and how to answer an
// error through the TRunUI of the context, and returns how the run ended. What follows the end (the
// display-scale page, the final question, leaving) is the caller's.
#include "install/run/InstallContext.h"
#include "install/run/InstallRequest.h"

// Runs the installation from the install folder (ctx.InstallDir, ending with "\\") on, with the
// files of ctx.SourceDir. ctx.UI must be set. Never throws for a failed step: an
// error raised by a step and not handled there ends the run as Failed, with the stage it left.
TInstallResult RunInstallation(const TInstallContext& ctx, const TInstallOptions& options);
