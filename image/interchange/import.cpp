// The import entries: Ipi703 (header, data or both, coded data left coded),
// Ipi703w and Ipi703x (imported and decoded), Ipi703z (a BMP image in caller
// memory, run lengths decoded).
#include <cstdint>
#include <cstring>
#include <vector>

#include "interchange.h"
#include "w32base/files.h"
#include "w32base/sync.h"

namespace {

constexpr std::int64_t kWholeFileLimit = 5 * 1024 * 1024;  // a larger TIFF file is read by name
constexpr std::int32_t kColourSpaceRgb = 121;

using Reader = int (*)(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

int readBmpFile(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  return imgReadBmp(context, source, destination, mode, IPI_FILE_BMP);
}

// imgReadBmp needs the format as a fifth argument; this wrapper and readBmpFile fix it so that
// both fit the Reader signature.
int readDib(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  return imgReadBmp(context, source, destination, mode, IPI_FILE_DIB);
}

struct ReaderRow {
  ImgFileFormat format;
  Reader read;
};

// One row per reader built; a format without a row is answered with 18.
constexpr ReaderRow kReaders[] = {
    {IPI_FILE_TIFF, imgReadTiff}, {IPI_FILE_BMP, readBmpFile}, {IPI_FILE_DIB, readDib},      {IPI_FILE_PNG, imgReadPng},
    {IPI_FILE_JFIF, imgReadJfif}, {IPI_FILE_PCX, imgReadPcx},  {IPI_FILE_WBMP, imgReadWbmp}, {IPI_FILE_GIF, imgReadGif},
    {IPI_FILE_JPEG_STREAM, imgReadDctStream}, {IPI_FILE_LINE_RASTER, imgReadBilevel215},
    {IPI_FILE_LINE_RASTER32, imgReadBilevel250}, {IPI_FILE_PAGE_STREAM, imgReadPageStream},
};

Reader findReader(ImgFileFormat format) {
  for (const ReaderRow& row : kReaders) {
    if (row.format == format) return row.read;
  }
  return nullptr;
}

bool validMode(std::int32_t mode) {
  return mode == IPI_IMPORT_ALL || mode == IPI_IMPORT_DATA || mode == IPI_IMPORT_HEADER;
}

// Raw data has no header, so a header import succeeds and leaves the object as it is; the other
// modes hand the data to Ipi601. Other formats go through the table.
int readWith(ImgContext context, ImgObject source, ImgObject object, ImgFileFormat fileFormat, std::int32_t mode) {
  if (fileFormat == IPI_FILE_RAW) {
    return mode == IPI_IMPORT_HEADER ? IPI_NO_ERROR : Ipi601(context, source, object);
  }
  const Reader read = findReader(fileFormat);
  return read ? read(context, source, object, mode) : imgFail(context, IPI_OUT_OF_RANGE);
}

// The bytes of the coded data when it were plain: the geometry's bits,
// held at the largest value when a header's extents multiply past it.
std::int64_t rawSizeEstimate(ImgContext context, ImgObject object) {
  const ImgObjectRecord* r = imgFindObject(context, object);
  const ImgAttributes& a = r->attributes;
  // A dataPrecision of 4 is not used as a bit count here; the context's
  // nonnegativeIntegerPrecision takes its place.
  std::int64_t bits = a.dataPrecision == 4 ? context->attributes.nonnegativeIntegerPrecision : a.dataPrecision;
  constexpr std::int64_t kLargest = INT64_MAX - 7;
  for (std::int64_t extent : {a.xDimension, a.yDimension, a.zDimension, a.tDimension, a.bDimension}) {
    // The second test keeps bits + 7 below from overflowing. A bilevel page of 1728 by 2200 with
    // the other extents 1 gives 3801600 bits, hence 475200 bytes.
    if (__builtin_mul_overflow(bits, extent, &bits) || bits > kLargest) return kLargest / 8;
  }
  return (bits + 7) / 8;
}

// A temporary object for coded data: library memory when it is smaller
// than the plain data would be, else a temporary file.
ImgObject makeCodedObject(ImgContext context, ImgObject object) {
  // Works on what the header import left in the object, so it must run after that import and
  // before prepareDecoding changes the object. Equal sizes count as not small and go to a file.
  const bool small = imgAttributeOf(context, object, "size") < rawSizeEstimate(context, object);
  const ImgAttr repository{"repository", small ? IPI_LIBRARY_MEMORY : IPI_FILE};
  return imgMakeChild(context, object, &repository, 1);
}

// Makes object plain before its data is decoded into it; a 1-bit TIFF page
// is widened to whole bytes when the context asks for byte boundaries.
int prepareDecoding(ImgContext context, ImgObject object, ImgFileFormat fileFormat) {
  // This overwrites the compression that the header import stored, so callers must have chosen the
  // decoding path and made the coded object before they come here.
  if (int code = Ipi006a(context, object, "compression", IPI_COMPRESSION_NONE)) return code;
  if (!context->attributes.byteBoundary || fileFormat != IPI_FILE_TIFF ||
      imgAttributeOf(context, object, "dataPrecision") != 1) {
    return IPI_NO_ERROR;
  }
  const std::intptr_t x = imgAttributeOf(context, object, "xDimension");
  // Rounds the width up to a multiple of 8: 1725 becomes 1732 / 8 = 216 bytes, so 1728 pixels.
  return Ipi006a(context, object, "xDimension", (x + 7) / 8 * 8);
}

// Setting the owner's pointer to null keeps the closing imgFree in Ipi703x from freeing the same
// block again. A null block means that there is nothing to release, as with Ipi703w.
void releaseBlock(ImgContext context, void** block) {
  if (block && *block) {
    imgFree(context, *block);
    *block = nullptr;
  }
}

// The import source: a name, or the list's caller memory, and the block
// that holds a file read whole (freed once the coded data is read).
struct ImportSource {
  // Null for Ipi703w. When the list holds a nonzero "applicationAddressSpace", Ipi703 takes the
  // memory and does not use the name.
  const char* name;
  const ImgAttr* list;
  int count;
  // Points at the owner's variable, not at the block itself, so that releaseBlock can clear it.
  void** block;
};

// Imports in two steps: the header goes into object first and tells whether the data is coded.
// Plain data is then read straight into object; coded data is read into a temporary child and
// decoded from there by Ipi701.
int decodingImport(ImgContext context, const ImportSource& in, ImgObject object, ImgFileFormat fileFormat) {
  if (int code = Ipi703(context, in.name, object, fileFormat, IPI_IMPORT_HEADER, in.list, in.count)) return code;
  int code = IPI_NO_ERROR;
  if (imgAttributeOf(context, object, "compression") == IPI_COMPRESSION_NONE) {
    code = Ipi703(context, in.name, object, fileFormat, IPI_IMPORT_DATA, in.list, in.count);
  } else {
    const ImgObject coded = makeCodedObject(context, object);
    if (!coded) return Ipi003b(context);
    // The header went into object and not into this child, so the child takes header and data
    // together.
    code = Ipi703(context, in.name, coded, fileFormat, IPI_IMPORT_ALL, in.list, in.count);
    // From here the list may hold the address of a freed block, so no further Ipi703 call may use
    // in. Releasing now means that the file's bytes and the decoded image need not be held at the
    // same time.
    releaseBlock(context, in.block);
    if (code == IPI_NO_ERROR) code = prepareDecoding(context, object, fileFormat);
    if (code == IPI_NO_ERROR) code = Ipi701(context, coded, object);
    // Reached after a failed read or decoding too, so the temporary object does not outlive the
    // call.
    Ipi002(context, coded);
  }
  // Done last and for both paths, since the header import above may have described the coded
  // data's own colour space.
  if (code == IPI_NO_ERROR && (fileFormat == IPI_FILE_JPEG_STREAM || fileFormat == IPI_FILE_JFIF)) {
    code = Ipi006a(context, object, "colourSpace", kColourSpaceRgb);
  }
  return code;
}

// Every page of a multi-page file into the members of composite: the
// headers first, then the data, coded pages through temporary objects.
int compositeImport(ImgContext context, const ImportSource& in, ImgObject composite, ImgFileFormat fileFormat) {
  if (int code = Ipi703(context, in.name, composite, fileFormat, IPI_IMPORT_HEADER, in.list, in.count)) {
    return code;
  }
  // The page count is the composite's own "entries", read after the header import; a negative
  // value is treated as no pages.
  const auto pages = static_cast<std::int32_t>(imgAttributeOf(context, composite, "entries"));
  const ImgAttr entries{"entries", pages};
  // work mirrors composite slot by slot and is the destination of the single data import. With
  // three pages of which only page 1 is coded, it holds page 0, a temporary object and page 2.
  const ImgObject work = Ipi000(context, nullptr, imgClass(IPI_COMPOSITE_ID_ARRAY), composite, &entries, 1);
  if (!work) return Ipi003b(context);
  // A null entry marks a plain page, which needs no decoding and has nothing to delete.
  std::vector<ImgObject> coded(static_cast<std::size_t>(pages > 0 ? pages : 0));
  int code = IPI_NO_ERROR;
  for (std::int32_t j = 0; j < pages && code == IPI_NO_ERROR; ++j) code = Ipi011(context, nullptr, work, j);
  for (std::int32_t j = 0; j < pages && code == IPI_NO_ERROR; ++j) {
    const ImgObject page = Ipi010(context, composite, j);
    if (!page) {
      code = imgFail(context, IPI_INVALID_INSTANCE);
    } else if (imgAttributeOf(context, page, "compression") != IPI_COMPRESSION_NONE) {
      coded[j] = makeCodedObject(context, page);
      code = coded[j] ? Ipi011(context, coded[j], work, j) : Ipi003b(context);
    } else {
      // The plain page itself stands in work, so its data lands in its final place.
      code = Ipi011(context, page, work, j);
    }
  }
  // One call reads all pages, and it must come before the block is released: the list may point
  // into that block.
  if (code == IPI_NO_ERROR) code = Ipi703(context, in.name, work, fileFormat, IPI_IMPORT_ALL, in.list, in.count);
  releaseBlock(context, in.block);
  for (std::int32_t j = 0; j < pages && code == IPI_NO_ERROR; ++j) {
    // The page was plain and was filled by the import above.
    if (!coded[j]) continue;
    const ImgObject page = Ipi010(context, composite, j);
    code = prepareDecoding(context, page, fileFormat);
    if (code == IPI_NO_ERROR) code = Ipi701(context, coded[j], page);
  }
  // Runs after errors too. The vector holds only objects made here, so this loop does not delete
  // the caller's pages.
  for (ImgObject object : coded) {
    if (object) Ipi002(context, object);
  }
  Ipi002(context, work);
  return code;
}

// A composite object takes the pages of a multi-page format, else its
// member 0 takes the file as one image.
int importInto(ImgContext context, const ImportSource& in, ImgObject object, ImgFileFormat fileFormat,
               bool pageStreams) {
  if (!imgObjectIs(context, object, IPI_COMPOSITE_ID_ARRAY)) return decodingImport(context, in, object, fileFormat);
  // pageStreams is true from Ipi703x and false from Ipi703w, so a page stream given in memory
  // fills only member 0 of a composite, while the same stream read by file name fills its pages.
  if (fileFormat == IPI_FILE_TIFF || (pageStreams && fileFormat == IPI_FILE_PAGE_STREAM)) {
    return compositeImport(context, in, object, fileFormat);
  }
  const ImgObject first = Ipi010(context, object, 0);
  return first ? decodingImport(context, in, first, fileFormat) : imgFail(context, IPI_INVALID_INSTANCE);
}

// The last match wins, so entries appended by imgJoinAttributes override the caller's. Without a
// match, or with a null list, the result is otherwise.
std::intptr_t lastValue(const ImgAttr* attributes, int count, const char* name, std::intptr_t otherwise) {
  for (int i = 0; attributes && i < count; ++i) {
    if (attributes[i].name && std::strcmp(attributes[i].name, name) == 0) otherwise = attributes[i].value;
  }
  return otherwise;
}

// Reads the whole file into a block from imgAlloc.
bool readWhole(ImgContext context, HANDLE file, std::int64_t size, void** block) {
  *block = imgAlloc(context, static_cast<std::size_t>(size));
  if (!*block) return false;
  LARGE_INTEGER start{};
  DWORD got = 0;
  // A short read counts as a failure. The block then stays in *block for the caller to free.
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
      !ReadFile(file, *block, static_cast<DWORD>(size), &got, nullptr) || got != size) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  return true;
}

// The pixels of a BMP image whose header the object holds: plain data
// straight in, run-length data through a temporary object and its decoder.
int readBmpData(ImgContext context, ImgObject source, ImgObject object, ImgFileFormat fileFormat) {
  // Relies on an earlier header import into object; without it the compression would say nothing
  // about this source.
  const std::intptr_t compression = imgAttributeOf(context, object, "compression");
  if (compression == IPI_COMPRESSION_NONE) return imgReadBmp(context, source, object, IPI_IMPORT_DATA, fileFormat);
  if (compression != IPI_COMPRESSION_BMP_RLE) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  const ImgAttr inFile{"repository", IPI_FILE};
  // Run-length data always goes through a file here, without the size comparison that
  // makeCodedObject makes.
  const ImgObject coded = imgMakeChild(context, object, &inFile, 1);
  if (!coded) return Ipi003b(context);
  int code = imgReadBmp(context, source, coded, IPI_IMPORT_ALL, fileFormat);
  // Must follow the read and precede Ipi701: object has to be plain to receive the decoded rows.
  if (code == IPI_NO_ERROR) code = Ipi006a(context, object, "compression", IPI_COMPRESSION_NONE);
  if (code == IPI_NO_ERROR) code = Ipi701(context, coded, object);  // the BMP run-length decoder
  Ipi002(context, coded);
  return code;
}

}  // namespace

