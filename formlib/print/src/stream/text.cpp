// Text runs of a page-description stream: the run's attribute list with
// its font names, its position and its character codes.
#include <cstring>

#include "engine.h"
#include "pdf/pdf_backend.h"
#include "stream/stream_backend.h"

namespace {

constexpr size_t kCollection = 4096;  // the library's text area, plus one item
constexpr BYTE kCodeUcs2 = 16;

// Font names in the system code (Shift-JIS).
constexpr const char* kOcrB = "OCR-B HX 10cpi";
constexpr const char* kGothic = "\x83\x53\x83\x56\x83\x62\x83\x4e";
constexpr const char* kStandard = "\x95\x57\x8f\x80";
// The special faces by special-character kind 2, 3, 4; the gothic forms
// put "２" in place of the first "１".
constexpr const char* kSpecialFaces[2][3] = {{"\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x50\x82\x50\x82\x51",
                                              "\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x50\x82\x50\x82\x50",
                                              "\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x50\x82\x50\x82\x52"},
                                             {"\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x51\x82\x50\x82\x51",
                                              "\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x51\x82\x50\x82\x50",
                                              "\x82\x75\x82\x70\x93\xc1\x8e\xea\x82\x51\x82\x50\x82\x52"}};

// A null and an empty name both count as absent; the fallback is returned unchecked, so it must be
// a usable name.
const char* firstOf(const char* a, const char* b, const char* fallback) {
  return !streamEmpty(a) ? a : !streamEmpty(b) ? b : fallback;
}

// Zeroes the whole buffer first, then appends at most 31 bytes in total, so a long name is cut and
// the terminating NUL remains.
void setName(char buffer[32], const char* prefix, const char* name) {
  std::memset(buffer, 0, 32);
  std::strncat(buffer, prefix, 31);
  std::strncat(buffer, name, 31 - std::strlen(buffer));
}

// An attribute list: a 16-bit total length and count, then codes with
// their 16-bit values (code 15 carries two addresses).
class AttributeList {
 public:
  // Reserves the four head bytes, which finish() fills in once the length and count are known.
  AttributeList() : bytes_(4, 0) {}
  void add(WORD code, std::initializer_list<WORD> values) {
    put(code);
    for (WORD v : values) put(v);
    ++count_;
  }
  // Stores the raw pointers, not the text, so both buffers must stay alive and unchanged until the
  // library has read the list.
  void addAddresses(WORD code, const void* first, const void* second) {
    put(code);
    for (const void* p : {first, second}) {
      const BYTE* b = reinterpret_cast<const BYTE*>(&p);
      bytes_.insert(bytes_.end(), b, b + sizeof p);
    }
    ++count_;
  }
  // The length includes the four head bytes, and the count is of codes, not values: a list holding
  // just code 2 with two values has length 10 and count 1.
  std::vector<BYTE> finish() {
    const WORD head[2] = {WORD(bytes_.size()), count_};
    std::memcpy(bytes_.data(), head, sizeof head);
    return bytes_;
  }

 private:
  void put(WORD w) {
    bytes_.push_back(BYTE(w));
    bytes_.push_back(BYTE(w >> 8));
  }
  std::vector<BYTE> bytes_;
  WORD count_ = 0;
};

// The library's colour numbers of the palette's first entries; others go
// as 8 with the colour itself.
int libraryColour(BYTE index) {
  switch (index) {
    case 0:
      return 0;
    case 1:
      return 5;
    case 2:
      return 1;
    case 3:
      return 3;
    case 4:
      return 2;
    case 5:
      return 7;
    case 6:
      return 6;
    case 15:
      return 4;
    default:
      return -1;
  }
}

}  // namespace

