#pragma once
// Start and end of the shared units of the complex, called by the program's entry before any
// window exists and after the message loop has ended.
//
// Start, in this order: the diagnostic log DiagnosticLog; the common variables (InitCommonVariables,
// which reads the settings file) followed by the log line "TH_Common_VAR_INIT"; the reference
// texts (LoadReferenceTexts). The end releases them in the reverse order.
//
// Started from a medium that cannot be written (a CD), the start-up line cannot reach
// "TestHolter.log": that failure is ignored and the start goes on.
void InitializeSharedUnits();
void FinalizeSharedUnits();
