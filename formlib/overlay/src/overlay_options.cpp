// The options record: line definitions, origin and the switch bytes the
// overlay module sets before rendering an overlay.
#include <cstring>

#include "q9tvovl1/overlay_decoders.h"
#include "w32base/module_abi.h"

namespace {

// Entries not listed are zero.
constexpr struct {
  // Index into the options' lineDefs table.
  int entry;
  WORD length[4];
  // Copied separately from the lengths, all four of which are copied whatever the count: entry 17
  // has four ones but a count of 1.
  BYTE count;
} kDefaultLineDefs[] = {
    {12, {0, 0, 0, 0}, 4},   {13, {30, 5, 5, 5}, 4}, {14, {5, 8, 0, 0}, 2},  {15, {20, 5, 0, 0}, 2},
    {16, {36, 12, 0, 0}, 2}, {17, {1, 1, 1, 1}, 1},  {18, {12, 4, 0, 0}, 2}, {19, {2, 6, 0, 0}, 2},
    {20, {20, 4, 4, 4}, 4},  {21, {20, 4, 4, 4}, 4},
};

}  // namespace

ZUN_EXPORT void fosetlinedef(FoOptions* options) {
  // Clearing first gives unlisted entries their zeros and discards any earlier definitions.
  std::memset(options->lineDefs, 0, sizeof(options->lineDefs));
  for (const auto& d : kDefaultLineDefs) {
    FoLineDef& e = options->lineDefs[d.entry];
    std::memcpy(e.length, d.length, sizeof(e.length));
    e.count = d.count;
  }
}

ZUN_EXPORT void fosetorgpoint(FoOptions* options, int x, int y) {
  // Coordinates must fit 16 bits; 40000 would be stored as -25536.
  options->originX = static_cast<SHORT>(x);
  options->originY = static_cast<SHORT>(y);
}

// Defines a setter and getter pair for a one-byte field. The setter keeps the low byte, so 256
// reads back as 0 and -1 as 255. Neither checks options for null.
#define FO_SWITCH(setter, getter, field)                                                             \
  ZUN_EXPORT void setter(FoOptions* options, int value) { options->field = static_cast<BYTE>(value); } \
  ZUN_EXPORT int getter(FoOptions* options) { return options->field; }

FO_SWITCH(fosetcolflg, fogetcolflg, colorFlag)
FO_SWITCH(fosetproduct, fogetproduct, product)
FO_SWITCH(foseticonvflg, fogeticonvflg, iconvFlag)
FO_SWITCH(fosetprtinf, fogetprtinf, printInfo)
FO_SWITCH(fosetmededition, fogetmededition, formEdition)
FO_SWITCH(fosetvudconvflg, fogetvudconvflg, vudConvFlag)
FO_SWITCH(fosetoutcharcode, fogetoutcharcode, outCharCode)
