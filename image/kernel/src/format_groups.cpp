// File-format attribute groups: the entries of each group, their defaults,
// the copies a group owns, their release, and their copy onto a child.
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "kernel.h"

namespace {

// Tables describe the attributes that belong to each file format, and generic code reads, sets,
// releases and inherits them through those tables. visitGroup picks the group and its table from
// the object's fileFormat, findEntry looks up the name, and readEntry or setEntry acts on the kind
// of the entry. imgAllocateFormatInfo must have created the group before entries can be set.
// fileFormat and formatInfo have to change together, because release depends on the format to know
// which memory the group owns. Inheritance sets owned entries by name instead of sharing the
// parent's pointers.
enum class Entry { Plain, StripCount, StripArray, Rational, Table, Palette, Text };

// One named entry of group G; the member pointer of its kind is set.
template <class G>
struct GroupEntry {
  const char* name;
  // The kind decides which member pointer readEntry and setEntry follow. The others stay null, so
  // a kind that does not match its pointer would go through a null member pointer.
  Entry kind;
  std::int32_t G::*word = nullptr;     // Plain, StripCount
  std::int32_t* G::*strips = nullptr;  // StripArray
  std::uint32_t* G::*pair = nullptr;   // Rational
  std::uint8_t* G::*bytes = nullptr;   // Table, Palette
  std::size_t tableBytes = 0;          // Table
  char* G::*text = nullptr;            // Text
};

template <class G>
constexpr GroupEntry<G> plain(const char* name, std::int32_t G::*field) {
  return {name, Entry::Plain, field};
}
template <class G>
constexpr GroupEntry<G> table(const char* name, std::uint8_t* G::*field, std::size_t bytes) {
  // The three nulls skip word, strips and pair, so that the field lands in bytes.
  return {name, Entry::Table, nullptr, nullptr, nullptr, field, bytes};
}

// All entries are plain words, and imgInheritFormatInfo copies this group by assignment. An entry
// that owns memory would need its own release and a copy by name.
constexpr GroupEntry<ImgGifInfo> kGifEntries[] = {
    plain("interlacedImage", &ImgGifInfo::interlacedImage),
    plain("left", &ImgGifInfo::left),
    plain("top", &ImgGifInfo::top),
    plain("screenDepth", &ImgGifInfo::screenDepth),
    plain("screenWidth", &ImgGifInfo::screenWidth),
    plain("version", &ImgGifInfo::version),
    plain("transparency", &ImgGifInfo::transparency),
    plain("transparencyPaletteIndex", &ImgGifInfo::transparencyPaletteIndex),
    plain("codeSize", &ImgGifInfo::codeSize),
};

// stripsPerImage is the length of both strip arrays. A new entry must also be named in the lists
// of imgInheritFormatInfo, and an owning one must be released in imgFreeFormatInfo.
constexpr GroupEntry<ImgTiffInfo> kTiffEntries[] = {
    plain("photometricInterpretation", &ImgTiffInfo::photometricInterpretation),
    plain("resolutionUnit", &ImgTiffInfo::resolutionUnit),
    plain("rowsPerStrip", &ImgTiffInfo::rowsPerStrip),
    {"stripByteCounts", Entry::StripArray, nullptr, &ImgTiffInfo::stripByteCounts},
    {"stripsPerImage", Entry::StripCount, &ImgTiffInfo::stripsPerImage},
    {"xResolution", Entry::Rational, nullptr, nullptr, &ImgTiffInfo::xResolution},
    {"yResolution", Entry::Rational, nullptr, nullptr, &ImgTiffInfo::yResolution},
    plain("orientation", &ImgTiffInfo::orientation),
    plain("planarConfiguration", &ImgTiffInfo::planarConfiguration),
    plain("pageNumber", &ImgTiffInfo::pageNumber),
    plain("newSubfileType", &ImgTiffInfo::newSubfileType),
    {"stripOffsets", Entry::StripArray, nullptr, &ImgTiffInfo::stripOffsets},
};

// Inheritance names these entries one by one, so a new one has to be added to that list as well.
constexpr GroupEntry<ImgPageStreamInfo> kPageStreamEntries[] = {
    plain("resolutionUnit", &ImgPageStreamInfo::resolutionUnit),
    plain("xResolution", &ImgPageStreamInfo::xResolution),
    plain("yResolution", &ImgPageStreamInfo::yResolution),
    plain("xVDC1stCorner", &ImgPageStreamInfo::xVDC1stCorner),
    plain("yVDC1stCorner", &ImgPageStreamInfo::yVDC1stCorner),
    plain("xVDC2ndCorner", &ImgPageStreamInfo::xVDC2ndCorner),
    plain("yVDC2ndCorner", &ImgPageStreamInfo::yVDC2ndCorner),
};

constexpr GroupEntry<ImgBmpInfo> kBmpEntries[] = {
    plain("resolutionUnit", &ImgBmpInfo::resolutionUnit),
    plain("xResolution", &ImgBmpInfo::xResolution),
    plain("yResolution", &ImgBmpInfo::yResolution),
};

// A table has a fixed size, and a caller's array must hold at least that many bytes. Release and
// inheritance loop over the Table entries here and pick up a new one by themselves, while a new
// plain entry must be added to the list in imgInheritFormatInfo.
constexpr GroupEntry<ImgJpegInfo> kJpegEntries[] = {
    table("chrominanceACBITS", &ImgJpegInfo::chrominanceACBITS, IPI_JPEG_BITS_BYTES),
    table("chrominanceACHUFFVAL", &ImgJpegInfo::chrominanceACHUFFVAL, IPI_JPEG_AC_HUFFVAL_BYTES),
    table("chrominanceDCBITS", &ImgJpegInfo::chrominanceDCBITS, IPI_JPEG_BITS_BYTES),
    table("chrominanceDCHUFFVAL", &ImgJpegInfo::chrominanceDCHUFFVAL, IPI_JPEG_DC_HUFFVAL_BYTES),
    table("chrominanceQuantizationTable", &ImgJpegInfo::chrominanceQuantizationTable, IPI_JPEG_QUANTIZATION_BYTES),
    table("luminanceACBITS", &ImgJpegInfo::luminanceACBITS, IPI_JPEG_BITS_BYTES),
    table("luminanceACHUFFVAL", &ImgJpegInfo::luminanceACHUFFVAL, IPI_JPEG_AC_HUFFVAL_BYTES),
    table("luminanceDCBITS", &ImgJpegInfo::luminanceDCBITS, IPI_JPEG_BITS_BYTES),
    table("luminanceDCHUFFVAL", &ImgJpegInfo::luminanceDCHUFFVAL, IPI_JPEG_DC_HUFFVAL_BYTES),
    table("luminanceQuantizationTable", &ImgJpegInfo::luminanceQuantizationTable, IPI_JPEG_QUANTIZATION_BYTES),
    plain("restartInterval", &ImgJpegInfo::restartInterval),
    plain("progressive", &ImgJpegInfo::progressive),
};

constexpr GroupEntry<ImgPcxInfo> kPcxEntries[] = {
    plain("horizontalResolution", &ImgPcxInfo::horizontalResolution),
    plain("verticalResolution", &ImgPcxInfo::verticalResolution),
    plain("versionNumber", &ImgPcxInfo::versionNumber),
    plain("bytePerLine", &ImgPcxInfo::bytePerLine),
};

// transparencyEntry tells setPalette how many bytes to take, so it has to be set before
// transparencyPaletteIndex.
constexpr GroupEntry<ImgPngInfo> kPngEntries[] = {
    plain("interlacedImage", &ImgPngInfo::interlacedImage),
    plain("colourType", &ImgPngInfo::colourType),
    plain("transparency", &ImgPngInfo::transparency),
    plain("transparencyGray", &ImgPngInfo::transparencyGray),
    plain("transparencyRed", &ImgPngInfo::transparencyRed),
    plain("transparencyGreen", &ImgPngInfo::transparencyGreen),
    plain("transparencyBlue", &ImgPngInfo::transparencyBlue),
    plain("transparencyEntry", &ImgPngInfo::transparencyEntry),
    {"transparencyPaletteIndex", Entry::Palette, nullptr, nullptr, nullptr, &ImgPngInfo::transparencyPaletteIndex},
    {"copyright", Entry::Text, nullptr, nullptr, nullptr, nullptr, 0, &ImgPngInfo::copyright},
    plain("compressionDataSize", &ImgPngInfo::compressionDataSize),
};

// Calls visit(group, entries) with the object's group and its entry table;
// false when the object has no group.
template <class Object, class Visit>
bool visitGroup(Object* object, Visit visit) {
  if (!object->formatInfo) return false;
  ImgFormatInfo& info = *object->formatInfo;
  // The cases must list the same formats as hasGroup. A format named only there would get memory,
  // but none of its entries would be found.
  switch (object->attributes.fileFormat) {
    case IPI_FORMAT_GIF:
      visit(info.gif, kGifEntries);
      return true;
    case IPI_FORMAT_TIFF:
      visit(info.tiff, kTiffEntries);
      return true;
    case IPI_FORMAT_PAGE_STREAM:
      visit(info.pageStream, kPageStreamEntries);
      return true;
    case IPI_FORMAT_BMP:
      visit(info.bmp, kBmpEntries);
      return true;
    // Both JPEG formats share one group and one table.
    case IPI_FORMAT_JPEG_STREAM:
    case IPI_FORMAT_JFIF:
      visit(info.jpeg, kJpegEntries);
      return true;
    case IPI_FORMAT_PCX:
      visit(info.pcx, kPcxEntries);
      return true;
    case IPI_FORMAT_PNG:
      visit(info.png, kPngEntries);
      return true;
    default:
      return false;
  }
}

// The table is taken as a reference to an array, which keeps its length for the loop. The name
// must not be null, as it goes straight to strcmp.
template <class G, std::size_t N>
const GroupEntry<G>* findEntry(const GroupEntry<G> (&entries)[N], const char* name) {
  for (const GroupEntry<G>& entry : entries) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

bool hasGroup(std::int32_t fileFormat) {
  switch (fileFormat) {
    case IPI_FORMAT_GIF:
    case IPI_FORMAT_TIFF:
    case IPI_FORMAT_PAGE_STREAM:
    case IPI_FORMAT_BMP:
    case IPI_FORMAT_JPEG_STREAM:
    case IPI_FORMAT_PCX:
    case IPI_FORMAT_PNG:
    case IPI_FORMAT_JFIF:
      return true;
    default:
      return false;
  }
}

template <class G>
std::intptr_t readEntry(const G& group, const GroupEntry<G>& entry) {
  switch (entry.kind) {
    case Entry::Plain:
    case Entry::StripCount:
      return group.*(entry.word);
    case Entry::StripArray:
      // For this and the other pointer kinds the caller gets the group's own memory, not a copy.
      // It must not be freed by the caller, and it ends with the group or, for strips, with a
      // change of the strip count. An entry that was never set can read as 0.
      return reinterpret_cast<std::intptr_t>(group.*(entry.strips));
    case Entry::Rational:
      return reinterpret_cast<std::intptr_t>(group.*(entry.pair));
    case Entry::Table:
    case Entry::Palette:
      return reinterpret_cast<std::intptr_t>(group.*(entry.bytes));
    case Entry::Text:
      return reinterpret_cast<std::intptr_t>(group.*(entry.text));
  }
  return 0;
}

// The copy an owned entry keeps, allocated on first use; null (with -1
// recorded) when memory is short.
template <class T>
T* ownedCopy(ImgContext context, T*& slot, std::size_t bytes) {
  // An existing copy is reused without a look at its size, so a slot must be given the same number
  // of bytes on each call.
  if (!slot) slot = static_cast<T*>(imgHeapAlloc(bytes));
  if (!slot) imgReportError(context, IPI_SYSTEM_ERROR);
  return slot;
}

// A new strip count replaces both arrays by zeroed ones of that length and
// applies the array once more, so that strip arrays given anywhere in it
// fill the new arrays. Without memory for them the count falls to 0.
int setStripCount(ImgContext context, ImgObjectRecord* object, ImgTiffInfo& tiff, std::int32_t count,
                  const ImgAttr* attributes, int pairs, ImgApplyPass pass) {
  // The flag stops the second application from starting a third. Without it, an array that names
  // stripsPerImage twice, say with 4 and 6, would switch between the two counts and recurse
  // without end. An unchanged count keeps the arrays and their contents.
  if (pass.skipStripsCount || count == tiff.stripsPerImage) return IPI_NO_ERROR;
  imgHeapFree(tiff.stripByteCounts);
  imgHeapFree(tiff.stripOffsets);
  tiff.stripByteCounts = nullptr;
  tiff.stripOffsets = nullptr;
  // The count must be stored before the array is applied again, because setEntry takes the length
  // of a strip copy from it.
  tiff.stripsPerImage = count;
  // Zero or a negative count is kept as given, with both arrays null.
  if (count <= 0) return IPI_NO_ERROR;
  // One 32-bit integer per strip, so 4 strips need 16 bytes in each array.
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(std::int32_t);
  tiff.stripByteCounts = static_cast<std::int32_t*>(imgHeapAlloc(bytes));
  tiff.stripOffsets = static_cast<std::int32_t*>(imgHeapAlloc(bytes));
  // It is both arrays or neither: if one allocation fails, the other is released too, so a
  // positive count goes with two arrays of that length.
  if (!tiff.stripByteCounts || !tiff.stripOffsets) {
    imgHeapFree(tiff.stripByteCounts);
    imgHeapFree(tiff.stripOffsets);
    tiff.stripByteCounts = nullptr;
    tiff.stripOffsets = nullptr;
    tiff.stripsPerImage = 0;
    imgReportError(context, IPI_SYSTEM_ERROR);
    // The shortage is only recorded in the context. The caller sees success and goes on with the
    // remaining pairs.
    return IPI_NO_ERROR;
  }
  return imgApplyAttributes(context, object, attributes, pairs, ImgApplyPass{true, true});
}

void setPalette(ImgContext context, ImgPngInfo& png, const std::uint8_t* alphas) {
  // This must be noted before ownedCopy, which fills the slot.
  const bool fresh = png.transparencyPaletteIndex == nullptr;
  std::uint8_t* palette = ownedCopy(context, png.transparencyPaletteIndex, IPI_PNG_PALETTE_BYTES);
  if (!palette) return;
  if (fresh) std::memset(palette, 255, IPI_PNG_PALETTE_BYTES);  // opaque
  const std::int32_t entries = png.transparencyEntry;
  // At most 256 bytes are read, and alphas must hold that many or transparencyEntry, whichever is
  // less. With transparencyEntry 3, three bytes are replaced; the others stay 255 in a fresh
  // palette or keep their earlier values in an existing one.
  if (entries > 0) std::memcpy(palette, alphas, entries < 256 ? entries : 256);
}

void setCopyright(ImgContext context, ImgPngInfo& png, const char* text) {
  // A null text removes the one stored.
  if (!text) {
    imgHeapFree(png.copyright);
    png.copyright = nullptr;
    return;
  }
  bool failed = false;
  // The copy is made before the old text is released. A failure then leaves the old text in place,
  // and a text that points to the stored one can still be read.
  char* copy = imgCopyText(text, &failed);
  if (failed) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return;
  }
  imgHeapFree(png.copyright);
  png.copyright = copy;
}

template <class G>
int setEntry(ImgContext context, ImgObjectRecord* object, G& group, const GroupEntry<G>& entry, std::intptr_t value,
             const ImgAttr* attributes, int count, ImgApplyPass pass) {
  // For the owning kinds the value is an address, while Plain and StripCount use it as a number.
  const void* source = reinterpret_cast<const void*>(value);
  switch (entry.kind) {
    case Entry::Plain:
      group.*(entry.word) = static_cast<std::int32_t>(value);
      return IPI_NO_ERROR;
    case Entry::StripCount:
      // The function is compiled for every group type, and setStripCount accepts only the TIFF
      // group. The compile-time test keeps the call out of the others.
      if constexpr (std::is_same_v<G, ImgTiffInfo>) {
        return setStripCount(context, object, group, static_cast<std::int32_t>(value), attributes, count, pass);
      }
      return IPI_NO_ERROR;
    case Entry::StripArray:
      if constexpr (std::is_same_v<G, ImgTiffInfo>) {
        // Strips given before a positive count are dropped here without an error. This is why
        // setStripCount applies the whole array again once the new arrays exist.
        if (source && group.stripsPerImage > 0 && group.*(entry.strips)) {
          std::memcpy(group.*(entry.strips), source,
                      static_cast<std::size_t>(group.stripsPerImage) * sizeof(std::int32_t));
        }
      }
      return IPI_NO_ERROR;
    case Entry::Rational:
      // A null source leaves the stored pair as it is; so do the table and palette cases below. If
      // memory runs short, ownedCopy records the error and the entry is skipped.
      if (source) {
        if (std::uint32_t* pair = ownedCopy(context, group.*(entry.pair), 2 * sizeof(std::uint32_t))) {
          std::memcpy(pair, source, 2 * sizeof(std::uint32_t));
        }
      }
      return IPI_NO_ERROR;
    case Entry::Table:
      if (source) {
        if (std::uint8_t* copy = ownedCopy(context, group.*(entry.bytes), entry.tableBytes)) {
          std::memcpy(copy, source, entry.tableBytes);
        }
      }
      return IPI_NO_ERROR;
    case Entry::Palette:
      if constexpr (std::is_same_v<G, ImgPngInfo>) {
        if (source) setPalette(context, group, static_cast<const std::uint8_t*>(source));
      }
      return IPI_NO_ERROR;
    case Entry::Text:
      // Null is passed on here, unlike in the cases above, because for the text it means removal.
      if constexpr (std::is_same_v<G, ImgPngInfo>) setCopyright(context, group, static_cast<const char*>(source));
      return IPI_NO_ERROR;
  }
  return IPI_NO_ERROR;
}

// Sets name on the child to the parent's value of the same name; false when
// the setting failed and the inheritance has to stop.
bool copyEntry(ImgContext context, ImgObjectRecord* child, const ImgObjectRecord* parent, const char* name) {
  std::intptr_t value = 0;
  // If the parent has no such entry, value stays 0 and that is what the child gets.
  imgGetFormatEntry(parent, name, &value);
  return imgSetAttribute(context, child, name, value) == IPI_NO_ERROR;
}

// Copies each owned entry of names that the parent holds.
bool copyOwnedEntries(ImgContext context, ImgObjectRecord* child, const ImgObjectRecord* parent,
                      std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::intptr_t value = 0;
    // A null pointer in the parent is skipped, so the child keeps what it has. Otherwise the value
    // is the parent's own pointer, and the setting has to copy what it points to.
    if (imgGetFormatEntry(parent, name, &value) && value != 0 &&
        imgSetAttribute(context, child, name, value) != IPI_NO_ERROR) {
      return false;
    }
  }
  return true;
}

