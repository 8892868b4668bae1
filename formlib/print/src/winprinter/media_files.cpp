// Media on the Windows printer: the kind of a file, loading bitmaps and
// metafiles into memory, the draw by kind, the release, and the page's
// background pattern. Media files come from forms and URLs, so every field
// read from a file is checked against the bytes loaded.
#include <strings.h>

#include <cstring>

#include "device_commands.h"
#include "winprinter.h"

namespace {

constexpr WORD kBmpSignature = 0x4D42;  // "BM"
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr DWORD kReadChunk = 65534;
constexpr DWORD kPlaceableSize = 22;
constexpr DWORD kMetaHeaderSize = 18;

DWORD le32(const BYTE* p) { return DWORD(mpLe32(p)); }
// Signed, because the box of a placeable metafile can start at negative coordinates.
SHORT les16(const BYTE* p) { return SHORT(mpLe16(p)); }

const struct {
  const char* extension;
  int kind;
} kKinds[] = {{"TIF", 6},   {"TIFF", 6}, {"JFX", 6},  {"BMP", 10}, {"JPEG", 12}, {"JPG", 12}, {"JPE", 12},
              {"JFIF", 12}, {"PNG", 15}, {"PCX", 12}, {"GIF", 6},  {"EMF", 13},  {"WMF", 14}};

// Returns a pointer into `name`. Only the last dot counts, and one followed by a folder separator
// is refused: "a.b/c" has no extension. "x." gives an empty text that matches no entry.
const char* extensionOf(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return nullptr;
  if (std::strpbrk(dot, "\\/")) return nullptr;  // a dot of a folder
  return dot + 1;
}

int fail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* routine, const char* callee) {
  mpWinStatus(s, code, detail, error);
  MP_TRACE(s, routine, callee, error);
  return -1;
}

void closeFile(DITBL* d, MpMediaDescriptor* m) {
  DWORD error = 0;
  if (m->file > 0) ExMpFilUrlCloseHandle(d->module, m->file, &error);
  m->file = URA_HANDLE_REFUSED;
}

// Expects a block that is still locked, as allocate leaves it, and clears the caller's handle, so
// a second call on the same handle has no effect.
void freeBlock(HGLOBAL* h) {
  if (!*h) return;
  ExMpMemUnlock(*h);
  ExMpMemFree(*h);
  *h = nullptr;
}

// Reads `count` bytes in reads of at most 65,534 bytes; 0, 1 a read that
// failed, 2 a read that came short.
int readChunks(DITBL* d, UraHandle file, BYTE* into, DWORD count, DWORD* error) {
  // 150000 bytes are read as 65534, 65534 and 18932. A count of 0 reads nothing and succeeds.
  for (DWORD done = 0; done < count;) {
    const DWORD want = count - done < kReadChunk ? count - done : kReadChunk;
    DWORD got = 0;
    if (ExMpFilUrlReadFile(d->module, into + done, want, &got, file, nullptr, error) != 0) return 1;
    if (got != want) return 2;
    done += got;
  }
  return 0;
}

// The file opened for reading and its size; false with the step that failed.
bool openSized(DITBL* d, MpMediaDescriptor* m, DWORD* size, DWORD* error, bool* opened) {
  *opened = false;
  m->file =
      ExMpFilUrlCreateFile(d->module, m->fileName, 0, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 1, error);
  if (m->file <= 0) {
    m->file = URA_HANDLE_REFUSED;
    return false;
  }
  *opened = true;
  DWORD high = 0;
  // A size of 4 GB or more counts as a failure because it does not fit the 32-bit sizes used here.
  // The file then stays open, `opened` tells the caller which step failed, and the caller closes
  // it.
  return ExMpFilUrlGetFileSize(d->module, m->file, size, &high, error) == 0 && high == 0;
}

// Returns the block locked, or null with nothing left allocated. A size of 0 asks for 1 byte, so
// an empty bitmap file passes here and is refused later by the layout check.
BYTE* allocate(DWORD size, HGLOBAL* handle, DWORD* error) {
  *handle = ExMpMemAlloc(size ? size : 1, error);
  if (!*handle) return nullptr;
  auto* p = static_cast<BYTE*>(ExMpMemLock(*handle, error));
  if (!p) {
    ExMpMemFree(*handle);
    *handle = nullptr;
  }
  return p;
}

