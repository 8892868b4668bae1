/*
 * Converts record bytes to UTF-8 text that XML can carry, and back. splitRecord tries a record as
 * one text, then character by character, and keeps as raw bytes whatever would not come back
 * identical; toHex and fromHex carry those bytes. The codecs share UTF-16 as the middle form and
 * differ in how they reach it: directly for UCS-2, through code page 932 for Shift-JIS, and
 * through a loaded conversion module for EUC and VUD. makeCodec picks the codec and opens it where
 * needed, so callers get one that is ready.
 */
#include "record_text.h"

#include <cstring>
#include <mutex>

#include "joq.h"
#include "w32base/module.h"
#include "w32base/text.h"

namespace q9tvmprc {

namespace {

constexpr UINT kCodePage932 = 932;

// One row ties a kind to the name stored in documents and to the front end's name. The stored name
// is what codeKindNamed looks up, so changing one makes existing documents unreadable.
struct KindName {
  CodeKind kind;
  const char* name;
  const char* frontEndName;  // the front end's code-set name; null: not through it
};
constexpr KindName kKinds[] = {{CodeKind::kSjis, "sjis", nullptr},
                               {CodeKind::kEuc, "euc", "u90"},
                               {CodeKind::kEucS90, "euc-s90", "s90"},
                               {CodeKind::kVudKana, "vud-kana", "vudkana"},
                               {CodeKind::kVudAscii, "vud-ascii", "vudascii"},
                               {CodeKind::kUcs2, "ucs2", nullptr}};

// A kind without a row falls back to the first one, Shift-JIS, so a new kind needs a row in the
// table.
const KindName& entryOf(CodeKind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];
}

// UTF-16 (code units) and UTF-8; null for a lone surrogate.
std::optional<std::string> utf16ToUtf8(const std::u16string& units) {
  std::string out;
  // Three bytes for each unit are enough: a single unit takes at most three, and a surrogate pair
  // takes four for its two units.
  out.reserve(units.size() * 3);
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
      // The increment consumes the second half of the pair. D83D DE00 gives 0x10000 + (0x3D
      // shifted left by 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+3042 becomes E3 81 82: the top 4 bits, then twice 6 bits.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes one UTF-8 character at `i`; 0xFFFFFFFF for a malformed one.
char32_t nextUtf8(const std::string& text, size_t* i) {
  const auto byte = [&](size_t k) { return BYTE(text[k]); };
  const BYTE b = byte(*i);
  // The lead byte's high bits give the length: 0xE3 shifted right by 4 is 14, so 3 bytes. A
  // continuation byte or 0xF8 and above gives 0, which is malformed.
  size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // On failure the index does not move, so a caller has to stop at the marker value or it would
  // loop on the same byte.
  if (length == 0 || *i + length > text.size()) return 0xFFFFFFFF;
  char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (byte(*i + k) & 0x3F);
  }
  *i += length;
  return c;
}

std::optional<std::u16string> utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = nextUtf8(text, &i);
    // nextUtf8 checks only the byte pattern, so surrogates and values above the Unicode range are
    // refused here.
    if (c == 0xFFFFFFFF || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// Units are stored low byte first, so the bytes 42 30 are U+3042. Surrogate pairs are accepted as
// well, and a lone half does not convert.
class Ucs2Codec : public Codec {
 public:
  std::optional<std::string> toUtf8(const BYTE* data, size_t size) override {
    if (size % 2) return std::nullopt;
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    return utf16ToUtf8(units);
  }
  std::optional<Bytes> fromUtf8(const std::string& text) override {
    const auto units = utf8ToUtf16(text);
    if (!units) return std::nullopt;
    Bytes out;
    out.reserve(units->size() * 2);
    for (char16_t u : *units) {
      out.push_back(BYTE(u & 0xFF));
      out.push_back(BYTE(u >> 8));
    }
    return out;
  }
  std::vector<size_t> characters(const BYTE* data, size_t size) const override {
    std::vector<size_t> lengths;
    size_t i = 0;
    for (; i + 1 < size; i += lengths.back()) {
      const char16_t u = char16_t(data[i] | (data[i + 1] << 8));
      // A pair is kept together because neither half converts alone. The second unit is not looked
      // at: if it is no low surrogate, all four bytes fail to convert and are kept as bytes.
      const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 3 < size;
      lengths.push_back(pair ? 4 : 2);
    }
    // An odd last byte gets a length of its own, so the lengths still add up to the size; toUtf8
    // refuses it and it is kept as a byte.
    if (i < size) lengths.push_back(1);
    return lengths;
  }
};

// Shift-JIS through the layer's code page 932.
class SjisCodec : public Codec {
 public:
  std::optional<std::string> toUtf8(const BYTE* data, size_t size) override {
    // MultiByteToWideChar treats a length of 0 as an error, so an empty record is answered before
    // it.
    if (size == 0) return std::string();
    const auto* text = reinterpret_cast<LPCCH>(data);
    // The first call only measures. The flag makes an invalid sequence fail instead of turning
    // into a replacement character.
    const int n = MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, text, int(size), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::u16string units(size_t(n), u'\0');
    MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, text, int(size), reinterpret_cast<LPWSTR>(units.data()), n);
    return utf16ToUtf8(units);
  }
  std::optional<Bytes> fromUtf8(const std::string& text) override {
    const auto units = utf8ToUtf16(text);
    if (!units) return std::nullopt;
    if (units->empty()) return Bytes();
    const auto* wide = reinterpret_cast<LPCWCH>(units->data());
    BOOL defaulted = FALSE;
    const int n = WideCharToMultiByte(kCodePage932, 0, wide, int(units->size()), nullptr, 0, nullptr, &defaulted);
    // A character that code page 932 lacks would be written as the default character; the flag
    // reports that, and the text is refused.
    if (n <= 0 || defaulted) return std::nullopt;
    Bytes out(size_t(n), 0);
    WideCharToMultiByte(kCodePage932, 0, wide, int(units->size()), reinterpret_cast<LPSTR>(out.data()), n, nullptr,
                        nullptr);
    return out;
  }
  std::vector<size_t> characters(const BYTE* data, size_t size) const override {
    std::vector<size_t> lengths;
    for (size_t i = 0; i < size; i += lengths.back()) {
      const BYTE b = data[i];
      // These are the first bytes of two-byte characters. One at the very end has no second byte
      // and counts as 1, so the lengths never pass the size.
      const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
      lengths.push_back(lead && i + 1 < size ? 2 : 1);
    }
    return lengths;
  }
};

// The front end stays loaded once the process needed it: its descriptor
// registry is the module's own and goes with it.
HMODULE frontEnd() {
  static std::once_flag once;
  static HMODULE module = nullptr;
  // A failed load is remembered too: the null stays, and later codecs fail in open without another
  // try.
  std::call_once(once, [] { module = LoadLibraryA("Q9TVICNV.DLL"); });
  return module;
}

// EUC and VUD through the code-conversion front end, to and from UCS-2
// in the byte order the front end answers for a blank.
class FrontEndCodec : public Codec {
 public:
  // An open can fail with just one of the two descriptors made, so each is tested by itself.
  ~FrontEndCodec() override {
    if (toUnicode_ && toUnicode_ != JOQ_NO_DESC) close_(toUnicode_);
    if (fromUnicode_ && fromUnicode_ != JOQ_NO_DESC) close_(fromUnicode_);
  }

