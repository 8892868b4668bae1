// Ipi105a: a one-band image of colour indices (boolean or 8-bit) expanded
// through a palette into a three-band 8-bit image. Component k of the
// palette starts at its element k * Xp; the three palette lines are read
// once for the whole image.
#include "operators/frame.h"

namespace {

// A boolean source indexes entries 0 and 1, an 8-bit one entries 0 to 255.
constexpr std::int64_t kBooleanEntries = 2;
constexpr std::int64_t kByteEntries = 256;

// One accessor per component, because the three lines are held at the same time during the whole
// run. The null defaults let closePalette run however far openPalette got.
struct Palette {
  ImgAccessor* components[3] = {};
  const std::uint8_t* lines[3] = {};
};

// Stops at the first accessor that cannot be opened. Those already open stay in palette, and the
// caller must still call closePalette.
bool openPalette(ImgContext context, ImgObject object, Palette& palette) {
  for (ImgAccessor*& component : palette.components) {
    component = imgOpenAccessor(context, object, "r", 1, nullptr, 0);
    if (!component) return false;
  }
  return true;
}

void closePalette(ImgContext context, Palette& palette) {
  for (ImgAccessor* component : palette.components) imgCloseAccessor(context, component);
}

// The destination's precision follows the context; its "inited" is kept.
void takeContextPrecision(ImgContext context, ImgObject destination) {
  // Read before the precision is set, so that the value put back is the one from before that
  // change.
  const std::intptr_t inited = Ipi005a(context, destination, "inited");
  Ipi006a(context, destination, "dataPrecision", Ipi007a(context, "nonnegativeIntegerPrecision"));
  Ipi006a(context, destination, "inited", inited);
}

// Must pass before paletteLargeEnough, which takes every source that is not boolean for an 8-bit
// one.
bool typesSupported(const ImgOperatorFrame& frame, const Palette& palette) {
  const ImgDataType from = frame.sources[0]->dataType;
  if (from != IPI_BOOLEAN && from != IPI_NONNEGATIVE) return false;
  if (frame.destination->dataType != IPI_NONNEGATIVE) return false;
  for (const ImgAccessor* component : palette.components) {
    if (component->dataType != IPI_NONNEGATIVE) return false;
  }
  return true;
}

// Every index of the source must find its entry in each of three components.
bool paletteLargeEnough(const ImgOperatorFrame& frame, const Palette& palette) {
  const std::int64_t entries = palette.components[0]->xDimension;
  const std::int64_t needed = frame.sources[0]->dataType == IPI_BOOLEAN ? kBooleanEntries : kByteEntries;
  // The third line ends at element 3 * entries, so the data must reach that far: an 8-bit source
  // with Xp = 256 needs 768 elements, a boolean one with Xp = 2 needs 6.
  return entries >= needed && palette.components[0]->dataView->dataSize >= 3 * entries;
}

bool readPalette(ImgContext context, Palette& palette) {
  const std::int64_t entries = palette.components[0]->xDimension;
  for (int k = 0; k < 3; ++k) {
    // With Xp = 256 the lines start at elements 0, 256 and 512.
    palette.lines[k] = imgLineForRead(context, palette.components[k]->dataView, k * entries);
    if (!palette.lines[k]) return false;
  }
  return true;
}

void expandBytes(const ImgColourLine& line, const Palette& palette) {
  // Biased by the shift so that the destination's x can index the source directly: with a shift of
  // 3, x = 10 reads source element 7.
  const std::uint8_t* index = line.sources[0][0] - line.shift[0];
  const std::uint8_t *p0 = palette.lines[0], *p1 = palette.lines[1], *p2 = palette.lines[2];
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    // Needs no range check, since paletteLargeEnough asked for 256 entries.
    const std::uint8_t i = index[x];
    line.destination[0][x] = p0[i];
    line.destination[1][x] = p1[i];
    line.destination[2][x] = p2[i];
  }
}

void expandBits(const ImgColourLine& line, const Palette& palette, const ImgAccessor* source) {
  const std::uint8_t* bits = line.sources[0][0];
  // The bit position for x = 0. With a bit offset of 5 and a shift of 2, x = 10 gives p = 13,
  // which is byte 1, mask 5.
  const std::int64_t first = line.sourceBitOffset[0][0] - line.shift[0];
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    const std::int64_t p = first + x;
    // The mask comes from the source accessor's own table, so the bit order is not fixed here.
    const int i = (bits[p >> 3] & source->setMasks[p & 7]) ? 1 : 0;
    for (int k = 0; k < 3; ++k) line.destination[k][x] = palette.lines[k][i];
  }
}

}  // namespace

ZUN_EXPORT int Ipi105a(ImgContext context, ImgObject source, ImgObject destination, ImgObject palette) {
  const ImgObjectRecord* record = imgCheckObject(context, destination);
  if (!record) return Ipi003b(context);
  // Done before the frame opens the destination. A refusal further down does not undo it.
  if (record->attributes.dataType == IPI_NONNEGATIVE) takeContextPrecision(context, destination);
  ImgOperatorFrame frame;
  Palette entries;
  if (imgFrameOpenColour(frame, context, {source}, destination, 1, 3)) {
    // The order of the tests matters: types and extents are read from open accessors, and the
    // lines are fetched only once the size is known to suffice.
    if (!openPalette(context, palette, entries)) {
      frame.result = Ipi003b(context);
    } else if (!typesSupported(frame, entries)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else if (!paletteLargeEnough(frame, entries)) {
      imgFrameRefuse(frame, IPI_OUT_OF_RANGE);
    } else if (!readPalette(context, entries)) {
      frame.result = Ipi003b(context);
    } else if (frame.sources[0]->dataType == IPI_BOOLEAN) {
      const ImgAccessor* from = frame.sources[0];
      imgFrameRunColour(frame, [&entries, from](const ImgColourLine& line) { expandBits(line, entries, from); });
    } else {
      imgFrameRunColour(frame, [&entries](const ImgColourLine& line) { expandBytes(line, entries); });
    }
  }
  // Reached on failure too, even when the frame did not open and the components are still null.
  closePalette(context, entries);
  return imgFrameClose(frame);
}
