// Reads outside bytes as a media file of the Windows printer (a BMP file,
// a Windows metafile or an enhanced metafile, by its first bytes), draws
// what loads on a memory context in every placement and releases it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "winprinter/winprinter.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

struct Output {
  EXMPTBL* module = nullptr;
  PRINF printer{};
  DITBL device{};
  MpStatusContext status{};
  DEVTBL block{};
  HDC dc = nullptr;
  Output() {
    // The URL access library stays loaded between inputs (see fuzz_output.h).
    LoadLibraryA("q9tvura0.dll");
    DWORD error = 0;
    module = ExMpModOpen(&error);
    device.module = module;
    device.printer = &printer;
    device.statusContext = &status;
    printer.resolutionX = printer.resolutionY = 600;
    printer.functionFlags = 0x60;
    device.winMedia.resolutionMode = 2;
    device.winMedia.defaultResolution[0] = device.winMedia.defaultResolution[1] = 0xFFFF;
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, CreateBitmap(160, 160, 1, 32, nullptr));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, 100, 100, nullptr);
    block.drawing = dc;
  }
};

const char* extensionOf(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ".bmp";
  if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0) return ".emf";
  return ".wmf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Output o;
  if (size > 1u << 18) return 0;
  const char* folder = std::getenv("TMPDIR");
  const std::string path =
      std::string(folder ? folder : "/tmp") + "/media_files_fuzz_" + std::to_string(getpid()) + extensionOf(data, size);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (BYTE transparent : {0, 1}) {
    o.status.status = MP_STATUS_OK;
    int kind = 0;
    HGLOBAL media = mpfmd021_vdget(&o.status, &o.device, &o.block, path.c_str(), MP_MEDIA_BY_EXTENSION, &kind, 0);
    if (!media) break;
    o.block.media.transparent = transparent;
    o.device.winMedia.transparencyMethod = 1;
    for (int option : {0, 5, 7, 4, 6}) {
      const RECT r{720, 720, 7200, 5400};
      mpfmd025_vdwrt(&o.status, &o.device, &o.block, media, &r, option);
    }
    mpfmd027_vddel(&o.status, &o.device, &o.block, media);
  }
  std::remove(path.c_str());
  return 0;
}