// Builds a temporary source object for the file or the caller's memory, lets the format's reader
// fill object from it, and deletes the source again. Coded data is not decoded here; the decoding
// entries call this function for the header and the data and then run Ipi701.
ZUN_EXPORT int Ipi703(ImgContext context, const char* fileName, ImgObject object, ImgFileFormat fileFormat,
                      std::int32_t mode, const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!validMode(mode)) return imgFail(context, IPI_OUT_OF_RANGE);
  if (int code = Ipi006a(context, object, "fileFormat", fileFormat)) return code;
  if (count < 0 || !attributes) count = 0;
  // A nonzero address in the list selects caller memory and leaves fileName unused; without one
  // the file is the source.
  const auto address = lastValue(attributes, count, "applicationAddressSpace", 0);
  const auto size = lastValue(attributes, count, "size", 0);
  const ImgAttr inMemory[] = {{"repository", IPI_CALLER_MEMORY}, {"size", size}};
  const ImgAttr inFile[] = {{"repository", IPI_FILE}, {"fileName", reinterpret_cast<std::intptr_t>(fileName)}};
  ImgAttr* list = imgJoinAttributes(context, attributes, count, address ? inMemory : inFile, 2);
  if (!list) return Ipi003b(context);
  ImgObject source = nullptr;
  // imgMakeChild gives a child its parent's class, so a child of a composite would be no image.
  // The source is therefore made on its own and told the file format explicitly.
  if (imgObjectIs(context, object, IPI_COMPOSITE_ID_ARRAY)) {
    source = Ipi000b(context, nullptr, nullptr, list, count + 2);
    if (source && Ipi006a(context, source, "fileFormat", fileFormat) != IPI_NO_ERROR) {
      Ipi002(context, source);
      source = nullptr;
    }
  } else {
    source = imgMakeChild(context, object, list, count + 2);
  }
  int code = source ? IPI_NO_ERROR : Ipi003b(context);
  // In the joined list the caller's address stands ahead of the appended repository, so it is set
  // again once the source exists as caller memory.
  if (code == IPI_NO_ERROR && address) code = Ipi006a(context, source, "applicationAddressSpace", address);
  if (code == IPI_NO_ERROR) code = readWith(context, source, object, fileFormat, mode);
  if (source) Ipi002(context, source);
  imgFree(context, list);
  return code;
}

