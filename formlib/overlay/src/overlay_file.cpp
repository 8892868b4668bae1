// Reading overlay files through the form-definition library's file layer.
#include <cstring>

#include "q9tvovl1/overlay_records.h"
#include "q9tvura0/q9tvura0.h"
#include "w32base/w32base.h"

namespace {

// Loads an overlay file into a caller's buffer and normalises it for decoding. foreaddata reads a
// 256-byte header, picks kind 1 or 2 from the marker in it and passes the rest to readKind1 or
// readKind2. Kind 1 is then checked and edited in place: textCodeOf finds the text code and the
// first record, dropPrefixes and compactImages remove bytes, and headerGroup finds the data kind.
// Those steps depend on each other's offsets, so their order matters. Failures are negative codes,
// apart from open errors, which pass through unchanged.
constexpr BYTE kOvlpEbcdic[8] = {0x5C, 0x5C, 0xD6, 0xE5, 0xD3, 0xD7, 0x5C, 0x5C};
constexpr BYTE kOvlgEbcdic[8] = {0x5C, 0x5C, 0xD6, 0xE5, 0xD3, 0xC7, 0x5C, 0x5C};

// The output unit set by pcom_foreadd33 (units per inch).
SHORT g_unit = 0;

unsigned be16(const BYTE* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
unsigned be32(const BYTE* p) { return static_cast<unsigned>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// An open overlay file, closed on every way out unless kept.
class OverlayFile {
 public:
  // Covers the early returns of the read functions, which leave closing to this destructor.
  ~OverlayFile() {
    if (open_) {
      INT err = 0;
      fcsclose(handle_, &err);
    }
  }
  INT open(const char* path, int mode, UraUrlOptions* options) {
    INT err = 0;
    const INT rc = fcsopenfile(path, mode, &handle_, &err, options);
    open_ = rc == 0;
    return rc;
  }
  bool read(BYTE* to, int count) {
    INT err = 0;
    // A short read counts as failure; a zero count succeeds without touching the file.
    return count == 0 || fcsread(handle_, to, count, &err) == count;
  }
  INT skip(int count) {
    INT err = 0;
    return fcslseek(handle_, count, FILE_CURRENT, &err);
  }
  UraHandle handle() const { return handle_; }
  UraHandle keep() {
    open_ = false;
    return handle_;
  }
  bool close() {
    // Cleared before closing, so that the destructor does not try again after a failed close.
    open_ = false;
    INT err = 0;
    return fcsclose(handle_, &err) == 0;
  }

 private:
  UraHandle handle_ = 0;
  bool open_ = false;
};

// The text code of a kind-1 stream (1, 2, 3), -3 unsupported, -2 inconsistent;
// *records: where the records begin.
int textCodeOf(BYTE* s, int length, int* records, bool* rewritten) {
  // The fixed fields read below reach up to offset 788.
  if (length < 790 || s[2] != 0x2B) return -2;
  const BYTE flag = s[552];
  if ((flag != 0x85 && flag != 0x00) || s[788] != flag) return -2;
  // A word of 100 at offset 778 puts the next structure at 884.
  const long long at = 776 + static_cast<long long>(be16(s + 778)) + 8;
  if (at + 36 > length) return -2;
  const unsigned kind = be16(s + at + 2);
  // The value stays 1 when no F403 field is found below.
  unsigned t = 1;
  if (kind == 0x20) {
    t = be16(s + at + 34);
  } else {
    const long long field = be16(s + at + 18) == 0xF402 ? at + 90 : at + 18;
    if (field + 6 > length) return -2;
    if (be16(s + field) == 0xF403) t = be16(s + field + 4);
  }
  const bool high = t & 0x80;
  // A value with bit 0x80 must be even and gives code 3: 0x0080 passes, 0x0081 does not. Without
  // that bit, 1 gives code 1, 0x0100 gives code 2 and 2 is refused.
  if ((!high && t != 1 && (t & 0x1CFE)) || (high && (t & 1))) return -3;
  const int code = t == 1 ? 1 : high ? 3 : 2;
  // Code 3 requires flag 0x00; codes 1 and 2 require 0x85.
  if ((code == 3) != (flag == 0x00)) return -2;
  // The word kind also serves as a length here: at = 884 and kind = 0x20 put the marker at 920 and
  // the records at 924, or 926 for code 3.
  const long long marker = at + kind + 4;
  if (marker + (high ? 6 : 4) > length) return -2;
  if (s[marker] == 0xF5 && s[marker + 1] == 0x01) {
    // Changed in the caller's buffer; the flag tells readKind1 that prefixes have to be dropped as
    // well.
    s[marker] = 0xF4;
    *rewritten = true;
  } else if (s[marker] != 0xF4 || s[marker + 1] != 0x01) {
    return -2;
  }
  *records = static_cast<int>(marker + (high ? 6 : 4));
  return code;
}

// Drops the F0 04 prefixes of the records from at up to an F0 00 marker.
int dropPrefixes(BYTE* s, int* length, int at) {
  while (at + 2 <= *length) {
    const unsigned h = be16(s + at);
    if (h == 0xF000) break;
    if (h == 0xF004) {
      // The rest moves down over the prefix and at stays put, so several prefixes in a row are all
      // removed.
      std::memmove(s + at, s + at + 4, static_cast<std::size_t>(*length - at - 4 > 0 ? *length - at - 4 : 0));
      *length -= 4;
      continue;
    }
    SHORT cls = 0;
    int len = 0;
    // A zero length would never advance, so it is an error.
    if (foreadclassid(s + at, *length - at, &cls, &len) != 0 || len == 0) return -2;
    at += len;
  }
  return 0;
}

// Walks the header records up to the class-0 record: the data kind D, -2, -3.
int headerGroup(const BYTE* s, int length, int at, int* next) {
  // Stays -1 when no record gives a data kind, which readKind1 turns into -3.
  int d = -1;
  for (;;) {
    SHORT cls16 = 0;
    int len = 0;
    const int rc = foreadclassid(s + at, length - at, &cls16, &len);
    if (rc == -100) {
      at += 4;
      continue;
    }
    if (rc != 0 || len == 0) return -2;
    const unsigned cls = static_cast<unsigned short>(cls16);
    // Class 0x1020 is accepted just with 1 in its third byte.
    if (cls == 0x1020 && (len < 3 || s[at + 2] != 1)) return -3;
    if (cls == 0x6020 && len >= 7 && s[at + 2] == 0x44) d = s[at + 6];
    // Advancing before the class test leaves *next just after the class-0 record.
    at += len;
    if (cls == 0) break;
  }
  *next = at;
  return d;
}

// Joins the chunks of the image records of a text-code-3 stream; the bytes removed.
int compactImages(BYTE* s, int* length, int at) {
  int removed = 0;
  while (at + 2 <= *length) {
    SHORT cls16 = 0;
    int len = 0;
    const int rc = foreadclassid(s + at, *length - at, &cls16, &len);
    if (rc == -100) {
      at += 4;
      continue;
    }
    if (rc != 0) return -2;
    const unsigned cls = static_cast<unsigned short>(cls16);
    if (cls == 0x00A0) break;
    if (cls == 0x4140 && at + 6 <= *length && be16(s + at + 4) == 18) {
      const unsigned head = be16(s + at + 2);
      int end = at + 4 + static_cast<int>(head & 0x7FFF);
      if (end > *length) return -2;
      // The top bit of a length word says another chunk follows. Each further chunk's data moves
      // down over its own length word: chunks of 100 and 50 bytes become 150 in a row, and the
      // stream shrinks by 2.
      if (head & 0x8000) {
        int from = end;
        bool more = true;
        while (more) {
          if (from + 2 > *length) return -2;
          const unsigned chunk = be16(s + from);
          const int n = static_cast<int>(chunk & 0x7FFF);
          if (from + 2 + n > *length) return -2;
          std::memmove(s + end, s + from + 2, static_cast<std::size_t>(n));
          end += n;
          from += 2 + n;
          more = chunk & 0x8000;
        }
        // Close the gap once after the last chunk, so that the next record begins at end.
        std::memmove(s + end, s + from, static_cast<std::size_t>(*length - from));
        removed += from - end;
        *length -= from - end;
      }
      at = end;
      continue;
    }
    if (len == 0) return -2;
    at += len;
  }
  return removed;
}

int readKind1(OverlayFile& file, BYTE* buffer, int capacity, bool ebcdic, int* readSize, SHORT* textCode,
              SHORT* dataKind) {
  if (capacity - 256 < 12) return -4;
  if (!file.read(buffer + 256, 12)) return -5;
  const unsigned length = be32(buffer + 257);
  // The block is padded to a multiple of 128, so a length of 300 occupies 384 bytes.
  const long long block = (static_cast<long long>(length) + 127) / 128 * 128;
  if (block < 12 || block > 0x7FFFFFFF - 256) return -2;
  // The seek returns the new absolute position, which must be the end of the block.
  if (file.skip(static_cast<int>(block - 12)) != 256 + block) return -5;
  // Only 12 bytes of the block are kept, so the stored length is rewritten to 12.
  buffer[257] = buffer[258] = buffer[259] = 0;
  buffer[260] = 12;
  if (capacity < 384) return -4;
  const long long declared = be32(buffer + 230);
  // The stream is cut to the space after offset 384; a full buffer is caught by the spare-bytes
  // test below, unless dropped prefixes made room.
  int streamLength = static_cast<int>(declared < capacity - 384 ? declared : capacity - 384);
  BYTE* s = buffer + 384;
  if (!file.read(s, streamLength)) return -5;
  int records = 0;
  bool rewritten = false;
  const int code = textCodeOf(s, streamLength, &records, &rewritten);
  if (code < 0) return code;
  if (rewritten && dropPrefixes(s, &streamLength, records) != 0) return -2;
  int drawing = 0;
  const int d = headerGroup(s, streamLength, records, &drawing);
  if (d == -2) return -2;
  // The data kind must agree with the header's encoding: 2 needs the EBCDIC marker, 4 and 5 the
  // ASCII one.
  const int kindOfData = d == 2 && ebcdic ? 1 : d == 4 && !ebcdic ? 2 : d == 5 && !ebcdic ? 3 : -3;
  if (kindOfData < 0) return -3;
  // Two bytes must stay free after the stream.
  if (capacity - 384 - streamLength < 2) return -4;
  if (code == 3) {
    const int removed = compactImages(s, &streamLength, drawing);
    if (removed < 0) return -2;
  }
  *readSize = 384 + streamLength;
  *textCode = static_cast<SHORT>(code);
  *dataKind = static_cast<SHORT>(kindOfData);
  return 0;
}

int readKind2(OverlayFile& file, BYTE* buffer, int capacity, int* readSize) {
  if (capacity - 256 < 4) return -4;
  if (!file.read(buffer + 256, 4)) return -5;
  // The length includes its own four bytes: 100 means 96 more to read and a total size of 356.
  const unsigned n = be32(buffer + 256);
  if (n < 4) return -2;
  if (static_cast<long long>(n) - 4 > capacity - 260) return -4;
  if (!file.read(buffer + 260, static_cast<int>(n - 4))) return -5;
  *readSize = static_cast<int>(256 + n);
  return 0;
}

}  // namespace

ZUN_EXPORT int foreaddata(int mode, int wanted, const char* path, BYTE* buffer, int* capacity, int* readSize,
                          char* kind, SHORT* textCode, SHORT* dataKind, UraHandle* handle, UraUrlOptions* options) {
  if (!buffer || !capacity || !readSize || !kind || !textCode || !dataKind) return -2;
  *readSize = 0;
  *kind = 0;
  OverlayFile file;
  if (const INT rc = file.open(path, mode, options); rc != 0) return rc;
  if (*capacity < 256) return -4;
  if (!file.read(buffer, 256)) return -5;
  const BYTE* magic = buffer + 186;
  int found = 0;
  bool ebcdic = false;
  if (std::memcmp(magic, kOvlpEbcdic, 8) == 0)
    found = 1, ebcdic = true;
  else if (std::memcmp(magic, "**OVLP**", 8) == 0)
    found = 1;
  else if (std::memcmp(magic, kOvlgEbcdic, 8) == 0)
    found = 2, ebcdic = true;
  else if (std::memcmp(magic, "**OVLG**", 8) == 0)
    found = 2;
  const int asked = wanted & 0xFF;
  // A request of 3 accepts either kind; 1 or 2 must match the file.
  if (!found || (asked != 3 && asked != found)) return -2;
  int size = 0;
  const int rc = found == 1 ? readKind1(file, buffer, *capacity, ebcdic, &size, textCode, dataKind)
                            : readKind2(file, buffer, *capacity, &size);
  if (rc != 0) return rc;
  if (mode == FCS_MODE_READWRITE) {
    // In read-write mode the caller takes over the open handle and must close it. With a null
    // handle pointer the destructor closes the file.
    if (handle) *handle = file.keep();
  } else if (!file.close()) {
    return -5;
  }
  *readSize = size;
  *kind = static_cast<char>(found);
  return 0;
}

ZUN_EXPORT int pcom_foreadd33(int wanted, const char* path, BYTE* buffer, int* capacity, int* readSize, char* kind,
                              SHORT* textCode, SHORT* dataKind, UraUrlOptions* options) {
  g_unit = 1440;
  return foreaddata(FCS_MODE_READ, wanted, path, buffer, capacity, readSize, kind, textCode, dataKind, nullptr,
                    options);
}

ZUN_EXPORT int pcom_fogetreadsize(const char* path, int* size, UraUrlOptions* options) {
  if (!size) return -5;
  OverlayFile file;
  if (const INT rc = file.open(path, FCS_MODE_READ, options); rc != 0) return rc;
  DWORD high = 0;
  const DWORD low = UraGetFileSize(file.handle(), &high);
  // 0xFFFFFFFF can also be a valid low word, so the last error decides.
  if (low == 0xFFFFFFFFu && GetLastError() != NO_ERROR) return -5;
  const unsigned long long bytes = (static_cast<unsigned long long>(high) << 32 | low);
  // Rounds up to 32 KB steps: 200000 bytes give 229376. The result is held between 128 KB and the
  // largest such multiple that fits an int.
  const unsigned long long rounded = (bytes + 32767) / 32768 * 32768;
  if (!file.close()) return -5;
  *size = static_cast<int>(rounded < 131072 ? 131072 : rounded > 0x7FFF8000ull ? 0x7FFF8000ull : rounded);
  return 0;
}
