// Runs outside bytes as a device command stream: the first two bytes choose
// the printer's capabilities and the family, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "device_commands.h"

HINSTANCE mpModuleInstance() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 20) return 0;
  PRINF printer{};
  printer.capabilities = data[0] & 1 ? 0xFFFFFFFFu : 0;
  printer.doubleByteCaps = printer.singleByteCaps = data[0] & 2 ? 0xFF : 0;
  DITBL device{};
  device.printer = &printer;
  device.deviceKind = data[1] & 1 ? MP_DEVICE_FILE : MP_DEVICE_PRINTER1;
  MpStatusContext status{};
  status.status = MP_STATUS_OK;
  auto block = std::make_unique<MpDeviceHead>();
  if (MpCommandInfo* info = mpfwr_CommandInfo(&device)) info->orientation = data[1] & 2 ? 3 : 0;
  mpfwr000_write(&status, &device, block.get(), data + 2, DWORD(size - 2));
  mpfwr_FreeCommandInfo(&device);
  return 0;
}
