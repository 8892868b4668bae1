// A Windows printer output below the print API, for the printer text tests
// and benchmark: the records the back-end's entries take, filled as the
// core's open fills them for a Shift-JIS output of the general family.
#pragma once

#include <memory>

#include "winprinter/winprinter.h"

struct WinTextOutput {
  EXMPTBL* module = nullptr;
  std::unique_ptr<MpOutput> output{new MpOutput{}};
  PRINF printer{};
  DITBL device{};
  MpStatusContext status{};
  MpColour colours[MP_COLOURS] = {};

  // The module context and the records; false without a module context.
  bool prepare() {
    DWORD error = 0;
    module = ExMpModOpen(&error);
    if (!module) return false;
    ExMpModSetAPICode(module, 1);  // multi-byte text
    MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
    output->device = &device;
    device.output = output.get();
    device.deviceKind = MP_DEVICE_PRINTER1;
    device.printer = &printer;
    device.statusContext = &status;
    device.module = module;
    device.outputMode = 0x100;
    device.handleIndex = 7;
    device.printMethod = 1;
    device.colours = colours;
    status.status = status.savedStatus = MP_STATUS_OK;
    status.module = module;
    mpRetryDefaults(&device, 0, 0, 0);
    mpfop_FillFamily(&printer, &device, "GDI", 3);
    return true;
  }
};