bool copyPlainEntries(ImgContext context, ImgObjectRecord* child, const ImgObjectRecord* parent,
                      std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Names are set in list order and the first failure ends the list, leaving the earlier ones
    // set.
    if (!copyEntry(context, child, parent, name)) return false;
  }
  return true;
}

}  // namespace

bool imgAllocateFormatInfo(ImgContext context, ImgObjectRecord* object, std::int32_t fileFormat) {
  // The old group goes first, while fileFormat still names the format it was made for.
  imgFreeFormatInfo(context, object);
  if (hasGroup(fileFormat)) {
    object->formatInfo = static_cast<ImgFormatInfo*>(imgHeapAlloc(sizeof(ImgFormatInfo)));
    // After a failed allocation the object has no group and fileFormat 0, as imgFreeFormatInfo
    // left it. No error is recorded here; the caller learns of it from the false.
    if (!object->formatInfo) return false;
  }
  // A format without a group also gets its number stored, with formatInfo null.
  object->attributes.fileFormat = fileFormat;
  switch (fileFormat) {
    case IPI_FORMAT_PCX:
      object->formatInfo->pcx.versionNumber = 5;
      break;
    case IPI_FORMAT_PNG:
      // With this default, setPalette takes a full 256 bytes unless the caller lowers the number
      // first.
      object->formatInfo->png.transparencyEntry = 256;
      break;
    case IPI_FORMAT_JPEG_STREAM:
      object->attributes.scaleFactor = 1;  // the quantization scale
      break;
    case IPI_FORMAT_JFIF:
      object->attributes.scaleFactor = 75;  // the quality
      break;
    default:
      break;
  }
  return true;
}

