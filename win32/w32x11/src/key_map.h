// X keys by position: the Linux key code of an X server with evdev key
// codes (X key code - 8), or a key symbol where the server has other key
// codes, turned into the scan code and extended bit of the 106-key layout.
#pragma once

#include <optional>

namespace zun::x11 {

struct ScanCode {
  unsigned scan;
  bool extended;
};

std::optional<ScanCode> scanOfLinuxKey(unsigned linuxCode);
std::optional<ScanCode> scanOfKeysym(unsigned long keysym);

}  // namespace zun::x11