// Sets both names on every run, whatever the width of its characters, because code 15 of the
// attribute list points at the two buffers together. A face named in the attributes wins over the
// typeface number, except where a special-character kind applies.
void mpqkv_fontnames(const DITBL* d, StreamDevice* stream, const MpCharEntry* item) {
  const MpTextAttributes& t = stream->win.head.text;
  const MpWinTextSettings& w = d->winText;
  const char* first = t.ank.face;
  if (streamEmpty(first)) {
    if (t.ank.typeface == 1)
      first = kOcrB;
    else if (t.ank.typeface == 3)
      first = firstOf(w.gothicAnk, nullptr, kGothic);
    else
      first = firstOf(w.ankDefault, w.minchoAnk, kStandard);
  }
  setName(stream->fontNames[0], "", first);
  const char* face = t.kanji.face;
  const char* prefix = face && face[0] == '@' ? "@" : "";
  // The typeface numbers differ by width: 1 is gothic here, while for the single-byte face 1 is
  // OCR-B and 3 is gothic.
  const bool gothic = t.kanji.typeface == 1;
  const BYTE special = item->escapeKind;
  // The range check also keeps the table index within 0 to 2. These faces replace even a named
  // one, so its leading '@' is carried over by the prefix; a named face copied below already has
  // its own.
  if (special >= 2 && special <= 4) {
    setName(stream->fontNames[1], prefix, kSpecialFaces[gothic][special - 2]);
  } else if (!streamEmpty(face)) {
    setName(stream->fontNames[1], "", face);
  } else {
    setName(
        stream->fontNames[1], "",
        gothic ? firstOf(w.gothicJapanese, nullptr, kGothic) : firstOf(w.japaneseDefault, w.minchoJapanese, kStandard));
  }
}

std::vector<BYTE> mpqkv_attributes(const DITBL* d, StreamDevice* stream, const MpCharEntry* item) {
  const MpTextAttributes& t = stream->win.head.text;
  const bool doubleByte = item->fullWidth;
  const MpCharAttributes& a = doubleByte ? t.kanji : t.ank;
  const bool ocr = !doubleByte && a.typeface == 1;
  AttributeList list;
  // OCR runs have the fixed value 240, whatever their size; others send twice the size, so 120
  // also gives 240.
  list.add(2, {3, WORD(ocr ? 240 : a.size * 2)});
  mpqkv_fontnames(d, stream, item);
  list.addAddresses(15, stream->fontNames[0], stream->fontNames[1]);
  if (!ocr) {
    // Explicit scales count only when both are nonzero, and then the scaling flags are ignored.
    // Otherwise the flags give one size code and at most one of half width, subscript and
    // superscript, tested in that order.
    if (t.scaleX && t.scaleY) {
      list.add(5, {t.scaleX, t.scaleY});
    } else {
      const BYTE size = a.scaling & 0x30;
      list.add(3, {WORD(size == 0x10 ? 5 : size == 0x20 ? 6 : size == 0x30 ? 2 : 1)});
      if (a.scaling & MP_SCALE_HALF_WIDTH)
        list.add(4, {1});
      else if (a.scaling & MP_SCALE_SUBSCRIPT)
        list.add(4, {2});
      else if (a.scaling & MP_SCALE_SUPERSCRIPT)
        list.add(4, {3});
    }
  }
  // Stands outside the OCR test, so it applies to OCR runs too. A factor of 2 is sent as 200.
  if (a.switches & MP_SWITCH_MAGNIFY) list.add(5, {WORD(a.factors[0] * 100), WORD(a.factors[1] * 100)});
  list.add(18, {WORD(a.vertical == 1 ? 1 : 0)});
  list.add(17, {WORD((a.attributes & MP_ATTR_ITALIC) || (a.switches & MP_SWITCH_SLANT) ? 1 : 0)});
  list.add(16, {WORD(a.attributes & MP_ATTR_BOLD ? 1 : 0)});
  // A zero advance falls back to the character's width. The fine form needs both the setting and
  // the printer's capability bit: a pitch of 123 then goes as 4, 123, otherwise as 3, 24, the
  // remainder being dropped.
  const LONG pitch = item->advance ? item->advance : item->width;
  if (d->stream.finePitch == 1 && (d->printer->capByte1 & 0x20))
    list.add(7, {4, WORD(pitch)});
  else
    list.add(7, {3, WORD(pitch / 5)});
  const int colour = libraryColour(t.colour);
  if (colour >= 0) {
    list.add(10, {WORD(colour)});
  } else {
    list.add(10, {8});
    // Without a colour table, a default-built colour is sent in its place.
    const MpColour c = d->colours ? d->colours[t.colour] : MpColour{};
    list.add(14, {c.c[0], c.c[1], c.c[2]});
  }
  return list.finish();
}

