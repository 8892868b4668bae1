// The export entries: Ipi702 (the object as it stands), Ipi702x (plain data
// coded as the format wants first, multi-page TIFF from a composite array)
// and Ipi702z (a BMP image into caller memory).
#include <cstring>
#include <iterator>
#include <vector>

#include "interchange.h"

namespace {

constexpr std::int32_t kColourSpaceYcc = 219;
constexpr std::int32_t kPreparedWidth = 576;
constexpr std::int32_t kPreparedHeight = 720;

using Writer = int (*)(ImgContext context, ImgObject source, ImgObject destination);

// Wrapper that fixes the format argument of imgWriteBmp, so that it fits the Writer signature used
// in the table.
int writeBmpFile(ImgContext context, ImgObject source, ImgObject destination) {
  return imgWriteBmp(context, source, destination, IPI_FILE_BMP);
}

int writeDib(ImgContext context, ImgObject source, ImgObject destination) {
  return imgWriteBmp(context, source, destination, IPI_FILE_DIB);
}

struct WriterRow {
  ImgFileFormat format;
  Writer write;
};

// One row per writer built; a format without a row is answered with 18.
constexpr WriterRow kWriters[] = {
    {IPI_FILE_BMP, writeBmpFile},
    {IPI_FILE_DIB, writeDib},
    {IPI_FILE_GIF, imgWriteGif},
    {IPI_FILE_TIFF, imgWriteTiff},
    {IPI_FILE_LINE_RASTER, imgWriteLineCodeRaster},
    {IPI_FILE_JPEG_STREAM, imgWriteJpegStream},
    {IPI_FILE_PNG, imgWritePng},
    {IPI_FILE_JFIF, imgWriteJpegFile},
    {IPI_FILE_PCX, imgWritePcx},
    {IPI_FILE_SGI, imgWriteSgi},
    {IPI_FILE_WBMP, imgWriteWbmp},
};

// Raw output has no writer and goes straight to Ipi601; other formats are looked up in kWriters.
// The destination must already carry its file attributes, since a writer is handed nothing but the
// two objects.
int writeWith(ImgContext context, ImgObject object, ImgObject destination, ImgFileFormat fileFormat) {
  if (fileFormat == IPI_FILE_RAW) return Ipi601(context, object, destination);
  for (const WriterRow& row : kWriters) {
    if (row.format == fileFormat) return row.write(context, object, destination);
  }
  return imgFail(context, IPI_OUT_OF_RANGE);
}

// A composite destination: one destination member made from each member.
int makeCompositeDestination(ImgContext context, ImgObject object, const ImgAttr* list, int count,
                             ImgObject* destination) {
  *destination = Ipi000(context, nullptr, imgClass(IPI_COMPOSITE_ID_ARRAY), object, nullptr, 0);
  // The destination is null here, which tells Ipi702 that there is nothing to delete.
  if (!*destination) return Ipi003b(context);
  const auto n = static_cast<std::int32_t>(imgAttributeOf(context, *destination, "entries"));
  // Empties every slot before any is filled, so that after a failure midway
  // deleteCompositeDestination finds just the pages made here.
  for (std::int32_t j = 0; j < n; ++j) {
    if (int code = Ipi011(context, nullptr, *destination, j)) return code;
  }
  for (std::int32_t j = 0; j < n; ++j) {
    const ImgObject member = Ipi010(context, object, j);
    if (!member) return imgFail(context, IPI_INVALID_INSTANCE);
    const ImgObject page = imgMakeChild(context, member, list, count);
    if (!page) return Ipi003b(context);
    // Until this call succeeds the page is not reachable through the array, so it has to be
    // deleted here; pages stored earlier are left to the caller, which deletes them with the
    // array.
    if (int code = Ipi011(context, page, *destination, j)) {
      Ipi002(context, page);
      return code;
    }
  }
  return IPI_NO_ERROR;
}

// Members go first, because they can be reached only through the array. Empty slots are skipped,
// so a partly filled array from a failed makeCompositeDestination can be passed too.
void deleteCompositeDestination(ImgContext context, ImgObject destination) {
  const auto n = static_cast<std::int32_t>(imgAttributeOf(context, destination, "entries"));
  for (std::int32_t j = 0; j < n; ++j) {
    if (const ImgObject page = Ipi010(context, destination, j)) Ipi002(context, page);
  }
  Ipi002(context, destination);
}

// What a coded object is made with: the object's values, the format's
// defaults and the caller's overrides.
struct CodingChoice {
  // Not read from the object by defaultsOf: it stays at none unless the format or the caller sets
  // it, and none makes exportSingle skip the coding step.
  std::intptr_t compression = IPI_COMPRESSION_NONE;
  // Holds the "predictor" override as well as "eolState", so the two names share one value.
  std::intptr_t eolState = 0;
  std::intptr_t quarityFactor = 0;
  std::intptr_t samplingFactor = 0;
  std::intptr_t colourSpace = 0;
  std::intptr_t dataPrecision = 0;
  std::intptr_t restartInterval = 0;
  std::intptr_t progressive = 0;
  std::intptr_t interlacedImage = 0;
};

bool isJpeg(ImgFileFormat fileFormat) { return fileFormat == IPI_FILE_JPEG_STREAM || fileFormat == IPI_FILE_JFIF; }

// Fills the choice in two steps: the object's own values are read through the pointers in the
// list, then the format's defaults are laid over them. applyOverrides must run afterwards, or the
// defaults would replace what the caller asked for.
int defaultsOf(ImgContext context, ImgObject object, ImgFileFormat fileFormat, CodingChoice* c) {
  // The attribute values here are addresses of the fields to fill, not values. Entries that do not
  // suit the format keep their place with a null name, so the list has one fixed length.
  const ImgAttr names[] = {
      {"eolState", reinterpret_cast<std::intptr_t>(&c->eolState)},
      {"quarityFactor", reinterpret_cast<std::intptr_t>(&c->quarityFactor)},
      {"samplingFactor", reinterpret_cast<std::intptr_t>(&c->samplingFactor)},
      {"colourSpace", reinterpret_cast<std::intptr_t>(&c->colourSpace)},
      {"dataPrecision", reinterpret_cast<std::intptr_t>(&c->dataPrecision)},
      {isJpeg(fileFormat) ? "restartInterval" : nullptr, reinterpret_cast<std::intptr_t>(&c->restartInterval)},
      {isJpeg(fileFormat) ? "progressive" : nullptr, reinterpret_cast<std::intptr_t>(&c->progressive)},
      {fileFormat == IPI_FILE_GIF ? "interlacedImage" : nullptr, reinterpret_cast<std::intptr_t>(&c->interlacedImage)},
  };
  if (int code = Ipi005(context, object, names, static_cast<int>(std::size(names)))) return code;
  // More than two bands counts as colour; an object with one or two bands keeps its own colour
  // space below.
  const bool colour = imgAttributeOf(context, object, "bDimension") > 2;
  switch (fileFormat) {
    case IPI_FILE_GIF:
      c->compression = IPI_COMPRESSION_LZW;
      break;
    case IPI_FILE_LINE_RASTER:
    case IPI_FILE_LINE_RASTER32:
      c->compression = IPI_COMPRESSION_LINE_CODE;
      break;
    case IPI_FILE_JPEG_STREAM:
      c->compression = IPI_COMPRESSION_DCT;
      if (colour) c->colourSpace = kColourSpaceYcc;
      break;
    case IPI_FILE_PREPARED_576X720:
      c->compression = IPI_COMPRESSION_PACKBITS;
      break;
    case IPI_FILE_PCX:
      c->compression = IPI_COMPRESSION_PCX_RLE;
      break;
    case IPI_FILE_JFIF:
      // Sets no compression, unlike the stream format above, so a JFIF export goes to Ipi702
      // uncoded unless the caller names a compression.
      if (colour) c->colourSpace = kColourSpaceYcc;
      break;
    default:
      break;
  }
  return IPI_NO_ERROR;
}

// Works through the list in order, so the last entry for a field wins: "eolState" 1 followed by
// "predictor" 2 leaves eolState at 2. Entries with a null name or a name not in the table are
// ignored, and a null list changes nothing.
void applyOverrides(const ImgAttr* attributes, int count, CodingChoice* c) {
  struct Name {
    const char* name;
    std::intptr_t CodingChoice::*field;
  };
  static constexpr Name kNames[] = {
      {"compression", &CodingChoice::compression},
      {"eolState", &CodingChoice::eolState},
      {"predictor", &CodingChoice::eolState},
      {"quarityFactor", &CodingChoice::quarityFactor},
      {"samplingFactor", &CodingChoice::samplingFactor},
      {"colourSpace", &CodingChoice::colourSpace},
      {"dataPrecision", &CodingChoice::dataPrecision},
      {"restartInterval", &CodingChoice::restartInterval},
      {"progressive", &CodingChoice::progressive},
      {"interlacedImage", &CodingChoice::interlacedImage},
  };
  for (int i = 0; attributes && i < count; ++i) {
    if (!attributes[i].name) continue;
    for (const Name& n : kNames) {
      if (std::strcmp(attributes[i].name, n.name) == 0) c->*(n.field) = attributes[i].value;
    }
  }
}

// The coded object for plain: the chosen coding, the width of whole bytes
// for 1-bit TIFF rows when the context asks for byte boundaries.
ImgObject makeCodedObject(ImgContext context, ImgObject plain, ImgFileFormat fileFormat, const CodingChoice& c) {
  const ImgAttr place[] = {{"fileFormat", fileFormat},
                           {"repository", IPI_FILE},
                           {isJpeg(fileFormat) ? "restartInterval" : nullptr, c.restartInterval},
                           {isJpeg(fileFormat) ? "progressive" : nullptr, c.progressive}};
  const ImgObject coded = imgMakeChild(context, plain, place, 4);
  if (!coded) return nullptr;
  // Needs all three conditions; otherwise the coded object takes the plain object's xDimension
  // unchanged. The precision tested is the one chosen, which a caller's override may have set.
  const bool byteRows = context->attributes.byteBoundary && c.dataPrecision == 1 && fileFormat == IPI_FILE_TIFF;
  const ImgAttr coding[] = {
      {"compression", c.compression},
      {"eolState", c.eolState},
      {"colourSpace", c.colourSpace},
      {"quarityFactor", c.quarityFactor},
      {"samplingFactor", c.samplingFactor},
      {"dataPrecision", c.dataPrecision},
      {"xDimension", imgAttributeOf(context, plain, byteRows ? "widthByteBoundary" : "xDimension")},
  };
  // A half-configured object is deleted here, so the caller gets either an object ready for Ipi700
  // or null with nothing to release.
  if (Ipi006(context, coded, coding, static_cast<int>(std::size(coding))) != IPI_NO_ERROR) {
    Ipi002(context, coded);
    return nullptr;
  }
  return coded;
}

// A 576 x 720 copy of object for format 241, or object itself when it has
// that size already.
ImgObject preparedImage(ImgContext context, ImgObject object, ImgObject* made) {
  *made = nullptr;
  // Both dimensions must match. A 576 x 720 object is returned as it is with *made null; a 576 x
  // 700 one leads to a new object in *made. The caller deletes *made and not the returned pointer,
  // which may be its own source.
  if (imgAttributeOf(context, object, "xDimension") == kPreparedWidth &&
      imgAttributeOf(context, object, "yDimension") == kPreparedHeight) {
    return object;
  }
  const ImgAttr size[] = {{"xDimension", kPreparedWidth}, {"yDimension", kPreparedHeight}};
  *made = imgMakeChild(context, object, size, 2);
  // Ipi601 fills the new object from the source; if that fails the copy is deleted and null is
  // returned, so no unfilled image reaches the coder.
  if (*made && Ipi601(context, object, *made) != IPI_NO_ERROR) {
    Ipi002(context, *made);
    *made = nullptr;
  }
  return *made;
}

// Codes the object into a temporary one and has Ipi702 write that. The source must be plain,
// because Ipi700 refuses a plain side that already carries a compression.
int exportSingle(ImgContext context, ImgObject object, const char* fileName, ImgFileFormat fileFormat,
                 const ImgAttr* attributes, int count) {
  if (imgAttributeOf(context, object, "compression") != IPI_COMPRESSION_NONE) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  CodingChoice choice;
  if (int code = defaultsOf(context, object, fileFormat, &choice)) return code;
  applyOverrides(attributes, count, &choice);
  // Two cases need no coded object: no compression chosen, and PNG with deflate. The object then
  // goes to Ipi702 as it stands, with the caller's attributes still in the list.
  if (choice.compression == IPI_COMPRESSION_NONE ||
      (fileFormat == IPI_FILE_PNG && choice.compression == IPI_COMPRESSION_DEFLATE)) {
    return Ipi702(context, object, fileName, fileFormat, attributes, count);
  }
  ImgObject copy = nullptr;
  const ImgObject plain = fileFormat == IPI_FILE_PREPARED_576X720 ? preparedImage(context, object, &copy) : object;
  if (!plain) return Ipi003b(context);
  // From here on a failure is kept in code instead of being returned at once, so that the
  // temporary objects are released below on every path.
  const ImgObject coded = makeCodedObject(context, plain, fileFormat, choice);
  int code = coded ? Ipi700(context, plain, coded) : Ipi003b(context);
  if (code == IPI_NO_ERROR) code = Ipi702(context, coded, fileName, fileFormat, attributes, count);
  if (coded) Ipi002(context, coded);
  // Null when the source was used directly, so the caller's object is never deleted here.
  if (copy) Ipi002(context, copy);
  return code;
}

// Multi-page TIFF: every member coded as its own defaults and the caller's
// overrides say, then the working array written.
int exportPages(ImgContext context, ImgObject composite, const char* fileName, const ImgAttr* attributes, int count) {
  // The working array mixes two kinds of member: the caller's own plain pages and coded pages made
  // here. The coded vector records which ones are temporary, by the same index j.
  const auto n = static_cast<std::int32_t>(imgAttributeOf(context, composite, "entries"));
  const ImgAttr entries[] = {{"entries", n}, {"inited", 0}};
  const ImgObject work = Ipi000(context, nullptr, imgClass(IPI_COMPOSITE_ID_ARRAY), composite, entries, 2);
  if (!work) return Ipi003b(context);
  // A negative count is taken as zero, since converted to size_t it would ask for an enormous
  // vector.
  std::vector<ImgObject> coded(static_cast<std::size_t>(n > 0 ? n : 0));
  int code = IPI_NO_ERROR;
  // The loop conditions test code, so the first failure stops both loops and control falls through
  // to the release at the end.
  for (std::int32_t j = 0; j < n && code == IPI_NO_ERROR; ++j) code = Ipi011(context, nullptr, work, j);
  for (std::int32_t j = 0; j < n && code == IPI_NO_ERROR; ++j) {
    const ImgObject member = Ipi010(context, composite, j);
    CodingChoice choice;
    if (!member) {
      code = imgFail(context, IPI_INVALID_INSTANCE);
    } else if (imgAttributeOf(context, member, "compression") != IPI_COMPRESSION_NONE) {
      code = imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
    } else if ((code = defaultsOf(context, member, IPI_FILE_TIFF, &choice)) == IPI_NO_ERROR) {
      // Reached only after defaultsOf has succeeded; the condition above stores its failure code,
      // which ends the loop. Each page starts from a fresh choice, so one page's values do not
      // carry over to the next.
      applyOverrides(attributes, count, &choice);
      if (choice.compression == IPI_COMPRESSION_NONE) {
        // The member itself goes into the array and coded[j] stays null, which keeps the clean-up
        // from deleting the caller's page.
        code = Ipi011(context, member, work, j);
      } else if (!(coded[j] = makeCodedObject(context, member, IPI_FILE_TIFF, choice))) {
        code = Ipi003b(context);
      } else {
        // coded[j] is already recorded at this point, so the page is released below even if coding
        // it or storing it fails.
        code = Ipi700(context, member, coded[j]);
        if (code == IPI_NO_ERROR) code = Ipi011(context, coded[j], work, j);
      }
    }
  }
  if (code == IPI_NO_ERROR) code = Ipi702(context, work, fileName, IPI_FILE_TIFF, attributes, count);
  // Deletes the coded pages one by one and then the array. deleteCompositeDestination would be
  // wrong here, because it would also delete the caller's uncoded members.
  for (ImgObject object : coded) {
    if (object) Ipi002(context, object);
  }
  Ipi002(context, work);
  return code;
}

}  // namespace