void imgFreeFormatInfo(ImgContext, ImgObjectRecord* object) {
  if (ImgFormatInfo* info = object->formatInfo) {
    // What the group owns is judged by fileFormat alone. Changing that number while a group exists
    // would leak its copies or free the wrong members.
    switch (object->attributes.fileFormat) {
      case IPI_FORMAT_TIFF:
        imgHeapFree(info->tiff.stripByteCounts);
        imgHeapFree(info->tiff.stripOffsets);
        imgHeapFree(info->tiff.xResolution);
        imgHeapFree(info->tiff.yResolution);
        break;
      case IPI_FORMAT_JPEG_STREAM:
      case IPI_FORMAT_JFIF:
        for (const GroupEntry<ImgJpegInfo>& entry : kJpegEntries) {
          // The plain entries of the table have no bytes pointer, so they must be passed over.
          if (entry.kind == Entry::Table) imgHeapFree(info->jpeg.*(entry.bytes));
        }
        break;
      case IPI_FORMAT_PNG:
        imgHeapFree(info->png.transparencyPaletteIndex);
        imgHeapFree(info->png.copyright);
        break;
      default:
        break;
    }
    imgHeapFree(info);
    object->formatInfo = nullptr;
  }
  // This comes last, since the switch above still needs the old number. It also applies to an
  // object that had no group.
  object->attributes.fileFormat = 0;
}