// Builds three LONGs (x, y and the byte count of the codes) followed by the codes. The first
// entry's width decides how the whole run is read.
std::vector<BYTE> mpqkv_textrequest(const DITBL* d, const MpDeviceHead* b, const MpCharTable* table) {
  const MpCharEntry& first = table->entries[table->start];
  const bool doubleByte = first.fullWidth;
  const LONG x = table->startX / 5;
  // The offset is added before dividing, so remainders are not lost twice: 1003 and 4 give 201,
  // not 200.
  const LONG y = (table->baselineY + b->print.baselineOffset) / 5;
  std::vector<BYTE> codes;
  // The size is tested before an entry is added, so the codes can pass the limit by one entry: at
  // 4096 bytes another pair still goes in, making 4098.
  for (DWORD i = 0; i < table->lineCount && codes.size() <= kCollection; ++i) {
    const MpCharEntry& e = table->entries[table->start + i];
    // A four-byte entry in a double-byte run has its code in the last two bytes; the first two are
    // not sent.
    if (doubleByte && e.length == 4) {
      BYTE pair[2] = {e.character[2], e.character[3]};
      // A UCS-2 escape stands for a character with a zero byte: the flag
      // says which byte it was (low byte first).
      if (d->recordCodeSystem == kCodeUcs2 && e.character[0] == 0xFF) {
        // For example, FF 02 41 xx becomes 41 00, and FF 03 xx 4E becomes 00 4E.
        if ((e.character[1] & 3) == 3) pair[0] = 0;
        if ((e.character[1] & 3) == 2) pair[1] = 0;
      }
      codes.insert(codes.end(), pair, pair + 2);
    } else {
      codes.insert(codes.end(), e.character, e.character + e.length);
    }
  }
  std::vector<BYTE> request(12);
  const LONG head[3] = {x, y, LONG(codes.size())};
  std::memcpy(request.data(), head, sizeof head);
  request.insert(request.end(), codes.begin(), codes.end());
  return request;
}

// Sets the attributes first, then writes the text with them; a failure of either call records the
// library's error code and returns -1.
int mpqkv_write(MpStatusContext* s, DITBL* d, StreamDevice* stream, MpCharTable* table) {
  // Must precede the access to the first entry, which an empty run need not have.
  if (table->lineCount == 0) return 0;
  const MpCharEntry& item = table->entries[table->start];
  // Characters drawn from glyph files are not the library's to write.
  if (item.glyphFile) return 0;
  const std::vector<BYTE> attributes = mpqkv_attributes(d, stream, &item);
  if (streamEntry<QkSettfatFn>(stream, kQkSettfat)(stream->stream, attributes.data()) != 0) {
    const LONG code = streamError(stream);
    mpStatus(s, streamStatus("09", 0x4db2), code);
    MP_TRACE(s, "mpqkv_write", "QK_Msettfat", DWORD(code));
    return -1;
  }
  const std::vector<BYTE> request = mpqkv_textrequest(d, &stream->win.head, table);
  if (streamEntry<QkPuttfFn>(stream, kQkPuttf)(stream->stream, request.data()) != 0) {
    const LONG code = streamError(stream);
    // Codes 2004 and 2005 get status "GG" with the same detail as a failed attribute call, so only
    // the status code tells those two apart.
    const bool unconvertible = code >= 2004 && code <= 2005;
    mpStatus(s, streamStatus(unconvertible ? "GG" : "09", unconvertible ? 0x4db2 : 0x4db3), code);
    MP_TRACE(s, "mpqkv_write", "QK_Mputtf", DWORD(code));
    return -1;
  }
  return 0;
}

// Chooses the writer by model kind. The block is treated as a StreamDevice only for stream
// outputs; the PDF back-end receives it as it came.
int mpfwr_stmwrt(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_write(s, d, streamOf(b), table);
    case MP_PRINTER_PDF:
      return mppdf_write(s, d, b, table);
    default:
      mpStatus(s, streamStatus("09", 0x3db0));
      MP_TRACE(s, "mpfwr_stmwrt", nullptr, 0);
      return -1;
  }
}