ZUN_EXPORT int Ipi702(ImgContext context, ImgObject object, const char* fileName, ImgFileFormat fileFormat,
                      const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!imgCheckObject(context, object)) return Ipi003b(context);
  // A null list or a negative count is treated as an empty list, so the additions to count below
  // start from a valid length.
  if (count < 0 || !attributes) count = 0;
  const ImgAttr file[] = {
      {"repository", IPI_FILE}, {"fileName", reinterpret_cast<std::intptr_t>(fileName)}, {"fileFormat", fileFormat}};
  // The file entries follow the caller's attributes. The list is count + 3 long: two attributes
  // from the caller make five.
  ImgAttr* list = imgJoinAttributes(context, attributes, count, file, 3);
  if (!list) return Ipi003b(context);
  const bool composite = imgObjectIs(context, object, IPI_COMPOSITE_ID_ARRAY);
  ImgObject destination = nullptr;
  int code = IPI_NO_ERROR;
  if (composite) {
    code = makeCompositeDestination(context, object, list, count + 3, &destination);
  } else {
    destination = imgMakeChild(context, object, list, count + 3);
    if (!destination) code = Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) code = writeWith(context, object, destination, fileFormat);
  // Tests the pointer and not code, because a composite destination may exist, partly filled,
  // after a failure. Its pages must be deleted with it, while a single destination has none.
  if (destination && composite) {
    deleteCompositeDestination(context, destination);
  } else if (destination) {
    Ipi002(context, destination);
  }
  imgFree(context, list);
  return code;
}

