// The per-output calls that each exported call runs once per output.
#pragma once

#include "engine.h"

// Declares the steps of one output's life, from open through reading, writing and page control to
// close or cancel. DolpOpenLib returns the MpOutput that the other calls take first, and
// DolpHwndLib is the one call without a feedback area.
MpOutput* DolpOpenLib(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                      const void* table, LPCSTR exportedFile, int guardSwitch);
int DolpReadLib(MpOutput* output, MpFeedbackArea* feedback, void* data);
int DolpWriteLib(MpOutput* output, MpFeedbackArea* feedback, const void* record);
int DolpPgctlLib(MpOutput* output, MpFeedbackArea* feedback, const void* block);
int DolpChgovlLib(MpOutput* output, MpFeedbackArea* feedback, const void* list);
int DolpLWriteLib(MpOutput* output, MpFeedbackArea* feedback, const void* line);
int DolpCloseLib(MpOutput* output, MpFeedbackArea* feedback);
int DolpHwndLib(MpOutput* output, HWND window);
int DolpCancelLib(MpOutput* output, MpFeedbackArea* feedback);