int deleteLocalFile(MpStatusContext*, DITBL* d, MpMediaDescriptor* m) {
  if (m->deleteFile != 1) return 0;
  DWORD error = 0;
  ExMpFilUrlDeleteFile(d->module, m->fileName, 0, &error);
  return 0;
}

}  // namespace

int mpfmd_KindOfName(const char* name) {
  const char* extension = name ? extensionOf(name) : nullptr;
  if (!extension) return -1;
  for (const auto& k : kKinds)
    if (strcasecmp(extension, k.extension) == 0) return k.kind;
  return -1;
}

// ---- BMP files -------------------------------------------------------------------

bool mpBmpLayout(const BYTE* f, DWORD size, MpBmpLayout* l) {
  *l = MpBmpLayout{};
  // 14 bytes of file header and the 4 bytes of the next header's size must be there before that
  // size is read; this also keeps `size - 14` below from wrapping.
  if (size < 18 || mpLe16(f) != kBmpSignature) return false;
  const DWORD header = le32(f + 14);
  if (header > size - 14) return false;
  if (header == 12) {
    l->core = true;
    l->width = mpLe16(f + 18);
    l->height = mpLe16(f + 20);
    l->bits = mpLe16(f + 24);
    l->entryBytes = 3;
    l->colours = l->bits <= 8 ? 1u << l->bits : 0;
  } else if (header == 40 || header >= 108) {
    l->width = mpLe32(f + 18);
    l->height = mpLe32(f + 22);
    l->bits = mpLe16(f + 28);
    l->compression = le32(f + 30);
    l->ppmX = mpLe32(f + 38);
    l->ppmY = mpLe32(f + 42);
    // A stated count wins; 0 stands for the full table of 1, 4 and 8-bit pictures, 256 entries at
    // 8 bits. Deeper pictures then have none.
    const DWORD used = le32(f + 46);
    l->entryBytes = 4;
    l->colours = used ? used : (l->bits <= 8 ? 1u << l->bits : 0);
  } else {
    return false;
  }
  if (l->bits != 1 && l->bits != 4 && l->bits != 8 && l->bits != 16 && l->bits != 24 && l->bits != 32) return false;
  // The lowest 32-bit value has no positive counterpart, and mpfmd321_gtbmp negates negative
  // heights.
  if (l->width < 0 || l->height == LONG(0x80000000)) return false;
  // Kept in 64 bits so that large values from the file cannot wrap and pass the comparison with
  // `size`.
  uint64_t table = 14 + uint64_t(header);
  if (l->compression == BI_BITFIELDS) {
    const uint64_t at = header == 40 ? table : 54;  // after an info header, else inside the header
    if (at + 12 > size) return false;
    for (int i = 0; i < 3; ++i) l->masks[i] = le32(f + at + 4 * i);
    // The three masks stand between the info header and the table, which moves from 54 to 66.
    if (header == 40) table += 12;
  }
  if (table + uint64_t(l->colours) * l->entryBytes > size) return false;
  l->tableOffset = DWORD(table);
  l->pixelOffset = le32(f + 10);
  const uint64_t rows = uint64_t(l->height < 0 ? -int64_t(l->height) : l->height);
  uint64_t pixels = 0;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16 bytes.
  if (l->compression == BI_RGB || l->compression == BI_BITFIELDS)
    pixels = (uint64_t(l->width) * l->bits + 31) / 32 * 4 * rows;
  else if (!l->core)
    pixels = le32(f + 34);  // a coded image: its stated size
  return uint64_t(l->pixelOffset) + pixels <= size;
}

// Makes the memory context on first need and returns at once when there is one, so loads and draws
// can both call it. It stays in the device table until a bitmap is released or the media is
// closed.
int mpfmd320_ibmp(MpStatusContext* s, DITBL*, DEVTBL* b) {
  if (b->media.memoryDc) return 0;
  DWORD error = 0;
  b->media.memoryDc = ExApi_CreateCompatibleDC(b->drawing, &error);
  if (!b->media.memoryDc) return fail(s, "42", 0x02A3, error, "mpfmd320_ibmp", "CreateCompatibleDC");
  return 0;
}

