// Image items of a form: picture files read through the file and URL
// access library, other image formats turned into temporary BMP files by
// the bitmap converter, BMP bytes made into bitmaps with their palettes,
// enhanced, Windows and placeable metafiles, the drawing of an item in its
// fit mode and of a window's background picture, and the snapshot of a
// window's form as an enhanced metafile file.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "q9tvmcnv/q9tvmcnv.h"
#include "session_calls.h"
#include "window_layer.h"

namespace {

constexpr DWORD kPlaceableKey = 0x9AC6CDD7u;
constexpr DWORD kPlaceableHeaderSize = 22;
constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kInfoHeaderSize = 40;
constexpr int kPaletteEntries = 256;
constexpr size_t kDescriptionChars = 260;
constexpr size_t kFormNameChars = 8;

WORD u16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
SHORT s16(const BYTE* p) { return static_cast<SHORT>(u16(p)); }

UraUrlOptions* urlOptionsOf(WCT* session, UraUrlOptions& zeroed) {
  zeroed = UraUrlOptions{};
  return session && session->urlOptions ? session->urlOptions : &zeroed;
}

// The session's URL options ask for every name to be fetched when they
// name the server program that delivers files by name.
bool optionsAskForDownload(const WCT* session) {
  return session && session->urlOptions && session->urlOptions->ServerBaseName &&
         session->urlOptions->ServerBaseName[0];
}

// What a BMP file's headers say, checked against the bytes.
struct BmpLayout {
  int width = 0, height = 0;
  WORD bits = 0;
  bool core = false;
  DWORD tableOffset = 0, tableEntries = 0, entrySize = 4;
  DWORD pixelOffset = 0;
};

// The header, the colour table and every pixel row must lie inside the
// bytes: a short or hostile file is refused before anything is read past
// what was read.
bool bmpLayout(const BYTE* bytes, DWORD size, BmpLayout& layout) {
  if (!bytes || size < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const DWORD headerSize = u32(bytes + kFileHeaderSize);
  if (headerSize < kCoreHeaderSize || headerSize > size - kFileHeaderSize) return false;
  const BYTE* h = bytes + kFileHeaderSize;
  DWORD colourCount = 0;
  if (headerSize == kCoreHeaderSize) {
    layout.core = true;
    layout.entrySize = 3;
    layout.width = u16(h + 4);
    layout.height = u16(h + 6);
    layout.bits = u16(h + 10);
  } else {
    if (headerSize < kInfoHeaderSize) return false;
    layout.width = static_cast<int>(u32(h + 4));
    layout.height = static_cast<int>(u32(h + 8));
    layout.bits = u16(h + 14);
    // Compressed and bit-field pictures are not taken (the drawing layer
    // refuses them too).
    if (u32(h + 16) != BI_RGB) return false;
    colourCount = u32(h + 32);
  }
  const WORD bits = layout.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  if (layout.width <= 0 || layout.height == 0 || layout.height == INT32_MIN) return false;
  layout.tableEntries = colourCount ? colourCount : (bits <= 8 ? 1u << bits : 0u);
  layout.tableOffset = kFileHeaderSize + headerSize;
  const unsigned long long tableBytes = static_cast<unsigned long long>(layout.tableEntries) * layout.entrySize;
  if (tableBytes > size - layout.tableOffset) return false;
  layout.pixelOffset = layout.tableOffset + static_cast<DWORD>(tableBytes);
  const unsigned long long stride = (static_cast<unsigned long long>(layout.width) * bits + 31) / 32 * 4;
  const unsigned long long rows =
      static_cast<unsigned long long>(layout.height < 0 ? -static_cast<long long>(layout.height) : layout.height);
  return stride * rows <= size - layout.pixelOffset;
}

RGBQUAD tableEntry(const BYTE* bytes, const BmpLayout& layout, DWORD i) {
  const BYTE* e = bytes + layout.tableOffset + i * layout.entrySize;
  return RGBQUAD{e[0], e[1], e[2], 0};
}

// The palette of the colour table, or the fixed one of a 24-bit picture
// without a table: red in steps of 32 fastest, then green in steps of 32,
// then blue in steps of 64.
HPALETTE makePalette(const BYTE* bytes, const BmpLayout& layout) {
  const DWORD entries = layout.tableEntries ? std::min<DWORD>(layout.tableEntries, kPaletteEntries)
                                            : (layout.bits == 24 ? kPaletteEntries : 0);
  if (!entries) return nullptr;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(entries);
  for (DWORD i = 0; i < entries; ++i) {
    PALETTEENTRY& p = palette->palPalEntry[i];
    if (layout.tableEntries) {
      const RGBQUAD q = tableEntry(bytes, layout, i);
      p = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    } else {
      p = PALETTEENTRY{static_cast<BYTE>((i % 8) * 32), static_cast<BYTE>((i / 8 % 8) * 32),
                       static_cast<BYTE>((i / 64) * 64), 0};
    }
  }
  return CreatePalette(palette);
}

// The picture's information header and colours as the drawing layer takes
// them: a 40-byte header (a core header widened, a longer one cut), and
// for pictures of up to 8 bits their table's colours.
std::vector<BYTE> bitmapInfo(const BYTE* bytes, const BmpLayout& layout) {
  const DWORD colours = layout.bits <= 8 ? std::min<DWORD>(layout.tableEntries, 1u << layout.bits) : 0;
  std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + std::max<DWORD>(colours, 1) * sizeof(RGBQUAD));
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = layout.width;
  h.biHeight = layout.height;
  h.biPlanes = 1;
  h.biBitCount = layout.bits;
  h.biCompression = BI_RGB;
  h.biClrUsed = colours;
  for (DWORD i = 0; i < colours; ++i) info->bmiColors[i] = tableEntry(bytes, layout, i);
  return block;
}

void releaseBitmap(MdImageRecord* image) {
  if (image->memoryDc) DeleteDC(image->memoryDc);
  if (image->bitmap) DeleteObject(image->bitmap);
  if (image->palette) DeleteObject(image->palette);
  image->memoryDc = nullptr;
  image->bitmap = nullptr;
  image->palette = nullptr;
}

// A compatible memory DC holding a new bitmap of the size, filled with the
// colour; false (nothing kept) on failure.
bool filledMemoryBitmap(HDC windowDc, int width, int height, COLORREF colour, HDC* memory, HBITMAP* bitmap) {
  *memory = CreateCompatibleDC(windowDc);
  *bitmap = *memory ? CreateCompatibleBitmap(windowDc, width, height) : nullptr;
  if (!*bitmap) {
    if (*memory) DeleteDC(*memory);
    *memory = nullptr;
    return false;
  }
  SelectObject(*memory, *bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT all{0, 0, width, height};
  FillRect(*memory, &all, brush);
  DeleteObject(brush);
  return true;
}

// The DC a block draws on: the one it holds (a paint, a snapshot), else
// its window's for the call.
struct BlockDc {
  explicit BlockDc(PCT* b) : block(b), taken(MdwBeginDraw(b) == 0) {}
  ~BlockDc() {
    if (taken) MdwEndDraw(block);
  }
  HDC dc() const { return block->draw.dc; }
  PCT* block;
  bool taken;
};

std::atomic<unsigned> gTempSequence{0};

// The form of the request being served: its 8 characters when the request
// names it, else the form's string.
void formNameOf(const PCT* block, char* out, size_t room) {
  const MpFeedbackArea* feedback = block->feedbackArea;
  if (!feedback) return;
  if (std::memcmp(feedback->formName, "        ", kFormNameChars) != 0) {
    std::memcpy(out, feedback->formName, std::min(kFormNameChars, room));
  } else if (feedback->formNamePointer) {
    std::strncpy(out, feedback->formNamePointer, room);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Files.

BYTE* MdwReadWholeFile(const char* name, DWORD* size, WCT* session) {
  if (size) *size = 0;
  if (!name) return nullptr;
  UraUrlOptions zeroed;
  const UraHandle file = UraCreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr,
                                       urlOptionsOf(session, zeroed));
  if (file == URA_HANDLE_FAILED || file == URA_HANDLE_REFUSED) return nullptr;
  const DWORD length = UraGetFileSize(file, nullptr);
  BYTE* bytes = nullptr;
  if (length != INVALID_FILE_SIZE && UraSetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0) {
    bytes = static_cast<BYTE*>(MdwHeapAlloc(length ? length : 1));
    DWORD got = 0;
    if (bytes && (!UraReadFile(file, bytes, length, &got, nullptr) || got != length)) {
      MdwHeapFree(bytes);
      bytes = nullptr;
    }
  }
  UraCloseHandle(file);
  if (bytes && size) *size = length;
  return bytes;
}

int MdwFetchToFile(const char* name, const char* localFile, UraUrlOptions* options) {
  const UraHandle file = UraCreateFileAsFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr, options, localFile);
  if (file == URA_HANDLE_FAILED || file == URA_HANDLE_REFUSED) return 0;
  UraCloseHandle(file);
  return 1;
}

LONG MdwTempImageName(char* buffer, size_t size, const char* folder, DWORD processId, DWORD tick, const char* suffix) {
  // "-" between the numbers and a sequence number of the process: the
  // process id and the tick count run together could give two processes,
  // or two items of one tick, the same name.
  const unsigned sequence = ++gTempSequence;
  const int n = std::snprintf(buffer, size, "%s%lu-%lu-%u%s", folder, static_cast<unsigned long>(processId),
                              static_cast<unsigned long>(tick), sequence, suffix);
  return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

LONG MdwConvertImageFile(const char* name, char* output, WCT* session, char kind) {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return -2;
  if (folder[length - 1] != '\\') std::strcat(folder, "\\");
  char downloaded[MAX_PATH] = {};
  const char* input = name;
  if (MdfPathKind(name) == MD_PATH_URL_KIND || optionsAskForDownload(session)) {
    if (MdwTempImageName(downloaded, sizeof downloaded, folder, GetCurrentProcessId(), GetTickCount(),
                         kind == 'J' ? ".jpg" : ".tif") != 0) {
      return -1;
    }
    UraUrlOptions zeroed;
    if (!MdwFetchToFile(name, downloaded, urlOptionsOf(session, zeroed))) {
      DeleteFileA(downloaded);
      return -1;
    }
    input = downloaded;
  }
  if (MdwTempImageName(output, MAX_PATH, folder, GetCurrentProcessId(), GetTickCount(), ".bmp") != 0) {
    if (downloaded[0]) DeleteFileA(downloaded);
    return -2;
  }
  // Only the status decides; the detail word is not used.
  std::int32_t detail = 0;
  const std::int32_t status = ConvertToBitmap(input, output, &detail);
  if (downloaded[0]) DeleteFileA(downloaded);
  return (status & 0xFFFF) == CNV_WRITTEN ? 0 : -2;
}

LONG MdwLoadImageBytes(WCT* session, MdImageRecord* image, const char* name) {
  MdwFreeImageBytes(session, image);
  image->bytes = MdwReadWholeFile(name, &image->size, session);
  return image->bytes ? 0 : -1;
}

LONG MdwFreeImageBytes(WCT*, MdImageRecord* image) {
  if (image->bytes) MdwHeapFree(image->bytes);
  image->bytes = nullptr;
  image->size = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Bitmaps.

LONG MdwBitmapFromBytes(HWND window, MdImageRecord* image, const BYTE* bytes, DWORD size) {
  BmpLayout layout;
  if (!bmpLayout(bytes, size, layout)) return -1;
  HDC windowDc = GetDC(window);
  if (!windowDc) return -1;
  HPALETTE palette = makePalette(bytes, layout);
  HPALETTE old = palette ? SelectPalette(windowDc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(windowDc);
  const std::vector<BYTE> info = bitmapInfo(bytes, layout);
  const auto* header = reinterpret_cast<const BITMAPINFO*>(info.data());
  HBITMAP bitmap =
      CreateDIBitmap(windowDc, &header->bmiHeader, CBM_INIT, bytes + layout.pixelOffset, header, DIB_RGB_COLORS);
  HDC memory = bitmap ? CreateCompatibleDC(windowDc) : nullptr;
  if (old) SelectPalette(windowDc, old, FALSE);
  ReleaseDC(window, windowDc);
  if (!memory) {
    if (bitmap) DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    return -1;
  }
  SelectObject(memory, bitmap);
  releaseBitmap(image);
  image->memoryDc = memory;
  image->bitmap = bitmap;
  image->palette = palette;
  image->width = layout.width;
  image->height = layout.height < 0 ? -layout.height : layout.height;
  return 0;
}

LONG MdwLoadBitmapFile(HWND window, void* record, const char* folders, const char* name, WCT* session) {
  auto* image = static_cast<MdImageRecord*>(record);
  if (!image || !name) return -1;
  const size_t room = MAX_PATH + std::strlen(name) + (folders ? std::strlen(folders) : 0) + 1;
  std::vector<char> resolved(room);
  if (MdfResolvePath(folders, name, resolved.data(), static_cast<DWORD>(room),
                     session ? session->urlOptions : nullptr) != 0) {
    return -1;
  }
  if (MdwLoadImageBytes(session, image, resolved.data()) != 0) return -1;
  const LONG made = MdwBitmapFromBytes(window, image, image->bytes, image->size);
  if (made != 0) MdwFreeImageBytes(session, image);
  return made;
}

LONG MdwFreeBitmap(void* record) {
  auto* image = static_cast<MdImageRecord*>(record);
  if (!image) return 0;
  releaseBitmap(image);
  MdwFreeImageBytes(nullptr, image);
  return 0;
}

LONG MdwCreateItemBitmap(HWND window, MdPictureItem* item, BYTE flags) {
  item->image.fitMode = (flags & MD_ITEM_FLAG_OWN_SIZE)  ? MD_FIT_OWN_SIZE
                        : (flags & MD_ITEM_FLAG_CENTRED) ? MD_FIT_CENTRED
                                                         : MD_FIT_TOP_LEFT;
  return MdwBitmapFromBytes(window, &item->image, item->image.bytes, item->image.size);
}

// ---------------------------------------------------------------------------
// Metafiles.

LONG MdwMetafileFromBytes(MdImageRecord* image, const BYTE* bytes, DWORD size) {
  MdwDeleteMetafile(image);
  if (!bytes) return -1;
  if (HENHMETAFILE enhanced = SetEnhMetaFileBits(size, bytes)) {
    image->metafile = enhanced;
    image->metafileKind = MD_METAFILE_ENHANCED;
    return 0;
  }
  if (size >= 4 && u32(bytes) == kPlaceableKey) {
    // A file shorter than its placeable header is refused before the
    // header is read.
    if (size < kPlaceableHeaderSize) return -1;
    HMETAFILE windows = SetMetaFileBitsEx(size - kPlaceableHeaderSize, bytes + kPlaceableHeaderSize);
    if (!windows) return -1;
    image->metafile = windows;
    image->metafileKind = MD_METAFILE_PLACEABLE;
    image->placeableBounds = RECT{s16(bytes + 6), s16(bytes + 8), s16(bytes + 10), s16(bytes + 12)};
    return 0;
  }
  if (HMETAFILE windows = SetMetaFileBitsEx(size, bytes)) {
    image->metafile = windows;
    image->metafileKind = MD_METAFILE_WINDOWS;
    return 0;
  }
  return -1;
}

LONG MdwLoadMetafile(WCT* session, MdImageRecord* image, const char* name) {
  DWORD size = 0;
  BYTE* bytes = MdwReadWholeFile(name, &size, session);
  if (!bytes) return -1;
  const LONG made = MdwMetafileFromBytes(image, bytes, size);
  MdwHeapFree(bytes);
  return made;
}

LONG MdwDeleteMetafile(MdImageRecord* image) {
  BOOL ok = TRUE;
  if (image->metafile) {
    ok = image->metafileKind == MD_METAFILE_ENHANCED ? DeleteEnhMetaFile(static_cast<HENHMETAFILE>(image->metafile))
                                                     : DeleteMetaFile(static_cast<HMETAFILE>(image->metafile));
  }
  image->metafile = nullptr;
  image->metafileKind = MD_METAFILE_NONE;
  return ok ? 0 : -1;
}

SIZE MdwItemPixelSize(const PCT* block, const MdPictureItem* item) {
  const MdCellMetrics m = MdwCellMetricsOf(block);
  return SIZE{m.width * item->columns, (m.height + m.spacing) * item->rows};
}

RECT MdwItemRectangle(const PCT* block, const MdPictureItem* item) {
  const MdCellMetrics m = MdwCellMetricsOf(block);
  const int origin = block->originColumn ? block->originColumn : 1;
  const int line = block->originLine ? block->originLine : 1;
  const int x = m.width * (item->column - origin);
  const int y = (m.height + m.spacing) * (item->row - line);
  const SIZE size = MdwItemPixelSize(block, item);
  return RECT{x, y, x + size.cx, y + size.cy};
}

LONG MdwRenderMetafileBitmap(HWND window, MdPictureItem* item) {
  PCT* block = MdwBlockOfWindow(window);
  MdImageRecord& image = item->image;
  if (!block || !image.metafile) return -1;
  const SIZE size = MdwItemPixelSize(block, item);
  if (size.cx <= 0 || size.cy <= 0) return -1;
  HDC windowDc = GetDC(window);
  if (!windowDc) return -1;
  HDC memory;
  HBITMAP bitmap;
  const bool made =
      filledMemoryBitmap(windowDc, size.cx, size.cy, MdwColour(block->session, item->background), &memory, &bitmap);
  ReleaseDC(window, windowDc);
  if (!made) return -1;
  BOOL played;
  if (image.metafileKind == MD_METAFILE_ENHANCED) {
    const RECT all{0, 0, size.cx, size.cy};
    played = PlayEnhMetaFile(memory, static_cast<HENHMETAFILE>(image.metafile), &all);
  } else {
    // The metafile's window maps onto the item: a placeable file's window
    // is its header's bounding box; a plain Windows metafile sets its own
    // window extent, or plays at one pixel a unit.
    SetMapMode(memory, MM_ANISOTROPIC);
    if (image.metafileKind == MD_METAFILE_PLACEABLE) {
      const RECT& b = image.placeableBounds;
      SetWindowOrgEx(memory, b.left, b.top, nullptr);
      SetWindowExtEx(memory, b.right - b.left ? b.right - b.left : 1, b.bottom - b.top ? b.bottom - b.top : 1, nullptr);
    } else {
      SetWindowExtEx(memory, size.cx, size.cy, nullptr);
    }
    SetViewportExtEx(memory, size.cx, size.cy, nullptr);
    played = PlayMetaFile(memory, static_cast<HMETAFILE>(image.metafile));
    SetMapMode(memory, MM_TEXT);
  }
  if (!played) {
    DeleteDC(memory);
    DeleteObject(bitmap);
    return -1;
  }
  releaseBitmap(&image);
  image.memoryDc = memory;
  image.bitmap = bitmap;
  image.width = size.cx;
  image.height = size.cy;
  return 0;
}

// ---------------------------------------------------------------------------
// Drawing.

LONG MdwClearImageItem(PCT* block, MdPictureItem* item) {
  BlockDc held(block);
  if (!held.dc()) return -1;
  const RECT r = MdwItemRectangle(block, item);
  HBRUSH brush = CreateSolidBrush(MdwColour(block->session, MD_INDEX_BACKGROUND));
  FillRect(held.dc(), &r, brush);
  DeleteObject(brush);
  return 0;
}

LONG MdwDrawImageItem(PCT* block, MdPictureItem* item) {
  BlockDc held(block);
  HDC dc = held.dc();
  if (!dc) return -1;
  MdwClearImageItem(block, item);
  const MdImageRecord& image = item->image;
  // An image item shows its own bitmap, a graph item the bitmap its
  // metafile was rendered into.
  HDC source = image.memoryDc;
  int width = image.width, height = image.height;
  BYTE fit = image.fitMode;
  const SIZE itemSize = MdwItemPixelSize(block, item);
  if (!source && item->graph.memoryDc) {
    source = item->graph.memoryDc;
    width = itemSize.cx;
    height = itemSize.cy;
    fit = MD_FIT_OWN_SIZE;
  }
  // An OLE item shows its object's last drawing.
  if (!source && item->ole.memoryDc) {
    source = item->ole.memoryDc;
    width = item->ole.drawnWidth;
    height = item->ole.drawnHeight;
    fit = item->ole.fitMode;
  }
  if (!source || width <= 0 || height <= 0) return -1;
  const RECT r = MdwItemRectangle(block, item);
  HPALETTE old = image.palette ? SelectPalette(dc, image.palette, FALSE) : nullptr;
  if (image.palette) RealizePalette(dc);
  SetStretchBltMode(dc, COLORONCOLOR);
  BOOL drawn;
  if (fit == MD_FIT_OWN_SIZE) {
    const int w = std::min<int>(width, itemSize.cx), h = std::min<int>(height, itemSize.cy);
    drawn = StretchBlt(dc, r.left, r.top, w, h, source, 0, 0, w, h, SRCCOPY);
  } else {
    const double scale = std::min(static_cast<double>(itemSize.cx) / width, static_cast<double>(itemSize.cy) / height);
    const int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
    int x = r.left, y = r.top;
    if (fit == MD_FIT_CENTRED) {
      x += (itemSize.cx - w) / 2;
      y += (itemSize.cy - h) / 2;
    }
    drawn = w > 0 && h > 0 && StretchBlt(dc, x, y, w, h, source, 0, 0, width, height, SRCCOPY);
  }
  if (old) SelectPalette(dc, old, FALSE);
  return drawn ? 0 : -1;
}

LONG MdwDrawBackgroundPicture(PCT* block) {
  if (block->kind != MD_PCT_IO_WINDOW) return 0;
  const auto* picture =
      static_cast<const MdImageRecord*>(block->background ? block->background : block->session->backgroundPicture);
  if (!picture || !picture->memoryDc) return 0;
  BlockDc held(block);
  HDC dc = held.dc();
  if (!dc) return -1;
  const MdCellMetrics m = MdwCellMetricsOf(block);
  const int x = -m.width * ((block->originColumn ? block->originColumn : 1) - 1);
  const int y = -(m.height + m.spacing) * ((block->originLine ? block->originLine : 1) - 1);
  HPALETTE old = picture->palette ? SelectPalette(dc, picture->palette, FALSE) : nullptr;
  if (picture->palette) RealizePalette(dc);
  const BOOL drawn = BitBlt(dc, x, y, picture->width, picture->height, picture->memoryDc, 0, 0, SRCCOPY);
  if (old) SelectPalette(dc, old, FALSE);
  return drawn ? 0 : -1;
}

LONG MdwDrawWindowPictures(PCT* block) {
  LONG result = MdwDrawBackgroundPicture(block);
  for (MdListLinks* l = block->images.first; l; l = l->next) {
    auto* item = reinterpret_cast<MdPictureItem*>(l);
    if (item->image.memoryDc || item->graph.memoryDc || item->ole.memoryDc)
      result = MdwDrawImageItem(block, item) == 0 ? result : -1;
  }
  return result;
}

LONG MdwFreeImageItem(PCT*, MdPictureItem* item) {
  releaseBitmap(&item->image);
  MdwFreeGraphPicture(&item->graph);
  return 0;
}

// ---------------------------------------------------------------------------
// The window snapshot.

LONG MdwSaveWindowMetafile(PCT* block, const char* fileName) {
  if (!fileName || !fileName[0]) return -1;
  HDC windowDc = GetDC(block->window);
  if (!windowDc) return -1;
  // "Dolm", a zero, the form's name, a zero, padded with zeros.
  char description[kDescriptionChars] = {};
  std::memcpy(description, "Dolm", 4);
  formNameOf(block, description + 5, kDescriptionChars - 6);
  HDC metafile = CreateEnhMetaFileA(windowDc, fileName, nullptr, description);
  if (!metafile) {
    ReleaseDC(block->window, windowDc);
    return -1;
  }
  // The whole form is drawn from a copy of the block's state: the redraw
  // covers every cell from the first, without the list of pages, and the
  // block is put back as it was.
  std::vector<BYTE> saved(sizeof(PCT));
  std::memcpy(saved.data(), block, sizeof(PCT));
  HDC held = block->draw.dc;
  block->draw.dc = metafile;
  block->draw.clipFlag = 1;
  block->pageListFlag = 0;
  block->originColumn = 1;
  block->originLine = 1;
  const RECT cells{1, 1, block->formColumns > 1 ? block->formColumns : 1, block->formLines > 1 ? block->formLines : 1};
  MdwRepaintCells(block->window, block, block->characterPlane, &cells);
  std::memcpy(static_cast<void*>(block), saved.data(), sizeof(PCT));
  block->draw.clipFlag = 0;
  HENHMETAFILE closed = CloseEnhMetaFile(metafile);
  if (closed) DeleteEnhMetaFile(closed);
  ReleaseDC(block->window, windowDc);
  block->draw.dc = held;
  return closed ? 0 : -1;
}