bool imgGetFormatEntry(const ImgObjectRecord* object, const char* name, std::intptr_t* value) {
  // When the name or the group is missing, *value is left untouched, so callers set it beforehand.
  bool found = false;
  // The lambda is generic because group and table have a different type for each format.
  visitGroup(object, [&](const auto& group, const auto& entries) {
    if (const auto* entry = findEntry(entries, name)) {
      *value = readEntry(group, *entry);
      found = true;
    }
  });
  return found;
}

int imgSetFormatEntry(ImgContext context, ImgObjectRecord* object, const char* name, std::intptr_t value,
                      const ImgAttr* attributes, int count, ImgApplyPass pass) {
  // This is also the result if the object has no group or the name is not in its table; nothing is
  // changed then.
  int result = IPI_NO_ERROR;
  visitGroup(object, [&](auto& group, const auto& entries) {
    if (const auto* entry = findEntry(entries, name)) {
      // The attribute array, its count and the pass matter only to a change of the strip count,
      // which applies the array again.
      result = setEntry(context, object, group, *entry, value, attributes, count, pass);
    }
  });
  return result;
}

void imgInheritFormatInfo(ImgContext context, ImgObjectRecord* child, const ImgObjectRecord* parent) {
  const std::int32_t fileFormat = parent->attributes.fileFormat;
  if (fileFormat == 0) return;
  // With no group to copy from, only the format number is passed on and the child's formatInfo is
  // not touched.
  if (!hasGroup(fileFormat) || !parent->formatInfo) {
    child->attributes.fileFormat = fileFormat;
    return;
  }
  // This setting has to leave the child with a group of its own, because child->formatInfo is
  // dereferenced just below.
  if (imgSetAttribute(context, child, "fileFormat", fileFormat) != IPI_NO_ERROR) return;
  const ImgFormatInfo& from = *parent->formatInfo;
  ImgFormatInfo& to = *child->formatInfo;
  switch (fileFormat) {
    case IPI_FORMAT_GIF:
      // Assignment is enough for GIF, BMP and PCX, whose tables hold only plain words. For a group
      // with owned pointers it would make child and parent release the same memory.
      to.gif = from.gif;
      return;
    case IPI_FORMAT_BMP:
      to.bmp = from.bmp;
      return;
    case IPI_FORMAT_PCX:
      to.pcx = from.pcx;
      return;
    case IPI_FORMAT_PAGE_STREAM:
      copyPlainEntries(context, child, parent,
                       {"resolutionUnit", "xResolution", "yResolution", "xVDC1stCorner", "yVDC1stCorner",
                        "xVDC2ndCorner", "yVDC2ndCorner"});
      return;
    case IPI_FORMAT_TIFF:
      // The count goes first: it creates the child's strip arrays, and without them the strip
      // entries that follow would be dropped. A failure at any step ends the inheritance, and what
      // was set before stays.
      if (copyEntry(context, child, parent, "stripsPerImage") &&
          copyOwnedEntries(context, child, parent, {"stripByteCounts", "stripOffsets", "xResolution", "yResolution"})) {
        copyPlainEntries(context, child, parent,
                         {"photometricInterpretation", "resolutionUnit", "rowsPerStrip", "orientation",
                          "planarConfiguration", "newSubfileType", "pageNumber"});
      }
      return;
    case IPI_FORMAT_JPEG_STREAM:
    case IPI_FORMAT_JFIF:
      for (const GroupEntry<ImgJpegInfo>& entry : kJpegEntries) {
        // Each table is passed as a list of one name, so tables that the parent never set are
        // skipped and the first failure stops the rest.
        if (entry.kind == Entry::Table && !copyOwnedEntries(context, child, parent, {entry.name})) return;
      }
      copyPlainEntries(context, child, parent, {"restartInterval", "progressive"});
      return;
    case IPI_FORMAT_PNG:
      // transparencyEntry is set in this first list and the palette in the second, so that the
      // palette copy uses the parent's number of entries and not the default 256.
      if (copyPlainEntries(context, child, parent,
                           {"interlacedImage", "colourType", "transparency", "transparencyGray", "transparencyRed",
                            "transparencyGreen", "transparencyBlue", "transparencyEntry"}) &&
          copyOwnedEntries(context, child, parent, {"transparencyPaletteIndex", "copyright"})) {
        copyEntry(context, child, parent, "compressionDataSize");
      }
      return;
    default:
      return;
  }
}