// Imports from caller memory and decodes. The address and size arguments are appended to the list
// and so win over entries of the same names. The block pointer is null because the memory stays
// the caller's and must not be released early.
ZUN_EXPORT int Ipi703w(ImgContext context, const void* address, ImgObject object, ImgFileFormat fileFormat,
                       std::int32_t size, const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (count < 0 || !attributes) count = 0;
  const ImgAttr memory[] = {{"applicationAddressSpace", reinterpret_cast<std::intptr_t>(address)}, {"size", size}};
  ImgAttr* list = imgJoinAttributes(context, attributes, count, memory, 2);
  if (!list) return Ipi003b(context);
  const int code = importInto(context, ImportSource{nullptr, list, count + 2, nullptr}, object, fileFormat, false);
  imgFree(context, list);
  return code;
}

// Imports a file by name and decodes it. A file is normally read whole and then treated as memory;
// only a TIFF file above kWholeFileLimit is left on disk, so one of 5242880 bytes is read whole
// and one of 5242881 is read by name.
ZUN_EXPORT int Ipi703x(ImgContext context, const char* fileName, ImgObject object, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (count < 0 || !attributes) count = 0;
  const std::size_t length = fileName ? std::strlen(fileName) : 0;
  auto* name = static_cast<char*>(imgAlloc(context, length + 1));
  if (!name) return Ipi003b(context);
  if (length) std::memcpy(name, fileName, length);
  HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    imgFree(context, name);
    return imgFail(context, IPI_FILE_OPEN_FAILURE);
  }
  LARGE_INTEGER size{};
  void* block = nullptr;
  ImgAttr* list = nullptr;
  int code = IPI_NO_ERROR;
  if (!GetFileSizeEx(file, &size) || size.QuadPart > IPI_MAX_DATA_BYTES) {
    code = imgFail(context, IPI_SYSTEM_ERROR);
  } else if (size.QuadPart <= kWholeFileLimit || fileFormat != IPI_FILE_TIFF) {
    // A failed read may leave a block behind; it is freed at the end with the rest.
    if (!readWhole(context, file, size.QuadPart, &block)) code = Ipi003b(context);
    const ImgAttr memory[] = {{"applicationAddressSpace", reinterpret_cast<std::intptr_t>(block)},
                              {"size", static_cast<std::intptr_t>(size.QuadPart)}};
    if (code == IPI_NO_ERROR && !(list = imgJoinAttributes(context, attributes, count, memory, 2))) {
      code = Ipi003b(context);
    }
    if (code == IPI_NO_ERROR) {
      // Passing &block hands over the right to free it early; block is null afterwards if the
      // import did so.
      code = importInto(context, ImportSource{name, list, count + 2, &block}, object, fileFormat, true);
    }
  } else {  // a large TIFF file is read by name
    // The import works from the name, so this handle is closed first. Marking it invalid keeps the
    // common exit from closing it twice.
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    code = importInto(context, ImportSource{name, attributes, count, nullptr}, object, fileFormat, true);
  }
  // CloseHandle stands before the test of code so that the file is closed after an error as well.
  // A failed close is reported only when nothing failed earlier, which keeps the first error.
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && code == IPI_NO_ERROR) {
    code = imgFail(context, IPI_SYSTEM_ERROR);
  }
  // Shared by every path after the file was opened; list and block are null when they were not
  // made, and block also when the import released it.
  imgFree(context, list);
  imgFree(context, block);
  imgFree(context, name);
  return code;
}