  // Must succeed before any conversion. The error string has to be given, since each failure
  // writes to it.
  bool open(CodeKind kind, std::string* error) {
    kind_ = kind;
    module_ = frontEnd();
    if (!module_) {
      *error = "The code-conversion front end Q9TVICNV is missing.";
      return false;
    }
    open_ = reinterpret_cast<joq_iconv_open_fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "iconv_open")));
    convert_ = reinterpret_cast<joq_iconv_fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "iconv")));
    close_ = reinterpret_cast<joq_iconv_close_fn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "iconv_close")));
    if (!open_ || !convert_ || !close_) {
      *error = "The code-conversion front end lacks iconv_open, iconv or iconv_close.";
      return false;
    }
    const char* name = entryOf(kind).frontEndName;
    toUnicode_ = open_("UCS2", name);
    fromUnicode_ = open_(name, "UCS2");
    if (toUnicode_ == JOQ_NO_DESC || fromUnicode_ == JOQ_NO_DESC) {
      *error = std::string("The code-conversion front end cannot convert ") + name + " and UCS2.";
      return false;
    }
    // The byte order is found by trial: a blank is 0x40 in the VUD codes and 0x20 in EUC. An
    // answer of 00 20 means high byte first; anything else is taken as low byte first.
    const BYTE blank = isVud() ? 0x40 : 0x20;
    const auto units = run(toUnicode_, &blank, 1);
    bigEndian_ = units && units->size() == 2 && (*units)[0] == 0 && (*units)[1] == 0x20;
    return true;
  }

  std::optional<std::string> toUtf8(const BYTE* data, size_t size) override {
    const auto bytes = run(toUnicode_, data, size);
    if (!bytes || bytes->size() % 2) return std::nullopt;
    std::u16string units(bytes->size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      const BYTE a = (*bytes)[2 * i], b = (*bytes)[2 * i + 1];
      // With the high byte first, 30 42 is U+3042.
      units[i] = char16_t(bigEndian_ ? (a << 8) | b : (b << 8) | a);
    }
    return utf16ToUtf8(units);
  }

  std::optional<Bytes> fromUtf8(const std::string& text) override {
    const auto units = utf8ToUtf16(text);
    if (!units) return std::nullopt;
    Bytes in;
    in.reserve(units->size() * 2);
    for (char16_t u : *units) {
      in.push_back(BYTE(bigEndian_ ? u >> 8 : u & 0xFF));
      in.push_back(BYTE(bigEndian_ ? u & 0xFF : u >> 8));
    }
    return run(fromUnicode_, in.data(), in.size());
  }

  // The VUD codes keep a shift state across characters.
  std::vector<size_t> characters(const BYTE* data, size_t size) const override {
    std::vector<size_t> lengths;
    // What a byte means depends on the shifts before it, so the record cannot be cut. The empty
    // list tells splitRecord to keep it whole as bytes.
    if (isVud()) return lengths;
    for (size_t i = 0; i < size; i += lengths.back()) {
      const BYTE b = data[i];
      // 0x8F starts a three-byte character, 0x8E and 0xA1 to 0xFE a two-byte one. A character cut
      // off by the end of the data is counted byte by byte.
      size_t n = b == 0x8F ? 3 : (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) ? 2 : 1;
      if (i + n > size) n = 1;
      lengths.push_back(n);
    }
    return lengths;
  }

 private:
  bool isVud() const { return kind_ == CodeKind::kVudKana || kind_ == CodeKind::kVudAscii; }

  // One whole conversion from a fresh state, the closing shift included.
  std::optional<Bytes> run(joqdesc cd, const BYTE* data, size_t size) {
    // The descriptor is reused, and a failed run may have left it shifted, so it is reset first.
    convert_(cd, nullptr, nullptr, nullptr, nullptr);
    Bytes out(size * 4 + 16, 0);
    const BYTE* in = data;
    DWORD inLeft = DWORD(size);
    BYTE* cursor = out.data();
    DWORD outLeft = DWORD(out.size());
    if (size && convert_(cd, &in, &inLeft, &cursor, &outLeft) < 0) return std::nullopt;
    // Input left over is a character cut short, so the run fails. The call without input writes
    // the closing shift, which belongs to the result of a shifted code.
    if (inLeft != 0 || convert_(cd, nullptr, nullptr, &cursor, &outLeft) < 0) return std::nullopt;
    // The cursor has moved past the last byte written, so its distance from the start is the true
    // length.
    out.resize(size_t(cursor - out.data()));
    return out;
  }

  CodeKind kind_ = CodeKind::kEuc;
  HMODULE module_ = nullptr;
  joq_iconv_open_fn open_ = nullptr;
  joq_iconv_fn convert_ = nullptr;
  joq_iconv_close_fn close_ = nullptr;
  joqdesc toUnicode_ = nullptr;
  joqdesc fromUnicode_ = nullptr;
  bool bigEndian_ = true;
};