int mpfmd321_gtbmp(MpStatusContext* s, DITBL* d, DEVTBL*, MpMediaDescriptor* m) {
  const char* const routine = "mpfmd321_gtbmp";
  DWORD error = 0, size = 0;
  bool opened = false;
  if (!openSized(d, m, &size, &error, &opened)) {
    closeFile(d, m);
    return fail(s, "42", opened ? 0x02A5 : 0x02A4, error, routine,
                opened ? "ExMpFilUrlGetFileSize" : "ExMpFilUrlCreateFile");
  }
  HGLOBAL block = nullptr;
  BYTE* data = allocate(size, &block, &error);
  if (!data) {
    closeFile(d, m);
    return fail(s, "21", 0x02AA, error, routine, "ExMpMemAlloc");
  }
  const int read = readChunks(d, m->file, data, size, &error);
  closeFile(d, m);
  MpBmpLayout l;
  if (read != 0 || !mpBmpLayout(data, size, &l)) {
    freeBlock(&block);
    return fail(s, "42", read == 1 ? 0x02A6 : 0x02A7, error, routine, read ? "ExMpFilUrlReadFile" : "BITMAPINFO");
  }
  // The block passes to the descriptor still locked; mpfmd027_vddel unlocks and frees it.
  m->object = block;
  m->objectSize = size;
  m->kind = MP_MEDIA_BMP;
  m->width = l.width;
  // Only the size is kept here; dibOf reads the sign again from the file for the row order.
  m->height = l.height < 0 ? -l.height : l.height;
  // Pixels per metre become roughly pixels per inch: 3780 / 39 = 96.
  m->resolutionX = l.core ? 0 : l.ppmX / 39;
  m->resolutionY = l.core ? 0 : l.ppmY / 39;
  const WORD* fallback = d->winMedia.defaultResolution;
  // The default steps in only when both axes are 0, and 0xFFFF in either default turns it off.
  if (m->resolutionX == 0 && m->resolutionY == 0 && fallback[0] != 0xFFFF && fallback[1] != 0xFFFF) {
    m->resolutionX = fallback[0];
    m->resolutionY = fallback[1];
  }
  return 0;
}

// ---- metafiles -------------------------------------------------------------------

int mpfmd303_gtemf(MpStatusContext* s, DITBL*, DEVTBL*, MpMediaDescriptor* m) {
  const char* const routine = "mpfmd303_gtemf";
  DWORD error = 0;
  m->enhanced = ExApi_GetEnhMetaFile(m->fileName, &error);
  if (!m->enhanced) return fail(s, "42", 0x02A1, error, routine, "GetEnhMetaFile");
  // The first call only asks for the length, which can exceed ENHMETAHEADER; a shorter one is
  // refused because the copy below takes the full structure.
  const UINT size = ExApi_GetEnhMetaFileHeader(m->enhanced, 0, nullptr, &error);
  BYTE* bytes = size >= sizeof(ENHMETAHEADER) ? allocate(size, &m->header, &error) : nullptr;
  if (!bytes || ExApi_GetEnhMetaFileHeader(m->enhanced, size, reinterpret_cast<ENHMETAHEADER*>(bytes), &error) == 0) {
    freeBlock(&m->header);
    ExApi_DeleteEnhMetaFile(m->enhanced, &error);
    m->enhanced = nullptr;
    return fail(s, "42", 0x02A1, error, routine, "GetEnhMetaFileHeader");
  }
  ENHMETAHEADER h;
  std::memcpy(&h, bytes, sizeof h);
  freeBlock(&m->header);
  // Set also when a file loaded as a Windows metafile turns out to be an enhanced one; drawing and
  // release choose their calls by it.
  m->form = MP_METAFILE_ENHANCED;
  m->kind = MP_MEDIA_EMF;
  m->width = m->height = m->resolutionX = m->resolutionY = 0;
  // A reference size of 0 mm has no resolution: the picture is as one
  // without a frame.
  if (h.rclFrame.right != 0 && h.rclFrame.bottom != 0 && h.szlMillimeters.cx > 0 && h.szlMillimeters.cy > 0) {
    // 1920 pixels over 508 mm are 1920 * 25.4 / 508 = 96 dpi.
    m->resolutionX = LONG(h.szlDevice.cx * 25.4 / h.szlMillimeters.cx);
    m->resolutionY = LONG(h.szlDevice.cy * 25.4 / h.szlMillimeters.cy);
    // The frame is in 1/100 mm, 2540 to the inch: 5080 at 96 dpi gives 192 pixels. A frame with
    // swapped edges counts by its absolute size.
    const int64_t w = int64_t(h.rclFrame.right) - h.rclFrame.left, t = int64_t(h.rclFrame.bottom) - h.rclFrame.top;
    m->width = LONG((w < 0 ? -w : w) * m->resolutionX / 2540);
    m->height = LONG((t < 0 ? -t : t) * m->resolutionY / 2540);
  }
  return 0;
}