// Reads a BMP or DIB image from caller memory: the header first, then the pixels through
// readBmpData, which picks the plain or the run-length path from the compression just stored in
// object.
ZUN_EXPORT int Ipi703z(ImgContext context, const void* address, ImgObject object, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (fileFormat != IPI_FILE_BMP && fileFormat != IPI_FILE_DIB) return imgFail(context, IPI_OUT_OF_RANGE);
  if (int code = Ipi006a(context, object, "fileFormat", fileFormat)) return code;
  if (count < 0 || !attributes) count = 0;
  const ImgAttr memory{"repository", IPI_CALLER_MEMORY};
  ImgAttr* list = imgJoinAttributes(context, attributes, count, &memory, 1);
  if (!list) return Ipi003b(context);
  const ImgObject source = imgMakeChild(context, object, list, count + 1);
  // Applied after the source was made, so the address argument replaces any address in the
  // caller's list. The size has no argument of its own: it comes from that list, or is 0.
  const ImgAttr place[] = {{"size", lastValue(attributes, count, "size", 0)},
                           {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(address)}};
  int code = source ? Ipi006(context, source, place, 2) : Ipi003b(context);
  if (code == IPI_NO_ERROR) code = imgReadBmp(context, source, object, IPI_IMPORT_HEADER, fileFormat);
  if (code == IPI_NO_ERROR) code = readBmpData(context, source, object, fileFormat);
  if (source) Ipi002(context, source);
  imgFree(context, list);
  return code;
}