// A piece converts when its text holds only characters XML keeps and the
// text converts back to the same bytes.
std::optional<std::string> convertsExactly(Codec& codec, const BYTE* data, size_t size) {
  // The cheaper tests come first. The way back is needed because different bytes can stand for the
  // same character, and only identical bytes may be stored as text.
  auto text = codec.toUtf8(data, size);
  if (!text || !keepsInXml(*text)) return std::nullopt;
  const auto back = codec.fromUtf8(*text);
  if (!back || back->size() != size || (size && std::memcmp(back->data(), data, size) != 0)) return std::nullopt;
  return text;
}

// Extends the last piece when it already holds bytes, so a run of unconvertible characters becomes
// one piece.
void appendBytes(std::vector<Piece>* pieces, const BYTE* data, size_t size) {
  if (pieces->empty() || pieces->back().text) pieces->push_back(Piece{false, {}, {}});
  pieces->back().bytes.insert(pieces->back().bytes.end(), data, data + size);
}

}  // namespace

// Several code numbers share a kind, such as 0 and 1 for Shift-JIS. An unknown number gives
// nothing, and the open for writing then fails.
std::optional<CodeKind> codeKindOf(int codeSystem) {
  switch (codeSystem) {
    case 0:
    case 1:
      return CodeKind::kSjis;
    case 2:
      return CodeKind::kEuc;
    case 7:
      return CodeKind::kEucS90;
    case 3:
    case 6:
      return CodeKind::kVudKana;
    case 4:
    case 5:
      return CodeKind::kVudAscii;
    case 16:
      return CodeKind::kUcs2;
    default:
      return std::nullopt;
  }
}