// Judges by content, with the name as a shortcut: an EMF extension goes straight to the enhanced
// loader; otherwise the first 22 bytes decide between placeable, plain and enhanced. A plain
// metafile gets size 0, so its draw passes over the placement options.
int mpfmd301_gtmf(MpStatusContext* s, DITBL* d, DEVTBL* b, MpMediaDescriptor* m) {
  const char* const routine = "mpfmd301_gtmf";
  const char* extension = extensionOf(m->fileName);
  if (extension && strcasecmp(extension, "EMF") == 0) return mpfmd303_gtemf(s, d, b, m);
  DWORD error = 0, size = 0;
  bool opened = false;
  if (!openSized(d, m, &size, &error, &opened)) {
    closeFile(d, m);
    return fail(s, "42", 0x02A1, error, routine, opened ? "ExMpFilUrlGetFileSize" : "ExMpFilUrlCreateFile");
  }
  BYTE* data = size >= kPlaceableSize ? allocate(size, &m->work, &error) : nullptr;
  if (!data || readChunks(d, m->file, data, kPlaceableSize, &error) != 0) {
    closeFile(d, m);
    freeBlock(&m->work);
    return fail(s, "42", 0x02A1, error, routine, data ? "ExMpFilUrlReadFile" : "METAHEADER");
  }
  const bool placeable = le32(data) == kPlaceableKey;
  if (!placeable && mpLe16(data + 2) != 9) {  // not a Windows metafile: an enhanced one
    // The file is closed first because the enhanced loader opens it again by name.
    closeFile(d, m);
    freeBlock(&m->work);
    return mpfmd303_gtemf(s, d, b, m);
  }
  m->width = m->height = m->resolutionX = m->resolutionY = 0;
  if (placeable) {
    // A box from 0 to 2880 with 1440 units per inch gives width 2880 and resolution 1440, two
    // inches.
    const SHORT right = les16(data + 10), bottom = les16(data + 12);
    const WORD inch = mpLe16(data + 14);
    if (right != 0 && bottom != 0 && inch != 0) {
      m->width = right - les16(data + 6);
      m->height = bottom - les16(data + 8);
      m->resolutionX = m->resolutionY = inch;
    }
  }
  // The placeable header is not part of the metafile proper and must not be handed to
  // SetMetaFileBitsEx.
  const DWORD skip = placeable ? kPlaceableSize : 0;
  const bool whole = size - skip >= kMetaHeaderSize &&
                     readChunks(d, m->file, data + kPlaceableSize, size - kPlaceableSize, &error) == 0;
  closeFile(d, m);
  // Windows makes its own metafile from the bytes, so the work block can be freed right after.
  if (whole) m->object = ExApi_SetMetaFileBitsEx(UINT(size - skip), data + skip, &error);
  freeBlock(&m->work);
  if (!whole || !m->object) {
    m->object = nullptr;
    return fail(s, "42", 0x02A1, error, routine, whole ? "SetMetaFileBitsEx" : "METAHEADER");
  }
  m->form = placeable ? MP_METAFILE_PLACEABLE : MP_METAFILE_PLAIN;
  return 0;
}

// ---- load, draw, release -----------------------------------------------------------

