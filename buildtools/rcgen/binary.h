// The resources in Windows' resource formats: dialog templates (DLGTEMPLATE
// and DLGTEMPLATEEX), bitmaps as packed DIBs, icon images (RT_ICON) and
// their group (RT_GROUP_ICON).
#pragma once

#include <cstdint>
#include <vector>

#include "script.h"

namespace rcgen {

using Bytes = std::vector<std::uint8_t>;

Bytes dialogTemplate(const Dialog& dialog);

// Four bits a pixel up to 16 colours, else eight; rows bottom-up.
Bytes packedDib(const Bitmap& bitmap);

// 32 bits a pixel with the AND mask; transparent pixels are clear in both.
Bytes iconImage(const Palette& palette, const Picture& picture);

struct GroupEntry {
  int width, height;
  std::uint32_t bytes;
  std::uint16_t iconId;
};
Bytes iconGroup(const std::vector<GroupEntry>& entries);

}  // namespace rcgen