std::optional<CodeKind> codeKindNamed(const std::string& name) {
  for (const KindName& k : kKinds)
    if (name == k.name) return k.kind;
  return std::nullopt;
}

const char* codeKindName(CodeKind kind) { return entryOf(kind).name; }

// The error is used only for the kinds that go through the front end, so it may be null for
// Shift-JIS and UCS-2.
std::unique_ptr<Codec> makeCodec(CodeKind kind, std::string* error) {
  if (kind == CodeKind::kSjis) return std::make_unique<SjisCodec>();
  if (kind == CodeKind::kUcs2) return std::make_unique<Ucs2Codec>();
  auto codec = std::make_unique<FrontEndCodec>();
  if (!codec->open(kind, error)) return nullptr;
  return codec;
}

bool keepsInXml(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = nextUtf8(utf8, &i);
    if (c == 0xFFFFFFFF) return false;
    // Carriage returns would reach a reader as line feeds.
    if (c < 0x20 && c != 0x09 && c != 0x0A) return false;
    // These code points are not XML characters, so a document holding them would not be well
    // formed.
    if (c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  }
  return true;
}

std::vector<Piece> splitRecord(Codec& codec, const BYTE* data, size_t size) {
  std::vector<Piece> pieces;
  // A record that converts whole stays one text piece. This is also the only way to text for a
  // code that cannot be cut into characters.
  if (auto whole = convertsExactly(codec, data, size)) {
    pieces.push_back(Piece{true, std::move(*whole), {}});
    return pieces;
  }
  const std::vector<size_t> lengths = codec.characters(data, size);
  if (lengths.empty()) {
    appendBytes(&pieces, data, size);
    return pieces;
  }
  size_t at = 0;
  // Neighbours of the same sort are joined. Shift-JIS bytes 41 0D 0D 42 give text A, the bytes 0D
  // 0D and text B, since a carriage return is not kept in XML.
  for (size_t length : lengths) {
    if (auto text = convertsExactly(codec, data + at, length)) {
      if (pieces.empty() || !pieces.back().text) pieces.push_back(Piece{true, {}, {}});
      pieces.back().utf8 += *text;
    } else {
      appendBytes(&pieces, data + at, length);
    }
    // Correct only because the lengths from a codec add up to the record's size.
    at += length;
  }
  return pieces;
}

std::string toHex(const BYTE* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

// Accepts both letter cases, though toHex writes capitals. Empty text gives empty bytes and not a
// failure.
std::optional<Bytes> fromHex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The digits 4a give 4 * 16 + 10 = 74, or 0x4A.
    out[i] = BYTE(high * 16 + low);
  }
  return out;
}

}  // namespace q9tvmprc