ZUN_EXPORT int Ipi702x(ImgContext context, ImgObject object, const char* fileName, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!imgCheckObject(context, object)) return Ipi003b(context);
  if (count < 0 || !attributes) count = 0;
  if (!imgObjectIs(context, object, IPI_COMPOSITE_ID_ARRAY)) {
    return exportSingle(context, object, fileName, fileFormat, attributes, count);
  }
  if (fileFormat == IPI_FILE_TIFF) return exportPages(context, object, fileName, attributes, count);
  // Formats other than TIFF get just the member at index 0 of a composite; the remaining members
  // are not written.
  const ImgObject first = Ipi010(context, object, 0);
  if (!first) return imgFail(context, IPI_INVALID_INSTANCE);
  return exportSingle(context, first, fileName, fileFormat, attributes, count);
}

ZUN_EXPORT int Ipi702z(ImgContext context, ImgObject object, void* address, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!imgCheckObject(context, object)) return Ipi003b(context);
  if (count < 0 || !attributes) count = 0;
  if (imgAttributeOf(context, object, "compression") != IPI_COMPRESSION_NONE) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  CodingChoice choice;
  choice.dataPrecision = imgAttributeOf(context, object, "dataPrecision");
  // Only these two attributes matter for the coding step, so defaultsOf and applyOverrides are not
  // used. The full list still reaches the destination further down.
  for (int i = 0; attributes && i < count; ++i) {
    const char* name = attributes[i].name;
    if (name && std::strcmp(name, "compression") == 0) choice.compression = attributes[i].value;
    if (name && std::strcmp(name, "dataPrecision") == 0) choice.dataPrecision = attributes[i].value;
  }
  if (choice.compression != IPI_COMPRESSION_NONE && choice.compression != IPI_COMPRESSION_BMP_RLE) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // Tested before any object is made, so this return has nothing to release. The header-only
  // format is accepted here although kWriters has no row for it.
  if (fileFormat != IPI_FILE_BMP && fileFormat != IPI_FILE_DIB && fileFormat != IPI_FILE_DIB_HEADER) {
    return imgFail(context, IPI_OUT_OF_RANGE);
  }
  ImgObject coded = nullptr;
  int code = IPI_NO_ERROR;
  // Run-length output goes through a temporary coded object, which then takes the source's place
  // as the image to write; without compression the source is written directly.
  if (choice.compression == IPI_COMPRESSION_BMP_RLE) {
    const ImgAttr coding[] = {{"compression", IPI_COMPRESSION_BMP_RLE},
                              {"fileFormat", fileFormat},
                              {"dataPrecision", choice.dataPrecision},
                              {"repository", IPI_FILE}};
    coded = imgMakeChild(context, object, coding, 4);
    code = coded ? Ipi700(context, object, coded) : Ipi003b(context);  // the BMP run-length coder
  }
  const ImgObject written = coded ? coded : object;
  // The output's capacity is unbounded unless the caller names it with "size".
  const ImgAttr unbounded{"size", 0};
  const ImgAttr memory[] = {{"repository", IPI_CALLER_MEMORY}, {"fileFormat", IPI_FILE_BMP}};
  // The default size goes in front of the caller's attributes, so that a "size" from the caller
  // comes later in the list and replaces it.
  ImgAttr* head = code == IPI_NO_ERROR ? imgJoinAttributes(context, &unbounded, 1, attributes, count) : nullptr;
  ImgAttr* list =
      head ? imgJoinAttributes(context, head, count + 1, memory, fileFormat == IPI_FILE_BMP ? 2 : 1) : nullptr;
  if (code == IPI_NO_ERROR && !list) code = Ipi003b(context);
  // The length must match the joined list: one default, the caller's entries, then two fixed
  // entries for BMP or one otherwise. With two caller attributes that is five for BMP and four for
  // the other formats.
  const ImgObject destination = code == IPI_NO_ERROR
                                    ? imgMakeChild(context, written, list, count + (fileFormat == IPI_FILE_BMP ? 3 : 2))
                                    : nullptr;
  if (code == IPI_NO_ERROR && !destination) code = Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    // Set after the object is made, so the address argument replaces any "applicationAddressSpace"
    // entry in the caller's list.
    code = Ipi006a(context, destination, "applicationAddressSpace", reinterpret_cast<std::intptr_t>(address));
  }
  // Passes the requested format itself, since the destination is given a fixed "fileFormat" only
  // in the BMP case.
  if (code == IPI_NO_ERROR) code = imgWriteBmp(context, written, destination, fileFormat);
  // Success and failure both end here once the argument checks are passed; an object whose step
  // was not reached is still null and is skipped.
  if (destination) Ipi002(context, destination);
  if (coded) Ipi002(context, coded);
  imgFree(context, list);
  imgFree(context, head);
  return code;
}