int mpfmd020_vdstr(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfmd022_vduet(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfmd023_graph(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }
int mpfmd030_vdrst(MpStatusContext*, DITBL*, DEVTBL*) { return 0; }

HGLOBAL mpfmd021_vdget(MpStatusContext* s, DITBL* d, DEVTBL* b, LPCSTR file, int kind, int* loadedKind,
                       int deleteFlag) {
  const char* const routine = "mpfmd021_vdget err rtn";
  DWORD error = 0;
  // The descriptor lives in a global block and the caller gets only its handle, unlocked; drawing
  // and release lock it for themselves.
  HGLOBAL handle = ExMpMemAlloc(sizeof(MpMediaDescriptor), &error);
  auto* m = handle ? static_cast<MpMediaDescriptor*>(ExMpMemLock(handle, &error)) : nullptr;
  if (!m) {
    if (handle) ExMpMemFree(handle);
    fail(s, "21", 0x02A5, error, routine, "ExMpMemAlloc");
    return nullptr;
  }
  // Zeros leave the handles null and, with the copy one byte short of the field, the file name
  // terminated.
  std::memset(m, 0, sizeof *m);
  std::strncpy(m->fileName, file ? file : "", sizeof m->fileName - 1);
  const int named = mpfmd_KindOfName(m->fileName);
  int k = kind;
  // A request by extension needs a known name and fails otherwise. Without it the given kind holds
  // unless the override setting is 1 and the name is known.
  if (kind & MP_MEDIA_BY_EXTENSION) {
    if (named < 0) {
      freeBlock(&handle);
      fail(s, "24", 0x02A1, 0, routine, "mpfmd_KindOfName");
      return nullptr;
    }
    k = named;
  } else if (d->winMedia.kindOverride == 1 && named >= 0) {
    k = named;
  }
  // Clears the transparency flag of the device table for the other kinds, so mpfmd322_wrbmp draws
  // later bitmaps plainly until the flag is set again.
  if (k != MP_MEDIA_IMAGE && k != MP_MEDIA_BMP && k != MP_MEDIA_PNG) b->media.transparent = 0;
  if (loadedKind) *loadedKind = k;
  m->kind = WORD(k);
  int r = 0;
  switch (k) {
    case MP_MEDIA_WMF:
    case MP_MEDIA_WMF_FILE:
      m->deleteFile = WORD(deleteFlag);
      r = mpfmd301_gtmf(s, d, b, m);
      break;
    case MP_MEDIA_EMF:
      m->deleteFile = WORD(deleteFlag);
      r = mpfmd303_gtemf(s, d, b, m);
      break;
    case MP_MEDIA_BMP:
      r = mpfmd320_ibmp(s, d, b);
      if (r == 0) r = mpfmd321_gtbmp(s, d, b, m);
      break;
    // Nothing is loaded for these: the descriptor holds the file name, and drawing goes to
    // mpfmd_wrjpg.
    case MP_MEDIA_IMAGE:
    case MP_MEDIA_JPEG:
    case MP_MEDIA_PNG:
      m->deleteFile = WORD(deleteFlag);
      break;
    default:
      mpWinStatus(s, "24", 0x02A0, 0);
      MP_TRACE(s, routine, "Other Media Type", DWORD(k));
      r = -1;
      break;
  }
  if (r < 0) {
    MP_TRACE(s, routine, nullptr, 0);
    freeBlock(&handle);
    return nullptr;
  }
  ExMpMemUnlock(handle);
  return handle;
}

int mpfmd025_vdwrt(MpStatusContext* s, DITBL* d, DEVTBL* b, HGLOBAL media, const RECT* rectangle, int option) {
  // Set before the cancel check, so a cancelled draw leaves it set too.
  b->drawingDone = 1;
  if (mpfwr_cancelcheck(s, d, b, 0x12A3) < 0) return -1;
  DWORD error = 0;
  auto* m = media ? static_cast<MpMediaDescriptor*>(ExMpMemLock(media, &error)) : nullptr;
  if (!m) return fail(s, "44", 0x02A6, error, "mpfmd025_vdwrt", "ExMpMemLock");
  int r = 0;
  switch (m->kind) {
    case MP_MEDIA_WMF:
    case MP_MEDIA_WMF_FILE:
      r = m->form == MP_METAFILE_ENHANCED ? mpfmd312_wremf(s, d, b, m, rectangle, option)
                                          : mpfmd310_wrmf(s, d, b, m, rectangle, option);
      break;
    case MP_MEDIA_EMF:
      r = mpfmd312_wremf(s, d, b, m, rectangle, option);
      break;
    case MP_MEDIA_BMP:
      r = mpfmd322_wrbmp(s, d, b, m, rectangle, option);
      break;
    case MP_MEDIA_IMAGE:
    case MP_MEDIA_JPEG:
    case MP_MEDIA_PNG:
      r = mpfmd_wrjpg(s, d, b, m, rectangle, option);
      break;
    default:
      r = fail(s, "09", 0x02A0, m->kind, "mpfmd025_vdwrt", "Other Media Type");
      break;
  }
  ExMpMemUnlock(media);
  return r;
}

int mpfmd027_vddel(MpStatusContext* s, DITBL* d, DEVTBL* b, HGLOBAL media) {
  const char* const routine = "mpfmd027_vddel err rtn";
  if (!media) return 0;
  DWORD error = 0;
  auto* m = static_cast<MpMediaDescriptor*>(ExMpMemLock(media, &error));
  if (!m) return fail(s, "44", 0x02A7, error, routine, "ExMpMemLock");
  int r = 0;
  const bool metafile = m->kind == MP_MEDIA_WMF || m->kind == MP_MEDIA_WMF_FILE || m->kind == MP_MEDIA_EMF;
  const bool windowsMetafile = metafile && m->kind != MP_MEDIA_EMF && m->form != MP_METAFILE_ENHANCED;
  if (metafile) {
    const BOOL deleted = windowsMetafile ? ExApi_DeleteMetaFile(static_cast<HMETAFILE>(m->object), &error)
                                         : ExApi_DeleteEnhMetaFile(m->enhanced, &error);
    if (!deleted) r = fail(s, "F7", 0x02A0, error, routine, windowsMetafile ? "DeleteMetaFile" : "DeleteEnhMetaFile");
    deleteLocalFile(s, d, m);
  } else if (m->kind == MP_MEDIA_IMAGE || m->kind == MP_MEDIA_JPEG || m->kind == MP_MEDIA_PNG) {
    deleteLocalFile(s, d, m);
  } else if (m->kind == MP_MEDIA_BMP) {
    HGLOBAL object = m->object;
    freeBlock(&object);
    // The memory context goes with the bitmap; the next load makes a new one through
    // mpfmd320_ibmp.
    if (b->media.memoryDc && !ExApi_DeleteDC(b->media.memoryDc, &error))
      r = fail(s, "CX", 0x02A8, error, routine, "DeleteDC");
    b->media.memoryDc = nullptr;
  } else {
    r = fail(s, "09", 0x02A1, m->kind, routine, "Other Media Type");
  }
  // Frees the descriptor itself, even after a failure above; the caller's handle must not be used
  // after this.
  freeBlock(&media);
  return r;
}

int mpfmd029_vdend(MpStatusContext* s, DITBL*, DEVTBL* b) {
  if (b->media.oleBlock && mpfol_Unload(b) == 2) {
    mpWinStatus(s, "21", 0x02A7, 0);
    MP_TRACE(s, "mpfmd029_vdend", "mpfol_Unload", 2);
  }
  return 0;
}

void mpfmd_closemedia(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  mpfmd029_vdend(s, d, b);
  DWORD error = 0;
  if (b->media.memoryDc) ExApi_DeleteDC(b->media.memoryDc, &error);
  b->media.memoryDc = nullptr;
}

// ---- background pattern ------------------------------------------------------------

int mpfmd037_bkptn(MpStatusContext* s, DITBL* d, DEVTBL* b, LPCSTR pattern, int overlaySwitch) {
  const char* const routine = "mpfmd037_bkptn";
  if (d->winMedia.patternSuppressed) return 0;
  char local[MP_NAME_SIZE] = {}, found[MP_NAME_SIZE] = {};
  DWORD error = 0;
  LPCSTR folders[] = {nullptr};
  const int copied = MpGetLocalFile(d->module, folders, pattern, nullptr, found, nullptr, "mpvd", local,
                                    EXMP_FIND_DOWNLOAD | EXMP_FIND_KEEP_EXTENSION, &error);
  if (copied < 0) {
    fail(s, "91", 0x12A8, error, routine, "MpGetLocalFile");
    return 0;
  }
  int result = 1;
  bool drawn = false;
  // A name without a known media extension skips this block and is left to the overlay call below.
  if (mpfmd_KindOfName(local) >= 0) {
    int kind = 0;
    void* media = mpfmd001_vdget(s, d, &b->head, local, MP_MEDIA_BY_EXTENSION, &kind, 0);
    if (!media) {
      fail(s, "91", 0x12A8, 0, routine, "mpfmd001_vdget");
      result = 0;
    } else {
      // 162000 / 100 = 1620 points, 22.5 inches a side. Without stretching, a bitmap keeps its
      // natural size from the top left corner and this square is only its limit.
      const RECT page{0, 0, 162000, 162000};
      drawn = mpfmd005_vdwrt(s, d, &b->head, media, &page, MP_PLACE_NO_STRETCH) >= 0;
      mpfmd007_vddel(s, d, &b->head, media);
    }
  }
  // Reached by a pattern of no known kind and by one whose draw failed, not by one that failed to
  // load, for which `result` is already 0.
  if (result == 1 && !drawn && overlaySwitch) {
    // An overlay that works clears the status that a failed draw before it may have left.
    if (mpfvd040_bkovl(s, d, b, local) == 1) {
      s->status = MP_STATUS_OK;
    } else {
      result = 0;
    }
  }
  // Only a lookup result of 1 leads to the deletion, which also runs after a failed load or draw.
  if (copied == 1) ExMpFilUrlDeleteFile(d->module, local, 0, &error);
  return result;
}
